// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulatedsensor.h"

#include "calibrationblock.h"
#include "histogramgenerator.h"
#include "noisesource.h"

#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <limits>

namespace EvmSim {

namespace {

// The default clock reads steady_clock in milliseconds. Its epoch is arbitrary: power-up records
// the start time, and measurements are timed relative to it, so only differences matter.
qint64 steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Compares the answer length with the limit the host can take. Under the fire-and-forget limit
// (the largest unsigned value) every answer fits.
bool fits(const QByteArray& answer, unsigned int limit)
{
    return static_cast<unsigned int>(answer.size()) <= limit;
}

} // namespace

SimulatedSensor::SimulatedSensor(char deviceType, const QString& serialText)
    : itsIdentity(deviceType, serialText),
      itsClock(&steadyMilliseconds),
      itsScene(NoiseSource::mix(SensorIdentity::textHash(serialText), static_cast<quint64>(itsIdentity.deviceType())))
{
    // powerUp reads the clock and the scene seed, so it can only run after every member above is
    // initialised.
    powerUp();
}

SimulatedSensor::~SimulatedSensor() = default;

void SimulatedSensor::setSeed(quint64 seed)
{
    itsScene.setSeed(seed);
    // The calibration block is measured with the seed at power-up. Without this restart, the old
    // seed's calibration would stay.
    powerUp();
}

void SimulatedSensor::setClock(Clock clock)
{
    // An empty clock falls back to the steady clock, so nowUs never calls an empty std::function.
    itsClock = clock ? std::move(clock) : Clock(&steadyMilliseconds);
    powerUp();
}

void SimulatedSensor::setCalibrationDuration(int milliseconds)
{
    // A negative or zero duration becomes 0. calibrationWait then checks the interrupt once and
    // returns true straight away.
    itsCalibrationMs = milliseconds > 0 ? milliseconds : 0;
}

void SimulatedSensor::setReportHandler(ReportHandler handler)
{
    itsReport = std::move(handler);
}

void SimulatedSensor::setInterruptCheck(InterruptCheck check)
{
    itsInterrupted = std::move(check);
}

bool SimulatedSensor::calibrationWait() const
{
    // Sleeps in steps of at most 5 ms, so an interrupt is noticed within about that time. The
    // default 450 ms is roughly 90 polls.
    const qint64 end = steadyMilliseconds() + itsCalibrationMs;
    for (;;) {
        if (itsInterrupted && itsInterrupted())
            return false;
        const qint64 left = end - steadyMilliseconds();
        if (left <= 0)
            return true;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 5)));
    }
}

void SimulatedSensor::setEvmVersionText(const QString& text)
{
    itsIdentity.setEvmVersionText(text);
}

void SimulatedSensor::powerOff()
{
    // Of the sensor's state, only the atomic flag is written here. The actual restart happens in
    // powerUpAfterLoss, on the handling thread.
    itsPowerLost = true;
    // What the status file says the sensor received is gone with the power.
    if (itsReport) {
        itsReport("target_configuration", QByteArray());
        itsReport("interrupt_configuration", QByteArray());
    }
}

void SimulatedSensor::powerUpAfterLoss()
{
    // exchange clears the flag and reads it in one atomic step, so a reported loss is turned into
    // one powerUp.
    if (itsPowerLost.exchange(false))
        powerUp();
}

void SimulatedSensor::channelOpened()
{
    // A connection opened after a power loss meets a freshly started sensor.
    powerUpAfterLoss();
}

void SimulatedSensor::powerUp()
{
    // The configuration is reset first because the timeline period and the calibration below are
    // derived from it.
    itsConfig = TargetConfiguration();
    itsInterrupts = InterruptConfiguration();
    itsStatistics.reset();
    itsHasHistogramFrame = false;
    itsTransaction = 0;
    // Scene time is the completion time minus this value. After each power-up the scene therefore
    // starts again at time 0.
    itsPowerUpUs = nowUs();
    itsTimeline.powerUp(itsPowerUpUs, itsConfig.measurementPeriodUs());
    // With -1, the next advance counts every measurement from index 0 up to the latest as new.
    itsLatestIndex = -1;
    // Modules leave the factory calibrated.
    itsCalibrationRuns = 1;
    itsCalibration =
        CalibrationBlock::measure(itsCalibrationRuns, itsConfig, SimulatedScene::temperatureAt(0), itsScene.seed());
    // Fills itsLatestFrame and itsResults with whatever the timeline already counts as complete.
    advance();
}

