#include "telegramdump.h"

#include "commandclock.h"
#include "logformat.h"

QString TelegramDump::telegramLine(Direction direction, const QString& name, const unsigned char* data,
                                   unsigned int length)
{
    const bool withData = data != nullptr && length > 0;
    QString line;
    line.reserve(name.size() + 32 + (withData ? 3 * int(length) : 0));
    line += direction == Transmit ? QLatin1String("#DTX;") : QLatin1String("#DRX;");
    line += name;
    line += QLatin1Char(';');
    line += QString::number(CommandClock::now());
    if (withData)
        LogFormat::appendHexFields(line, data, length, false);
    line += LogFormat::lineEnd();
    return line;
}
