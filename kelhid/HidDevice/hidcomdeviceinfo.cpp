// SPDX-License-Identifier: GPL-3.0-or-later
#include "hidcomdeviceinfo.h"

#include "kelassert.h"

namespace KelHid {

// Delegates to the two-id constructor, so a default info has vendor and product 0 and every other
// field unset, which makes it a pattern rather than a real interface.
HidComDeviceInfo::HidComDeviceInfo()
    : HidComDeviceInfo(0, 0)
{
}

// Usage page, usage and interface number start at -1, and both has-flags start false; that marks
// those fields unset when the info is used as a lookup pattern.
HidComDeviceInfo::HidComDeviceInfo(uint16_t vendorId, uint16_t productId)
    : itsVendorId(vendorId),
      itsProductId(productId),
      itsUsagePage(-1),
      itsUsage(-1),
      itsInterfaceNumber(-1),
      itsHasSerialNr(false),
      itsHasPath(false)
{
}

HidComDeviceInfo::HidComDeviceInfo(const HidComDeviceInfo& other) = default;

HidComDeviceInfo& HidComDeviceInfo::operator=(const HidComDeviceInfo& other) = default;

HidComDeviceInfo::~HidComDeviceInfo() = default;

bool HidComDeviceInfo::operator==(const HidComDeviceInfo& other) const
{
    // Compares the stored texts, not the has-flags, so an unset serial number or path equals one
    // set to the empty text.
    return itsVendorId == other.itsVendorId && itsProductId == other.itsProductId && itsUsagePage == other.itsUsagePage
           && itsUsage == other.itsUsage && itsInterfaceNumber == other.itsInterfaceNumber
           && itsSerialNr == other.itsSerialNr && itsPath == other.itsPath;
}

void HidComDeviceInfo::setSerialNr(const wchar_t* serialNr)
{
    KEL_ASSERT_NOT_NULL(serialNr);
    // The wide text is copied into the owned string, so the caller's buffer need not outlive this
    // object.
    itsSerialNr = serialNr;
    itsHasSerialNr = true;
}

QString HidComDeviceInfo::serialNrText() const
{
    return QString::fromStdWString(itsSerialNr);
}

void HidComDeviceInfo::setPath(const char* path)
{
    KEL_ASSERT_NOT_NULL(path);
    // Copied like the serial number; the flag then separates a set empty path from an unset one.
    itsPath = path;
    itsHasPath = true;
}

} // namespace KelHid
