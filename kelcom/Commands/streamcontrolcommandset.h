// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STREAMCONTROLCOMMANDSET_H
#define STREAMCONTROLCOMMANDSET_H

#include "Communication/commandset.h"

namespace KelCom {
namespace Commands {

// The generic commands of a command stream by name: "I2cConfig" (bus 0,
// 100 kHz), "StreamFlush", "Reset" (objects 0) and "FirmwareNumber".
class StreamControlCommandSet : public KelCore::Communication::CommandSet
{
public:
    StreamControlCommandSet();
};

} // namespace Commands
} // namespace KelCom

#endif // STREAMCONTROLCOMMANDSET_H
