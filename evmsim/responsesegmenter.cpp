// SPDX-License-Identifier: GPL-3.0-or-later
#include "responsesegmenter.h"

#include <algorithm>
#include <cstring>

namespace EvmSim {

// Lays out the frame as header bytes 0..4 (protocol byte, a zero byte, status, then the payload
// length high byte first) followed by the payload. It also resets the read position, so the next
// call to nextPacket starts again at the header.
void ResponseSegmenter::start(unsigned char protocolByte, unsigned char status, const unsigned char* payload,
                              int length)
{
    if (!payload || length < 0)
        length = 0;
    // The clamp runs before the length bytes are written, so the length field always matches the
    // bytes copied and memcpy stays inside itsFrame.
    length = std::min(length, MaxPayload);
    itsFrame[0] = protocolByte;
    itsFrame[1] = 0;
    itsFrame[2] = status;
    itsFrame[3] = static_cast<unsigned char>(length >> 8);
    itsFrame[4] = static_cast<unsigned char>(length & 0xFF);
    if (length > 0)
        std::memcpy(itsFrame + FrameHeaderSize, payload, size_t(length));
    itsSize = FrameHeaderSize + length;
    itsPos = 0;
}

int ResponseSegmenter::packetCount() const
{
    // Rounds up, so a frame that fills one packet payload plus one byte needs two packets. Before
    // any start call itsSize is 0, which gives 0 packets.
    return (itsSize + PacketPayloadSize - 1) / PacketPayloadSize;
}

bool ResponseSegmenter::nextPacket(unsigned char* packet, unsigned char sequence)
{
    if (!packet || itsPos >= itsSize)
        return false;
    // Every packet but the last carries PacketPayloadSize frame bytes; the last one carries the
    // remainder.
    const int n = std::min(PacketPayloadSize, itsSize - itsPos);
    // Only the low nibble of `sequence` is kept and moved to the upper nibble, so 0x13 becomes
    // 0x30.
    packet[0] = static_cast<unsigned char>((sequence & 0x0F) << 4);
    packet[1] = static_cast<unsigned char>(n);
    packet[2] = 0;
    std::memcpy(packet + PacketHeaderSize, itsFrame + itsPos, size_t(n));
    // Pads a short last packet with PacketFiller, so every packet has the full payload size.
    std::memset(packet + PacketHeaderSize + n, PacketFiller, size_t(PacketPayloadSize - n));
    itsPos += n;
    return true;
}

} // namespace EvmSim
