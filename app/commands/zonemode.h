// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ZONEMODE_H
#define ZONEMODE_H

#include <QList>
#include <QString>

#include <cstdint>

// A SPAD map the sensor offers in a zone mode: the text the user picks and the
// identifier the sensor is sent.
struct SpadMap
{
    const char* text; // UTF-8
    uint8_t id;
};

// One zone mode of the sensor with everything that depends on it: the zone
// grid, where its results and histograms are found, what the control panel
// offers and what the window shows. Every such fact is in the table of
// zonemode.cpp and nowhere else.
//
// Zones are numbered row by row: zone = row * columns + column. The 2D grid,
// the 3D floor and the histogram matrix lay the zones out with `rows` cells per
// line and one line per zone column (see their setZoneMode).
struct ZoneMode
{
    enum Offer {
        Always,             // every variant
        MultiZoneVariants,  // NimbusB and NimbusC
        FullGridCapability, // modules that report the 8 x 8 capability
    };

    const char* text; // "3 x 3": the zone-mode combo box item and the "#ITT" field
    uint8_t columns;  // X: the last character of the text
    uint8_t rows;     // Y
    Offer offer;

    // Results: each line of 8 zones in a group of 9 storage slots (else slot = zone).
    bool slotsInGroupsOfNine;
    // Results: frames arrive as four sub-captures placed by the sub-capture table.
    bool subCaptures;

    // Histograms: fetched and shown at all; long-range histograms per cycle,
    // the wire channel of each, and reference histograms per cycle.
    bool histograms;
    int longRangeChannels;
    const uint8_t* longRangeWireChannels;
    int longRangeWireChannelCount;
    int referenceChannels;

    // Control panel: selected measurement zone (index), SPAD maps offered in
    // this order, interrupt zone boxes used, the interrupt tab, the iteration
    // presets (else the iterations are forced to their minimum) and the
    // frame-rate estimate.
    int defaultZone;
    const SpadMap* spadMaps;
    int spadMapCount;
    int zoneBoxes;
    bool interruptTab;
    bool iterationPresets;
    int minimumIterations;
    bool frameRateShown;

    int zones() const { return columns * rows; }
    bool isKnown() const { return columns != 0; }
    // Whether a module of `deviceType` (GetSerialNumberCommand::DeviceType)
    // with or without the 8 x 8 capability measures in this mode.
    bool isOfferedFor(int deviceType, bool fullGridCapability) const;
    // Wire channel of long-range histogram `channel`; 0 beyond the table.
    uint8_t longRangeWireChannel(int channel) const;

    // The modes in the order the zone-mode combo box lists them.
    static QList<const ZoneMode*> all();
    // The mode of a zone-mode text or column count; unknown() for any other.
    static const ZoneMode& fromText(const QString& text);
    static const ZoneMode& fromColumns(int columns);
    // No zone mode (an empty zone-mode box): no zones, no SPAD maps, all 18
    // zone boxes, and the controls of the modes other than 8 x 8.
    static const ZoneMode& unknown();

    static constexpr int MaxZoneBoxes = 18;

    // Frames per second the sensor reaches with `iterations` thousand
    // iterations; shown in the modes with frameRateShown.
    static float framesPerSecond(int iterations);
};

#endif // ZONEMODE_H
