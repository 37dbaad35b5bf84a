// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TERMINATIONSIGNALS_H
#define TERMINATIONSIGNALS_H

#include <QObject>

class QSocketNotifier;

// SIGINT and SIGTERM as a Qt signal in the event loop. The handler itself
// only writes the signal number into a pipe (all a handler may safely do);
// a socket notifier on the pipe's other end emits `received` between two
// measurement cycles, so a record is never cut by the stop. The handlers
// reset themselves: a second Ctrl-C ends the process at once, for a user
// who does not want to wait for a module that keeps it waiting.
//
// SIGPIPE is ignored while installed, so that a closed standard output
// becomes a write error the recorder reports instead of a silent death.
//
// One instance per process; the previous dispositions come back when it goes.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or the handlers could not be set up.
    bool isInstalled() const { return itsNotifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* itsNotifier;
};

#endif // TERMINATIONSIGNALS_H