qint64 SimulatedSensor::nowUs() const
{
    // Milliseconds to microseconds, so the resolution is whole milliseconds: 1234 ms gives 1 234
    // 000 µs.
    return itsClock() * 1000;
}

bool SimulatedSensor::handles(unsigned char protocol) const
{
    // The same seven protocols that handle dispatches.
    switch (protocol) {
    case ResultsProtocol:
    case HistogramProtocol:
    case CalibrationProtocol:
    case SerialNumberProtocol:
    case StatisticsProtocol:
    case TargetConfigurationProtocol:
    case InterruptConfigurationProtocol:
        return true;
    default:
        return false;
    }
}

unsigned char SimulatedSensor::handle(unsigned char protocol, const QByteArray& request, unsigned int expectedLength,
                                      bool fireAndForget, QByteArray& response)
{
    // Cleared first, so every refused or unknown request leaves an empty response.
    response.clear();
    // A request arriving after powerOff sees the restarted state, not the old one.
    powerUpAfterLoss();
    // A fire-and-forget request still takes effect; its answer goes nowhere.
    const unsigned int limit = fireAndForget ? std::numeric_limits<unsigned int>::max() : expectedLength;
    QByteArray answer;
    unsigned char status;
    switch (protocol) {
    case ResultsProtocol:
        status = handleResults(request, limit, answer);
        break;
    case HistogramProtocol:
        status = handleHistogram(request, limit, answer);
        break;
    case CalibrationProtocol:
        status = handleCalibration(request, limit, answer);
        break;
    case SerialNumberProtocol:
        status = handleSerialNumber(request, limit, answer);
        break;
    case StatisticsProtocol:
        status = handleStatistics(request, limit, answer);
        break;
    case TargetConfigurationProtocol:
        status = handleTargetConfiguration(request);
        break;
    case InterruptConfigurationProtocol:
        status = handleInterruptConfiguration(request);
        break;
    default:
        // An unknown protocol returns before any handler runs, so no state changes.
        return StatusUnknownProtocol;
    }
    // The answer is only passed on when the request succeeded and the host waits for it.
    if (status == StatusOk && !fireAndForget)
        response = answer;
    return status;
}

void SimulatedSensor::advance()
{
    const qint64 latest = itsTimeline.latest(nowUs());
    // Measurements never un-happen, even if the clock steps back.
    if (latest <= itsLatestIndex)
        return;
    // Right after power-up, indices 0..latest are all new: latest + 1 measurements. Otherwise it
    // is the difference, e.g. last 4 and now 7 gives 3. Only the frame of index 7 is simulated and
    // given to the statistics with that count.
    const qint64 taken = itsLatestIndex < 0 ? latest + 1 : latest - itsLatestIndex;
    itsLatestFrame = measurement(latest);
    itsStatistics.addMeasurements(static_cast<quint64>(taken), itsLatestFrame);
    // Without histograms, the previous histogram frame and its counter stay as they are.
    if (itsConfig.takesHistograms()) {
        itsHistogramFrame = itsLatestFrame;
        itsHasHistogramFrame = true;
    }
    // Built before itsLatestIndex is updated; resultsPayload takes itsLatestFrame for the latest
    // index and recomputes older ones.
    itsResults = resultsPayload(latest);
    itsLatestIndex = latest;
}

SimulatedFrame SimulatedSensor::measurement(qint64 index) const
{
    // Counters start at 1, so counter 0 never names a real measurement. Passing scene time rather
    // than sensor time keeps a measurement repeatable after a restart.
    return itsScene.measure(itsConfig, static_cast<quint32>(index + 1),
                            itsTimeline.completionTime(index) - itsPowerUpUs);
}

