// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SERIALCOMDEVICEINFO_H
#define SERIALCOMDEVICEINFO_H

#include <QString>

namespace KelCom {
namespace Serial {

// A serial port, and the pattern a port is looked for with: ids of 0 and
// empty texts match anything; a text matches a port whose text contains it
// (case-sensitive). The port name plays no part in matching.
class SerialComDeviceInfo
{
public:
    static constexpr int DefaultBaudRate = 115200;

    SerialComDeviceInfo();
    SerialComDeviceInfo(unsigned short vendorId, unsigned short productId);
    SerialComDeviceInfo(const SerialComDeviceInfo& other) = default;
    SerialComDeviceInfo& operator=(const SerialComDeviceInfo& other) = default;
    virtual ~SerialComDeviceInfo();

    // The system's name of the port ("ttyACM0") or its device path.
    QString portName() const;
    void setPortName(QString portName);
    QString manufacturer() const;
    void setManufacturer(QString manufacturer);
    QString description() const;
    void setDescription(QString description);
    QString serialNumber() const;
    void setSerialNumber(QString serialNumber);
    unsigned short vendorId() const;
    void setVendorId(unsigned short vendorId);
    unsigned short productId() const;
    void setProductId(unsigned short productId);
    int baudRate() const;
    void setBaudRate(int baudRate);

    // Whether `port` is one this pattern looks for.
    bool matches(const SerialComDeviceInfo& port) const;

    // One line: "COM Device:  Manufacturer: ...  Description: ...  Serial
    // Number: ...  Port: ...  Vendor ID: 0  Product ID: 0  Baudrate: 115200".
    QString toString() const;

private:
    QString itsPortName;
    QString itsManufacturer;
    QString itsDescription;
    QString itsSerialNumber;
    unsigned short itsVendorId;
    unsigned short itsProductId;
    int itsBaudRate;
};

} // namespace Serial
} // namespace KelCom

#endif // SERIALCOMDEVICEINFO_H
