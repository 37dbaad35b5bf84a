// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtualhidtransport.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace KelHid {

namespace {

// The kernel's flag for a listening socket in /proc/net/unix.
constexpr quint32 AcceptingConnections = 0x00010000;

// Socket paths that a process listens on. A descriptor whose publisher died
// and whose pid now belongs to another process still names a socket file,
// but nobody listens on it any more. False when the table cannot be read.
bool listeningSocketPaths(QSet<QString>* paths)
{
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    table.readLine(); // column titles
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() < 8)
            continue;
        bool ok = false;
        const quint32 flags = fields.at(3).toUInt(&ok, 16);
        if (ok && (flags & AcceptingConnections))
            paths->insert(QFile::decodeName(fields.at(7)));
    }
    return true;
}

bool waitFor(int fd, short events, int milliseconds, short* revents)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, milliseconds);
        if (r < 0 && errno == EINTR)
            continue;
        *revents = r > 0 ? p.revents : 0;
        return r > 0;
    }
}

} // namespace

VirtualHidTransport::VirtualHidTransport(int fd, const VirtualHidEntry& entry)
    : itsFd(fd),
      itsInputReportLength(static_cast<uint16_t>(entry.inputReportLength)),
      itsOutputReportLength(static_cast<uint16_t>(entry.outputReportLength)),
      itsSerialNumber(entry.serialNumber.toStdWString()),
      itsProduct(entry.product.toStdWString()),
      itsOutgoing(static_cast<size_t>(entry.outputReportLength))
{
}

VirtualHidTransport::~VirtualHidTransport()
{
    ::close(itsFd);
}

std::unique_ptr<IHidTransport> VirtualHidTransport::open(const QString& socketPath, HidStatus* status)
{
    *status = HID_STATUS_INVALID;
    if (!VirtualHidDirectory::isVirtualPath(socketPath))
        return nullptr;
    VirtualHidEntry entry;
    bool found = false;
    for (const VirtualHidEntry& e : VirtualHidDirectory::list()) {
        if (e.socketPath == socketPath) {
            entry = e;
            found = true;
            break;
        }
    }
    if (!found || entry.inputReportLength < 2 || entry.outputReportLength < 2)
        return nullptr;

    const QByteArray name = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= static_cast<int>(sizeof(address.sun_path)))
        return nullptr;
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));

    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<IHidTransport> transport(new VirtualHidTransport(fd, entry));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return nullptr;
    // Only a publisher of this user may pose as a device.
    ucred peer{};
    socklen_t peerSize = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::getuid())
        return nullptr;
    // The publisher accepts one user at a time and says so in one byte.
    short revents = 0;
    if (!waitFor(fd, POLLIN, HandshakeTimeoutMs, &revents) || !(revents & POLLIN))
        return nullptr;
    char answer = 0;
    if (::recv(fd, &answer, 1, MSG_DONTWAIT) != 1 || answer != VirtualHidDirectory::AcceptedByte)
        return nullptr;
    *status = HID_STATUS_SUCCESS;
    return transport;
}

QList<HidComDeviceInfo> VirtualHidTransport::enumerate()
{
    QList<HidComDeviceInfo> result;
    QSet<QString> listening;
    const bool knowListeners = listeningSocketPaths(&listening);
    for (const VirtualHidEntry& e : VirtualHidDirectory::list()) {
        if (knowListeners && !listening.contains(e.socketPath))
            continue;
        HidComDeviceInfo info(e.vendorId, e.productId);
        info.setUsagePage(e.usagePage);
        info.setUsage(e.usage);
        info.setInterfaceNumber(e.interfaceNumber);
        info.setSerialNr(e.serialNumber.toStdWString().c_str());
        info.setPath(QFile::encodeName(e.socketPath).constData());
        result.append(info);
    }
    return result;
}

HidStatus VirtualHidTransport::readReport(uint8_t* report, uint32_t capacity, const QDeadlineTimer& deadline,
                                          uint32_t* length)
{
    *length = 0;
    if (capacity < 1)
        return HID_STATUS_BUFFER_SIZE;
    for (;;) {
        // Try first: during an answer the next report is usually queued already.
        // Messages carry no report id; MSG_TRUNC reports a message's full size
        // even when it does not fit, and the kernel drops the rest.
        const ssize_t received = ::recv(itsFd, report + 1, capacity - 1, MSG_TRUNC | MSG_DONTWAIT);
        if (received > 0 || (received == 0 && isAlive())) {
            if (static_cast<size_t>(received) > capacity - 1)
                return HID_STATUS_IO_ERROR;
            report[0] = 0;
            *length = static_cast<uint32_t>(received) + 1;
            return HID_STATUS_SUCCESS;
        }
        if (received == 0 || (errno != EAGAIN && errno != EINTR))
            return HID_STATUS_IO_ERROR; // the publisher closed the interface, or worse
        if (errno == EINTR)
            continue;
        short revents = 0;
        if (!waitFor(itsFd, POLLIN | POLLRDHUP, pollMilliseconds(deadline), &revents)) {
            if (deadline.hasExpired())
                return HID_STATUS_TIMEOUT;
        } else if (!(revents & POLLIN)) {
            return HID_STATUS_IO_ERROR;
        }
    }
}

HidStatus VirtualHidTransport::writeReport(const uint8_t* report, uint32_t length, const QDeadlineTimer& deadline)
{
    // Virtual interfaces use no report ids.
    if (length < 1 || report[0] != 0 || length > itsOutgoing.size())
        return HID_STATUS_IO_ERROR;
    // A short report is padded, as a report always has its full length on the wire.
    const size_t size = itsOutgoing.size() - 1;
    std::memcpy(itsOutgoing.data(), report + 1, length - 1);
    std::memset(itsOutgoing.data() + length - 1, 0, size - (length - 1));
    for (;;) {
        const ssize_t sent = ::send(itsFd, itsOutgoing.data(), size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            return static_cast<size_t>(sent) == size ? HID_STATUS_SUCCESS : HID_STATUS_IO_ERROR;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return HID_STATUS_IO_ERROR;
        short revents = 0;
        if (!waitFor(itsFd, POLLOUT, pollMilliseconds(deadline), &revents)) {
            if (deadline.hasExpired())
                return HID_STATUS_TIMEOUT;
        } else if (revents & (POLLHUP | POLLERR)) {
            return HID_STATUS_IO_ERROR;
        }
    }
}

bool VirtualHidTransport::isAlive() const
{
    short revents = 0;
    waitFor(itsFd, POLLRDHUP, 0, &revents);
    return (revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) == 0;
}

bool VirtualHidTransport::serialNumber(std::wstring* text)
{
    if (!isAlive())
        return false;
    *text = itsSerialNumber;
    return true;
}

bool VirtualHidTransport::productString(std::wstring* text)
{
    *text = itsProduct;
    return true;
}

} // namespace KelHid
