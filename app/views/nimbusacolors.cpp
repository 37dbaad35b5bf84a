// SPDX-License-Identifier: GPL-3.0-or-later
#include "nimbusacolors.h"

#include <array>

namespace {

const std::array<QColor, 8> theBaseColors = {
    QColor(230, 27, 75, 255),  QColor(69, 180, 75, 255),  QColor(255, 255, 25, 255), QColor(0, 130, 200, 255),
    QColor(245, 130, 48, 255), QColor(70, 240, 240, 255), QColor(240, 50, 230, 255), QColor(170, 255, 195, 255),
};

} // namespace

QColor NimbusAColors::zoneColor(unsigned int column, unsigned int row, unsigned int columns)
{
    // Column counts are 8-bit values in the zone-mode handling; 0 would divide by zero.
    unsigned int count = columns & 0xFFu;
    if (count == 0)
        count = 1;
    const unsigned int factor = 100u + ((column % 8u) * 100u) / count;
    return rowBaseColor(row).darker(static_cast<int>(factor));
}

QColor NimbusAColors::rowBaseColor(unsigned int row)
{
    return theBaseColors[row % 8u];
}
