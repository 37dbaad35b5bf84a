// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef I2CBLOCKREADREGISTERCOMOBJECT_H
#define I2CBLOCKREADREGISTERCOMOBJECT_H

#include "Communication/iblockregistercomobject.h"
#include "Communication/ixmlserializable.h"
#include "Communication/serializablecomobject.h"

#include <QByteArray>

namespace KelCore {
namespace Communication {
namespace I2c {

// Reads `valueCount` consecutive registers of an I2C device in one exchange.
// The raw bytes are kept as received; the value byte order tells the consumer
// how to split them.
class I2cBlockReadRegisterComObject : public SerializableComObject,
                                      public virtual IBlockRegisterComObject,
                                      public IXmlSerializable
{
public:
    static constexpr unsigned char Protocol = 0x61;

    // When `data` is given, valueWidth x valueCount bytes are copied from it.
    I2cBlockReadRegisterComObject(unsigned char slaveAddress, unsigned int startAddress, unsigned char addressWidth,
                                  unsigned char valueWidth, unsigned int valueCount, const unsigned char* data,
                                  unsigned int tracePattern, Endianess addressEndianess, Endianess valueEndianess);
    I2cBlockReadRegisterComObject(const I2cBlockReadRegisterComObject& other) = default;
    ~I2cBlockReadRegisterComObject() override;

    IComObject* clone() override;

    // The 7-bit device address.
    unsigned char i2cSlaveAddress() const;

    const unsigned char* data() const override;
    unsigned int dataSize() const override;
    void setData(unsigned char* buffer, unsigned int count, unsigned char width) override;
    void setBlockParameters(unsigned int count, unsigned char width) override;
    unsigned char valueWidth() const override;
    unsigned int valueCount() const override;
    unsigned int startAddress() const override;
    void setStartAddress(unsigned int address) override;
    unsigned char addressWidth() const override;
    void setAddressWidth(unsigned char width) override;
    Endianess addressEndianess() override;
    void setAddressEndianess(Endianess endianess) override;
    Endianess valueEndianess() override;
    void setValueEndianess(Endianess endianess) override;

    // Address width + 2.
    unsigned int serializeSize() override;
    // Value width x value count (saturated: a block that large never fits a frame).
    unsigned int deserializeSize() override;
    bool serialize(unsigned char* buffer, unsigned int capacity) override;
    bool deserialize(unsigned char* buffer, unsigned int length) override;

    bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) override;
    bool xmlDeserialize(QXmlStreamReader* xml) override;

protected:
    bool onStatusSet(char status) override;

private:
    void copyData(const unsigned char* buffer);
    quint64 blockSize() const;

    unsigned char itsSlaveAddress;
    unsigned char itsAddressWidth;
    unsigned char itsValueWidth;
    unsigned int itsValueCount;
    unsigned int itsStartAddress;
    Endianess itsAddressEndianess;
    Endianess itsValueEndianess;
    QByteArray itsData;
};

} // namespace I2c
} // namespace Communication
} // namespace KelCore

#endif // I2CBLOCKREADREGISTERCOMOBJECT_H
