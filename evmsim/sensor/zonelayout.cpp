#include "zonelayout.h"

namespace EvmSim {

namespace {

// Result storage positions (9 per row of 8 zones, the ninth unused) that each
// sub-capture of the 8 x 8 mode fills, by sub-capture x 18 + result.
constexpr int kSubCapturePositions[ZoneLayout::SubCaptures * ZoneLayout::ResultsPerObject] = {
    63, 67, 45, 49, 27, 31, 9,  13, 8, 64, 68, 46, 50, 28, 32, 10, 14, 8,
    65, 69, 47, 51, 29, 33, 11, 15, 8, 66, 70, 48, 52, 30, 34, 12, 16, 8,
    54, 58, 36, 40, 18, 22, 0,  4,  8, 55, 59, 37, 41, 19, 23, 1,  5,  8,
    56, 60, 38, 42, 20, 24, 2,  6,  8, 57, 61, 39, 43, 21, 25, 3,  7,  8,
};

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
        if (subCapture < 0 || subCapture >= SubCaptures)
            return -1;
        return zoneOfPosition(kSubCapturePositions[subCapture * ResultsPerObject + result]);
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
