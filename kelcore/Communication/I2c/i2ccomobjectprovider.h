// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef I2CCOMOBJECTPROVIDER_H
#define I2CCOMOBJECTPROVIDER_H

#include "Communication/iregistercomobject.h"
#include "Communication/iregistercomobjectprovider.h"

namespace KelCore {
namespace Communication {
namespace I2c {

// Makes the I2C register commands for one device: slave address, widths and
// byte orders come from the configuration. Using it unconfigured is fatal.
class I2cComObjectProvider : public virtual IRegisterComObjectProvider
{
public:
    using Endianess = IRegisterComObject::Endianess;

    // Trace pattern of every command made here.
    static constexpr unsigned int TracePattern = 0x08000000;

    I2cComObjectProvider();
    ~I2cComObjectProvider() override;

    // Widths are in bytes.
    void setConfiguration(unsigned char slaveAddress, unsigned char valueWidth, unsigned char addressWidth,
                          Endianess addressEndianess, Endianess valueEndianess);

    bool isInitialized() const;
    unsigned char slaveAddress() const;
    unsigned char valueWidth() const;
    unsigned char addressWidth() const;
    Endianess addressEndianess() const;
    Endianess valueEndianess() const;

    // New commands with address, value and mask 0 and no data; the caller owns them.
    IRegisterComObject* createReadRegisterObject() override;
    IRegisterComObject* createWriteRegisterObject() override;
    IModifyRegisterComObject* createModifyRegisterObject() override;
    IBlockRegisterComObject* createBlockRegisterObject() override;

private:
    void assertInitialized() const;

    bool itsIsInitialized;
    unsigned char itsSlaveAddress;
    unsigned char itsValueWidth;
    unsigned char itsAddressWidth;
    Endianess itsAddressEndianess;
    Endianess itsValueEndianess;
};

} // namespace I2c
} // namespace Communication
} // namespace KelCore

#endif // I2CCOMOBJECTPROVIDER_H
