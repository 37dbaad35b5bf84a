#include "logformat.h"

#include "commandclock.h"
#include "getcalibrationdatacommand.h"
#include "gethistogramcommand.h"
#include "getresultscommand.h"
#include "getserialnumbercommand.h"
#include "getstatisticdatacommand.h"

QString LogFormat::lineEnd()
{
    return QStringLiteral("\r\n");
}

QString LogFormat::separatorHint()
{
    return QStringLiteral("sep=;\r\n");
}

QString LogFormat::programVersion()
{
    return QStringLiteral("4.7.3.0");
}

QString LogFormat::sanitizedText(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        const ushort u = c.unicode();
        if (u == ';' || u < 0x20 || (u >= 0x7F && u <= 0x9F))
            c = QLatin1Char('_');
    }
    return result;
}

void LogFormat::appendHexFields(QString& line, const unsigned char* data, unsigned int length, bool upperCase)
{
    static const char lower[] = "0123456789abcdef";
    static const char upper[] = "0123456789ABCDEF";
    const char* digits = upperCase ? upper : lower;
    const int start = line.size();
    line.resize(start + 3 * int(length));
    QChar* out = line.data() + start;
    for (unsigned int i = 0; i < length; ++i) {
        *out++ = QLatin1Char(';');
        *out++ = QLatin1Char(digits[data[i] >> 4]);
        *out++ = QLatin1Char(digits[data[i] & 0x0F]);
    }
}

QString LogFormat::binColumns(int count)
{
    QString columns;
    columns.reserve(count * 7);
    for (int i = 0; i < count; ++i) {
        columns += QLatin1String(";Bin");
        columns += QString::number(i);
    }
    return columns;
}

QString LogFormat::headerBlock()
{
    return GetSerialNumberCommand::header() + GetCalibrationDataCommand::header() + GetHistogramCommand::header()
           + GetStatisticDataCommand::header() + GetResultsCommand::resultHeaders() + settingsHeader();
}

QString LogFormat::settingsHeader()
{
    return QStringLiteral("#ITT;Timestamp;Iterations;Object Detection Threshold;SPAD Map ID;Range;Mode;"
                          "De-Scattering Enabled;Short Range Mode Enabled\r\n");
}

QString LogFormat::settingsRecord(int iterations, int threshold, unsigned char spadMapId, const QString& range,
                                  const QString& zoneMode, bool descatteringEnabled, bool shortRangeEnabled)
{
    const QLatin1Char sep(';');
    return QLatin1String("#ITT;") + QString::number(CommandClock::now()) + sep + QString::number(iterations) + sep
           + QString::number(threshold) + sep + QString::number(spadMapId) + sep + sanitizedText(range) + sep
           + sanitizedText(zoneMode) + sep + QLatin1Char(descatteringEnabled ? '1' : '0') + sep
           + QLatin1Char(shortRangeEnabled ? '1' : '0') + lineEnd();
}
