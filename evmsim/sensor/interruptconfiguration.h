// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef INTERRUPTCONFIGURATION_H
#define INTERRUPTCONFIGURATION_H

#include <QByteArray>
#include <QtGlobal>

namespace EvmSim {

// The interrupt settings the host sends: distance window, persistence and the
// zones (by result storage position) allowed to raise an interrupt.
struct InterruptConfiguration
{
    static constexpr int PayloadSize = 9;

    quint16 lowerDistance = 0;
    quint16 upperDistance = 5000;
    quint16 persistence = 0;
    quint32 zoneMask = 0xFFFFFF;

    // False, leaving `config` untouched, for a payload of the wrong size.
    static bool fromPayload(const QByteArray& payload, InterruptConfiguration& config);
};

} // namespace EvmSim

#endif // INTERRUPTCONFIGURATION_H
