// SPDX-License-Identifier: GPL-3.0-or-later
#include "i2ccomobjectprovider.h"

#include "i2cblockreadregistercomobject.h"
#include "i2cmodifyregistercomobject.h"
#include "i2creadregistercomobject.h"
#include "i2cwriteregistercomobject.h"

#include "kelassert.h"

namespace KelCore {
namespace Communication {
namespace I2c {

// Until setConfiguration() is called the defaults are one-byte widths, big-endian and slave
// address 0, and every create method asserts.
I2cComObjectProvider::I2cComObjectProvider()
    : itsIsInitialized(false),
      itsSlaveAddress(0),
      itsValueWidth(1),
      itsAddressWidth(1),
      itsAddressEndianess(IRegisterComObject::BigEndian),
      itsValueEndianess(IRegisterComObject::BigEndian)
{
}

I2cComObjectProvider::~I2cComObjectProvider() = default;

void I2cComObjectProvider::setConfiguration(unsigned char slaveAddress, unsigned char valueWidth,
                                            unsigned char addressWidth, Endianess addressEndianess,
                                            Endianess valueEndianess)
{
    itsSlaveAddress = slaveAddress;
    itsValueWidth = valueWidth;
    itsAddressWidth = addressWidth;
    itsAddressEndianess = addressEndianess;
    itsValueEndianess = valueEndianess;
    // Each call replaces the whole configuration; there is no way back to the uninitialised state.
    itsIsInitialized = true;
}

bool I2cComObjectProvider::isInitialized() const
{
    return itsIsInitialized;
}

unsigned char I2cComObjectProvider::slaveAddress() const
{
    return itsSlaveAddress;
}

unsigned char I2cComObjectProvider::valueWidth() const
{
    return itsValueWidth;
}

unsigned char I2cComObjectProvider::addressWidth() const
{
    return itsAddressWidth;
}

I2cComObjectProvider::Endianess I2cComObjectProvider::addressEndianess() const
{
    return itsAddressEndianess;
}

I2cComObjectProvider::Endianess I2cComObjectProvider::valueEndianess() const
{
    return itsValueEndianess;
}

void I2cComObjectProvider::assertInitialized() const
{
    KEL_ASSERT(itsIsInitialized, "ComObjectProvider is not initialized.");
}

IRegisterComObject* I2cComObjectProvider::createReadRegisterObject()
{
    assertInitialized();
    // Each create method returns a new object that the provider keeps no reference to. Register
    // address 0 is the starting value until the caller sets one.
    return new I2cReadRegisterComObject(itsSlaveAddress, 0, TracePattern, itsAddressWidth, itsValueWidth,
                                        itsAddressEndianess, itsValueEndianess);
}

IRegisterComObject* I2cComObjectProvider::createWriteRegisterObject()
{
    assertInitialized();
    // Both register address and value start at 0.
    return new I2cWriteRegisterComObject(itsSlaveAddress, 0, 0, TracePattern, itsAddressWidth, itsValueWidth,
                                         itsAddressEndianess, itsValueEndianess);
}

IModifyRegisterComObject* I2cComObjectProvider::createModifyRegisterObject()
{
    assertInitialized();
    // The three zeros are the starting register address and the two value arguments of the modify
    // object.
    return new I2cModifyRegisterComObject(itsSlaveAddress, 0, 0, 0, TracePattern, itsAddressWidth, itsValueWidth,
                                          itsAddressEndianess, itsValueEndianess);
}

IBlockRegisterComObject* I2cComObjectProvider::createBlockRegisterObject()
{
    assertInitialized();
    // The argument order differs here: address width comes before value width. A count of 0 and no
    // data mean data() returns null until setBlockParameters() or setData() gives the block a
    // shape.
    return new I2cBlockReadRegisterComObject(itsSlaveAddress, 0, itsAddressWidth, itsValueWidth, 0, nullptr,
                                             TracePattern, itsAddressEndianess, itsValueEndianess);
}

} // namespace I2c
} // namespace Communication
} // namespace KelCore
