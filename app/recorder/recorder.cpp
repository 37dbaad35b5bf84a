// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder.h"

#include "Communication/nodestate.h"
#include "Communication/nodestatemanager.h"
#include "logformat.h"
#include "logging.h"
#include "raspistreamcommunicationstack.h"

#include <QFileInfo>

#include <cstdio>
#include <limits>

using KelCore::Communication::NodeState;
using KelCore::Communication::NodeStateContext;
using KelCore::Communication::NodeStateManager;
using KelRasPi::RasPiStreamCommunicationStack;

Recorder::Recorder(const RecorderOptions& options, QObject* parent)
    : QObject(parent),
      itsOptions(options),
      itsState(State::Idle),
      itsStack(std::make_unique<RasPiStreamCommunicationStack>()),
      itsProgress(stderr, ProgressLine::isTerminal(stderr)),
      itsFrames(0),
      itsErrors(0)
{
    // Precise: a coarse timer may fire up to 5 % late, and the recorder is
    // to keep the window's pace.
    itsCycleTimer.setTimerType(Qt::PreciseTimer);
    itsCycleTimer.setInterval(MeasurementCycle::IntervalMs);
    connect(&itsCycleTimer, &QTimer::timeout, this, &Recorder::measure);
    itsWaitTimer.setSingleShot(true);
    connect(&itsWaitTimer, &QTimer::timeout, this, [this] {
        finish(RecorderOptions::NoModule,
               itsOptions.serialNumber().isEmpty()
                   ? QStringLiteral("No NIMBUS evaluation module found.")
                   : QStringLiteral("No NIMBUS evaluation module with the serial number %1 found.")
                         .arg(itsOptions.serialNumber()));
    });
    itsDurationTimer.setSingleShot(true);
    itsDurationTimer.setTimerType(Qt::PreciseTimer);
    connect(&itsDurationTimer, &QTimer::timeout, this, [this] { finish(RecorderOptions::Done, QString()); });

    connect(&itsCycle, &MeasurementCycle::recordWritten, this, &Recorder::log);
    connect(&itsCycle, &MeasurementCycle::errorReported, this, &Recorder::onError);
    connect(&itsCycle, &MeasurementCycle::resultsReceived, this, [this](const GetResultsCommand& results) {
        if (results.isNewResult())
            ++itsFrames;
    });
}

Recorder::~Recorder()
{
    itsCycleTimer.stop();
    itsCycle.attach(nullptr);
    if (itsStack->isInitialized())
        itsStack->deinitialize();
    itsStack.reset();
}

void Recorder::start()
{
    if (itsState != State::Idle)
        return;
    if (!openLog() || !chooseModule())
        return;
    itsState = State::WaitingForModule;
    itsSetup.initialize(itsStack.get(), nullptr, nullptr, false);
    if (NodeStateManager* manager = itsStack->stateManager(RasPiStreamCommunicationStack::ModuleStreamNode))
        connect(manager, &NodeStateManager::stateChanged, this,
                [this](NodeStateContext, int previousState, int currentState) {
                    onModuleStateChanged(previousState, currentState);
                });
    itsCycle.attach(itsStack.get());
    itsWaitTimer.start(int(itsOptions.waitSeconds() * 1000.0));
    itsStack->setActive(true);
}

bool Recorder::openLog()
{
    if (itsOptions.toStandardOutput()) {
        itsLog = std::make_unique<Logging>(QStringLiteral("stdout"), nullptr);
        if (!itsLog->openStandardOutput()) {
            finish(RecorderOptions::WriteError, QStringLiteral("Cannot write to standard output."));
            return false;
        }
    } else {
        const QString fileName = itsOptions.output();
        const QFileInfo info(fileName);
        // A recording is often the only copy of a measurement.
        if (info.exists() && !itsOptions.overwrite()) {
            finish(RecorderOptions::BadOption,
                   QStringLiteral("%1 exists; choose another file or add --overwrite.").arg(fileName));
            return false;
        }
        if (info.isDir()) {
            finish(RecorderOptions::WriteError, QStringLiteral("%1 is a folder.").arg(fileName));
            return false;
        }
        itsLog = std::make_unique<Logging>(fileName, nullptr);
        if (!itsLog->open()) {
            finish(RecorderOptions::WriteError, QStringLiteral("Cannot open %1 for writing.").arg(fileName));
            return false;
        }
    }
    // Queued: the failure is noticed inside a write, in the middle of a cycle.
    connect(
        itsLog.get(), &Logging::fileWriteFailed, this,
        [this](const QString& reason) {
            finish(RecorderOptions::WriteError,
                   QStringLiteral("Writing the log failed: %1. The lines written before are whole.").arg(reason));
        },
        Qt::QueuedConnection);
    return true;
}

bool Recorder::chooseModule()
{
    if (!itsOptions.serialNumber().isEmpty()) {
        itsStack->setSerialNumber(itsOptions.serialNumber());
        return true;
    }
    // Each interface is opened from whichever module lists first: with two
    // modules attached, control and module channel could belong to different
    // ones. The only module attached is pinned; several need a choice.
    const QStringList attached = RasPiStreamCommunicationStack::attachedModules(EvmStackSetup::EvmProductId);
    if (attached.size() > 1) {
        finish(RecorderOptions::BadOption,
               QStringLiteral("Several modules are attached (%1); choose one with --serial.")
                   .arg(attached.join(QStringLiteral(", "))));
        return false;
    }
    if (attached.size() == 1)
        itsStack->setSerialNumber(attached.first());
    return true;
}

