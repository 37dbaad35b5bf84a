// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ISERIALPORTLISTER_H
#define ISERIALPORTLISTER_H

#include "serialcomdeviceinfo.h"

#include <QList>

namespace KelCom {
namespace Serial {

// One source of serial ports: the system's, or those the simulated module
// publishes. The driver looks through all of them; it never knows which one
// a port came from.
class ISerialPortLister
{
public:
    virtual ~ISerialPortLister() = default;

    // Every port, with name, texts and USB ids (baud rate default).
    virtual QList<SerialComDeviceInfo> ports() = 0;
};

} // namespace Serial
} // namespace KelCom

#endif // ISERIALPORTLISTER_H
