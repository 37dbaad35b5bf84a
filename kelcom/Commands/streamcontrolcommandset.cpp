// SPDX-License-Identifier: GPL-3.0-or-later
#include "streamcontrolcommandset.h"

#include "Communication/Control/firmwarenumbercomobject.h"
#include "Communication/Control/resetfwcomobject.h"
#include "Communication/I2c/i2cconfigcomobject.h"
#include "Communication/streamflushobject.h"

namespace KelCom {
namespace Commands {

// Four commands are registered by name, each from a prototype built here on the stack.
StreamControlCommandSet::StreamControlCommandSet()
{
    KelCore::Communication::I2c::I2cConfigComObject i2cConfig(0, 1, 0, 0, 0x8000000);
    addCommand(QStringLiteral("I2cConfig"), &i2cConfig);
    KelCore::Communication::StreamFlushObject streamFlush;
    addCommand(QStringLiteral("StreamFlush"), &streamFlush);
    // Reset and FirmwareNumber both take 0x40000000 as their last argument.
    KelCore::Communication::Control::ResetFwComObject reset(0, 0x40000000);
    addCommand(QStringLiteral("Reset"), &reset);
    KelCore::Communication::Control::FirmwareNumberComObject firmwareNumber(0x40000000);
    addCommand(QStringLiteral("FirmwareNumber"), &firmwareNumber);
}

} // namespace Commands
} // namespace KelCom
