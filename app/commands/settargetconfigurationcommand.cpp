// SPDX-License-Identifier: GPL-3.0-or-later
#include "settargetconfigurationcommand.h"

#include "Tools/xmlmapper.h"
#include "kelassert.h"
#include "sensortelegram.h"
#include "telegramdump.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString SetTargetConfigurationName = QStringLiteral("SET_TARGET_CONFIGURATION");

} // namespace

// The unnamed bool is the de-scattering flag; it is dropped, so no member holds it and neither the
// request nor the telegram shows it.
SetTargetConfigurationCommand::SetTargetConfigurationCommand(bool histogramsEnabled, uint8_t range, uint32_t iterations,
                                                             uint8_t threshold, uint8_t zoneRows, uint8_t zoneColumns,
                                                             uint8_t spadMapId, bool, bool shortRangeMode,
                                                             uint8_t lastByte)
    : SerializableComObject(Protocol, RequestSize, 0, RequestAndResponse, 7),
      itsHistogramsEnabled(histogramsEnabled),
      itsRange(range),
      itsIterations(iterations),
      itsThreshold(threshold),
      itsZoneRows(zoneRows),
      itsZoneColumns(zoneColumns),
      itsSpadMapId(spadMapId),
      itsShortRangeMode(shortRangeMode),
      itsLastByte(lastByte)
{
}

SetTargetConfigurationCommand::SetTargetConfigurationCommand(const SetTargetConfigurationCommand& other)
    : IErrorSource(other),
      IComObject(other),
      ISerializable(other),
      SerializableComObject(other),
      IXmlSerializable(other),
      itsHistogramsEnabled(other.itsHistogramsEnabled),
      itsRange(other.itsRange),
      itsIterations(other.itsIterations),
      itsThreshold(other.itsThreshold),
      itsZoneRows(other.itsZoneRows),
      itsZoneColumns(other.itsZoneColumns),
      itsSpadMapId(other.itsSpadMapId),
      itsShortRangeMode(other.itsShortRangeMode),
      itsLastByte(other.itsLastByte)
{
}

SetTargetConfigurationCommand::~SetTargetConfigurationCommand() = default;

KelCore::Communication::IComObject* SetTargetConfigurationCommand::clone()
{
    return new SetTargetConfigurationCommand(*this);
}

bool SetTargetConfigurationCommand::serialize(unsigned char* buffer, unsigned int capacity)
{
    // A null buffer or fewer than 13 bytes of room fails before anything is written or logged.
    if (buffer == nullptr || capacity < RequestSize)
        return false;
    // The member keeps the user's count and scaling happens only here, so the XML form and the
    // request differ by the factor 1024. Example: 250 iterations give 256000, 0x0003E800, sent as
    // 00 E8 03 00 in bytes 2 to 5.
    const uint32_t scaled = itsIterations * IterationScale;
    // Request layout: byte 0 histograms flag, 1 range, 2 to 5 scaled iterations little-endian, 6
    // threshold, 7 rows, 8 columns, 9 SPAD map ID, 10 zero, 11 short-range flag, 12 the last byte.
    buffer[0] = itsHistogramsEnabled ? 1 : 0;
    buffer[1] = itsRange;
    for (int i = 0; i < 4; ++i)
        buffer[2 + i] = uint8_t(scaled >> (8 * i));
    buffer[6] = itsThreshold;
    buffer[7] = itsZoneRows;
    buffer[8] = itsZoneColumns;
    buffer[9] = itsSpadMapId;
    buffer[10] = 0;
    buffer[11] = itsShortRangeMode ? 1 : 0;
    buffer[12] = itsLastByte;
    // One transmit line with all 13 bytes per successful serialize; the log is only ever appended
    // to.
    itsTelegramLog +=
        TelegramDump::telegramLine(TelegramDump::Transmit, SetTargetConfigurationName, buffer, RequestSize);
    return true;
}

bool SetTargetConfigurationCommand::deserialize(unsigned char*, unsigned int)
{
    // The answer's buffer and length are ignored; a receive line without data is logged and the
    // result is always true.
    itsTelegramLog += TelegramDump::telegramLine(TelegramDump::Receive, SetTargetConfigurationName);
    return true;
}

