// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ZONEGRIDVIEW_H
#define ZONEGRIDVIEW_H

#include "zonegridcell.h"

#include <QString>
#include <QVector>

class GetResultsCommand;
class QWidget;
struct ZoneMode;

// The 2D view: one cell per zone in a grid layout on a page (the "2D" tab),
// showing the distance and confidence of the zone's primary object on a
// background that runs from the near to the far end of a gradient, in grey or
// in colour. Zones without an object above the threshold turn white.
class ZoneGridView
{
public:
    // What the control panel decides about the picture.
    struct Settings
    {
        int minimumDistance = 1; // gradient ends, mm; swapped or equal ends are allowed
        int maximumDistance = 5000;
        int threshold = 0; // objects below this confidence are not shown
        bool secondObject = false;
        bool colourMode = false;
    };

    // The objects a label shows: the primary object (the only one above the
    // threshold, or the nearer of two) and the other one (distance and
    // confidence 0 when there is none).
    struct Cell
    {
        bool shown = false;
        int primaryDistance = 0;
        int primaryConfidence = 0;
        int secondaryDistance = 0;
        int secondaryConfidence = 0;
    };

    // `page` keeps the grid; not owned.
    explicit ZoneGridView(QWidget* page);

    using Look = ZoneGridCell::Look;

    // Builds one cell per zone of the mode, replacing the page's layout:
    // one grid row per zone column and the zone rows across, so that cell k,
    // in layout order, shows zone k.
    void setZoneMode(const ZoneMode& mode);
    void setGrid(int gridRows, int gridColumns);

    // Fills every cell from a frame; the text of a zone without an object
    // above the threshold stays as it was. Cells whose text and colours stay
    // the same are not painted again.
    void showResults(const GetResultsCommand& results, const Settings& settings);

    // The cells in layout order (cell k shows zone k).
    const QVector<ZoneGridCell*>& cells() const { return itsCells; }

    // The choice between the two objects of a zone (d0, c0: first object).
    static Cell cellOf(int distance0, int confidence0, int distance1, int confidence1, int threshold);
    static QString cellText(const Cell& cell, bool secondObject);
    // Colours of a cell whose primary object is at `distance` within the
    // gradient low .. high: black border; in grey mode a grey background with
    // the grey half way round the scale as text, in colour mode a hue from red
    // (near) to blue (far) with black text.
    static Look cellLook(int distance, int low, int high, bool colourMode);
    // A zone without an object: white on white in a light grey border.
    static Look hiddenCellLook();

private:
    QWidget* itsPage;
    QVector<ZoneGridCell*> itsCells;
};

#endif // ZONEGRIDVIEW_H
