// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SIMULATEDFRAME_H
#define SIMULATEDFRAME_H

#include "zonelayout.h"
#include "zoneobject.h"

#include <QtGlobal>

namespace EvmSim {

// One measurement of the sensor (one sub-capture in the 8 x 8 mode): per
// result position up to two objects, nearest first, and the frame values.
struct SimulatedFrame
{
    // Bytes of one result sub-frame on the wire: 128 decoded by the host, then
    // 60 reserved bytes the module fills with zeros.
    static constexpr int SubFrameSize = 188;

    quint32 counter = 0; // measurement number, 1 for the first
    int subCapture = 0;  // 0..3 in the 8 x 8 mode, else 0
    int zoneColumns = 3;
    int zoneRows = 3;
    double kiloIterations = 550.0;
    qint8 temperature = 25; // degrees Celsius
    quint32 backgroundLight = 0;
    quint32 objectPhotons = 0;
    quint32 referencePhotons = 0;
    ZoneObject first[ZoneLayout::ResultsPerObject];
    ZoneObject second[ZoneLayout::ResultsPerObject];

    // Writes the sub-frame into `destination` (SubFrameSize bytes).
    void writeSubFrame(uchar* destination) const;
};

} // namespace EvmSim

#endif // SIMULATEDFRAME_H
