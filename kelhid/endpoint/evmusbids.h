// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef EVMUSBIDS_H
#define EVMUSBIDS_H

// USB identity of the evaluation module. The program, the simulated module and
// the udev rule in packaging/ all use these values; change them together.
constexpr unsigned short EVM_USB_VENDOR_ID = 0x1209;
constexpr unsigned short EVM_USB_PRODUCT_ID = 0x0C08;

// The two HID interfaces of the module.
constexpr int EVM_CONTROL_INTERFACE = 3;
constexpr unsigned short EVM_CONTROL_USAGE = 1;
constexpr int EVM_MODULE_INTERFACE = 4;
constexpr unsigned short EVM_MODULE_USAGE = 2;
constexpr unsigned short EVM_USAGE_PAGE = 0xFF00;

// Packets are 64 bytes; a report adds the report id byte in front.
constexpr int EVM_PACKET_SIZE = 64;
constexpr int EVM_REPORT_LENGTH = EVM_PACKET_SIZE + 1;

#endif // EVMUSBIDS_H
