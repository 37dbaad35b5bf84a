// SPDX-License-Identifier: GPL-3.0-or-later
#include "measurementcycle.h"

#include "Communication/comstream.h"
#include "kelerror.h"
#include "logformat.h"
#include "raspistreamcommunicationstack.h"
#include "setinterruptconfigurationcommand.h"

#include "settargetconfigurationcommand.h"
#include <QElapsedTimer>

using KelCore::Communication::ComStream;
using KelCore::Communication::IComObject;

MeasurementCycle::MeasurementCycle(QObject* parent)
    : QObject(parent),
      itsStack(nullptr),
      itsModuleStream(nullptr),
      itsLinkFailed(false),
      itsInCycle(false),
      itsCycleLinkNanoseconds(0)
{
}

MeasurementCycle::~MeasurementCycle() = default;

void MeasurementCycle::attach(KelRasPi::RasPiStreamCommunicationStack* stack)
{
    itsStack = stack;
    itsModuleStream = stack ? stack->moduleStream() : nullptr;
}

ComStream* MeasurementCycle::moduleStream() const
{
    return itsModuleStream;
}

bool MeasurementCycle::isStreamOpen() const
{
    return itsModuleStream && itsModuleStream->isOpen();
}

void MeasurementCycle::setZoneMode(const ZoneMode& mode)
{
    itsResults.setZoneColumns(mode.columns);
    itsResults.setZoneRows(mode.rows);
    itsResults.resetResults();
}

bool MeasurementCycle::run(const Options& options)
{
    if (!isStreamOpen())
        return false;
    // The module just kept the window waiting (here or in a check): the
    // window gets its turn before the next wait.
    if (itsStack && itsStack->isRestingAfterWait())
        return false;
    itsLinkFailed = false;
    itsInCycle = true;
    itsCycleLinkNanoseconds = 0;
    const ZoneMode& mode = options.settings.zoneMode();
    fetchResults(options.settings.descattering);
    // A module that did not answer once would make every further exchange of
    // the cycle wait its own read timeout on the GUI thread.
    if (mode.histograms && !itsLinkFailed)
        fetchHistograms(mode, options);
    if (options.statistics && !itsLinkFailed)
        fetchStatistics();
    writeSettingsRecord(options.settings);
    itsInCycle = false;
    emit cycleFinished(itsCycleLinkNanoseconds / 1000);
    return true;
}

bool MeasurementCycle::frameCounts() const
{
    const bool repeated = itsResults.isResultValid() && !itsResults.isNewResult();
    return !repeated;
}

void MeasurementCycle::fetchResults(bool descattering)
{
    emit resultsRequested();
    itsResults.resetResults();
    if (!executeCommand(&itsResults, QStringLiteral("Get results.")))
        return;
    if (descattering)
        itsResults.applyDescatteringFilter();
    emit resultsReceived(itsResults);
    writeRecord(itsResults.resultRecords());
}

void MeasurementCycle::fetchHistograms(const ZoneMode& mode, const Options& options)
{
    emit histogramsRequested();
    if (options.longRange) {
        for (int channel = 0; channel < mode.longRangeChannels && !itsLinkFailed; ++channel)
            fetchHistogram(GetHistogramCommand::LongRange, channel, mode.columns, "Get long range histogram.");
    }
    if (options.calibrationHistograms) {
        for (int channel = 0; channel < GetHistogramCommand::CalibrationChannels && !itsLinkFailed; ++channel)
            fetchHistogram(GetHistogramCommand::ElectricalCalibration, channel, mode.columns,
                           "Get electrical calibration histogram.");
    }
    for (int channel = 0; channel < mode.referenceChannels && !itsLinkFailed; ++channel)
        fetchHistogram(GetHistogramCommand::Reference, channel, mode.columns, "Get reference histogram.");
    emit histogramsReceived();
}

bool MeasurementCycle::fetchHistogram(uint8_t kind, int channel, uint8_t zoneColumns, const char* description)
{
    itsHistograms.setup(kind, uint8_t(channel), zoneColumns);
    if (!executeCommand(&itsHistograms, QString::fromLatin1(description)))
        return false;
    emit histogramReceived(itsHistograms);
    writeRecord(itsHistograms.record());
    return true;
}

void MeasurementCycle::fetchStatistics()
{
    itsStatistics.reset();
    if (executeCommand(&itsStatistics, QStringLiteral("Get statistic data.")))
        writeRecord(itsStatistics.record());
}

void MeasurementCycle::writeSettingsRecord(const SensorSettings& settings)
{
    writeRecord(LogFormat::settingsRecord(settings.iterations, settings.threshold, settings.spadMapId,
                                          settings.rangeText, settings.zoneModeText, settings.descattering,
                                          settings.shortRange));
}

void MeasurementCycle::writeRecord(const QString& text)
{
    if (!text.isEmpty())
        emit recordWritten(text);
}

