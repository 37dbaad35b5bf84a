// SPDX-License-Identifier: GPL-3.0-or-later
#include "peeruser.h"

#include <QFile>
#include <QList>
#include <QTcpSocket>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace {

// "0100007F:9C3E" -> 0x9C3E; -1 when it is not such a field.
int portOf(const QByteArray& address)
{
    const int colon = address.lastIndexOf(':');
    if (colon < 0 || address.size() - colon - 1 != 4)
        return -1;
    bool ok = false;
    const int port = address.mid(colon + 1).toInt(&ok, 16);
    return ok ? port : -1;
}

} // namespace

long long PeerUser::uidInTable(const QByteArray& table, quint16 peerPort, quint16 localPort)
{
    // Columns: sl, local_address, rem_address, st, tx_queue:rx_queue,
    // tr:tm->when, retrnsmt, uid, ...; the first line names them.
    const QList<QByteArray> lines = table.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 8)
            continue;
        if (portOf(fields.at(1)) != peerPort || portOf(fields.at(2)) != localPort)
            continue;
        bool ok = false;
        const long long uid = fields.at(7).toLongLong(&ok);
        if (ok && uid >= 0)
            return uid;
    }
    return -1;
}

long long PeerUser::uidOf(const QTcpSocket& connection)
{
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Files of /proc report no size: read until the end.
        const long long uid = uidInTable(file.readAll(), connection.peerPort(), connection.localPort());
        if (uid >= 0)
            return uid;
    }
    return -1;
}

bool PeerUser::isSameUser(const QTcpSocket& connection)
{
#ifdef Q_OS_LINUX
    return uidOf(connection) == static_cast<long long>(::getuid());
#else
    Q_UNUSED(connection);
    return true;
#endif
}
