// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LINKSESSION_H
#define LINKSESSION_H

#include "requestassembler.h"
#include "responsesegmenter.h"

#include <QByteArray>

namespace EvmSim {

class AnswerCounter;
class CommandDispatcher;
class FaultInjector;
class PacketSink;

// The device end of one connection to an interface: packets in, requests
// to the channel's handlers, answers out as packets.
class LinkSession
{
public:
    enum class Result {
        Ok,        // the packet was used (it may have completed zero or more requests)
        BadPacket, // wrong size or payload length: ignored, partial frame dropped
        LinkLost,  // the sink refused a packet: the connection is over
        Unplug     // a disconnect fault fired: after this answer, or instead of it
    };

    // Dispatcher, faults and counter are not owned; faults and counter may be null.
    explicit LinkSession(CommandDispatcher& dispatcher, FaultInjector* faults = nullptr,
                         AnswerCounter* counter = nullptr);

    // A host connected: clean packet and sequence state, handlers told.
    void open();

    Result handlePacket(const unsigned char* data, int size, PacketSink& sink);

    unsigned long long ignoredPackets() const { return itsIgnoredPackets; }
    unsigned long long rejectedFrames() const { return itsRejectedFrames; }

private:
    bool sendAnswer(unsigned char protocolByte, unsigned char status, const unsigned char* payload, int length,
                    unsigned char sequence, bool truncate, bool mayDrop, PacketSink& sink);

    CommandDispatcher& itsDispatcher;
    FaultInjector* itsFaults;
    AnswerCounter* itsCounter;
    RequestAssembler itsAssembler;
    ResponseSegmenter itsSegmenter;
    QByteArray itsRequest;
    QByteArray itsResponse;
    unsigned char itsPacket[PacketSize];
    unsigned long long itsIgnoredPackets = 0;
    unsigned long long itsRejectedFrames = 0;
};

} // namespace EvmSim

#endif // LINKSESSION_H
