// SPDX-License-Identifier: GPL-3.0-or-later
#include "commanddispatcher.h"

#include "linkconstants.h"

namespace EvmSim {

void CommandDispatcher::addHandler(DeviceCommandHandler* handler)
{
    // A null handler is ignored, so dispatch never has to check for one.
    if (handler)
        itsHandlers.push_back(handler);
}

unsigned char CommandDispatcher::dispatch(unsigned char protocol, const QByteArray& request,
                                          unsigned int expectedLength, bool fireAndForget, QByteArray& response)
{
    // Cleared first, so an unknown protocol answers with no payload.
    response.resize(0);
    // The calling-type bit is dropped before any handler sees the protocol.
    protocol &= 0x7F;
    // Handlers are asked in the order they were added; the first that knows the protocol wins,
    // even if a later one knows it too.
    for (DeviceCommandHandler* handler : itsHandlers) {
        if (!handler->handles(protocol))
            continue;
        const unsigned char status = handler->handle(protocol, request, expectedLength, fireAndForget, response);
        // The host rejects a longer answer outright; cut rather than break the link.
        if (unsigned(response.size()) > expectedLength)
            response.truncate(int(expectedLength));
        return status;
    }
    return StatusUnknownProtocol;
}

void CommandDispatcher::channelOpened()
{
    for (DeviceCommandHandler* handler : itsHandlers)
        handler->channelOpened();
}

} // namespace EvmSim
