// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SETTARGETCONFIGURATIONCOMMAND_H
#define SETTARGETCONFIGURATIONCOMMAND_H

#include "Communication/ixmlserializable.h"
#include "Communication/serializablecomobject.h"

#include <QString>

#include <cstdint>

// Sends the measurement configuration: zone mode, SPAD map, iterations,
// detection threshold, range and mode flags. Built fresh for every change.
class SetTargetConfigurationCommand : public KelCore::Communication::SerializableComObject,
                                      public KelCore::Communication::IXmlSerializable
{
public:
    static constexpr unsigned char Protocol = 0x07;
    static constexpr unsigned int RequestSize = 13;
    // The sensor counts iterations in units of 1/1024.
    static constexpr uint32_t IterationScale = 1024;

    // `iterations` as the user sets them; the request carries them times
    // 1024. The de-scattering flag is accepted for the caller's convenience
    // only: de-scattering runs on the host, and its request byte stays 0.
    SetTargetConfigurationCommand(bool histogramsEnabled, uint8_t range, uint32_t iterations, uint8_t threshold,
                                  uint8_t zoneRows, uint8_t zoneColumns, uint8_t spadMapId, bool descattering,
                                  bool shortRangeMode, uint8_t lastByte = 0);
    // Copies every field; the telegram log starts empty.
    SetTargetConfigurationCommand(const SetTargetConfigurationCommand& other);
    ~SetTargetConfigurationCommand() override;

    IComObject* clone() override;
    // False, writing nothing, when the capacity is below 13 bytes.
    bool serialize(unsigned char* buffer, unsigned int capacity) override;
    // The answer carries no payload.
    bool deserialize(unsigned char* buffer, unsigned int length) override;

    // The telegram form (see sensorcommandset.h): what the request carries,
    // and in a response what the sensor returned.
    bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) override;
    bool xmlDeserialize(QXmlStreamReader* xml) override;
    QString telegramLog() const;

private:
    QString itsTelegramLog;
    bool itsHistogramsEnabled;
    uint8_t itsRange;
    uint32_t itsIterations;
    uint8_t itsThreshold;
    uint8_t itsZoneRows;
    uint8_t itsZoneColumns;
    uint8_t itsSpadMapId;
    bool itsShortRangeMode;
    uint8_t itsLastByte;
};

#endif // SETTARGETCONFIGURATIONCOMMAND_H
