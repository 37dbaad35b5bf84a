// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RECORDER_H
#define RECORDER_H

#include "evmstacksetup.h"
#include "measurementcycle.h"
#include "progressline.h"
#include "recorderoptions.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class Logging;

namespace KelRasPi {
class RasPiStreamCommunicationStack;
}

// A recording without a window: opens the log, finds the module, and once
// its module stream is open writes what the window writes when its logging
// starts (the header block, the identification, then the settings sent to
// the sensor and the calibration read-back), then runs the window's
// measurement cycle on a 33 ms timer until the frames or the seconds are
// reached, a stop is asked for, the module goes away or the log cannot be
// written. Every record goes through the same Logging as in the window: each
// one is written whole and at once, so whatever ends the recording, the log
// holds whole lines only.
//
// finished() carries the exit code (RecorderOptions::ExitCode) and, for a
// failure, the message for the user; it comes once, from the event loop or
// from start().
class Recorder : public QObject
{
    Q_OBJECT

public:
    explicit Recorder(const RecorderOptions& options, QObject* parent = nullptr);
    ~Recorder() override;

    // Opens the log and starts looking for the module. A failure (the log,
    // the choice of module) finishes at once.
    void start();
    bool isFinished() const { return itsState == State::Finished; }

    // New frames recorded, and failures reported ("#ERR;" lines).
    qint64 frames() const { return itsFrames; }
    qint64 errors() const { return itsErrors; }
    const MeasurementCycle& cycle() const { return itsCycle; }

public slots:
    // Ends the recording after the cycle under way (Ctrl-C, SIGTERM); before
    // the recording began, that ends as NoModule.
    void stop();

signals:
    void finished(int exitCode, const QString& message);

private:
    enum class State { Idle, WaitingForModule, Starting, Recording, Finished };

    bool openLog();
    bool chooseModule();
    void onModuleStateChanged(int previousState, int currentState);
    void beginRecording();
    void measure();
    void log(const QString& text);
    void onError(const QString& report);
    void finish(int exitCode, const QString& message);

    RecorderOptions itsOptions;
    State itsState;
    // Before the stack: its I2C configuration must outlive the stack's use.
    EvmStackSetup itsSetup;
    std::unique_ptr<KelRasPi::RasPiStreamCommunicationStack> itsStack;
    MeasurementCycle itsCycle;
    std::unique_ptr<Logging> itsLog;
    QTimer itsCycleTimer;
    QTimer itsWaitTimer;
    QTimer itsDurationTimer;
    ProgressLine itsProgress;
    qint64 itsFrames;
    qint64 itsErrors;
};

#endif // RECORDER_H
