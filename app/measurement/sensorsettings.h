// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SENSORSETTINGS_H
#define SENSORSETTINGS_H

#include "zonemode.h"

#include <QString>

#include <cstdint>

// The measurement settings of the control panel, as the sensor is sent them
// (target configuration) and as the "#ITT" record states them.
struct SensorSettings
{
    QString zoneModeText; // "3 x 3", ...; selects the zone mode
    int iterations = 0;   // thousands
    int threshold = 0;    // detection threshold (confidence)
    uint8_t spadMapId = 0;
    int rangeIndex = 0; // 0: 2.5 m, otherwise 5.0 m
    QString rangeText;
    bool histograms = false;   // long-range or reference histograms wanted
    bool descattering = false; // de-scattering filter on the host
    bool shortRange = false;

    const ZoneMode& zoneMode() const { return ZoneMode::fromText(zoneModeText); }
};

#endif // SENSORSETTINGS_H
