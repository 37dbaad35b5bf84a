// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PEERUSER_H
#define PEERUSER_H

#include <QByteArray>

class QTcpSocket;

// Who is at the other end of a loopback TCP connection. The kernel lists
// every TCP socket of this network namespace with its owner's user id in
// /proc/net/tcp and /proc/net/tcp6; the client's socket is the one whose
// local port is the connection's peer port and whose remote port is ours.
class PeerUser
{
public:
    // The user id that owns the client's end of `connection`; -1 when it
    // cannot be told (then the peer counts as a stranger).
    static long long uidOf(const QTcpSocket& connection);
    // The owner of the socket with local port `peerPort` and remote port
    // `localPort` in one of those tables; -1 when there is none.
    static long long uidInTable(const QByteArray& table, quint16 peerPort, quint16 localPort);
    // Whether `connection` comes from this process's own user. Always true
    // where the system offers no such table.
    static bool isSameUser(const QTcpSocket& connection);
};

#endif // PEERUSER_H
