// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DEVICECOMMANDHANDLER_H
#define DEVICECOMMANDHANDLER_H

#include <QByteArray>

namespace EvmSim {

// The device side of one group of commands of the simulated module. The link
// layer reassembles a request, asks each handler of the channel in turn, and
// frames whatever the handler answers.
class DeviceCommandHandler
{
public:
    virtual ~DeviceCommandHandler() = default;

    // Whether this handler knows the protocol (0..126, without the calling-type bit).
    virtual bool handles(unsigned char protocol) const = 0;

    // Handles one request. `request` is the request payload, `expectedLength`
    // the response length the host announced in the request header (the
    // largest answer it accepts), `fireAndForget` whether the host expects no
    // answer at all. Fills `response` (at most expectedLength bytes) and
    // returns the status byte (0 = success). May block for a while to model
    // slow device operations; the link is serialized anyway.
    virtual unsigned char handle(unsigned char protocol, const QByteArray& request, unsigned int expectedLength,
                                 bool fireAndForget, QByteArray& response) = 0;

    // The host opened the channel (a new connection to the interface).
    virtual void channelOpened() {}
};

} // namespace EvmSim

#endif // DEVICECOMMANDHANDLER_H
