// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ZONELAYOUT_H
#define ZONELAYOUT_H

namespace EvmSim {

// Where the zones of a zone mode travel in a result sub-frame. A sub-frame
// carries 18 result positions per object; zone index = row x columns + column.
class ZoneLayout
{
public:
    static constexpr int ResultsPerObject = 18;
    static constexpr int SubCaptures = 4;

    // Zone modes the sensor knows: 3 x 3, 4 x 4, 3 x 6 (6 columns, 3 rows), 8 x 8.
    static bool isKnownMode(int columns, int rows);
    static int zoneCount(int columns, int rows);

    // The zone measured at result position `result` (0..17) of a sub-frame,
    // or -1 when the position stays empty in this mode. `subCapture` (0..3)
    // matters in the 8 x 8 mode only, where each sub-capture covers 16 zones.
    static int zoneOfResult(int columns, int rows, int subCapture, int result);

    // The result position whose zone a long-range histogram channel (1..9,
    // 11..19) shows; -1 for the reference channels 0 and 10 and out of range.
    static int resultOfHistogramChannel(int wireChannel);
};

} // namespace EvmSim

#endif // ZONELAYOUT_H
