// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef I2CWRITEREGISTERCOMOBJECT_H
#define I2CWRITEREGISTERCOMOBJECT_H

#include "Communication/ixmlserializable.h"
#include "Communication/registercomobject.h"

namespace KelCore {
namespace Communication {
namespace I2c {

// Writes one register of an I2C device; the device does not answer.
class I2cWriteRegisterComObject : public RegisterComObject, public IXmlSerializable
{
public:
    static constexpr unsigned char Protocol = 0x61;

    I2cWriteRegisterComObject();
    I2cWriteRegisterComObject(unsigned char slaveAddress, unsigned int registerAddress, unsigned int registerValue,
                              unsigned int tracePattern, unsigned char addressWidth, unsigned char valueWidth,
                              Endianess addressEndianess, Endianess valueEndianess);
    I2cWriteRegisterComObject(const I2cWriteRegisterComObject& other) = default;
    ~I2cWriteRegisterComObject() override;

    IComObject* clone() override;

    // The 7-bit device address.
    unsigned char i2cSlaveAddress() const;

    // Address width + value width + 1, recomputed from the current widths.
    unsigned int serializeSize() override;
    unsigned int deserializeSize() override;
    bool serialize(unsigned char* buffer, unsigned int capacity) override;
    // Never called for a command without response: fatal.
    bool deserialize(unsigned char* buffer, unsigned int length) override;

    bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) override;
    bool xmlDeserialize(QXmlStreamReader* xml) override;

protected:
    bool onStatusSet(char status) override;

private:
    unsigned char itsSlaveAddress;
};

} // namespace I2c
} // namespace Communication
} // namespace KelCore

#endif // I2CWRITEREGISTERCOMOBJECT_H
