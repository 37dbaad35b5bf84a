// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef VIRTUALSERIALPORTLISTER_H
#define VIRTUALSERIALPORTLISTER_H

#include "iserialportlister.h"

namespace KelCom {
namespace Serial {

// The serial ports the simulated module publishes (VirtualSerialDirectory);
// the port name is the pseudo-terminal's device path.
class VirtualSerialPortLister : public ISerialPortLister
{
public:
    QList<SerialComDeviceInfo> ports() override;
};

} // namespace Serial
} // namespace KelCom

#endif // VIRTUALSERIALPORTLISTER_H
