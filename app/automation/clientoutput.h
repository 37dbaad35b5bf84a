// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CLIENTOUTPUT_H
#define CLIENTOUTPUT_H

#include <QByteArray>
#include <QString>

class QIODevice;

// Everything sent to an automation client goes through here. A client that
// stops reading would otherwise make the socket's send buffer, and with it
// the program, grow for as long as the measurement runs.
class ClientOutput
{
public:
    // More than this waiting to be sent: the client is not keeping up.
    static constexpr qint64 MaximumPendingBytes = 8 * 1024 * 1024;

    // Writes and flushes `data`. False, with the reason, when the connection
    // refused it or now holds more than MaximumPendingBytes unsent; the
    // caller then drops the client.
    static bool write(QIODevice* device, const QByteArray& data, QString* reason);
};

#endif // CLIENTOUTPUT_H
