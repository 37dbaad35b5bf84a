// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminationsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's write end is used by the handler and its read end by the notifier; both live at file
// scope because a signal handler can reach no object. They stay -1 until the constructor creates
// the pipe, and the destructor sets them back to -1.
int thePipe[2] = {-1, -1};
// The dispositions in force before the constructor ran; the destructor restores them.
struct sigaction theOldInt;
struct sigaction theOldTerm;
struct sigaction theOldPipe;

extern "C" void onTerminationSignal(int signalNumber)
{
    // The interrupted code may be reading errno, and write can change it, so the handler saves
    // errno and puts it back.
    const int savedErrno = errno;
    // A signal number fits in one byte, so each delivery writes exactly one byte.
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Non-blocking: a full pipe already holds a request to stop.
    [[maybe_unused]] const ssize_t written = ::write(thePipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent),
      itsNotifier(nullptr)
{
    // When the pipe cannot be made, no handler is installed and the notifier stays null:
    // isInstalled() returns false and the destructor does nothing.
    if (::pipe2(thePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND brings back the default action after the first delivery, so a second signal
    // ends the process. SA_RESTART resumes system calls the signal interrupted instead of failing
    // them with EINTR.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(SIGINT, &action, &theOldInt);
    ::sigaction(SIGTERM, &action, &theOldTerm);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &theOldPipe);
    itsNotifier = new QSocketNotifier(thePipe[0], QSocketNotifier::Read, this);
    connect(itsNotifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
}

TerminationSignals::~TerminationSignals()
{
    if (!itsNotifier)
        return;
    ::sigaction(SIGINT, &theOldInt, nullptr);
    ::sigaction(SIGTERM, &theOldTerm, nullptr);
    ::sigaction(SIGPIPE, &theOldPipe, nullptr);
    delete itsNotifier;
    itsNotifier = nullptr;
    ::close(thePipe[0]);
    ::close(thePipe[1]);
    thePipe[0] = thePipe[1] = -1;
}

void TerminationSignals::readPipe()
{
    unsigned char byte = 0;
    // The read end is non-blocking, so read returns -1 once the pipe is empty and the loop ends.
    // Several signals that arrive before the notifier fires each emit their own received().
    while (::read(thePipe[0], &byte, 1) == 1)
        emit received(byte);
}
