// SPDX-License-Identifier: GPL-3.0-or-later
#include "linksession.h"

#include "answercounter.h"
#include "commanddispatcher.h"
#include "faultinjector.h"
#include "packetsink.h"

#include <cstring>

namespace EvmSim {

LinkSession::LinkSession(CommandDispatcher& dispatcher, FaultInjector* faults, AnswerCounter* counter)
    : itsDispatcher(dispatcher),
      itsFaults(faults),
      itsCounter(counter)
{
    // Reserved capacity survives resize(0), so steady traffic reuses the buffers.
    itsRequest.reserve(MaxFramePayload);
    itsResponse.reserve(ResponseSegmenter::MaxPayload);
}

// The assembler is reset before the dispatcher hears of the connection, so no partial frame or
// sequence number from the previous host can be mixed into the new one.
void LinkSession::open()
{
    itsAssembler.reset();
    itsDispatcher.channelOpened();
}

LinkSession::Result LinkSession::handlePacket(const unsigned char* data, int size, PacketSink& sink)
{
    // A malformed packet has already dropped any partial frame inside takePacket(); it is only
    // counted, and nothing is sent back.
    if (itsAssembler.takePacket(data, size) != RequestAssembler::PacketCheck::Accepted) {
        ++itsIgnoredPackets;
        return Result::BadPacket;
    }
    // One packet can complete several frames. Each one is answered before next() is called again,
    // because the request's payload pointer is only valid until then.
    for (;;) {
        const RequestAssembler::Event event = itsAssembler.next();
        if (event == RequestAssembler::Event::NeedMore)
            return Result::Ok;
        const FrameRequest& request = itsAssembler.request();
        // Each answer carries the sequence number of the packet that completed its frame.
        const unsigned char sequence = itsAssembler.lastSequence();

        if (event == RequestAssembler::Event::Rejected) {
            ++itsRejectedFrames;
            // A rejected fire-and-forget frame has no waiting host, so it gets no answer and is
            // not counted.
            if (request.fireAndForget)
                continue;
            // A host waiting for this answer learns why instead of timing out.
            if (!sendAnswer(request.protocol, StatusSizeOutOfRange, nullptr, 0, sequence, false, false, sink))
                return Result::LinkLost;
            if (itsCounter)
                itsCounter->add(request.protocol);
            continue;
        }

        // The payload is copied out because it points into the assembler, and the next call to
        // next() overwrites it.
        itsRequest.resize(int(request.requestLength));
        if (request.requestLength)
            std::memcpy(itsRequest.data(), request.payload, request.requestLength);
        itsResponse.resize(0);
        unsigned char status = itsDispatcher.dispatch(request.protocol, itsRequest, request.expectedLength,
                                                      request.fireAndForget, itsResponse);
        // Fire-and-forget requests still run their handler, but they get no answer, no fault plan
        // and no count.
        if (request.fireAndForget)
            continue;
        // An unplug that replaces the answer returns before anything is sent or counted.
        if (itsFaults && itsFaults->unplugInsteadOfAnswer(request.protocol))
            return Result::Unplug;

        FaultInjector::Plan plan;
        if (itsFaults)
            plan = itsFaults->planAnswer(request.protocol);
        unsigned char protocolByte = request.protocol;
        unsigned char answerSequence = sequence;
        if (plan.wrongProtocol)
            protocolByte = (request.protocol + 1) & 0x7F;
        if (plan.status >= 0)
            status = static_cast<unsigned char>(plan.status);
        // The response is made one byte longer than the host expects, with zero fill. With
        // expectedLength 10 it becomes 11 bytes; a longer handler answer is cut back to 11 bytes.
        if (plan.oversize) {
            const int oldSize = itsResponse.size();
            const int newSize = int(request.expectedLength) + 1;
            itsResponse.resize(newSize);
            if (newSize > oldSize)
                std::memset(itsResponse.data() + oldSize, 0, size_t(newSize - oldSize));
        }
        // The sequence moves half the 0..15 range away: 3 becomes 11 and 12 becomes 4.
        if (plan.wrongSequence)
            answerSequence = (sequence + 8) & 0x0F;

        if (!sendAnswer(protocolByte, status, reinterpret_cast<const unsigned char*>(itsResponse.constData()),
                        itsResponse.size(), answerSequence, plan.truncate, plan.mayDrop, sink))
            return Result::LinkLost;
        if (itsCounter)
            itsCounter->add(request.protocol);
        // This unplug fires only after the answer has been sent and counted.
        if (itsFaults && itsFaults->answerSent(request.protocol))
            return Result::Unplug;
    }
}

// The sink is told before the first packet so it can time the answer from now. With truncate, only
// the first packet goes out. A dropped packet is skipped while the rest still follow. The result
// is false only when the sink refuses a packet.
bool LinkSession::sendAnswer(unsigned char protocolByte, unsigned char status, const unsigned char* payload, int length,
                             unsigned char sequence, bool truncate, bool mayDrop, PacketSink& sink)
{
    itsSegmenter.start(protocolByte, status, payload, length);
    sink.answerStarting();
    bool first = true;
    while (itsSegmenter.nextPacket(itsPacket, sequence)) {
        if (truncate && !first)
            break;
        first = false;
        if (mayDrop && itsFaults && itsFaults->dropPacket())
            continue;
        if (!sink.sendPacket(itsPacket))
            return false;
    }
    return true;
}

} // namespace EvmSim
