// SPDX-License-Identifier: GPL-3.0-or-later
#include "setinterruptconfigurationcommand.h"

#include "Tools/xmlmapper.h"
#include "kelassert.h"
#include "sensortelegram.h"
#include "telegramdump.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString SetInterruptConfigurationName = QStringLiteral("SET_INTERRUPT_CONFIGURATION");

// Little-endian: byte i takes bits 8i to 8i+7, so 0x123456 over three bytes is 56 34 12; bits
// beyond `bytes` are dropped.
void writeLe(unsigned char* buffer, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        buffer[i] = uint8_t(value >> (8 * i));
}

} // namespace

SetInterruptConfigurationCommand::SetInterruptConfigurationCommand(uint32_t zoneMask, uint16_t lowerThreshold,
                                                                   uint16_t upperThreshold, uint16_t persistence)
    : SerializableComObject(Protocol, RequestSize, 0, RequestAndResponse, 5),
      itsZoneMask(zoneMask),
      itsLowerThreshold(lowerThreshold),
      itsUpperThreshold(upperThreshold),
      itsPersistence(persistence)
{
}

SetInterruptConfigurationCommand::SetInterruptConfigurationCommand(const SetInterruptConfigurationCommand& other)
    : IErrorSource(other),
      IComObject(other),
      ISerializable(other),
      SerializableComObject(other),
      IXmlSerializable(other),
      itsZoneMask(other.itsZoneMask),
      itsLowerThreshold(other.itsLowerThreshold),
      itsUpperThreshold(other.itsUpperThreshold),
      itsPersistence(other.itsPersistence)
{
}

SetInterruptConfigurationCommand::~SetInterruptConfigurationCommand() = default;

KelCore::Communication::IComObject* SetInterruptConfigurationCommand::clone()
{
    return new SetInterruptConfigurationCommand(*this);
}

bool SetInterruptConfigurationCommand::serialize(unsigned char* buffer, unsigned int capacity)
{
    // A null buffer fails the same way.
    if (buffer == nullptr || capacity < RequestSize)
        return false;
    // Request layout: lower threshold in bytes 0 to 1, upper in 2 to 3, persistence in 4 to 5 and
    // mask in 6 to 8, all little-endian, filling RequestSize exactly; mask bits 24 to 31 are not
    // sent.
    writeLe(buffer, itsLowerThreshold, 2);
    writeLe(buffer + 2, itsUpperThreshold, 2);
    writeLe(buffer + 4, itsPersistence, 2);
    writeLe(buffer + 6, itsZoneMask, 3);
    // Each successful serialize appends one transmit line with all nine bytes, so the log grows
    // with every send and is never cleared here.
    itsTelegramLog +=
        TelegramDump::telegramLine(TelegramDump::Transmit, SetInterruptConfigurationName, buffer, RequestSize);
    return true;
}

bool SetInterruptConfigurationCommand::deserialize(unsigned char*, unsigned int)
{
    // Buffer and length are ignored; only a receive line without data is logged, and the result is
    // always true.
    itsTelegramLog += TelegramDump::telegramLine(TelegramDump::Receive, SetInterruptConfigurationName);
    return true;
}

QString SetInterruptConfigurationCommand::telegramLog() const
{
    return itsTelegramLog;
}

bool SetInterruptConfigurationCommand::xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType)
{
    // Without a writer nothing is written and the telegram is refused.
    if (!xml)
        return false;
    SensorTelegram::begin(this, xml, telegramType, QStringLiteral("SetInterruptConfiguration"));
    // All four are written as request properties in hexadecimal, the base xmlDeserialize reads
    // them back with.
    SensorTelegram::writeHex(xml, QStringLiteral("ZoneMask"), itsZoneMask, false);
    SensorTelegram::writeHex(xml, QStringLiteral("LowerThreshold"), itsLowerThreshold, false);
    SensorTelegram::writeHex(xml, QStringLiteral("UpperThreshold"), itsUpperThreshold, false);
    SensorTelegram::writeHex(xml, QStringLiteral("Persistence"), itsPersistence, false);
    SensorTelegram::end(xml);
    return true;
}

bool SetInterruptConfigurationCommand::xmlDeserialize(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    // Values are parsed into locals first, so a failed parse or a rejected mask leaves the command
    // as it was.
    unsigned int mask = 0;
    unsigned short lower = 0;
    unsigned short upper = 0;
    unsigned short persistence = 0;
    using KelCore::Tools::XmlMappingEntry;
    KelCore::Tools::XmlMapper mapper;
    mapper.addEntry(XmlMappingEntry(QStringLiteral("ZoneMask"), &mask, 16, false));
    mapper.addEntry(XmlMappingEntry(QStringLiteral("LowerThreshold"), &lower, 16, false));
    mapper.addEntry(XmlMappingEntry(QStringLiteral("UpperThreshold"), &upper, 16, false));
    mapper.addEntry(XmlMappingEntry(QStringLiteral("Persistence"), &persistence, 16, false));
    // The request carries 24 mask bits; more would be cut off silently.
    if (!mapper.tryParse(xml) || mask > 0xFFFFFF)
        return false;
    // Reached only when all four parsed and the mask fits 24 bits: 0xFFFFFF is kept, 0x1000000 was
    // refused.
    itsZoneMask = mask;
    itsLowerThreshold = lower;
    itsUpperThreshold = upper;
    itsPersistence = persistence;
    return true;
}
