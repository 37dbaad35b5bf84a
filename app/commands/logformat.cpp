// SPDX-License-Identifier: GPL-3.0-or-later
#include "logformat.h"

#include "commandclock.h"
#include "getcalibrationdatacommand.h"
#include "gethistogramcommand.h"
#include "getresultscommand.h"
#include "getserialnumbercommand.h"
#include "getstatisticdatacommand.h"
#include "nimbusversion.h"

#include <cstring>

QString LogFormat::lineEnd()
{
    return QStringLiteral("\r\n");
}

QString LogFormat::withLineEnds(QString text)
{
    // Pairs go first so that "\r\n" is not split into two breaks by the lone "\r" step; every "\n"
    // then becomes "\r\n". Example: "a\r\nb\rc" becomes "a\nb\nc", then "a\r\nb\r\nc\r\n". An
    // empty text comes back as just "\r\n".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1String("\n"), lineEnd());
    if (!text.endsWith(lineEnd()))
        text += lineEnd();
    return text;
}

QString LogFormat::separatorHint()
{
    return QStringLiteral("sep=;\r\n");
}

QString LogFormat::programVersion()
{
    return QStringLiteral(NIMBUS_EVM_VERSION);
}

QString LogFormat::sanitizedText(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        const ushort u = c.unicode();
        // Works on UTF-16 code units: anything below 0x20 (tab, CR and LF included), DEL and the
        // C1 range 0x80 to 0x9F become "_"; every other character, non-ASCII ones included, is
        // kept.
        if (u == ';' || u < 0x20 || (u >= 0x7F && u <= 0x9F))
            c = QLatin1Char('_');
    }
    return result;
}

namespace {

// ";" and two hex digits per byte value, ready to copy.
struct HexFieldTable
{
    // Three UTF-16 units per byte value, so appending a byte is one six-byte copy; byte 0xA7 in
    // the lower-case table is ';', 'a', '7'.
    ushort fields[256][3];
    explicit HexFieldTable(const char* digits)
    {
        for (int b = 0; b < 256; ++b) {
            fields[b][0] = ';';
            fields[b][1] = ushort(digits[b >> 4]);
            fields[b][2] = ushort(digits[b & 0x0F]);
        }
    }
};

const HexFieldTable theLowerCaseFields("0123456789abcdef");
const HexFieldTable theUpperCaseFields("0123456789ABCDEF");

} // namespace

void LogFormat::appendHexFields(QString& line, const unsigned char* data, unsigned int length, bool upperCase)
{
    if (length == 0)
        return;
    const HexFieldTable& table = upperCase ? theUpperCaseFields : theLowerCaseFields;
    const int start = line.size();
    // The line grows by three units per byte and the table entries are copied straight into its
    // buffer; with start 5 and length 2 the size becomes 11 and units 5 to 10 are written.
    line.resize(start + 3 * int(length));
    ushort* out = reinterpret_cast<ushort*>(line.data() + start);
    for (unsigned int i = 0; i < length; ++i, out += 3)
        std::memcpy(out, table.fields[data[i]], sizeof table.fields[0]);
}

QString LogFormat::binColumns(int count)
{
    QString columns;
    // Seven units cover ";Bin" and up to three digits; longer numbers only cause a regrowth. A
    // count of zero or less gives an empty string.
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
    // Field order follows settingsHeader. The timestamp is taken when the record is built, only
    // the two texts are sanitized, and the flags are written as 1 or 0.
    return QLatin1String("#ITT;") + QString::number(CommandClock::now()) + sep + QString::number(iterations) + sep
           + QString::number(threshold) + sep + QString::number(spadMapId) + sep + sanitizedText(range) + sep
           + sanitizedText(zoneMode) + sep + QLatin1Char(descatteringEnabled ? '1' : '0') + sep
           + QLatin1Char(shortRangeEnabled ? '1' : '0') + lineEnd();
}
