// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef GETSERIALNUMBERCOMMAND_H
#define GETSERIALNUMBERCOMMAND_H

#include "Communication/ixmlserializable.h"
#include "Communication/serializablecomobject.h"

#include <QString>

// Reads the module's identification: serial number, App0 and host-driver
// versions, chip identifier and revision, the EVM software version, and from
// the App0 version the sensor variant and its capabilities.
class GetSerialNumberCommand : public KelCore::Communication::SerializableComObject,
                               public KelCore::Communication::IXmlSerializable
{
public:
    enum DeviceType { UnknownDevice = 0, NimbusA = 1, NimbusB = 2, NimbusC = 3 };

    static constexpr unsigned char Protocol = 0x08;
    static constexpr unsigned int MinPayload = 14;
    static constexpr unsigned int MaxPayload = 128;

    GetSerialNumberCommand();
    GetSerialNumberCommand(const GetSerialNumberCommand& other);
    ~GetSerialNumberCommand() override;

    IComObject* clone() override;
    bool serialize(unsigned char* buffer, unsigned int capacity) override;
    // False for fewer than 14 bytes. The EVM version text is replaced only
    // when the answer carries one.
    bool deserialize(unsigned char* buffer, unsigned int length) override;

    // Back to the placeholder texts, device type 0, no EVM version text and
    // no capabilities, so that a failed read inherits nothing.
    void reset();

    QString serialNumber() const;
    QString applicationVersion() const;
    QString hostDriverVersion() const;
    QString chipId() const;
    QString chipRevision() const;
    // Safe for a record or a label: ";" and control characters are replaced.
    QString evmVersion() const;
    int deviceType() const;
    bool has8x8Capability() const;
    bool hasShortRangeCapability() const;

    // The telegram form (see sensorcommandset.h): what the request carries,
    // and in a response what the sensor returned.
    bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) override;
    bool xmlDeserialize(QXmlStreamReader* xml) override;
    QString telegramLog() const;
    // The "#VER" line.
    QString record() const;
    // "sep=;" and the "#VER" header line: the start of every log.
    static QString header();

private:
    QString itsTelegramLog;
    QString itsSerialNumber;
    QString itsApplicationVersion;
    QString itsHostDriverVersion;
    QString itsChipId;
    QString itsChipRevision;
    int itsDeviceType;
    QString itsEvmVersion;
    bool its8x8Capability;
    bool itsShortRangeCapability;
};

#endif // GETSERIALNUMBERCOMMAND_H