QString SetTargetConfigurationCommand::telegramLog() const
{
    return itsTelegramLog;
}

bool SetTargetConfigurationCommand::xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType)
{
    // Without a writer nothing is written and the telegram is refused.
    if (!xml)
        return false;
    SensorTelegram::begin(this, xml, telegramType, QStringLiteral("SetTargetConfiguration"));
    // Flags go out as 1 or 0, the only values xmlDeserialize accepts for them.
    SensorTelegram::writeHex(xml, QStringLiteral("HistogramsEnabled"), itsHistogramsEnabled ? 1 : 0, false);
    SensorTelegram::writeHex(xml, QStringLiteral("Range"), itsRange, false);
    // Iterations are written unscaled, so a command rebuilt from the telegram scales them once
    // more in serialize and sends the same bytes.
    SensorTelegram::writeHex(xml, QStringLiteral("Iterations"), itsIterations, false);
    SensorTelegram::writeHex(xml, QStringLiteral("Threshold"), itsThreshold, false);
    SensorTelegram::writeHex(xml, QStringLiteral("ZoneRows"), itsZoneRows, false);
    SensorTelegram::writeHex(xml, QStringLiteral("ZoneColumns"), itsZoneColumns, false);
    SensorTelegram::writeHex(xml, QStringLiteral("SpadMapId"), itsSpadMapId, false);
    SensorTelegram::writeHex(xml, QStringLiteral("ShortRangeMode"), itsShortRangeMode ? 1 : 0, false);
    SensorTelegram::writeHex(xml, QStringLiteral("LastByte"), itsLastByte, false);
    SensorTelegram::end(xml);
    return true;
}

bool SetTargetConfigurationCommand::xmlDeserialize(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    // Locals match the members' widths and receive the parsed values first, so the command changes
    // only when every check passes.
    unsigned char histograms = 0;
    unsigned char range = 0;
    unsigned int iterations = 0;
    unsigned char threshold = 0;
    unsigned char rows = 0;
    unsigned char columns = 0;
    unsigned char spadMap = 0;
    unsigned char shortRange = 0;
    unsigned char lastByte = 0;
    using KelCore::Tools::XmlMappingEntry;
    KelCore::Tools::XmlMapper mapper;
    mapper.addEntry(XmlMappingEntry(QStringLiteral("HistogramsEnabled"), &histograms, 16, false));
    mapper.addEntry(XmlMappingEntry(QStringLiteral("Range"), &range, 16, false));
    // Iterations, like every property here, are read as hexadecimal: "fa" gives 250.
    mapper.addEntry(XmlMappingEntry(QStringLiteral("Iterations"), &iterations, 16, false));
    mapper.addEntry(XmlMappingEntry(QStringLiteral("Threshold"), &threshold, 16, false));
    mapper.addEntry(XmlMappingEntry(QStringLiteral("ZoneRows"), &rows, 16, false));
    mapper.addEntry(XmlMappingEntry(QStringLiteral("ZoneColumns"), &columns, 16, false));
    mapper.addEntry(XmlMappingEntry(QStringLiteral("SpadMapId"), &spadMap, 16, false));
    mapper.addEntry(XmlMappingEntry(QStringLiteral("ShortRangeMode"), &shortRange, 16, false));
    mapper.addEntry(XmlMappingEntry(QStringLiteral("LastByte"), &lastByte, 16, false));
    // Flags are 0 or 1, and the iterations must still fit the request once
    // scaled: anything else would be sent as a different setting.
    if (!mapper.tryParse(xml) || histograms > 1 || shortRange > 1 || iterations > UINT32_MAX / IterationScale)
        return false;
    // Reached only after all nine parsed, both flags were 0 or 1 and iterations were at most
    // UINT32_MAX / 1024, that is 4194303 (0x3FFFFF); 0x400000 would have been refused.
    itsHistogramsEnabled = histograms != 0;
    itsRange = range;
    itsIterations = iterations;
    itsThreshold = threshold;
    itsZoneRows = rows;
    itsZoneColumns = columns;
    itsSpadMapId = spadMap;
    itsShortRangeMode = shortRange != 0;
    itsLastByte = lastByte;
    return true;
}
