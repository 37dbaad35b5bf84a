// SPDX-License-Identifier: GPL-3.0-or-later
#include "telegramdump.h"

#include "commandclock.h"
#include "logformat.h"

QString TelegramDump::telegramLine(Direction direction, const QString& name, const unsigned char* data,
                                   unsigned int length)
{
    QString line;
    // Built through appendTelegramLine, so both forms give the same text.
    appendTelegramLine(line, direction, name, data, length);
    return line;
}

void TelegramDump::appendTelegramLine(QString& log, Direction direction, const QString& name, const unsigned char* data,
                                      unsigned int length)
{
    const bool withData = data != nullptr && length > 0;
    // Room for the tag, separators, timestamp and line end is estimated at 32 units, plus three
    // per byte: nine bytes reserve the name's length plus 59.
    log.reserve(log.size() + name.size() + 32 + (withData ? 3 * int(length) : 0));
    log += direction == Transmit ? QLatin1String("#DTX;") : QLatin1String("#DRX;");
    log += name;
    log += QLatin1Char(';');
    log += QString::number(CommandClock::now());
    if (withData)
        LogFormat::appendHexFields(log, data, length, false);
    log += LogFormat::lineEnd();
}
