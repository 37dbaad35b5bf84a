// SPDX-License-Identifier: GPL-3.0-or-later
#include "interruptconfiguration.h"

#include <QtEndian>

namespace EvmSim {

// Reads distances at offsets 0 and 2 and persistence at offset 4, all little-endian. It then
// builds a 24-bit zone mask from bytes 6..8, low byte first, so the top byte of zoneMask is always
// zero.
bool InterruptConfiguration::fromPayload(const QByteArray& payload, InterruptConfiguration& config)
{
    if (payload.size() != PayloadSize)
        return false;
    const auto* bytes = reinterpret_cast<const uchar*>(payload.constData());
    config.lowerDistance = qFromLittleEndian<quint16>(bytes);
    config.upperDistance = qFromLittleEndian<quint16>(bytes + 2);
    config.persistence = qFromLittleEndian<quint16>(bytes + 4);
    config.zoneMask = quint32(bytes[6]) | (quint32(bytes[7]) << 8) | (quint32(bytes[8]) << 16);
    return true;
}

} // namespace EvmSim
