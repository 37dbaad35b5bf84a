// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ZONEOBJECT_H
#define ZONEOBJECT_H

#include <QtGlobal>

namespace EvmSim {

// One object the sensor detected in a zone; all zero when there is none.
struct ZoneObject
{
    quint16 distance = 0; // mm
    quint8 confidence = 0;
    quint32 photons = 0; // signal photons of its return

    bool isPresent() const { return confidence > 0; }
};

} // namespace EvmSim

#endif // ZONEOBJECT_H
