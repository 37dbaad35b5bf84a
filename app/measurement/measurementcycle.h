// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MEASUREMENTCYCLE_H
#define MEASUREMENTCYCLE_H

#include "getcalibrationdatacommand.h"
#include "gethistogramcommand.h"
#include "getresultscommand.h"
#include "getserialnumbercommand.h"
#include "getstatisticdatacommand.h"
#include "interruptsettings.h"
#include "sensorsettings.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>

class KelError;

namespace KelCore {
namespace Communication {
class ComStream;
class IComObject;
} // namespace Communication
} // namespace KelCore

namespace KelRasPi {
class RasPiStreamCommunicationStack;
}

// The sensor's side of the measurement loop, without widgets. It owns the
// sensor commands and runs them on the module stream of an EVM stack: one
// cycle fetches the results, the histograms of the zone mode, the statistics
// when asked, and states the settings in an "#ITT" record; calibration, the
// identification read and the configuration commands go the same way.
//
// Decoded frames, histograms, log records and error reports go to whoever
// listens through the signals: the window's views, the logger, a recorder
// without a window, tests. A listener must not run a command itself.
class MeasurementCycle : public QObject
{
    Q_OBJECT

public:
    // A cycle every 33 ms, in the window and in the recorder alike.
    static constexpr int IntervalMs = 33;

    // What one cycle fetches besides the results, and the settings it states.
    struct Options
    {
        SensorSettings settings;            // zone mode, de-scattering, the "#ITT" record
        bool longRange = false;             // long-range histograms
        bool calibrationHistograms = false; // electrical calibration histograms (logged only)
        bool statistics = false;
    };

    explicit MeasurementCycle(QObject* parent = nullptr);
    ~MeasurementCycle() override;

    // The stack whose module stream carries every command and whose module
    // channel waits longer during calibration and identification. Not owned;
    // must outlive this object or be detached with nullptr.
    void attach(KelRasPi::RasPiStreamCommunicationStack* stack);
    KelCore::Communication::ComStream* moduleStream() const;
    bool isStreamOpen() const;

    // The zone mode the results are decoded and looked up in; drops the last frame.
    void setZoneMode(const ZoneMode& mode);

    // One measurement cycle. False, doing nothing at all, while the module
    // stream is missing or closed, or while the window rests after the module
    // kept it waiting (RasPiStreamCommunicationStack::noteLinkFailure). Once
    // an exchange finds the module silent
    // (a timeout or an I/O error on the link), the rest of the cycle's
    // exchanges are skipped, so a cycle waits at most one read timeout.
    bool run(const Options& options);
    // Whether the last cycle's frame counts towards a sequence: a new frame
    // or a stale one does, a repeated frame within its validity does not.
    bool frameCounts() const;

    // Runs one sensor command on the module stream. Every failure is reported
    // as an "#ERR;" line with the description (then the stream's own report).
    bool executeCommand(KelCore::Communication::IComObject* command, const QString& description);
    // Whether an exchange since the last cycle began found the module silent.
    bool linkFailed() const { return itsLinkFailed; }
    // A stream error that says the request went unanswered on the link, as
    // opposed to a wrong answer.
    static bool isLinkFailure(const KelError& streamError);

    // Calibration operation 0 (new), 1 (clear) or 2 (read back), with the long
    // timeouts; the "#CAL" record on success.
    bool calibrate(uint8_t operation);
    // What the status bar says after a calibration operation on an open stream.
    static QString calibrationDoneText(uint8_t operation);
    // The module's identification, with the long timeouts; the "#VER" record on success.
    bool readIdentification();

    // Where a setting reaches the sensor: the target configuration (followed
    // by the "#ITT" record, also after a failure) and the interrupt configuration.
    void sendTargetConfiguration(const SensorSettings& settings);
    void sendInterruptConfiguration(const InterruptSettings& settings);
    void writeSettingsRecord(const SensorSettings& settings);
    // Interrupt mask bits are storage slots: the mask of the enabled zones in the current zone mode.
    uint32_t interruptZoneMask(const QVector<bool>& zoneEnabled) const;

    void setLongOperationTimeouts(bool on);

    const GetResultsCommand& results() const { return itsResults; }
    GetHistogramCommand* histograms() { return &itsHistograms; }
    const GetSerialNumberCommand& identification() const { return itsIdentification; }
    const GetCalibrationDataCommand& calibration() const { return itsCalibration; }

signals:
    // Before the results command runs; the frame of the last cycle is gone.
    void resultsRequested();
    // A decoded (and, when asked, de-scattered) frame.
    void resultsReceived(const GetResultsCommand& results);
    // Before the first histogram command of a cycle, and after the last one.
    void histogramsRequested();
    void histogramsReceived();
    // One decoded histogram of any kind (see its requestedKind()).
    void histogramReceived(const GetHistogramCommand& histogram);
    // Text for the measurement log: records, never empty.
    void recordWritten(const QString& text);
    // A failure report: an "#ERR;" line or the stream's error report, without line end.
    void errorReported(const QString& report);
    // Once per exchange with the module that failed: unanswered, answered
    // wrongly or with an error status. A command that was never sent (no
    // open stream) is no exchange.
    void exchangeFailed();
    // The end of a cycle that run() carried out; the module link was busy
    // for `linkMicroseconds` of it (the exchanges alone, not the listeners).
    void cycleFinished(qint64 linkMicroseconds);

private:
    void fetchResults(bool descattering);
    void fetchHistograms(const ZoneMode& mode, const Options& options);
    void fetchStatistics();
    bool fetchHistogram(uint8_t kind, int channel, uint8_t zoneColumns, const char* description);
    void writeRecord(const QString& text);
    void reportStreamError(const KelError& error);

    KelRasPi::RasPiStreamCommunicationStack* itsStack;
    KelCore::Communication::ComStream* itsModuleStream;
    GetSerialNumberCommand itsIdentification;
    GetResultsCommand itsResults;
    GetCalibrationDataCommand itsCalibration;
    GetHistogramCommand itsHistograms;
    GetStatisticDataCommand itsStatistics;
    // Set by an exchange that found the module silent; cleared when a cycle starts.
    bool itsLinkFailed;
    // Time the exchanges of the running cycle took; counted only inside run().
    bool itsInCycle;
    qint64 itsCycleLinkNanoseconds;
};

#endif // MEASUREMENTCYCLE_H
