// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef I2CREADREGISTERCOMOBJECT_H
#define I2CREADREGISTERCOMOBJECT_H

#include "Communication/ixmlserializable.h"
#include "Communication/registercomobject.h"

namespace KelCore {
namespace Communication {
namespace I2c {

// Reads one register of an I2C device: write the register address, then read
// value-width bytes back.
class I2cReadRegisterComObject : public RegisterComObject, public IXmlSerializable
{
public:
    static constexpr unsigned char Protocol = 0x61;

    I2cReadRegisterComObject(unsigned char slaveAddress, unsigned int registerAddress, unsigned int tracePattern,
                             unsigned char addressWidth, unsigned char valueWidth, Endianess addressEndianess,
                             Endianess valueEndianess);
    I2cReadRegisterComObject(const I2cReadRegisterComObject& other) = default;
    ~I2cReadRegisterComObject() override;

    IComObject* clone() override;

    // The 7-bit device address.
    unsigned char i2cSlaveAddress() const;

    // Address width + 2, recomputed from the current widths.
    unsigned int serializeSize() override;
    // The value width.
    unsigned int deserializeSize() override;
    bool serialize(unsigned char* buffer, unsigned int capacity) override;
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

#endif // I2CREADREGISTERCOMOBJECT_H
