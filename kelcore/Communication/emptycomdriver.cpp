// SPDX-License-Identifier: GPL-3.0-or-later
#include "emptycomdriver.h"

namespace KelCore {
namespace Communication {

EmptyComDriver::EmptyComDriver() = default;

EmptyComDriver::~EmptyComDriver() = default;

// Every bool member here returns false, and the buffer members never touch their buffer, so a
// stream holding this driver fails each open, flush and transfer.
bool EmptyComDriver::open()
{
    return false;
}

bool EmptyComDriver::close()
{
    return false;
}

bool EmptyComDriver::isOpen()
{
    return false;
}

bool EmptyComDriver::flush()
{
    return false;
}

bool EmptyComDriver::txBuffer(unsigned char*, int)
{
    return false;
}

bool EmptyComDriver::rxBuffer(unsigned char*, int)
{
    return false;
}

int EmptyComDriver::deviceState()
{
    return 0;
}

// Returns -1, while deviceState() returns 0.
int EmptyComDriver::updateDeviceState()
{
    return -1;
}

} // namespace Communication
} // namespace KelCore
