// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef NIMBUSACOLORS_H
#define NIMBUSACOLORS_H

#include <QColor>
#include <QObject>

// Colour table of the sensor zones: one hue per zone row, darker from column
// to column, so every view shows the same zone in the same colour.
class NimbusAColors : public QObject
{
    Q_OBJECT

public:
    NimbusAColors() = delete;

    // Colour of the zone at (column, row) in a grid of `columns` columns.
    // A column count of 0 is taken as one column.
    static QColor zoneColor(unsigned int column, unsigned int row, unsigned int columns);

    // The undarkened colour of a zone row (rows repeat every 8).
    static QColor rowBaseColor(unsigned int row);
};

#endif
