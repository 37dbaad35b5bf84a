#ifndef ZONEGRIDVIEW_H
#define ZONEGRIDVIEW_H

#include <QString>

class GetResultsCommand;
class QWidget;
struct ZoneMode;

// The 2D view: one label per zone in a grid layout on a page (the "2D" tab),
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

    // Builds one label per zone of the mode, replacing the page's layout:
    // one grid row per zone column and the zone rows across, so that label k,
    // in layout order, shows zone k.
    void setZoneMode(const ZoneMode& mode);
    void setGrid(int gridRows, int gridColumns);

    // Fills every label from a frame; the text of a zone without an object
    // above the threshold stays as it was.
    void showResults(const GetResultsCommand& results, const Settings& settings);

    // The choice between the two objects of a zone (d0, c0: first object).
    static Cell cellOf(int distance0, int confidence0, int distance1, int confidence1, int threshold);
    static QString cellText(const Cell& cell, bool secondObject);
    // Style sheet of a label whose primary object is at `distance` within the gradient low .. high.
    static QString cellStyle(int distance, int low, int high, bool colourMode);
    static QString hiddenCellStyle();

private:
    QWidget* itsPage;
};

#endif // ZONEGRIDVIEW_H
