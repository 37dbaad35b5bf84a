// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef IHIDPACKETFORMATTER_H
#define IHIDPACKETFORMATTER_H

#include <cstdint>

namespace KelHid {

// Layout of the header at the start of every HID packet.
class IHIDPacketFormatter
{
public:
    virtual ~IHIDPacketFormatter() = default;

    virtual int headerSize() = 0;
    // The largest byte count one txBuffer call may hand over.
    virtual int maxTransferSize() = 0;
    // Returns the header size.
    virtual int writeHeader(uint8_t* packet, uint8_t sequence, int length, uint8_t flags) = 0;
    // Null out-pointers skip their field. Returns the header size.
    virtual int readHeader(const uint8_t* packet, uint8_t* sequence, int* length, uint8_t* flags) = 0;
    // Whether a received packet must echo the last sequence number sent.
    virtual bool checksSequence() = 0;
};

} // namespace KelHid

#endif // IHIDPACKETFORMATTER_H
