// SPDX-License-Identifier: GPL-3.0-or-later
#include "hiddevicebase.h"

#include "kelassert.h"

namespace KelHid {

// Both timeouts start infinite and both report lengths start at 0, which reads as closed until a
// subclass calls setReportLengths.
HidDeviceBase::HidDeviceBase()
    : itsReadTimeout(HID_TIMEOUT_INFINITE),
      itsWriteTimeout(HID_TIMEOUT_INFINITE),
      itsInputReportLength(0),
      itsOutputReportLength(0)
{
}

HidDeviceBase::~HidDeviceBase() = default;

uint16_t HidDeviceBase::inputReportLength()
{
    return itsInputReportLength;
}

uint16_t HidDeviceBase::outputReportLength()
{
    return itsOutputReportLength;
}

void HidDeviceBase::timeouts(uint32_t* readTimeout, uint32_t* writeTimeout)
{
    // Both out pointers must be valid; a null one is fatal, not ignored.
    KEL_ASSERT_NOT_NULL(readTimeout);
    KEL_ASSERT_NOT_NULL(writeTimeout);
    *readTimeout = itsReadTimeout;
    *writeTimeout = itsWriteTimeout;
}

void HidDeviceBase::setTimeouts(uint32_t readTimeout, uint32_t writeTimeout)
{
    KEL_ASSERT(readTimeout >= HID_TIMEOUT_MIN, "readTimeout must be greater or equal the minimum timeout of 1ms");
    KEL_ASSERT(writeTimeout >= HID_TIMEOUT_MIN, "writeTimeout must be greater or equal the minimum timeout of 1ms");
    // HID_TIMEOUT_INFINITE (4294967295) lies above HID_TIMEOUT_MAX (2147483647), so it passes only
    // through the explicit equality; 3000000000, for example, fails.
    KEL_ASSERT(readTimeout <= HID_TIMEOUT_MAX || readTimeout == HID_TIMEOUT_INFINITE,
               "readTimeout must be less or equal the maximum timeout or equal the infinite timeout");
    KEL_ASSERT(writeTimeout <= HID_TIMEOUT_MAX || writeTimeout == HID_TIMEOUT_INFINITE,
               "writeTimeout must be less or equal the maximum timeout or equal the infinite timeout");
    itsReadTimeout = readTimeout;
    itsWriteTimeout = writeTimeout;
}

// No check on the values; HidDevice passes 0, 0 when it drops its handle so the lengths again read
// as closed.
void HidDeviceBase::setReportLengths(uint16_t inputReportLength, uint16_t outputReportLength)
{
    itsInputReportLength = inputReportLength;
    itsOutputReportLength = outputReportLength;
}

} // namespace KelHid
