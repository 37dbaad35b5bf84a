// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REQUESTASSEMBLER_H
#define REQUESTASSEMBLER_H

#include "linkconstants.h"

namespace EvmSim {

// One reassembled request frame. The payload points into the assembler and
// stays valid until the assembler is asked for the next event.
struct FrameRequest
{
    unsigned char protocol = 0; // without the calling-type bit
    bool fireAndForget = false;
    unsigned int requestLength = 0;
    unsigned int expectedLength = 0;
    const unsigned char* payload = nullptr;
};

// Device side of the packet layer: takes the packets the host sends and
// cuts their payload bytes into request frames. Frames may span packets and
// several frames may share one packet (the host flushes only at the end of a
// run of commands), so the payloads are treated as one byte stream.
// Fixed buffers only: nothing is allocated per packet.
class RequestAssembler
{
public:
    enum class PacketCheck { Accepted, WrongSize, WrongLength };
    enum class Event {
        NeedMore, // the packet is used up
        Request,  // request() holds a complete frame
        Rejected  // request() holds a header whose lengths exceed the limits; the rest of the packet was dropped
    };

    RequestAssembler();

    // A new connection: no partial frame, sequence number 0.
    void reset();

    // Takes one received packet; a malformed one is ignored and drops the
    // partial frame, since the bytes that should have continued it are lost.
    PacketCheck takePacket(const unsigned char* data, int size);

    // Walks through the bytes of the last packet taken.
    Event next();

    const FrameRequest& request() const { return itsRequest; }
    // Sequence number (0..15) of the last packet accepted.
    unsigned char lastSequence() const { return itsLastSequence; }
    // Whether bytes of an unfinished frame are waiting for more packets.
    bool hasPartialFrame() const { return itsFill > 0; }

private:
    void dropFrame();

    unsigned char itsPacket[PacketSize];
    int itsPacketPos = 0;
    int itsPacketEnd = 0;
    unsigned char itsFrame[FrameHeaderSize + MaxFramePayload];
    int itsFill = 0;
    int itsFrameSize = 0; // 0 while the header is incomplete
    unsigned char itsLastSequence = 0;
    FrameRequest itsRequest;
};

} // namespace EvmSim

#endif // REQUESTASSEMBLER_H
