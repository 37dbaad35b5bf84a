// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SETINTERRUPTCONFIGURATIONCOMMAND_H
#define SETINTERRUPTCONFIGURATIONCOMMAND_H

#include "Communication/ixmlserializable.h"
#include "Communication/serializablecomobject.h"

#include <QString>

#include <cstdint>

// Sends the interrupt configuration: distance window, persistence and the
// storage slots whose objects may raise an interrupt.
class SetInterruptConfigurationCommand : public KelCore::Communication::SerializableComObject,
                                         public KelCore::Communication::IXmlSerializable
{
public:
    static constexpr unsigned char Protocol = 0x05;
    static constexpr unsigned int RequestSize = 9;

    // Bit n of the mask enables storage slot n; the request carries bits 0..23.
    SetInterruptConfigurationCommand(uint32_t zoneMask, uint16_t lowerThreshold, uint16_t upperThreshold,
                                     uint16_t persistence);
    // Copies every field; the telegram log starts empty.
    SetInterruptConfigurationCommand(const SetInterruptConfigurationCommand& other);
    ~SetInterruptConfigurationCommand() override;

    IComObject* clone() override;
    // False, writing nothing, when the capacity is below 9 bytes.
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
    uint32_t itsZoneMask;
    uint16_t itsLowerThreshold;
    uint16_t itsUpperThreshold;
    uint16_t itsPersistence;
};

#endif // SETINTERRUPTCONFIGURATIONCOMMAND_H
