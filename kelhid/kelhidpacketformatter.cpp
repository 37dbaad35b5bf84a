// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelhidpacketformatter.h"

#include "kelassert.h"

namespace KelHid {

KelHIDPacketFormatter::KelHIDPacketFormatter() = default;

KelHIDPacketFormatter::~KelHIDPacketFormatter() = default;

int KelHIDPacketFormatter::headerSize()
{
    return HeaderSize;
}

int KelHIDPacketFormatter::maxTransferSize()
{
    return MaxTransferSize;
}

int KelHIDPacketFormatter::writeHeader(uint8_t* packet, uint8_t sequence, int length, uint8_t flags)
{
    KEL_ASSERT(packet != nullptr, "buffer is Null!");
    // Only the low four bits of the sequence are written; answers carry it in the upper four bits,
    // which readHeader returns unshifted for the caller to compare.
    packet[0] = static_cast<uint8_t>(sequence & 0x0F);
    // The length is written as one byte; with a 3-byte header a packet carries at most 61 payload
    // bytes, so it fits.
    packet[1] = static_cast<uint8_t>(length);
    packet[2] = flags;
    return HeaderSize;
}

int KelHIDPacketFormatter::readHeader(const uint8_t* packet, uint8_t* sequence, int* length, uint8_t* flags)
{
    KEL_ASSERT(packet != nullptr, "buffer is Null!");
    if (sequence)
        *sequence = packet[0];
    if (length)
        *length = packet[1];
    if (flags)
        *flags = packet[2];
    return HeaderSize;
}

bool KelHIDPacketFormatter::checksSequence()
{
    // Always true, so HidComDriver skips answers whose sequence does not match the last packet
    // sent.
    return true;
}

} // namespace KelHid
