// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef IHIDDEVICE_H
#define IHIDDEVICE_H

#include "hidcomdeviceinfo.h"
#include "hidstatus.h"

#include <QList>

#include <cstdint>

namespace KelHid {

// One HID interface: listing, exclusive open and whole-report transfers with
// timeouts. Knows nothing of packets.
class IHidDevice
{
public:
    // Only the path of info is used.
    virtual HidStatus open(const HidComDeviceInfo* info) = 0;
    virtual bool isOpen() = 0;
    virtual HidStatus close() = 0;
    // Whether the described interface is present (also when this object holds it open).
    virtual bool isConnected(const HidComDeviceInfo& info) = 0;
    // One output report, report id byte first.
    virtual HidStatus write(const uint8_t* buffer, uint32_t length) = 0;
    // One input report: without a zero report id, or whole with a non-zero one.
    virtual HidStatus read(uint8_t* buffer, uint32_t length, uint32_t* bytesRead) = 0;
    // Sized in characters, terminator included.
    virtual bool productString(wchar_t* buffer, int lengthInCharacters) = 0;
    // Report lengths count the report id byte; 0 while closed.
    virtual uint16_t inputReportLength() = 0;
    virtual uint16_t outputReportLength() = 0;
    virtual void timeouts(uint32_t* readTimeout, uint32_t* writeTimeout) = 0;
    virtual void setTimeouts(uint32_t readTimeout, uint32_t writeTimeout) = 0;
    virtual QList<HidComDeviceInfo> enumerateDevices() = 0;

protected:
    // Not deleted through this interface.
    ~IHidDevice() = default;
};

} // namespace KelHid

#endif // IHIDDEVICE_H
