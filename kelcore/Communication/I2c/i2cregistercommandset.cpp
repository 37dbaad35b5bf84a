// SPDX-License-Identifier: GPL-3.0-or-later
#include "i2cregistercommandset.h"

#include "i2cblockreadregistercomobject.h"
#include "i2ccomobjectprovider.h"
#include "i2cmodifyregistercomobject.h"
#include "i2creadregistercomobject.h"
#include "i2cwriteregistercomobject.h"

namespace KelCore {
namespace Communication {
namespace I2c {

namespace {
// Taken from the provider so that the prototypes carry the same trace pattern as the commands the
// provider makes.
const unsigned int RegisterTracePattern = I2cComObjectProvider::TracePattern;
const IRegisterComObject::Endianess BigEndian = IRegisterComObject::BigEndian;
} // namespace

I2cRegisterCommandSet::I2cRegisterCommandSet()
{
    // The names match the element names that the read, write and modify commands write in
    // xmlSerialize, e.g. "I2cReadRegister".
    I2cReadRegisterComObject read(0, 0, RegisterTracePattern, 1, 1, BigEndian, BigEndian);
    addCommand(QStringLiteral("I2cReadRegister"), &read);
    I2cWriteRegisterComObject write(0, 0, 0, RegisterTracePattern, 1, 1, BigEndian, BigEndian);
    addCommand(QStringLiteral("I2cWriteRegister"), &write);
    I2cModifyRegisterComObject modify(0, 0, 0, 0, RegisterTracePattern, 1, 1, BigEndian, BigEndian);
    addCommand(QStringLiteral("I2cModifyRegister"), &modify);
    I2cBlockReadRegisterComObject block(0, 0, 1, 1, 1, nullptr, RegisterTracePattern, BigEndian, BigEndian);
    addCommand(QStringLiteral("I2cBlockRegister"), &block);
}

} // namespace I2c
} // namespace Communication
} // namespace KelCore
