// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RESPONSESEGMENTER_H
#define RESPONSESEGMENTER_H

#include "linkconstants.h"

namespace EvmSim {

// Device side of the packet layer for answers: builds one response frame
// and cuts it into 64-byte packets whose upper sequence nibble names the
// host packet being answered. Fixed buffer, no allocation.
class ResponseSegmenter
{
public:
    // Room for the largest regular payload plus a little more, so that an
    // oversized answer can be produced on purpose for fault tests.
    static constexpr int MaxPayload = MaxFramePayload + PacketPayloadSize;

    // Starts a new answer; a payload beyond MaxPayload is cut (the length
    // field always matches the bytes sent).
    void start(unsigned char protocolByte, unsigned char status, const unsigned char* payload, int length);

    // Number of packets of the current answer.
    int packetCount() const;
    bool atEnd() const { return itsPos >= itsSize; }

    // Writes the next packet into `packet` (PacketSize bytes); false when the
    // answer is complete.
    bool nextPacket(unsigned char* packet, unsigned char sequence);

private:
    unsigned char itsFrame[FrameHeaderSize + MaxPayload];
    int itsSize = 0;
    int itsPos = 0;
};

} // namespace EvmSim

#endif // RESPONSESEGMENTER_H
