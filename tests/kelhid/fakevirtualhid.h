// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FAKEVIRTUALHID_H
#define FAKEVIRTUALHID_H

// An interface published through VirtualHidDirectory by the test process
// itself, for tests of the program's side of the connection. It accepts one
// user at a time, like the simulated module, and lets the test send and
// receive single messages.

#include "HidDevice/virtualhiddirectory.h"
#include "evmusbids.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

#include <atomic>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// The accept thread and the test thread share itsClientFd, and every access goes through itsMutex.
// The expected order is start, then waitForClient, then send and receive, and finally unplug or
// stop.
class FakeVirtualHid
{
public:
    FakeVirtualHid(const QString& serial, int interfaceNumber, unsigned short usage)
    {
        itsEntry.vendorId = EVM_USB_VENDOR_ID;
        itsEntry.productId = EVM_USB_PRODUCT_ID;
        itsEntry.usagePage = EVM_USAGE_PAGE;
        itsEntry.usage = usage;
        itsEntry.interfaceNumber = interfaceNumber;
        itsEntry.serialNumber = serial;
        itsEntry.manufacturer = QStringLiteral("Test");
        itsEntry.product = QStringLiteral("Fake EVM interface");
        itsEntry.inputReportLength = EVM_REPORT_LENGTH;
        itsEntry.outputReportLength = EVM_REPORT_LENGTH;
        itsEntry.ownerPid = QCoreApplication::applicationPid();
        // Unique per instance: tests may publish several interfaces at once.
        static std::atomic<int> counter{0};
        itsEntry.socketPath = KelHid::VirtualHidDirectory::path()
                              + QStringLiteral("/evm-%1-if%2-t%3.sock")
                                    .arg(itsEntry.ownerPid)
                                    .arg(interfaceNumber)
                                    .arg(counter.fetch_add(1));
    }

    ~FakeVirtualHid() { stop(); }

    const KelHid::VirtualHidEntry& entry() const { return itsEntry; }

    // listen = false leaves a socket file nobody listens on.
    bool start(bool listen = true)
    {
        if (!KelHid::VirtualHidDirectory::ensure())
            return false;
        // SOCK_SEQPACKET keeps message boundaries, so each recv in receive returns exactly one
        // message sent by the peer.
        itsListenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(itsEntry.socketPath);
        // address was zero-initialised, so a name shorter than sun_path is followed by a zero
        // byte.
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        ::unlink(name.constData());
        if (::bind(itsListenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            return false;
        // With listen false the path is bound and published, but connecting to it is refused.
        if (listen && ::listen(itsListenFd, 4) != 0)
            return false;
        // Published only after bind and listen, so anyone who finds the entry finds a socket that
        // is already set up.
        if (!KelHid::VirtualHidDirectory::publish(itsEntry))
            return false;
        if (listen) {
            itsRunning = true;
            itsThread = std::thread([this] { acceptLoop(); });
        }
        return true;
    }

    void stop()
    {
        // The loop notices itsRunning within its 20 ms poll timeout; joining it first means the
        // thread can no longer accept or store a client during unplug.
        if (itsThread.joinable()) {
            itsRunning = false;
            itsThread.join();
        }
        unplug();
        if (itsListenFd >= 0) {
            ::close(itsListenFd);
            itsListenFd = -1;
        }
    }

    // Like pulling the cable: the interface disappears and the user's connection ends.
    void unplug()
    {
        // Withdrawn before the client is closed, so no new user finds the entry while the
        // connection ends.
        KelHid::VirtualHidDirectory::withdraw(itsEntry);
        std::lock_guard<std::mutex> lock(itsMutex);
        if (itsClientFd >= 0) {
            ::close(itsClientFd);
            itsClientFd = -1;
        }
    }

    bool waitForClient(int timeoutMs)
    {
        // Checks about every 5 ms; a timeout of 0 or less returns false without checking even
        // once.
        for (int waited = 0; waited < timeoutMs; waited += 5) {
            if (clientFd() >= 0)
                return true;
            ::usleep(5000);
        }
        return false;
    }

    bool send(const QByteArray& message)
    {
        const int fd = clientFd();
        // MSG_NOSIGNAL turns a vanished peer into a failed send instead of SIGPIPE; a short send
        // also counts as failure.
        return fd >= 0 && ::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL) == message.size();
    }

    // One message, or a null array after the timeout.
    QByteArray receive(int timeoutMs)
    {
        const int fd = clientFd();
        pollfd p{fd, POLLIN, 0};
        if (fd < 0 || ::poll(&p, 1, timeoutMs) <= 0)
            return QByteArray();
        // Buffer for a single message.
        QByteArray message(4096, 0);
        const ssize_t n = ::recv(fd, message.data(), size_t(message.size()), 0);
        if (n < 0)
            return QByteArray();
        // recv returns 0 when the peer has closed, which yields an empty but non-null array; a
        // timeout yields a null one.
        message.resize(int(n));
        return message;
    }

    int refusedConnections() const { return itsRefused; }

private:
    int clientFd()
    {
        std::lock_guard<std::mutex> lock(itsMutex);
        return itsClientFd;
    }

    void acceptLoop()
    {
        while (itsRunning) {
            // The second entry watches the current client for hang-up; when there is none its fd
            // is -1, and poll ignores such entries.
            pollfd p[2] = {{itsListenFd, POLLIN, 0}, {clientFd(), POLLRDHUP, 0}};
            // The 20 ms timeout makes the loop check itsRunning regularly even when nothing
            // happens.
            if (::poll(p, 2, 20) <= 0)
                continue;
            if (p[1].fd >= 0 && (p[1].revents & (POLLHUP | POLLRDHUP | POLLERR))) {
                std::lock_guard<std::mutex> lock(itsMutex);
                // Compared under the lock because unplug on the test thread may already have
                // closed this fd and reset the field.
                if (itsClientFd == p[1].fd) {
                    ::close(itsClientFd);
                    itsClientFd = -1;
                }
            }
            if (!(p[0].revents & POLLIN))
                continue;
            const int fd = ::accept4(itsListenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::lock_guard<std::mutex> lock(itsMutex);
            // Only one user at a time: a second connection gets the busy byte and is closed, while
            // the current one keeps its place.
            if (itsClientFd >= 0) {
                // Counted first: the refused side may look at the count at once.
                ++itsRefused;
                const char busy = KelHid::VirtualHidDirectory::BusyByte;
                ::send(fd, &busy, 1, MSG_NOSIGNAL);
                ::close(fd);
            } else {
                const char accepted = KelHid::VirtualHidDirectory::AcceptedByte;
                ::send(fd, &accepted, 1, MSG_NOSIGNAL);
                itsClientFd = fd;
            }
        }
    }

    KelHid::VirtualHidEntry itsEntry;
    int itsListenFd = -1;
    int itsClientFd = -1;
    std::mutex itsMutex;
    std::thread itsThread;
    std::atomic<bool> itsRunning{false};
    // Read by refusedConnections from the test thread while the accept thread increments it, hence
    // atomic.
    std::atomic<int> itsRefused{0};
};

#endif // FAKEVIRTUALHID_H
