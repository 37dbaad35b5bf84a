// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef IHIDTRANSPORT_H
#define IHIDTRANSPORT_H

#include "HidDevice/hidstatus.h"

#include <QDeadlineTimer>

#include <climits>
#include <cstdint>
#include <string>

namespace KelHid {

// An opened HID interface as the platform offers it: the open "handle" of a
// HidDevice. Reports always carry the report id byte first, 0 for an
// interface without report ids, whatever the platform delivers.
class IHidTransport
{
public:
    virtual ~IHidTransport() = default;

    // Longest input and output report, report id byte included.
    virtual uint16_t inputReportLength() const = 0;
    virtual uint16_t outputReportLength() const = 0;

    // One input report into report[0..capacity). A report that does not fit
    // is a transfer error: nothing is written past capacity.
    virtual HidStatus readReport(uint8_t* report, uint32_t capacity, const QDeadlineTimer& deadline,
                                 uint32_t* length) = 0;
    // One output report, report id byte first.
    virtual HidStatus writeReport(const uint8_t* report, uint32_t length, const QDeadlineTimer& deadline) = 0;

    // False once the interface is gone.
    virtual bool serialNumber(std::wstring* text) = 0;
    virtual bool productString(std::wstring* text) = 0;
    // False once the interface this handle opened is gone (unplugged, the
    // connection ended), also when the same interface is listed again.
    virtual bool isAlive() const = 0;

    // The poll(2) timeout that ends at `deadline`: -1 for none.
    static int pollMilliseconds(const QDeadlineTimer& deadline)
    {
        if (deadline.isForever())
            return -1;
        return static_cast<int>(qBound<qint64>(0, deadline.remainingTime(), INT_MAX));
    }
};

} // namespace KelHid

#endif // IHIDTRANSPORT_H