QByteArray SimulatedSensor::resultsPayload(qint64 latestIndex) const
{
    // In the 8 x 8 mode an answer carries the last four sub-captures, oldest
    // first, so that every zone is covered.
    const int count = itsConfig.subFramesPerAnswer();
    // One count byte followed by the sub-frames: in the 8 x 8 mode, 1 + 4 × SubFrameSize bytes.
    QByteArray payload(1 + count * SimulatedFrame::SubFrameSize, '\0');
    auto* bytes = reinterpret_cast<uchar*>(payload.data());
    bytes[0] = static_cast<uchar>(count);
    for (int i = 0; i < count; ++i) {
        // With count 4 and latestIndex 10, this takes indices 7, 8, 9, 10 in that order.
        const qint64 index = latestIndex - (count - 1 - i);
        const SimulatedFrame frame = index == latestIndex ? itsLatestFrame : measurement(index);
        frame.writeSubFrame(bytes + 1 + i * SimulatedFrame::SubFrameSize);
    }
    return payload;
}

unsigned char SimulatedSensor::handleResults(const QByteArray& request, unsigned int limit, QByteArray& answer)
{
    // A results request carries no payload.
    if (!request.isEmpty())
        return StatusBadSize;
    // Between two completions advance changes nothing, so the same bytes are returned.
    advance();
    if (!fits(itsResults, limit))
        return StatusBadSize;
    answer = itsResults;
    return StatusOk;
}

unsigned char SimulatedSensor::handleHistogram(const QByteArray& request, unsigned int limit, QByteArray& answer)
{
    // Byte 0 is the kind, byte 1 the channel, bytes 2 to 5 a little-endian tag.
    if (request.size() != HistogramRequestSize)
        return StatusBadSize;
    const auto* bytes = reinterpret_cast<const uchar*>(request.constData());
    const quint8 kind = bytes[0];
    const quint8 channel = bytes[1];
    const quint32 tag = qFromLittleEndian<quint32>(bytes + 2);
    // Channel limits depend on the kind; any other kind, 1 included, is refused.
    if (kind == ElectricalCalibrationHistogram) {
        if (channel >= HistogramGenerator::ElectricalCalibrationChannels)
            return StatusBadRequest;
    } else if (kind == LongRangeHistogram) {
        if (channel >= HistogramGenerator::LongRangeChannels)
            return StatusBadRequest;
    } else {
        return StatusBadRequest;
    }

    advance();
    // The tag names the measurement the histograms belong to; the host sends
    // back the last one it got, and gets only the tag while nothing is newer.
    const quint32 current = itsHasHistogramFrame ? itsHistogramFrame.counter : 0;
    QByteArray payload(TagSize, '\0');
    qToLittleEndian<quint32>(current, payload.data());
    if (itsHasHistogramFrame && tag != current) {
        const QVector<quint32> bins =
            kind == ElectricalCalibrationHistogram
                ? HistogramGenerator::electricalCalibration(itsHistogramFrame, channel, itsScene.seed())
                : HistogramGenerator::longRange(itsHistogramFrame, channel, itsScene.seed());
        // Each bin is four little-endian bytes after the tag.
        payload.resize(TagSize + 4 * bins.size());
        auto* out = reinterpret_cast<uchar*>(payload.data()) + TagSize;
        for (int i = 0; i < bins.size(); ++i)
            qToLittleEndian<quint32>(bins[i], out + 4 * i);
    }
    // The size can only be checked here, once the number of bins is known.
    if (!fits(payload, limit))
        return StatusBadSize;
    answer = payload;
    return StatusOk;
}

