// SPDX-License-Identifier: GPL-3.0-or-later
#include "serialcomdeviceinfo.h"

namespace KelCom {
namespace Serial {

namespace {
// Texts come from the device; a line break would split the line.
QString oneLine(QString text)
{
    // Both line-break characters become spaces, so "a\r\nb" becomes "a  b" with two spaces and the
    // length does not change.
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
}
} // namespace

// Ids of 0 make this default a pattern that matches any vendor and product.
SerialComDeviceInfo::SerialComDeviceInfo()
    : SerialComDeviceInfo(0, 0)
{
}

// The texts start empty, and empty texts match anything.
SerialComDeviceInfo::SerialComDeviceInfo(unsigned short vendorId, unsigned short productId)
    : itsVendorId(vendorId),
      itsProductId(productId),
      itsBaudRate(DefaultBaudRate)
{
}

SerialComDeviceInfo::~SerialComDeviceInfo() = default;

QString SerialComDeviceInfo::portName() const
{
    return itsPortName;
}

// The text is taken by value and moved in, so a caller passing a temporary gives up its string
// without a second copy.
void SerialComDeviceInfo::setPortName(QString portName)
{
    itsPortName = std::move(portName);
}

QString SerialComDeviceInfo::manufacturer() const
{
    return itsManufacturer;
}

void SerialComDeviceInfo::setManufacturer(QString manufacturer)
{
    itsManufacturer = std::move(manufacturer);
}

QString SerialComDeviceInfo::description() const
{
    return itsDescription;
}

void SerialComDeviceInfo::setDescription(QString description)
{
    itsDescription = std::move(description);
}

QString SerialComDeviceInfo::serialNumber() const
{
    return itsSerialNumber;
}

void SerialComDeviceInfo::setSerialNumber(QString serialNumber)
{
    itsSerialNumber = std::move(serialNumber);
}

unsigned short SerialComDeviceInfo::vendorId() const
{
    return itsVendorId;
}

void SerialComDeviceInfo::setVendorId(unsigned short vendorId)
{
    itsVendorId = vendorId;
}

unsigned short SerialComDeviceInfo::productId() const
{
    return itsProductId;
}

void SerialComDeviceInfo::setProductId(unsigned short productId)
{
    itsProductId = productId;
}

int SerialComDeviceInfo::baudRate() const
{
    return itsBaudRate;
}

void SerialComDeviceInfo::setBaudRate(int baudRate)
{
    itsBaudRate = baudRate;
}

// All five conditions must hold. For example, a pattern with vendor 0x1234, product 0 and
// manufacturer "Ac" matches a port with vendor 0x1234, any product and manufacturer "Acme". It
// does not match "acme", because the compare is case-sensitive. Port name and baud rate are never
// compared.
bool SerialComDeviceInfo::matches(const SerialComDeviceInfo& port) const
{
    auto textMatches = [](const QString& pattern, const QString& text) {
        return pattern.isEmpty() || text.contains(pattern, Qt::CaseSensitive);
    };
    return (itsVendorId == 0 || itsVendorId == port.itsVendorId)
           && (itsProductId == 0 || itsProductId == port.itsProductId)
           && textMatches(itsManufacturer, port.itsManufacturer) && textMatches(itsDescription, port.itsDescription)
           && textMatches(itsSerialNumber, port.itsSerialNumber);
}

// Each field is preceded by two spaces, and the device texts go through oneLine so that the result
// stays one line.
QString SerialComDeviceInfo::toString() const
{
    QString text = QStringLiteral("COM Device:");
    text += QStringLiteral("  Manufacturer: %1").arg(oneLine(itsManufacturer));
    text += QStringLiteral("  Description: %1").arg(oneLine(itsDescription));
    text += QStringLiteral("  Serial Number: %1").arg(oneLine(itsSerialNumber));
    text += QStringLiteral("  Port: %1").arg(oneLine(itsPortName));
    // The ids and the baud rate are printed in decimal, so vendor 0x2341 appears as 9025.
    text += QStringLiteral("  Vendor ID: %1").arg(itsVendorId);
    text += QStringLiteral("  Product ID: %1").arg(itsProductId);
    text += QStringLiteral("  Baudrate: %1").arg(itsBaudRate);
    return text;
}

} // namespace Serial
} // namespace KelCom
