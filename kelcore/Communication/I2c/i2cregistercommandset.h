// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef I2CREGISTERCOMMANDSET_H
#define I2CREGISTERCOMMANDSET_H

#include "Communication/commandset.h"

namespace KelCore {
namespace Communication {
namespace I2c {

// The I2C register commands by the names of their telegrams, so that traces
// of register traffic can be shown, edited and replayed:
// "I2cBlockRegister", "I2cModifyRegister", "I2cReadRegister",
// "I2cWriteRegister". The prototypes address slave 0 with one address and
// one value byte, big-endian, and carry the register provider's trace
// pattern 0x08000000; a telegram sets every one of these values.
class I2cRegisterCommandSet : public CommandSet
{
public:
    I2cRegisterCommandSet();
};

} // namespace I2c
} // namespace Communication
} // namespace KelCore

#endif // I2CREGISTERCOMMANDSET_H
