// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef I2CMODIFYREGISTERCOMOBJECT_H
#define I2CMODIFYREGISTERCOMOBJECT_H

#include "Communication/ixmlserializable.h"
#include "Communication/modifyregistercomobject.h"

namespace KelCore {
namespace Communication {
namespace I2c {

// Read-modify-write of one register of an I2C device, done by the EVM: only
// the bits set in the mask take the new value. The device does not answer.
class I2cModifyRegisterComObject : public ModifyRegisterComObject, public IXmlSerializable
{
public:
    static constexpr unsigned char Protocol = 0x6C;

    I2cModifyRegisterComObject();
    I2cModifyRegisterComObject(unsigned char slaveAddress, unsigned int registerAddress, unsigned int value,
                               unsigned int mask, unsigned int tracePattern, unsigned char addressWidth,
                               unsigned char valueWidth, Endianess addressEndianess, Endianess valueEndianess);
    I2cModifyRegisterComObject(const I2cModifyRegisterComObject& other) = default;
    ~I2cModifyRegisterComObject() override;

    IComObject* clone() override;

    // The 7-bit device address.
    unsigned char i2cSlaveAddress() const;

    // Address width + 2 x value width + 3, recomputed from the current widths.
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

#endif // I2CMODIFYREGISTERCOMOBJECT_H
