// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HIDDEVICEBASE_H
#define HIDDEVICEBASE_H

#include "ihiddevice.h"

namespace KelHid {

// Timeouts and report lengths shared by every device implementation.
class HidDeviceBase : public virtual IHidDevice
{
public:
    HidDeviceBase();
    virtual ~HidDeviceBase();

    uint16_t inputReportLength() override;
    uint16_t outputReportLength() override;
    void timeouts(uint32_t* readTimeout, uint32_t* writeTimeout) override;
    // Invalid values are programming errors (fatal); they apply to the next transfer.
    void setTimeouts(uint32_t readTimeout, uint32_t writeTimeout) override;

protected:
    uint32_t readTimeout() const { return itsReadTimeout; }
    uint32_t writeTimeout() const { return itsWriteTimeout; }
    void setReportLengths(uint16_t inputReportLength, uint16_t outputReportLength);

private:
    uint32_t itsReadTimeout;
    uint32_t itsWriteTimeout;
    uint16_t itsInputReportLength;
    uint16_t itsOutputReportLength;
};

} // namespace KelHid

#endif // HIDDEVICEBASE_H
