// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HIDCOMDEVICEINFO_H
#define HIDCOMDEVICEINFO_H

#include <cstdint>
#include <string>

#include <QString>

namespace KelHid {

// Describes one HID interface, or, with -1 / unset fields, a pattern to look
// one up by. Serial number and path distinguish "unset" from "set to empty".
class HidComDeviceInfo
{
public:
    HidComDeviceInfo();
    HidComDeviceInfo(uint16_t vendorId, uint16_t productId);
    HidComDeviceInfo(const HidComDeviceInfo& other);
    HidComDeviceInfo& operator=(const HidComDeviceInfo& other);
    virtual ~HidComDeviceInfo();

    // Ids, usages, interface number and both texts (unset compares as empty).
    bool operator==(const HidComDeviceInfo& other) const;
    bool operator!=(const HidComDeviceInfo& other) const { return !(*this == other); }

    uint16_t vendorId() const { return itsVendorId; }
    uint16_t productId() const { return itsProductId; }
    int usagePage() const { return itsUsagePage; }
    void setUsagePage(int usagePage) { itsUsagePage = usagePage; }
    int usage() const { return itsUsage; }
    void setUsage(int usage) { itsUsage = usage; }
    int interfaceNumber() const { return itsInterfaceNumber; }
    void setInterfaceNumber(int interfaceNumber) { itsInterfaceNumber = interfaceNumber; }

    // Never null: an unset serial number reads as the empty text.
    const wchar_t* serialNr() const { return itsSerialNr.c_str(); }
    bool hasSerialNr() const { return itsHasSerialNr; }
    void setSerialNr(const wchar_t* serialNr);
    // The serial number for display and logs.
    QString serialNrText() const;

    // Never null: an unset path reads as the empty text.
    const char* path() const { return itsPath.c_str(); }
    bool hasPath() const { return itsHasPath; }
    void setPath(const char* path);

private:
    uint16_t itsVendorId;
    uint16_t itsProductId;
    int itsUsagePage;
    int itsUsage;
    int itsInterfaceNumber;
    std::wstring itsSerialNr;
    bool itsHasSerialNr;
    std::string itsPath;
    bool itsHasPath;
};

} // namespace KelHid

#endif // HIDCOMDEVICEINFO_H
