// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ZONEORDER_H
#define ZONEORDER_H

// Which result of which sub-capture measures each zone in the 8 x 8 mode,
// written out by hand from the sensor's zone order rather than computed, so
// that the decoder and the simulator are both checked against a third,
// independent statement of it:
//
// - sub-captures 0 and 1 measure the odd rows, 2 and 3 the even rows;
// - sub-captures 0 and 2 measure the columns 0, 1, 4 and 5, sub-captures 1
//   and 3 the columns 2, 3, 6 and 7;
// - results 0 to 7 take the left column of each pair, results 9 to 16 the
//   right one; within those, two results per row from the bottom row of the
//   sub-capture upwards, the left pair before the right one;
// - results 8 and 17 measure no zone.
//
// Entry "s.r" of row y, column x is result r of sub-capture s; zone = 8 y + x.

namespace ZoneOrder {

struct Source
{
    int subCapture;
    int result;
};

// clang-format off
constexpr Source EightByEight[8][8] = {
    {{2, 6}, {2, 15}, {3, 6}, {3, 15}, {2, 7}, {2, 16}, {3, 7}, {3, 16}},
    {{0, 6}, {0, 15}, {1, 6}, {1, 15}, {0, 7}, {0, 16}, {1, 7}, {1, 16}},
    {{2, 4}, {2, 13}, {3, 4}, {3, 13}, {2, 5}, {2, 14}, {3, 5}, {3, 14}},
    {{0, 4}, {0, 13}, {1, 4}, {1, 13}, {0, 5}, {0, 14}, {1, 5}, {1, 14}},
    {{2, 2}, {2, 11}, {3, 2}, {3, 11}, {2, 3}, {2, 12}, {3, 3}, {3, 12}},
    {{0, 2}, {0, 11}, {1, 2}, {1, 11}, {0, 3}, {0, 12}, {1, 3}, {1, 12}},
    {{2, 0}, {2, 9},  {3, 0}, {3, 9},  {2, 1}, {2, 10}, {3, 1}, {3, 10}},
    {{0, 0}, {0, 9},  {1, 0}, {1, 9},  {0, 1}, {0, 10}, {1, 1}, {1, 10}},
};
// clang-format on

// The zone that result `result` of sub-capture `subCapture` measures, or -1.
inline int zoneOf(int subCapture, int result)
{
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (EightByEight[y][x].subCapture == subCapture && EightByEight[y][x].result == result)
                return 8 * y + x;
        }
    }
    return -1;
}

} // namespace ZoneOrder

#endif // ZONEORDER_H
