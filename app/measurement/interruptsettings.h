// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef INTERRUPTSETTINGS_H
#define INTERRUPTSETTINGS_H

#include <cstdint>

// The sensor's interrupt window: zones whose mask bit (their storage slot) is
// set raise an interrupt when an object stays between the two distances for
// `persistence` frames; persistence 0 switches interrupts off.
struct InterruptSettings
{
    uint32_t zoneMask = 0xFFFFFFFFu;
    int lowerDistance = 0; // mm
    int upperDistance = 0; // mm
    int persistence = 0;
};

#endif // INTERRUPTSETTINGS_H
