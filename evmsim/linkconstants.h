// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LINKCONSTANTS_H
#define LINKCONSTANTS_H

#include "evmusbids.h"

namespace EvmSim {

// One HID packet: sequence byte, payload length byte, flags byte, payload.
constexpr int PacketSize = EVM_PACKET_SIZE;
constexpr int PacketHeaderSize = 3;
constexpr int PacketPayloadSize = PacketSize - PacketHeaderSize;
constexpr unsigned char PacketFiller = 0xCB;

// One command-stream frame: protocol byte, two 16-bit big-endian lengths
// (request: request and expected length; response: byte 1 unused, status,
// payload length), then the payload.
constexpr int FrameHeaderSize = 5;
constexpr int MaxFramePayload = 1088;
constexpr unsigned char FireAndForgetBit = 0x80;

// Device status bytes the host understands.
constexpr unsigned char StatusOk = 0;
constexpr unsigned char StatusUnknownProtocol = 1;
constexpr unsigned char StatusProtocolError = 2;
constexpr unsigned char StatusSizeOutOfRange = 3;
constexpr unsigned char StatusExecutionError = 4;
constexpr unsigned char StatusI2cIoError = 0xFD;     // -3
constexpr unsigned char StatusI2cTimeout = 0xFC;     // -4
constexpr unsigned char StatusWrongParameter = 0xF9; // -7

} // namespace EvmSim

#endif // LINKCONSTANTS_H
