// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtualserialportlister.h"

#include "Serial/virtualserialdirectory.h"

namespace KelCom {
namespace Serial {

// Lists the simulated ports of VirtualSerialDirectory in its order, with each entry's path as the
// port name, so setup() opens them like system ports.
QList<SerialComDeviceInfo> VirtualSerialPortLister::ports()
{
    QList<SerialComDeviceInfo> result;
    const QList<VirtualSerialEntry> entries = VirtualSerialDirectory::list();
    for (const VirtualSerialEntry& entry : entries) {
        SerialComDeviceInfo info(entry.vendorId, entry.productId);
        info.setPortName(entry.portPath);
        info.setManufacturer(entry.manufacturer);
        info.setDescription(entry.description);
        info.setSerialNumber(entry.serialNumber);
        result.append(info);
    }
    return result;
}

} // namespace Serial
} // namespace KelCom
