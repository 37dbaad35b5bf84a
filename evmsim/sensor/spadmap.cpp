// SPDX-License-Identifier: GPL-3.0-or-later
#include "spadmap.h"

namespace EvmSim {

namespace {

// The wider angle runs along the zone columns.
const SpadMap kMaps[] = {
    {1, 3, 3, 32.0, 33.0, 1.00},  // 33 x 32
    {2, 3, 3, 47.0, 33.0, 0.90},  // 33 x 47, macro 1
    {3, 3, 3, 47.0, 33.0, 0.85},  // 33 x 47, macro 2
    {6, 3, 3, 52.0, 41.0, 1.10},  // 41 x 52
    {11, 3, 3, 32.0, 33.0, 0.50}, // checkerboard 1: half the SPADs
    {12, 3, 3, 32.0, 33.0, 0.50}, // checkerboard 2
    {7, 4, 4, 52.0, 41.0, 0.80},  // 41 x 52
    {4, 4, 4, 47.0, 33.0, 0.65},  // 33 x 47, macro 1
    {5, 4, 4, 47.0, 33.0, 0.60},  // 33 x 47, macro 2
    {13, 4, 4, 42.0, 33.0, 0.70}, // 33 x 42, narrow
    {10, 6, 3, 60.0, 33.0, 0.60}, // 33 x 60
    {15, 8, 8, 45.0, 45.0, 0.60}, // custom 8 x 8 map
};

} // namespace

bool SpadMap::find(quint8 id, int columns, int rows, SpadMap& map)
{
    for (const SpadMap& candidate : kMaps) {
        if (candidate.id == id && candidate.columns == columns && candidate.rows == rows) {
            map = candidate;
            return true;
        }
    }
    return false;
}

} // namespace EvmSim
