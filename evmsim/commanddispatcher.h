// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef COMMANDDISPATCHER_H
#define COMMANDDISPATCHER_H

#include "devicecommandhandler.h"

#include <QByteArray>
#include <vector>

namespace EvmSim {

// The command handlers of one channel. A request goes to the first handler
// that knows its protocol; nobody knowing it is status 1 with no payload.
class CommandDispatcher
{
public:
    // The handler is not owned and must outlive the dispatcher.
    void addHandler(DeviceCommandHandler* handler);

    // Returns the status; `response` never exceeds `expectedLength` bytes.
    unsigned char dispatch(unsigned char protocol, const QByteArray& request, unsigned int expectedLength,
                           bool fireAndForget, QByteArray& response);

    void channelOpened();

private:
    std::vector<DeviceCommandHandler*> itsHandlers;
};

} // namespace EvmSim

#endif // COMMANDDISPATCHER_H
