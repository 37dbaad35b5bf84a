// SPDX-License-Identifier: GPL-3.0-or-later
#include "firmwarehandler.h"

#include "linkconstants.h"

namespace EvmSim {

FirmwareHandler::FirmwareHandler(unsigned char major, unsigned char minor, unsigned char marker)
    : itsNumber{major, minor, marker}
{
}

bool FirmwareHandler::handles(unsigned char protocol) const
{
    return protocol == FirmwareNumberProtocol;
}

// Ignores the request and always answers StatusOk with the three bytes in constructor order, for
// example 2, 4, 1.
unsigned char FirmwareHandler::handle(unsigned char, const QByteArray&, unsigned int, bool, QByteArray& response)
{
    response.append(reinterpret_cast<const char*>(itsNumber), 3);
    return StatusOk;
}

} // namespace EvmSim
