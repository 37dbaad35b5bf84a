#include "settargetconfigurationcommand.h"

#include "telegramdump.h"

namespace {

const QString CommandName = QStringLiteral("SET_TARGET_CONFIGURATION");

} // namespace

SetTargetConfigurationCommand::SetTargetConfigurationCommand(bool histogramsEnabled, uint8_t range,
                                                             uint32_t iterations, uint8_t threshold,
                                                             uint8_t zoneRows, uint8_t zoneColumns,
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
    if (buffer == nullptr || capacity < RequestSize)
        return false;
    const uint32_t scaled = itsIterations * IterationScale;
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
    itsTelegramLog += TelegramDump::telegramLine(TelegramDump::Transmit, CommandName, buffer, RequestSize);
    return true;
}

bool SetTargetConfigurationCommand::deserialize(unsigned char*, unsigned int)
{
    itsTelegramLog += TelegramDump::telegramLine(TelegramDump::Receive, CommandName);
    return true;
}

QString SetTargetConfigurationCommand::telegramLog() const
{
    return itsTelegramLog;
}
