// SPDX-License-Identifier: GPL-3.0-or-later
#include "interfaceendpoint.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace EvmSim {

using KelHid::VirtualHidDirectory;

InterfaceEndpoint::InterfaceEndpoint(const KelHid::VirtualHidEntry& identity, CommandDispatcher& dispatcher,
                                     FaultInjector* faults, AnswerCounter* counter, int64_t packetIntervalUs)
    : itsEntry(identity),
      itsSession(dispatcher, faults, counter),
      itsClock(packetIntervalUs)
{
    itsEntry.socketPath = VirtualHidDirectory::path() + QLatin1Char('/')
                          + VirtualHidDirectory::stem(itsEntry.ownerPid, itsEntry.interfaceNumber)
                          + QStringLiteral(".sock");
    itsWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

InterfaceEndpoint::~InterfaceEndpoint()
{
    stop();
    withdraw();
    if (itsWakeFd >= 0)
        ::close(itsWakeFd);
}

bool InterfaceEndpoint::publish(QString* reason)
{
    if (itsListenFd >= 0)
        return true;
    auto fail = [reason](const QString& text) {
        if (reason)
            *reason = text;
        return false;
    };
    QString why;
    if (!VirtualHidDirectory::ensure(&why))
        return fail(why);

    const QByteArray path = QFile::encodeName(itsEntry.socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return fail(QStringLiteral("socket path too long: %1").arg(itsEntry.socketPath));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(QStringLiteral("socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // A leftover of this very pid (an earlier publication) is ours to replace.
    ::unlink(path.constData());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 4) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(path.constData());
        return fail(QStringLiteral("cannot listen on %1: %2")
                        .arg(itsEntry.socketPath, QString::fromLocal8Bit(std::strerror(err))));
    }
    // The descriptor comes last: whoever lists it can connect at once.
    if (!VirtualHidDirectory::publish(itsEntry, &why)) {
        ::close(fd);
        ::unlink(path.constData());
        return fail(why);
    }
    itsListenFd = fd;
    itsPublished = true;
    ++itsPublications;
    return true;
}

void InterfaceEndpoint::withdraw()
{
    closeClient();
    if (itsListenFd >= 0) {
        itsPublished = false;
        ::close(itsListenFd);
        itsListenFd = -1;
        VirtualHidDirectory::withdraw(itsEntry);
    }
}

bool InterfaceEndpoint::start(QString* reason)
{
    if (itsThread.joinable())
        return true;
    if (itsWakeFd < 0) {
        if (reason)
            *reason = QStringLiteral("eventfd: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    itsStopRequested = false;
    itsThread = std::thread([this] { run(); });
    return true;
}

void InterfaceEndpoint::stop()
{
    if (!itsThread.joinable())
        return;
    itsStopRequested = true;
    const uint64_t one = 1;
    (void)!::write(itsWakeFd, &one, sizeof(one));
    itsThread.join();
}

void InterfaceEndpoint::requestWithdraw()
{
    itsPublishRequested = false;
    itsWithdrawRequested = true;
    {
        std::lock_guard<std::mutex> lock(itsClientMutex);
        if (itsClientFd >= 0)
            ::shutdown(itsClientFd, SHUT_RDWR);
    }
    // Nobody finds or connects to the interface from now on; the endpoint's
    // thread closes the sockets when it gets to it.
    VirtualHidDirectory::withdraw(itsEntry);
    const uint64_t one = 1;
    (void)!::write(itsWakeFd, &one, sizeof(one));
}

void InterfaceEndpoint::requestPublish()
{
    itsPublishRequested = true;
    const uint64_t one = 1;
    (void)!::write(itsWakeFd, &one, sizeof(one));
}

bool InterfaceEndpoint::abortRequested() const
{
    return itsStopRequested.load(std::memory_order_relaxed) || itsWithdrawRequested.load(std::memory_order_relaxed);
}

void InterfaceEndpoint::drainWake()
{
    uint64_t value = 0;
    (void)!::read(itsWakeFd, &value, sizeof(value));
}

void InterfaceEndpoint::applyRequests()
{
    if (itsWithdrawRequested.exchange(false))
        withdraw();
    if (itsPublishRequested.exchange(false)) {
        QString reason;
        if (itsListenFd >= 0)
            ++itsPublications; // still there: the request is served all the same
        else if (!publish(&reason))
            std::fprintf(stderr, "nimbus-evm-sim: interface %d not published again: %s\n", itsEntry.interfaceNumber,
                         qPrintable(reason));
    }
}

void InterfaceEndpoint::run()
{
    // The default timer slack (50 us) would show in every packet slot.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    while (!itsStopRequested.load()) {
        applyRequests();
        if (itsStopRequested.load())
            break;
        pollfd fds[3];
        int n = 0;
        fds[n++] = pollfd{itsWakeFd, POLLIN, 0};
        const int listenIndex = itsListenFd >= 0 ? n : -1;
        if (listenIndex >= 0)
            fds[n++] = pollfd{itsListenFd, POLLIN, 0};
        const int clientIndex = itsClientFd >= 0 ? n : -1;
        if (clientIndex >= 0)
            fds[n++] = pollfd{itsClientFd, POLLIN | POLLRDHUP, 0};
        if (::poll(fds, nfds_t(n), -1) < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "nimbus-evm-sim: poll: %s\n", std::strerror(errno));
            break;
        }
        if (fds[0].revents & POLLIN)
            drainWake();
        if (abortRequested())
            continue;
        if (listenIndex >= 0 && fds[listenIndex].revents)
            acceptClients();
        if (clientIndex >= 0 && fds[clientIndex].revents && itsClientFd >= 0)
            readPacket(fds[clientIndex].revents);
    }
    withdraw();
}

void InterfaceEndpoint::acceptClients()
{
    for (;;) {
        const int fd = ::accept4(itsListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN, or nothing we can do about it now
        }
        if (itsClientFd >= 0) {
            // Opened exclusively, like the HID device.
            const char busy = VirtualHidDirectory::BusyByte;
            (void)!::send(fd, &busy, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            continue;
        }
        const char accepted = VirtualHidDirectory::AcceptedByte;
        if (::send(fd, &accepted, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
            ::close(fd);
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on));
        {
            std::lock_guard<std::mutex> lock(itsClientMutex);
            itsClientFd = fd;
        }
        itsClock.restart();
        itsSession.open();
    }
}

int64_t InterfaceEndpoint::arrivalNs(const msghdr& message)
{
    // The kernel stamps the packet when the host sends it (wall clock). A
    // thread that woke up late still books the slot from that moment, so a
    // scheduling delay is made up by the answer's absolute deadlines
    // instead of being added to the exchange.
    const int64_t now = PacketClock::nowNs();
    auto* m = const_cast<msghdr*>(&message);
    for (cmsghdr* c = CMSG_FIRSTHDR(m); c; c = CMSG_NXTHDR(m, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS || c->cmsg_len < CMSG_LEN(sizeof(timespec)))
            continue;
        timespec stamp;
        std::memcpy(&stamp, CMSG_DATA(c), sizeof(stamp));
        timespec wall;
        clock_gettime(CLOCK_REALTIME, &wall);
        const int64_t age = (int64_t(wall.tv_sec) - stamp.tv_sec) * 1000000000 + (wall.tv_nsec - stamp.tv_nsec);
        // A wall clock step makes the age meaningless; then count from now.
        if (age > 0 && age < 1000000000)
            return now - age;
        break;
    }
    return now;
}

void InterfaceEndpoint::closeClient()
{
    std::lock_guard<std::mutex> lock(itsClientMutex);
    if (itsClientFd >= 0) {
        ::close(itsClientFd);
        itsClientFd = -1;
    }
}

void InterfaceEndpoint::readPacket(short revents)
{
    // Room for more than one packet, so that an oversized message is seen
    // as such instead of being cut to the right size.
    unsigned char buffer[PacketSize * 2];
    iovec io{buffer, sizeof(buffer)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t received = ::recvmsg(itsClientFd, &message, MSG_DONTWAIT);
    if (received < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            closeClient();
        return;
    }
    if (received == 0 && (revents & (POLLHUP | POLLRDHUP | POLLERR))) {
        // The host closed: a partial request dies with the connection.
        closeClient();
        return;
    }

    // The request packet occupies the link for one slot. The handlers work
    // meanwhile, as the module's processor does while the bus transfers, so
    // their time does not add to the modelled time unless it exceeds it.
    itsClock.nextSlot(arrivalNs(message));

    switch (itsSession.handlePacket(buffer, int(received), *this)) {
    case LinkSession::Result::Ok:
    case LinkSession::Result::BadPacket:
        break;
    case LinkSession::Result::LinkLost:
        closeClient();
        break;
    case LinkSession::Result::Unplug:
        withdraw();
        if (itsUnplugHandler)
            itsUnplugHandler();
        break;
    }
}

void InterfaceEndpoint::answerStarting()
{
    itsNextReadyNs = PacketClock::nowNs();
}

bool InterfaceEndpoint::sendPacket(const unsigned char* packet)
{
    if (itsClientFd < 0)
        return false;
    const int64_t deadline = itsClock.nextSlot(itsNextReadyNs);
    itsNextReadyNs = deadline;
    while (!PacketClock::sleepUntil(deadline, itsWakeFd)) {
        drainWake();
        if (abortRequested())
            return false;
    }
    for (;;) {
        if (abortRequested())
            return false;
        if (::send(itsClientFd, packet, PacketSize, MSG_NOSIGNAL | MSG_DONTWAIT) == PacketSize)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        // The host does not read: wait for room, but stay stoppable.
        pollfd fds[2] = {{itsClientFd, POLLOUT, 0}, {itsWakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return false;
        if (fds[1].revents & POLLIN)
            drainWake();
        if (fds[0].revents & (POLLERR | POLLHUP))
            return false;
    }
}

} // namespace EvmSim
