// SPDX-License-Identifier: GPL-3.0-or-later
#include "clientoutput.h"

#include <QAbstractSocket>
#include <QIODevice>

// Checks in order: the device is open, the write is taken whole, and after the flush at most
// MaximumPendingBytes wait. Example: 9 MiB unsent after the flush fails, though the data stays
// queued. reason must point to a string; it is set only on failure.
bool ClientOutput::write(QIODevice* device, const QByteArray& data, QString* reason)
{
    if (!device || !device->isOpen()) {
        *reason = QStringLiteral("the connection is closed");
        return false;
    }
    if (device->write(data) != data.size()) {
        *reason = QStringLiteral("writing to the connection failed (%1)").arg(device->errorString());
        return false;
    }
    if (auto* socket = qobject_cast<QAbstractSocket*>(device))
        socket->flush();
    if (device->bytesToWrite() > MaximumPendingBytes) {
        *reason =
            QStringLiteral("the client does not read what it is sent (%1 bytes wait)").arg(device->bytesToWrite());
        return false;
    }
    return true;
}
