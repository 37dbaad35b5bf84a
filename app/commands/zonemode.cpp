// SPDX-License-Identifier: GPL-3.0-or-later
#include "zonemode.h"

#include "getserialnumbercommand.h"

#include <iterator>

namespace {

// Wire channels of the long-range histograms by requested channel; 0 and 10
// are the reference channels.
const uint8_t SquareGridChannels[] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18};
// Eighteen entries, keeping 9 and 19, which the square table leaves out: here requested channel 9
// maps to wire channel 11 and 17 maps to 19.
const uint8_t OtherGridChannels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};

// clang-format off
const SpadMap SpadMaps3x3[] = {
    {"33°x32°", 1},
    {"33°x47°, Macro 1", 2},
    {"33°x47°, Macro 2", 3},
    {"41°x52°", 6},
    {"33°x32°, Checkerboard 1", 11},
    {"33°x32°, Checkerboard 2", 12},
};
const SpadMap SpadMaps4x4[] = {
    {"41°x52°", 7},
    {"33°x47°, Macro 1", 4},
    {"33°x47°, Macro 2", 5},
    {"33°x42°, Narrow", 13},
};
const SpadMap SpadMaps3x6[] = {{"33°x60°", 10}};
const SpadMap SpadMaps8x8[] = {{"Custom Map", 15}};

// Each expands to a table and its element count, so the two cannot disagree.
#define CHANNELS(table) table, int(std::size(table))
#define MAPS(table) table, int(std::size(table))

// text, columns, rows, offered,
//   slots in groups of 9, sub-captures,
//   histograms, long-range channels, their wire channels, reference channels,
//   default zone, SPAD maps, zone boxes, interrupt tab, iteration presets, minimum iterations, frame rate
const ZoneMode Modes[] = {
    {"3 x 3", 3, 3, ZoneMode::Always,
        false, false,
        true, 9, CHANNELS(OtherGridChannels), 1,
        4, MAPS(SpadMaps3x3), 9, true, true, 1, false},
    {"4 x 4", 4, 4, ZoneMode::MultiZoneVariants,
        true, false,
        true, 16, CHANNELS(SquareGridChannels), 2,
        5, MAPS(SpadMaps4x4), 16, true, true, 1, false},
    {"3 x 6", 6, 3, ZoneMode::MultiZoneVariants,
        false, false,
        true, 18, CHANNELS(OtherGridChannels), 2,
        7, MAPS(SpadMaps3x6), 18, true, true, 1, false},
    {"8 x 8", 8, 8, ZoneMode::FullGridCapability,
        true, true,
        false, 16, CHANNELS(SquareGridChannels), 2,
        19, MAPS(SpadMaps8x8), 18, false, false, 125, true},
};

// Returned by fromText and fromColumns when nothing matches: empty text, no columns or rows and no
// SPAD maps (null pointer, count 0).
const ZoneMode Unknown =
    {"", 0, 0, ZoneMode::Always,
        false, false,
        true, 0, CHANNELS(OtherGridChannels), 1,
        0, nullptr, 0, ZoneMode::MaxZoneBoxes, true, true, 1, false};
// clang-format on

#undef CHANNELS
#undef MAPS

} // namespace

bool ZoneMode::isOfferedFor(int deviceType, bool fullGridCapability) const
{
    switch (offer) {
    case Always:
        return true;
    case MultiZoneVariants:
        // Any other device type, known or not, gets false.
        return deviceType == GetSerialNumberCommand::NimbusB || deviceType == GetSerialNumberCommand::NimbusC;
    case FullGridCapability:
        return fullGridCapability;
    }
    // Only reached if offer holds a value outside the enumeration.
    return false;
}

uint8_t ZoneMode::longRangeWireChannel(int channel) const
{
    // Out-of-range channels give 0: in "4 x 4" channel 16 or -1 gives 0, while in "3 x 3" channel
    // 9 gives 11.
    return channel >= 0 && channel < longRangeWireChannelCount ? longRangeWireChannels[channel] : 0;
}

QList<const ZoneMode*> ZoneMode::all()
{
    QList<const ZoneMode*> modes;
    // Pointers into the static table, valid for the whole run, in table order: 3 x 3, 4 x 4, 3 x
    // 6, 8 x 8.
    for (const ZoneMode& mode : Modes)
        modes << &mode;
    return modes;
}

const ZoneMode& ZoneMode::fromText(const QString& text)
{
    for (const ZoneMode& mode : Modes) {
        // Exact, case-sensitive match: "4 x 4" finds a mode, while "4x4" gets Unknown.
        if (text == QLatin1String(mode.text))
            return mode;
    }
    return Unknown;
}

const ZoneMode& ZoneMode::fromColumns(int columns)
{
    // The four modes have distinct column counts (3, 4, 6, 8), so 6 finds "3 x 6"; any other
    // number gets Unknown.
    for (const ZoneMode& mode : Modes) {
        if (columns == mode.columns)
            return mode;
    }
    return Unknown;
}

const ZoneMode& ZoneMode::unknown()
{
    return Unknown;
}

float ZoneMode::framesPerSecond(int iterations)
{
    const double v = iterations;
    double fps;
    // Piecewise linear and continuous: 15 fps up to 125 iterations, 10 at 190, 7.5 at 260, 4 at
    // 500 and 1 from 1900 on. Example: 1200 gives 4 - 700 / 1400 * 3 = 2.5.
    if (v >= 1900)
        fps = 1.0;
    else if (v >= 500)
        fps = 4.0 - (v - 500.0) / 1400.0 * 3.0;
    else if (v >= 260)
        fps = 7.5 - (v - 260.0) / 240.0 * 3.5;
    else if (v >= 190)
        fps = 10.0 - (v - 190.0) / 70.0 * 2.5;
    else if (v >= 125)
        fps = 15.0 - (v - 125.0) / 65.0 * 5.0;
    else
        fps = 15.0;
    return float(fps);
}
