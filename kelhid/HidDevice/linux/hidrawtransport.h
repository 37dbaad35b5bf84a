// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HIDRAWTRANSPORT_H
#define HIDRAWTRANSPORT_H

#include "HidDevice/hidcomdeviceinfo.h"
#include "ihidtransport.h"

#include <QList>

#include <memory>
#include <vector>

struct hid_device_;

namespace KelHid {

// A kernel HID interface ("/dev/hidrawN") through hidapi's hidraw backend.
// The kernel lets any number of openers share a node, so exclusive use is an
// advisory lock on the node, which every instance of the program takes.
class HidrawTransport : public IHidTransport
{
public:
    static constexpr size_t MaxKernelReport = 16384;

    ~HidrawTransport() override;

    // Null with the reason in status when the node cannot be opened for exclusive use.
    static std::unique_ptr<IHidTransport> open(const QString& path, HidStatus* status);
    // Interfaces the user may open, in the kernel's order, one entry per node.
    static QList<HidComDeviceInfo> enumerate();

    uint16_t inputReportLength() const override { return itsInputReportLength; }
    uint16_t outputReportLength() const override { return itsOutputReportLength; }
    HidStatus readReport(uint8_t* report, uint32_t capacity, const QDeadlineTimer& deadline, uint32_t* length) override;
    HidStatus writeReport(const uint8_t* report, uint32_t length, const QDeadlineTimer& deadline) override;
    bool serialNumber(std::wstring* text) override;
    bool productString(std::wstring* text) override;
    bool isAlive() const override;

private:
    HidrawTransport(int lockFd, hid_device_* device, const QByteArray& descriptor);

    int itsLockFd;
    hid_device_* itsDevice;
    uint16_t itsInputReportLength;
    uint16_t itsOutputReportLength;
    bool itsUsesReportIds;
    // Room for the longest report the kernel delivers plus one: hidraw cuts a
    // report to the buffer silently, so the buffer must never be the limit.
    std::vector<uint8_t> itsBuffer;
};

} // namespace KelHid

#endif // HIDRAWTRANSPORT_H
