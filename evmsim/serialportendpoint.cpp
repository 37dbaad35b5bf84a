// SPDX-License-Identifier: GPL-3.0-or-later
#include "serialportendpoint.h"

#include "HidDevice/virtualhiddirectory.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace EvmSim {

using KelCom::Serial::VirtualSerialDirectory;
using KelCom::Serial::VirtualSerialEntry;

// If eventfd fails, itsWakeFd stays -1 and start() later reports it; the buffer is reserved once,
// at its limit.
SerialPortEndpoint::SerialPortEndpoint(const VirtualSerialEntry& identity)
    : itsEntry(identity)
{
    itsEntry.descriptorPath = VirtualSerialDirectory::descriptorPath(itsEntry.ownerPid);
    itsWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    itsPending.reserve(MaxPendingBytes);
}

SerialPortEndpoint::~SerialPortEndpoint()
{
    // The thread is joined before withdraw() runs here, so the two never use the descriptors at
    // the same time; withdraw() still matters for an endpoint published but never started.
    stop();
    withdraw();
    if (itsWakeFd >= 0)
        ::close(itsWakeFd);
}

QString SerialPortEndpoint::portPath() const
{
    std::lock_guard<std::mutex> lock(itsEntryMutex);
    return itsEntry.portPath;
}

