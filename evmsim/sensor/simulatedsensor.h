// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SIMULATEDSENSOR_H
#define SIMULATEDSENSOR_H

#include "devicecommandhandler.h"
#include "interruptconfiguration.h"
#include "measurementtimeline.h"
#include "sensoridentity.h"
#include "sensorstatistics.h"
#include "simulatedframe.h"
#include "simulatedscene.h"
#include "targetconfiguration.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

namespace EvmSim {

// The sensor module behind the module channel: answers the results,
// histogram, calibration, identification, statistics, target configuration
// and interrupt configuration commands from one simulated scene. It measures
// on its own clock at the period the configuration sets; between two
// measurements the results repeat unchanged, which is how the host tells new
// frames from old ones. Called from one thread, one request at a time.
class SimulatedSensor : public DeviceCommandHandler
{
public:
    enum Protocol : unsigned char {
        InterruptConfigurationProtocol = 0x05,
        TargetConfigurationProtocol = 0x07,
        SerialNumberProtocol = 0x08,
        CalibrationProtocol = 0x09,
        StatisticsProtocol = 0x0B,
        ResultsProtocol = 0x0F,
        HistogramProtocol = 0x01,
    };
    enum Status : unsigned char {
        StatusOk = 0,
        StatusUnknownProtocol = 1,
        StatusBadRequest = 2,
        StatusBadSize = 3,
    };
    enum CalibrationOperation : unsigned char {
        NewCalibration = 0,
        ClearCalibration = 1,
        ReadCalibration = 2,
    };
    enum HistogramKind : unsigned char {
        ElectricalCalibrationHistogram = 0,
        LongRangeHistogram = 2,
    };

    static constexpr int HistogramRequestSize = 6;
    static constexpr int TagSize = 4;
    static constexpr int DefaultCalibrationMs = 450;

    // Monotonic time in milliseconds.
    using Clock = std::function<qint64()>;

    // `deviceType` 'a', 'b' or 'c' for NimbusA, B or C; `serialText` gives
    // the serial number (see SensorIdentity) and the default seed.
    SimulatedSensor(char deviceType, const QString& serialText);
    ~SimulatedSensor() override;

    SimulatedSensor(const SimulatedSensor&) = delete;
    SimulatedSensor& operator=(const SimulatedSensor&) = delete;

    // Both restart the sensor as at power-up, so that a seeded sensor on a
    // given clock answers the same requests with the same bytes.
    void setSeed(quint64 seed);
    void setClock(Clock clock);
    // How long a new calibration blocks (DefaultCalibrationMs by default).
    void setCalibrationDuration(int milliseconds);
    // Told, on the handling thread, what the sensor received or is doing, so
    // that a test can see it from outside: "target_configuration" and
    // "interrupt_configuration" with the bytes of the last such request (hex,
    // whether accepted or not), "calibration" with "running" or "idle".
    using ReportHandler = std::function<void(const QByteArray& key, const QByteArray& value)>;
    void setReportHandler(ReportHandler handler);
    // Asked while a calibration runs: true ends it early (the module lost
    // power, or the simulator stops); the previous calibration then stays.
    using InterruptCheck = std::function<bool()>;
    void setInterruptCheck(InterruptCheck check);
    void setEvmVersionText(const QString& text);
    // The module lost its power (unplugged): thread-safe. The sensor starts
    // again as at power-up (configuration, interrupts, statistics,
    // calibration) before it handles the next connection or request, and
    // the reported configurations are empty again.
    void powerOff();

    const SensorIdentity& identity() const { return itsIdentity; }
    const TargetConfiguration& targetConfiguration() const { return itsConfig; }
    const InterruptConfiguration& interruptConfiguration() const { return itsInterrupts; }

    bool handles(unsigned char protocol) const override;
    unsigned char handle(unsigned char protocol, const QByteArray& request, unsigned int expectedLength,
                         bool fireAndForget, QByteArray& response) override;
    void channelOpened() override;

private:
    unsigned char handleResults(const QByteArray& request, unsigned int limit, QByteArray& answer);
    unsigned char handleHistogram(const QByteArray& request, unsigned int limit, QByteArray& answer);
    unsigned char handleCalibration(const QByteArray& request, unsigned int limit, QByteArray& answer);
    unsigned char handleSerialNumber(const QByteArray& request, unsigned int limit, QByteArray& answer);
    unsigned char handleStatistics(const QByteArray& request, unsigned int limit, QByteArray& answer);
    unsigned char handleTargetConfiguration(const QByteArray& request);
    unsigned char handleInterruptConfiguration(const QByteArray& request);

    void powerUp();
    void powerUpAfterLoss();
    // Blocks for the calibration time; false when interrupted.
    bool calibrationWait() const;
    qint64 nowUs() const;
    // Takes the measurements that completed since the last call.
    void advance();
    SimulatedFrame measurement(qint64 index) const;
    QByteArray resultsPayload(qint64 latestIndex) const;

    SensorIdentity itsIdentity;
    Clock itsClock;
    int itsCalibrationMs = DefaultCalibrationMs;
    ReportHandler itsReport;
    InterruptCheck itsInterrupted;
    SimulatedScene itsScene;
    TargetConfiguration itsConfig;
    InterruptConfiguration itsInterrupts;
    MeasurementTimeline itsTimeline;
    qint64 itsPowerUpUs = 0;
    qint64 itsLatestIndex = -1;
    SimulatedFrame itsLatestFrame;
    QByteArray itsResults;
    bool itsHasHistogramFrame = false;
    SimulatedFrame itsHistogramFrame;
    SensorStatistics itsStatistics;
    QByteArray itsCalibration;
    quint32 itsCalibrationRuns = 0;
    quint8 itsTransaction = 0;
    std::atomic<bool> itsPowerLost{false};
};

} // namespace EvmSim

#endif // SIMULATEDSENSOR_H
