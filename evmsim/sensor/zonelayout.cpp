// SPDX-License-Identifier: GPL-3.0-or-later
#include "zonelayout.h"

namespace EvmSim {

namespace {

// The zone a sub-capture of the 8 x 8 mode measures at a result position.
// Each sub-capture reads a quarter of the SPAD array: sub-captures 0 and 1
// the odd rows, 2 and 3 the even rows; 0 and 2 the column pairs 0-1 and
// 4-5, 1 and 3 the pairs 2-3 and 6-7. Results 0..7 are the left columns of
// the pairs, results 9..16 the right ones, two per row from the sub-capture's
// bottom row upwards, left pair first; results 8 and 17 measure nothing.
int eightByEightZone(int subCapture, int result)
{
    const int inHalf = result % 9;
    if (subCapture < 0 || subCapture >= ZoneLayout::SubCaptures || inHalf == 8)
        return -1;
    const int bottomRow = subCapture < 2 ? 7 : 6;
    const int row = bottomRow - 2 * (inHalf / 2);
    const int column = 2 * (subCapture % 2) + 4 * (inHalf % 2) + result / 9;
    return 8 * row + column;
}

// Storage position 9 x row + column (column < 8) back to zone 8 x row + column.
int zoneOfPosition(int position)
{
    const int column = position % 9;
    if (column == 8)
        return -1;
    return 8 * (position / 9) + column;
}

} // namespace

bool ZoneLayout::isKnownMode(int columns, int rows)
{
    return (columns == 3 && rows == 3) || (columns == 4 && rows == 4) || (columns == 6 && rows == 3)
           || (columns == 8 && rows == 8);
}

int ZoneLayout::zoneCount(int columns, int rows)
{
    return isKnownMode(columns, rows) ? columns * rows : 0;
}

int ZoneLayout::zoneOfResult(int columns, int rows, int subCapture, int result)
{
    if (!isKnownMode(columns, rows) || result < 0 || result >= ResultsPerObject)
        return -1;
    switch (columns) {
    case 3:
        return result < 9 ? result : -1;
    case 6:
        return result;
    case 4:
        // Two rows of eight per group of nine positions; 8 and 17 stay empty.
        return zoneOfPosition(result) >= 0 && zoneOfPosition(result) < 16 ? zoneOfPosition(result) : -1;
    case 8:
        return eightByEightZone(subCapture, result);
    default:
        return -1;
    }
}

int ZoneLayout::resultOfHistogramChannel(int wireChannel)
{
    if (wireChannel >= 1 && wireChannel <= 9)
        return wireChannel - 1;
    if (wireChannel >= 11 && wireChannel <= 19)
        return wireChannel - 2;
    return -1;
}

} // namespace EvmSim
