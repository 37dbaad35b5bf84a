// SPDX-License-Identifier: GPL-3.0-or-later
#include "systemserialportlister.h"

#include <QSerialPortInfo>

namespace KelCom {
namespace Serial {

// Lists the ports the system reports through QSerialPortInfo, one SerialComDeviceInfo per port
// with its name, manufacturer, description and serial number.
QList<SerialComDeviceInfo> SystemSerialPortLister::ports()
{
    QList<SerialComDeviceInfo> result;
    const QList<QSerialPortInfo> available = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& port : available) {
        // A port without a vendor or product id gets 0 for that id.
        SerialComDeviceInfo info(port.hasVendorIdentifier() ? port.vendorIdentifier() : 0,
                                 port.hasProductIdentifier() ? port.productIdentifier() : 0);
        info.setPortName(port.portName());
        info.setManufacturer(port.manufacturer());
        info.setDescription(port.description());
        info.setSerialNumber(port.serialNumber());
        result.append(info);
    }
    return result;
}

} // namespace Serial
} // namespace KelCom