unsigned char SimulatedSensor::handleCalibration(const QByteArray& request, unsigned int limit, QByteArray& answer)
{
    // The request is one operation byte; anything above ReadCalibration (2) is refused.
    if (request.size() != 1)
        return StatusBadSize;
    const quint8 operation = static_cast<quint8>(request[0]);
    if (operation > ReadCalibration)
        return StatusBadRequest;
    // Refuse before touching the calibration: a host that cannot take the
    // answer must not lose its calibration.
    if (1u + CalibrationBlock::Size > limit)
        return StatusBadSize;

    if (operation == NewCalibration) {
        // advance first, so the new calibration uses the temperature of the latest measurement.
        advance();
        const qint8 temperature = itsLatestFrame.temperature;
        if (itsReport)
            itsReport("calibration", "running");
        // The sensor measures nothing while it calibrates.
        const bool completed = calibrationWait();
        if (itsReport)
            itsReport("calibration", "idle");
        if (!completed)
            return StatusBadRequest; // nobody is there to take the answer
        // Pre-incrementing the run count makes each new calibration a different run from the
        // factory run 1.
        itsCalibration = CalibrationBlock::measure(++itsCalibrationRuns, itsConfig, temperature, itsScene.seed());
        // Measurement timing starts again when the calibration ends, given the index last taken.
        itsTimeline.restart(nowUs(), itsConfig.measurementPeriodUs(), itsLatestIndex);
    } else if (operation == ClearCalibration) {
        // ReadCalibration changes nothing and only returns the current block.
        itsCalibration = CalibrationBlock::cleared();
    }
    answer.clear();
    // The transaction byte is shared with statistics answers and wraps from 255 to 0. The answer
    // is 1 + CalibrationBlock::Size bytes, matching the check above.
    answer.append(static_cast<char>(++itsTransaction));
    answer.append(itsCalibration);
    return StatusOk;
}

unsigned char SimulatedSensor::handleSerialNumber(const QByteArray& request, unsigned int limit, QByteArray& answer)
{
    if (!request.isEmpty())
        return StatusBadSize;
    const QByteArray payload = itsIdentity.payload();
    if (!fits(payload, limit))
        return StatusBadSize;
    answer = payload;
    return StatusOk;
}

unsigned char SimulatedSensor::handleStatistics(const QByteArray& request, unsigned int limit, QByteArray& answer)
{
    if (!request.isEmpty())
        return StatusBadSize;
    // The check comes before advance and the transaction increment, so a refused request changes
    // no state.
    if (static_cast<unsigned int>(SensorStatistics::PayloadSize) > limit)
        return StatusBadSize;
    advance();
    const double progress = itsTimeline.progress(nowUs());
    // The value is truncated toward zero. Example: 563 200 iterations at progress 0.25 gives 422
    // 400.
    const auto remaining = static_cast<quint32>(itsConfig.iterations() * (1.0 - progress));
    answer = itsStatistics.payload(++itsTransaction, itsConfig, remaining);
    return StatusOk;
}

unsigned char SimulatedSensor::handleTargetConfiguration(const QByteArray& request)
{
    if (itsReport)
        itsReport("target_configuration", request.toHex());
    if (request.size() != TargetConfiguration::PayloadSize)
        return StatusBadSize;
    TargetConfiguration config;
    if (!TargetConfiguration::fromPayload(request, config))
        return StatusBadRequest;
    // fromPayload only checks that the SPAD map exists; whether this sensor variant offers the
    // mode is checked here.
    if (!itsIdentity.offersZoneMode(config.zoneColumns(), config.zoneRows()))
        return StatusBadRequest;
    if (config.shortRange() && !itsIdentity.hasShortRange())
        return StatusBadRequest;
    // Count what the old configuration measured, then start over: the last
    // result stays readable until the first new measurement completes.
    advance();
    // Replaced only after every check has passed, so a refused request leaves the old
    // configuration running.
    itsConfig = config;
    itsTimeline.restart(nowUs(), itsConfig.measurementPeriodUs(), itsLatestIndex);
    return StatusOk;
}

unsigned char SimulatedSensor::handleInterruptConfiguration(const QByteArray& request)
{
    if (itsReport)
        itsReport("interrupt_configuration", request.toHex());
    if (request.size() != InterruptConfiguration::PayloadSize)
        return StatusBadSize;
    // Any window is accepted; one whose lower bound lies above the upper
    // bound simply never fires.
    InterruptConfiguration::fromPayload(request, itsInterrupts);
    return StatusOk;
}

} // namespace EvmSim
