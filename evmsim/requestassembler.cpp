// SPDX-License-Identifier: GPL-3.0-or-later
#include "requestassembler.h"

#include <algorithm>
#include <cstring>

namespace EvmSim {

RequestAssembler::RequestAssembler()
{
    reset();
}

void RequestAssembler::reset()
{
    itsPacketPos = itsPacketEnd = 0;
    itsLastSequence = 0;
    itsRequest = FrameRequest();
    dropFrame();
}

void RequestAssembler::dropFrame()
{
    itsFill = 0;
    itsFrameSize = 0;
}

RequestAssembler::PacketCheck RequestAssembler::takePacket(const unsigned char* data, int size)
{
    // Positions are cleared first, so next() finds nothing to walk after a refused packet.
    itsPacketPos = itsPacketEnd = 0;
    if (!data || size != PacketSize) {
        dropFrame();
        return PacketCheck::WrongSize;
    }
    const int length = data[1];
    if (length > PacketPayloadSize) {
        dropFrame();
        return PacketCheck::WrongLength;
    }
    std::memcpy(itsPacket, data, PacketSize);
    itsLastSequence = data[0] & 0x0F;
    itsPacketPos = PacketHeaderSize;
    // Only the announced payload bytes count; anything after them in the packet is ignored.
    itsPacketEnd = PacketHeaderSize + length;
    return PacketCheck::Accepted;
}

RequestAssembler::Event RequestAssembler::next()
{
    while (itsPacketPos < itsPacketEnd) {
        // Until the header is complete only header bytes are wanted, then the rest of the frame. A
        // header split 3 and 2 across packets resumes at fill 3.
        const int wanted = (itsFrameSize ? itsFrameSize : FrameHeaderSize) - itsFill;
        const int n = std::min(wanted, itsPacketEnd - itsPacketPos);
        std::memcpy(itsFrame + itsFill, itsPacket + itsPacketPos, size_t(n));
        itsFill += n;
        itsPacketPos += n;

        // A request length of 0 makes the frame size 5, so the check below completes it at once.
        if (!itsFrameSize && itsFill == FrameHeaderSize) {
            itsRequest = FrameRequest();
            itsRequest.protocol = itsFrame[0] & 0x7F;
            itsRequest.fireAndForget = (itsFrame[0] & FireAndForgetBit) != 0;
            itsRequest.requestLength = (unsigned(itsFrame[1]) << 8) | itsFrame[2];
            itsRequest.expectedLength = (unsigned(itsFrame[3]) << 8) | itsFrame[4];
            // The expected length matters only when an answer is due.
            const bool tooLong =
                itsRequest.requestLength > unsigned(MaxFramePayload)
                || (!itsRequest.fireAndForget && itsRequest.expectedLength > unsigned(MaxFramePayload));
            if (tooLong) {
                // The frame cannot be buffered and its end is unknown, so
                // resynchronise at the next packet, where the host starts
                // its next message after a flush.
                itsPacketPos = itsPacketEnd;
                dropFrame();
                return Event::Rejected;
            }
            // The limit check above guarantees this size fits itsFrame.
            itsFrameSize = FrameHeaderSize + int(itsRequest.requestLength);
        }
        if (itsFrameSize && itsFill == itsFrameSize) {
            // dropFrame() only resets the counters, so the bytes stay in itsFrame until the next
            // call copies over them from fill 0.
            itsRequest.payload = itsFrame + FrameHeaderSize;
            dropFrame();
            return Event::Request;
        }
    }
    return Event::NeedMore;
}

} // namespace EvmSim
