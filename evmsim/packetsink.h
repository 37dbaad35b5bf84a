// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PACKETSINK_H
#define PACKETSINK_H

namespace EvmSim {

// Where a link session puts the packets of its answers.
class PacketSink
{
public:
    virtual ~PacketSink() = default;
    // Sends one PacketSize-byte packet. False when the answer has to stop:
    // the host went away or the interface is being withdrawn.
    virtual bool sendPacket(const unsigned char* packet) = 0;
    // The packets of one answer follow; the first is ready now.
    virtual void answerStarting() {}
};

} // namespace EvmSim

#endif // PACKETSINK_H
