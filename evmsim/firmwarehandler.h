// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FIRMWAREHANDLER_H
#define FIRMWAREHANDLER_H

#include "devicecommandhandler.h"

namespace EvmSim {

// Firmware number (0x67): three bytes major, minor, marker. The host counts
// a channel as open only while this answer succeeds.
class FirmwareHandler : public DeviceCommandHandler
{
public:
    static constexpr unsigned char FirmwareNumberProtocol = 0x67;

    FirmwareHandler(unsigned char major, unsigned char minor, unsigned char marker);

    bool handles(unsigned char protocol) const override;
    unsigned char handle(unsigned char protocol, const QByteArray& request, unsigned int expectedLength,
                         bool fireAndForget, QByteArray& response) override;

private:
    unsigned char itsNumber[3];
};

} // namespace EvmSim

#endif // FIRMWAREHANDLER_H
