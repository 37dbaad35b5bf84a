// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DESCATTERINGFILTER_H
#define DESCATTERINGFILTER_H

#include <cstdint>

// Suppresses echoes that light scattered by a strong object produces at
// about the same distance: an object survives only when its strength
// exceeds the set percentage of every other object's strength within the
// margin. The percentage is shared by the whole process.
class DescatteringFilter
{
public:
    static constexpr int BinWidth = 8;        // mm
    static constexpr int EnvelopeBins = 1250; // covers 0 .. 9999 mm
    static constexpr uint16_t Margin = 136;   // mm
    static constexpr uint16_t MaxDistance = 9999;
    static constexpr int DefaultPercentage = 5;

    // Percentage = value mod 256, capped at 99.
    static void setThreshold(uint16_t value);
    static int percentage();

    // Strength of a confidence: linear up to 40, then growing by a fixed
    // factor per step; held at 65535 where it would exceed 16 bits.
    static uint16_t strength(uint8_t confidence);

    // Works on `count` entries of both objects: a suppressed entry gets
    // confidence 0, its distance stays.
    static void apply(const uint16_t* distance0, uint8_t* confidence0, const uint16_t* distance1, uint8_t* confidence1,
                      int count);
};

#endif // DESCATTERINGFILTER_H
