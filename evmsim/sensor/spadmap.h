// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SPADMAP_H
#define SPADMAP_H

#include <QtGlobal>

namespace EvmSim {

// A SPAD map the sensor can load: which zone mode it belongs to, the field of
// view it gives and how much signal a zone collects compared to the plain
// 33 x 32 degree map.
struct SpadMap
{
    quint8 id = 0;
    int columns = 0;
    int rows = 0;
    double horizontalDegrees = 0.0;
    double verticalDegrees = 0.0;
    double signalFactor = 1.0;

    // False when the sensor has no map with this identifier for the zone mode.
    static bool find(quint8 id, int columns, int rows, SpadMap& map);
};

} // namespace EvmSim

#endif // SPADMAP_H
