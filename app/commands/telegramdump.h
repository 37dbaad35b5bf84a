// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TELEGRAMDUMP_H
#define TELEGRAMDUMP_H

#include <QString>

// Diagnostic dump lines of the sensor commands: one "#DTX" line per request
// and one "#DRX" line per response, not part of the measurement log.
class TelegramDump
{
public:
    enum Direction { Transmit, Receive };

    // Tag, command name and the current time; then, when data is given and
    // length > 0, every byte as ";" and two lower-case hex digits; "\r\n".
    static QString telegramLine(Direction direction, const QString& name, const unsigned char* data = nullptr,
                                unsigned int length = 0);
    // The same line appended to `log` without an intermediate string.
    static void appendTelegramLine(QString& log, Direction direction, const QString& name,
                                   const unsigned char* data = nullptr, unsigned int length = 0);
};

#endif // TELEGRAMDUMP_H
