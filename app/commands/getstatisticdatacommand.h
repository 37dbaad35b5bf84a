// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef GETSTATISTICDATACOMMAND_H
#define GETSTATISTICDATACOMMAND_H

#include "Communication/ixmlserializable.h"
#include "Communication/serializablecomobject.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// Reads the sensor's measurement statistics: two configurations of fourteen
// counters each.
class GetStatisticDataCommand : public KelCore::Communication::SerializableComObject,
                                public KelCore::Communication::IXmlSerializable
{
public:
    static constexpr unsigned char Protocol = 0x0B;
    static constexpr unsigned int PayloadSize = 115;
    static constexpr int Blocks = 2;
    static constexpr int CountersPerBlock = 14;

    GetStatisticDataCommand();
    GetStatisticDataCommand(const GetStatisticDataCommand& other);
    ~GetStatisticDataCommand() override;

    IComObject* clone() override;
    bool serialize(unsigned char* buffer, unsigned int capacity) override;
    // False for fewer than 115 bytes, changing nothing.
    bool deserialize(unsigned char* buffer, unsigned int length) override;

    void reset();

    uint8_t transactionId() const;
    // Block 0 or 1; 0 for any other block or counter index.
    uint8_t configurationId(int block) const;
    uint32_t counter(int block, int index) const;
    static QStringList counterNames();

    // The telegram form (see sensorcommandset.h): what the request carries,
    // and in a response what the sensor returned.
    bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) override;
    bool xmlDeserialize(QXmlStreamReader* xml) override;
    QString telegramLog() const;
    // The "#STATISTIC" line.
    QString record() const;
    static QString header();

private:
    QString itsTelegramLog;
    uint8_t itsTransactionId;
    uint8_t itsConfigurationId[Blocks];
    uint32_t itsCounters[Blocks][CountersPerBlock];
};

#endif // GETSTATISTICDATACOMMAND_H
