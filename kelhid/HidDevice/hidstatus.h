// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HIDSTATUS_H
#define HIDSTATUS_H

#include <cstdint>

namespace KelHid {

// Result of every device operation that opens or transfers. The numbers are
// part of the driver's error texts, so they never change.
enum HidStatus : uint8_t {
    HID_STATUS_SUCCESS = 0,
    HID_STATUS_INVALID = 2,
    HID_STATUS_ALREADY_OPEN = 3,
    HID_STATUS_TIMEOUT = 4,
    HID_STATUS_IO_ERROR = 5,
    HID_STATUS_BUFFER_SIZE = 8
};

// Transfer timeouts in milliseconds: 1 to HID_TIMEOUT_MAX, or HID_TIMEOUT_INFINITE.
constexpr uint32_t HID_TIMEOUT_MIN = 1;
constexpr uint32_t HID_TIMEOUT_MAX = 2147483647u;
constexpr uint32_t HID_TIMEOUT_INFINITE = 4294967295u;

} // namespace KelHid

#endif // HIDSTATUS_H
