// SPDX-License-Identifier: GPL-3.0-or-later
#include "zonegridview.h"

#include "getresultscommand.h"
#include "zonemode.h"

#include <QColor>
#include <QGridLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

// The page is not owned. setGrid uses its layout without a null check, so the page must be
// non-null by then.
ZoneGridView::ZoneGridView(QWidget* page)
    : itsPage(page)
{
}

void ZoneGridView::setZoneMode(const ZoneMode& mode)
{
    setGrid(mode.columns, mode.rows);
}

// The old layout and every widget in it are deleted before the new grid is made, because a
// QGridLayout built on a widget that already has a layout is not installed. itsCells is emptied
// first since its cells are deleted here.
void ZoneGridView::setGrid(int gridRows, int gridColumns)
{
    itsCells.clear();
    if (QLayout* old = itsPage->layout()) {
        while (QLayoutItem* item = old->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        delete old;
    }
    auto* grid = new QGridLayout(itsPage);
    grid->setSpacing(2);
    // Cells are added row by row, so cell index row times gridColumns plus column is the zone
    // number that showResults reads.
    for (int row = 0; row < gridRows; ++row) {
        for (int column = 0; column < gridColumns; ++column) {
            auto* cell = new ZoneGridCell(itsPage);
            grid->addWidget(cell, row, column);
            itsCells.append(cell);
        }
    }
}

void ZoneGridView::showResults(const GetResultsCommand& results, const Settings& settings)
{
    if (itsCells.isEmpty())
        return;
    // Equal ends would divide by zero; the gradient then spans one millimetre.
    const int a = uint16_t(settings.minimumDistance);
    const int b = uint16_t(settings.maximumDistance);
    const int e = a == b ? a + 1 : b;
    const int low = std::min(a, e);
    const int high = std::max(a, e);

    for (int k = 0; k < itsCells.size(); ++k) {
        ZoneGridCell* gridCell = itsCells.at(k);
        const auto zone = uint8_t(k);
        const Cell cell = cellOf(results.object0Distance(zone), results.object0Confidence(zone),
                                 results.object1Distance(zone), results.object1Confidence(zone), settings.threshold);
        // A hidden cell keeps its last text, which its white-on-white look hides.
        if (!cell.shown) {
            gridCell->setLook(hiddenCellLook());
            continue;
        }
        gridCell->setText(cellText(cell, settings.secondObject));
        gridCell->setLook(cellLook(cell.primaryDistance, low, high, settings.colourMode));
    }
}

// An object is weak below the threshold. With one strong object, that object alone is primary;
// with two, the nearer one is, and object 0 wins a tie. Example: (800, 50) and (600, 90) at
// threshold 40 give primary 600/90 and secondary 800/50.
ZoneGridView::Cell ZoneGridView::cellOf(int distance0, int confidence0, int distance1, int confidence1, int threshold)
{
    Cell cell;
    const bool weak0 = confidence0 < threshold;
    const bool weak1 = confidence1 < threshold;
    if (weak0 && weak1)
        return cell;
    cell.shown = true;
    if (weak0 != weak1) {
        cell.primaryDistance = weak0 ? distance1 : distance0;
        cell.primaryConfidence = weak0 ? confidence1 : confidence0;
    } else if (distance0 <= distance1) {
        cell.primaryDistance = distance0;
        cell.primaryConfidence = confidence0;
        cell.secondaryDistance = distance1;
        cell.secondaryConfidence = confidence1;
    } else {
        cell.primaryDistance = distance1;
        cell.primaryConfidence = confidence1;
        cell.secondaryDistance = distance0;
        cell.secondaryConfidence = confidence0;
    }
    return cell;
}

QString ZoneGridView::cellText(const Cell& cell, bool secondObject)
{
    QString text = QStringLiteral("D1:%1\nC1:%2").arg(cell.primaryDistance).arg(cell.primaryConfidence);
    // The second pair is added only when asked for and when its confidence is not zero.
    if (cell.secondaryConfidence != 0 && secondObject)
        text += QStringLiteral("\nD2:%1\nC2:%2").arg(cell.secondaryDistance).arg(cell.secondaryConfidence);
    return text;
}

ZoneGridView::Look ZoneGridView::hiddenCellLook()
{
    return Look{QColor(0xD0, 0xD0, 0xD0), QColor(Qt::white), QColor(Qt::white)};
}

ZoneGridView::Look ZoneGridView::cellLook(int distance, int low, int high, bool colourMode)
{
    // long long keeps offset times 65535 from overflowing int, since offset can reach 65535. Both
    // scales divide before the square root: with low 0, high 2500 and distance 625, the hue is
    // sqrt(12100) = 110, and the grey is sqrt(16383) = 127 with text grey 254.
    const long long span = std::max(high - low, 1);
    const long long offset = std::clamp(distance, low, high) - low;
    if (colourMode) {
        // Hue 0 (red, near) .. 220 (blue, far), spread by a square root so that near distances differ more.
        const int hue = int(std::sqrt(double((offset * 48400) / span)));
        const QColor colour = QColor::fromHsl(hue, 255, 127, 255);
        return Look{QColor(Qt::black), QColor(Qt::black), QColor(colour.red(), colour.green(), colour.blue())};
    }
    const int grey = uint8_t(int(std::sqrt(double((offset * 65535) / span))));
    // Text half way round the grey scale stays readable on any background.
    const int textGrey = (grey + 127) % 256;
    return Look{QColor(Qt::black), QColor(textGrey, textGrey, textGrey), QColor(grey, grey, grey)};
}
