// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef VIRTUALHIDTRANSPORT_H
#define VIRTUALHIDTRANSPORT_H

#include "HidDevice/hidcomdeviceinfo.h"
#include "HidDevice/virtualhiddirectory.h"
#include "ihidtransport.h"

#include <QList>

#include <memory>
#include <vector>

namespace KelHid {

// An interface published through VirtualHidDirectory by another process (the
// simulated module): one connection to its socket, one message per report.
class VirtualHidTransport : public IHidTransport
{
public:
    // How long a publisher may take to accept or refuse a connection.
    static constexpr int HandshakeTimeoutMs = 2000;

    ~VirtualHidTransport() override;

    // Null with the reason in status when the interface is not published, its
    // publisher is gone, or it is in use (refused by the publisher).
    static std::unique_ptr<IHidTransport> open(const QString& socketPath, HidStatus* status);
    // Interfaces whose publisher is alive and listening.
    static QList<HidComDeviceInfo> enumerate();

    uint16_t inputReportLength() const override { return itsInputReportLength; }
    uint16_t outputReportLength() const override { return itsOutputReportLength; }
    HidStatus readReport(uint8_t* report, uint32_t capacity, const QDeadlineTimer& deadline, uint32_t* length) override;
    HidStatus writeReport(const uint8_t* report, uint32_t length, const QDeadlineTimer& deadline) override;
    bool serialNumber(std::wstring* text) override;
    bool productString(std::wstring* text) override;
    bool isAlive() const override;

private:
    VirtualHidTransport(int fd, const VirtualHidEntry& entry);

    int itsFd;
    uint16_t itsInputReportLength;
    uint16_t itsOutputReportLength;
    std::wstring itsSerialNumber;
    std::wstring itsProduct;
    std::vector<uint8_t> itsOutgoing;
};

} // namespace KelHid

#endif // VIRTUALHIDTRANSPORT_H