bool MeasurementCycle::executeCommand(IComObject* command, const QString& description)
{
    const QString message = QStringLiteral("#ERR;") + description;
    if (!command) {
        emit errorReported(message + QStringLiteral(" Invalid command object."));
        return false;
    }
    if (!isStreamOpen()) {
        emit errorReported(message + QStringLiteral(" COM stream not open."));
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    const bool executed = itsModuleStream->execute(command);
    if (itsInCycle)
        itsCycleLinkNanoseconds += waited.nsecsElapsed();
    const KelError streamError = itsModuleStream->error();
    if (!executed) {
        emit exchangeFailed();
        if (isLinkFailure(streamError)) {
            itsLinkFailed = true;
            if (itsStack) {
                // The driver closed itself: the module is gone; the window
                // need not wait for the next supervision tick to say so. No
                // exchange can wait on a gone module, so there is nothing to
                // rest from; a rest would put off the control channel's check,
                // and a module plugged in again meanwhile would come back on
                // the module side before the control side saw it go, to be
                // lost and found a second time.
                if (!isStreamOpen())
                    itsStack->checkChannelsSoon();
                else
                    itsStack->noteLinkFailure(waited.elapsed());
            }
        }
        emit errorReported(message + QStringLiteral(" Command execution failed."));
        reportStreamError(streamError);
        return false;
    }
    // A stream error after a completed exchange (a bad answer) fails the
    // command but still lets its own status speak.
    bool result = true;
    if (streamError.isError()) {
        reportStreamError(streamError);
        result = false;
    }
    const KelError commandError = command->error();
    if (!result || commandError.isError())
        emit exchangeFailed();
    if (commandError.isError()) {
        emit errorReported(message + QStringLiteral(" Command failed. Error code: ")
                           + QString::number(commandError.errorCode()));
        return false;
    }
    return result;
}

bool MeasurementCycle::isLinkFailure(const KelError& streamError)
{
    // The stream wraps what its driver reported when a request could not be
    // sent or no answer came (a timeout, an I/O error, a vanished device). A
    // wrong answer (protocol, length, status) came back at once and is the
    // stream's own finding, without a driver error inside.
    const int code = streamError.errorCode();
    return streamError.isError() && streamError.hasInnerError()
           && (code == ComStream::ReceiveFailed || code == ComStream::TransmitFailed);
}

void MeasurementCycle::reportStreamError(const KelError& error)
{
    if (error.isError() && !error.message().isEmpty())
        emit errorReported(error.message());
}

QString MeasurementCycle::calibrationDoneText(uint8_t operation)
{
    switch (operation) {
    case GetCalibrationDataCommand::NewCalibration:
        return QStringLiteral("Calibration initialized.");
    case GetCalibrationDataCommand::ClearCalibration:
        return QStringLiteral("Calibration cleared.");
    case GetCalibrationDataCommand::ReadCalibration:
        return QStringLiteral("Calibration data retrieved.");
    default:
        return QString();
    }
}

bool MeasurementCycle::calibrate(uint8_t operation)
{
    setLongOperationTimeouts(true);
    itsCalibration.setOperation(operation);
    const bool ok = executeCommand(&itsCalibration, QStringLiteral("Retrieve calibration data."));
    if (ok)
        writeRecord(itsCalibration.record());
    setLongOperationTimeouts(false);
    return ok;
}

bool MeasurementCycle::readIdentification()
{
    setLongOperationTimeouts(true);
    itsIdentification.reset();
    const bool ok =
        executeCommand(&itsIdentification, QStringLiteral("Retrieve serial numbers and other information."));
    if (ok)
        writeRecord(itsIdentification.record());
    setLongOperationTimeouts(false);
    return ok;
}

void MeasurementCycle::sendTargetConfiguration(const SensorSettings& settings)
{
    const ZoneMode& mode = settings.zoneMode();
    SetTargetConfigurationCommand command(settings.histograms, uint8_t(settings.rangeIndex),
                                          uint32_t(settings.iterations), uint8_t(settings.threshold), mode.rows,
                                          mode.columns, settings.spadMapId, settings.descattering, settings.shortRange);
    executeCommand(&command, QStringLiteral("Set target configuration."));
    writeSettingsRecord(settings);
}

void MeasurementCycle::sendInterruptConfiguration(const InterruptSettings& settings)
{
    SetInterruptConfigurationCommand command(settings.zoneMask, uint16_t(settings.lowerDistance),
                                             uint16_t(settings.upperDistance), uint16_t(settings.persistence));
    executeCommand(&command, QStringLiteral("Set interrupt configuration."));
}

uint32_t MeasurementCycle::interruptZoneMask(const QVector<bool>& zoneEnabled) const
{
    uint32_t mask = 0;
    for (int zone = 0; zone < zoneEnabled.size(); ++zone) {
        if (!zoneEnabled.at(zone))
            continue;
        // Slots above 31 have no bit; the sensor's mask carries 24.
        const int slot = itsResults.zoneSlot(uint8_t(zone));
        if (slot < 32)
            mask |= 1u << slot;
    }
    return mask;
}

void MeasurementCycle::setLongOperationTimeouts(bool on)
{
    if (itsStack)
        itsStack->setLongOperationTimeouts(on);
}
