// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SYSTEMSERIALPORTLISTER_H
#define SYSTEMSERIALPORTLISTER_H

#include "iserialportlister.h"

namespace KelCom {
namespace Serial {

// The serial ports of the system (QSerialPortInfo), e.g. the module's USB
// CDC port /dev/ttyACM0 with its vendor and product id.
class SystemSerialPortLister : public ISerialPortLister
{
public:
    QList<SerialComDeviceInfo> ports() override;
};

} // namespace Serial
} // namespace KelCom

#endif // SYSTEMSERIALPORTLISTER_H