bool SerialPortEndpoint::publish(QString* reason)
{
    if (itsMasterFd >= 0)
        return true;
    // Closing both descriptors and setting them to -1 leaves the endpoint unpublished, so a later
    // publish() starts again from scratch.
    auto fail = [&](const QString& text) {
        if (itsSlaveFd >= 0)
            ::close(itsSlaveFd);
        if (itsMasterFd >= 0)
            ::close(itsMasterFd);
        itsSlaveFd = itsMasterFd = -1;
        if (reason)
            *reason = text;
        return false;
    };
    QString why;
    if (!KelHid::VirtualHidDirectory::ensure(&why))
        return fail(why);
    // The master is non-blocking, so reads and writes in run() never stall; poll() decides when to
    // try them.
    itsMasterFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (itsMasterFd < 0 || ::grantpt(itsMasterFd) != 0 || ::unlockpt(itsMasterFd) != 0)
        return fail(QStringLiteral("pseudo-terminal: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    char name[128] = {};
    if (::ptsname_r(itsMasterFd, name, sizeof(name)) != 0)
        return fail(QStringLiteral("ptsname: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    itsSlaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (itsSlaveFd < 0)
        return fail(QStringLiteral("cannot open %1: %2")
                        .arg(QString::fromLocal8Bit(name), QString::fromLocal8Bit(std::strerror(errno))));
    // A raw line: no echo by the terminal itself, no line editing, 8 bits.
    termios raw{};
    if (::tcgetattr(itsSlaveFd, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(itsSlaveFd, TCSANOW, &raw);
    }
    // The entry is copied under the mutex because portPath() reads it from other threads.
    VirtualSerialEntry entry;
    {
        std::lock_guard<std::mutex> lock(itsEntryMutex);
        itsEntry.portPath = QString::fromLocal8Bit(name);
        entry = itsEntry;
    }
    // The descriptor comes last: whoever lists it can open the port at once.
    if (!VirtualSerialDirectory::publish(entry, &why)) {
        std::lock_guard<std::mutex> lock(itsEntryMutex);
        itsEntry.portPath.clear();
        return fail(why);
    }
    // Bytes received on an earlier terminal are not echoed to the new one.
    itsPending.clear();
    return true;
}

void SerialPortEndpoint::withdraw()
{
    if (itsMasterFd < 0)
        return;
    VirtualSerialEntry entry;
    {
        std::lock_guard<std::mutex> lock(itsEntryMutex);
        entry = itsEntry;
        itsEntry.portPath.clear();
    }
    // The descriptor goes first, so that nobody finds a port that is gone.
    VirtualSerialDirectory::withdraw(entry);
    ::close(itsSlaveFd);
    ::close(itsMasterFd);
    itsSlaveFd = itsMasterFd = -1;
    itsPending.clear();
}

bool SerialPortEndpoint::start(QString* reason)
{
    if (itsThread.joinable())
        return true;
    if (itsWakeFd < 0) {
        if (reason)
            *reason = QStringLiteral("eventfd: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Clears a stop left by an earlier stop(), so the thread can be started again.
    itsStopRequested = false;
    itsThread = std::thread([this] { run(); });
    return true;
}

void SerialPortEndpoint::stop()
{
    if (!itsThread.joinable())
        return;
    // The flag is set before the wake, so the thread sees it as soon as poll() returns.
    itsStopRequested = true;
    wake();
    itsThread.join();
}

void SerialPortEndpoint::wake()
{
    const uint64_t one = 1;
    (void)!::write(itsWakeFd, &one, sizeof(one));
}

void SerialPortEndpoint::requestWithdraw()
{
    // Clearing the publish flag keeps an older request from reopening the port. applyRequests()
    // withdraws before it publishes, so a publish requested after this withdraw still yields a
    // fresh terminal.
    itsPublishRequested = false;
    itsWithdrawRequested = true;
    wake();
}

void SerialPortEndpoint::requestPublish()
{
    itsPublishRequested = true;
    wake();
}

void SerialPortEndpoint::drainWake()
{
    // Reading the eventfd resets its counter, so poll() stops reporting it until the next wake().
    uint64_t value = 0;
    (void)!::read(itsWakeFd, &value, sizeof(value));
}

void SerialPortEndpoint::applyRequests()
{
    if (itsWithdrawRequested.exchange(false))
        withdraw();
    if (itsPublishRequested.exchange(false)) {
        QString reason;
        if (!publish(&reason))
            std::fprintf(stderr, "nimbus-evm-sim: serial port not published again: %s\n", qPrintable(reason));
    }
}

bool SerialPortEndpoint::readFromHost()
{
    char chunk[4096];
    // run() asks for input only while the buffer has room, so room is above 0 here. A read
    // returning 0 counts as a failure and leads to withdraw().
    const int room = MaxPendingBytes - itsPending.size();
    const ssize_t n = ::read(itsMasterFd, chunk, size_t(qMin<int>(room, int(sizeof(chunk)))));
    if (n > 0) {
        itsPending.append(chunk, int(n));
        return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);
}

bool SerialPortEndpoint::echoToHost()
{
    const ssize_t n = ::write(itsMasterFd, itsPending.constData(), size_t(itsPending.size()));
    if (n > 0) {
        // A partial write removes only the bytes sent; the rest is echoed on the next POLLOUT.
        itsPending.remove(0, int(n));
        itsEchoed += uint64_t(n);
        return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);
}

void SerialPortEndpoint::run()
{
    while (!itsStopRequested.load()) {
        applyRequests();
        // applyRequests() may have taken time, so a stop that arrived meanwhile is seen before the
        // thread blocks.
        if (itsStopRequested.load())
            break;
        pollfd fds[2];
        nfds_t n = 0;
        // The wake descriptor is always slot 0, so slot 1 is the master when published.
        // Unpublished, only wakes are polled, and the thread sleeps until a request comes.
        fds[n++] = pollfd{itsWakeFd, POLLIN, 0};
        if (itsMasterFd >= 0) {
            short events = 0;
            if (itsPending.size() < MaxPendingBytes)
                events |= POLLIN;
            if (!itsPending.isEmpty())
                events |= POLLOUT;
            fds[n++] = pollfd{itsMasterFd, events, 0};
        }
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "nimbus-evm-sim: serial port poll: %s\n", std::strerror(errno));
            break;
        }
        if (fds[0].revents & POLLIN)
            drainWake();
        // With a withdraw or stop pending, the master is left alone and the next pass handles the
        // request first.
        if (n < 2 || itsWithdrawRequested.load() || itsStopRequested.load())
            continue;
        bool ok = true;
        if (fds[1].revents & POLLIN)
            ok = readFromHost();
        if (ok && (fds[1].revents & POLLOUT))
            ok = echoToHost();
        // After a failure the port is withdrawn but the thread keeps running; only
        // requestPublish() opens a new terminal.
        if (!ok || (fds[1].revents & (POLLERR | POLLNVAL))) {
            std::fprintf(stderr, "nimbus-evm-sim: serial port failed: %s\n", std::strerror(errno));
            withdraw();
        }
    }
    // Leaving the loop always removes the descriptor and closes the terminal.
    withdraw();
}

} // namespace EvmSim