void Recorder::onModuleStateChanged(int previousState, int currentState)
{
    if (currentState == NodeState::Open) {
        if (itsState != State::WaitingForModule)
            return;
        itsState = State::Starting;
        itsWaitTimer.stop();
        // From the event loop: the stack is still announcing the change, and
        // the start runs commands that wait for the module.
        QTimer::singleShot(0, this, &Recorder::beginRecording);
        return;
    }
    if (previousState == NodeState::Open && (itsState == State::Starting || itsState == State::Recording))
        finish(RecorderOptions::ModuleLost, EvmStackSetup::lossReport(itsStack->channelError()));
}

void Recorder::beginRecording()
{
    if (itsState != State::Starting)
        return;
    // What the window writes when its logging starts: the header block and
    // the identification; then, as after a change of SPAD map, the settings
    // ("#ITT") and the calibration read-back ("#CAL").
    log(LogFormat::headerBlock());
    const bool identified = itsCycle.readIdentification();
    if (itsState != State::Starting)
        return;
    if (!identified) {
        if (itsCycle.isStreamOpen())
            finish(RecorderOptions::NoModule, QStringLiteral("The module did not identify itself."));
        else
            finish(RecorderOptions::ModuleLost, EvmStackSetup::lossReport(itsStack->channelError()));
        return;
    }
    const GetSerialNumberCommand& identification = itsCycle.identification();
    const ZoneMode& mode = itsOptions.zoneMode();
    if (!mode.isOfferedFor(identification.deviceType(), identification.has8x8Capability())) {
        finish(RecorderOptions::BadOption, QStringLiteral("The module %1 does not measure in the %2 mode.")
                                               .arg(identification.serialNumber(), QLatin1String(mode.text)));
        return;
    }
    if (itsOptions.sensorSettings().shortRange && !identification.hasShortRangeCapability()) {
        finish(RecorderOptions::BadOption,
               QStringLiteral("The module %1 has no short-range mode.").arg(identification.serialNumber()));
        return;
    }
    GetResultsCommand::setDescatteringThreshold(uint16_t(itsOptions.descatteringCoefficient()));
    itsCycle.setZoneMode(mode);
    itsCycle.sendTargetConfiguration(itsOptions.sensorSettings());
    itsCycle.calibrate(GetCalibrationDataCommand::ReadCalibration);
    if (itsState != State::Starting)
        return;

    itsState = State::Recording;
    if (itsProgress.isEnabled()) {
        // The USB serial number is what --serial takes; the sensor's own is in "#VER".
        const QString module =
            itsStack->serialNumber().isEmpty()
                ? identification.serialNumber()
                : QStringLiteral("%1 (sensor %2)").arg(itsStack->serialNumber(), identification.serialNumber());
        std::fprintf(
            stderr, "Recording from module %s in the %s mode to %s; Ctrl-C stops.\n", qPrintable(module), mode.text,
            qPrintable(itsOptions.toStandardOutput() ? QStringLiteral("standard output") : itsOptions.output()));
    }
    itsProgress.start();
    if (itsOptions.seconds() > 0)
        itsDurationTimer.start(int(qMin(itsOptions.seconds() * 1000.0, double(std::numeric_limits<int>::max()))));
    itsCycleTimer.start();
    // The first frame now, not one interval later.
    measure();
}

void Recorder::measure()
{
    if (itsState != State::Recording)
        return;
    itsCycle.run(itsOptions.cycleOptions());
    if (itsState != State::Recording)
        return;
    itsProgress.update(itsFrames, itsErrors);
    if (itsOptions.frames() > 0 && itsFrames >= itsOptions.frames())
        finish(RecorderOptions::Done, QString());
}

void Recorder::log(const QString& text)
{
    if (itsLog && !text.isEmpty())
        itsLog->log(text);
}

void Recorder::onError(const QString& report)
{
    // One failure is one "#ERR;" line; the stream's report after it explains it.
    if (report.startsWith(QLatin1String("#ERR;")))
        ++itsErrors;
    log(LogFormat::withLineEnds(report));
}

void Recorder::stop()
{
    // A stop before the first frame is no finished recording: a script that
    // gives up waiting must not take the empty log for one.
    if (itsState == State::WaitingForModule || itsState == State::Starting)
        finish(RecorderOptions::NoModule, QStringLiteral("Stopped before the recording began."));
    else
        finish(RecorderOptions::Done, QString());
}

void Recorder::finish(int exitCode, const QString& message)
{
    if (itsState == State::Finished)
        return;
    const bool wasRecording = itsState == State::Recording;
    itsState = State::Finished;
    itsCycleTimer.stop();
    itsWaitTimer.stop();
    itsDurationTimer.stop();
    if (wasRecording)
        itsProgress.finish(itsFrames, itsErrors);
    // The module's channels close now, not when the process ends.
    if (itsStack->isInitialized())
        itsStack->setActive(false);
    emit finished(exitCode, message);
}
