// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HIDDEVICE_H
#define HIDDEVICE_H

#include "hiddevicebase.h"

#include <memory>
#include <vector>

namespace KelHid {

class IHidTransport;

// The HID interfaces of this computer: kernel hidraw nodes (through hidapi)
// and the interfaces that the simulated module publishes through
// VirtualHidDirectory, listed together and opened by path alike.
class HidDevice : public HidDeviceBase
{
public:
    HidDevice();
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;
    ~HidDevice() override;

    HidStatus open(const HidComDeviceInfo* info) override;
    bool isOpen() override;
    HidStatus close() override;
    bool isConnected(const HidComDeviceInfo& info) override;
    HidStatus write(const uint8_t* buffer, uint32_t length) override;
    HidStatus read(uint8_t* buffer, uint32_t length, uint32_t* bytesRead) override;
    bool productString(wchar_t* buffer, int lengthInCharacters) override;
    QList<HidComDeviceInfo> enumerateDevices() override;

protected:
    // Forgets the open interface: report lengths 0, no handle.
    virtual void invalidateHandle();

private:
    std::unique_ptr<IHidTransport> itsHandle;
    // One whole input report, report id first.
    std::vector<uint8_t> itsReport;
};

} // namespace KelHid

#endif // HIDDEVICE_H
