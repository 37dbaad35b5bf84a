#include "setinterruptconfigurationcommand.h"

#include "telegramdump.h"

namespace {

const QString CommandName = QStringLiteral("SET_INTERRUPT_CONFIGURATION");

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
    if (buffer == nullptr || capacity < RequestSize)
        return false;
    writeLe(buffer, itsLowerThreshold, 2);
    writeLe(buffer + 2, itsUpperThreshold, 2);
    writeLe(buffer + 4, itsPersistence, 2);
    writeLe(buffer + 6, itsZoneMask, 3);
    itsTelegramLog += TelegramDump::telegramLine(TelegramDump::Transmit, CommandName, buffer, RequestSize);
    return true;
}

bool SetInterruptConfigurationCommand::deserialize(unsigned char*, unsigned int)
{
    itsTelegramLog += TelegramDump::telegramLine(TelegramDump::Receive, CommandName);
    return true;
}

QString SetInterruptConfigurationCommand::telegramLog() const
{
    return itsTelegramLog;
}
