// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "getresultscommand.h"
#include "imageprobe.h"
#include "resultframe.h"
#include "zonegridview.h"
#include "zonemode.h"

#include <QGridLayout>
#include <QLabel>

namespace {

using Cell = ZoneGridView::Cell;
using Look = ZoneGridView::Look;

// Looks up the zone cell at a position of the page's grid layout. Returns null when the page has
// no QGridLayout, the position is empty, or the widget there is not a ZoneGridCell.
ZoneGridCell* cellAt(QWidget& page, int row, int column)
{
    auto* grid = qobject_cast<QGridLayout*>(page.layout());
    QLayoutItem* item = grid ? grid->itemAtPosition(row, column) : nullptr;
    return item ? qobject_cast<ZoneGridCell*>(item->widget()) : nullptr;
}

// Builds a Look from three colour names in the order border, text, background, parsed as QColor
// parses names.
Look look(const char* border, const char* text, const char* background)
{
    return Look{QColor(border), QColor(text), QColor(background)};
}

// The grid as it was drawn before its cells painted themselves: a label per
// zone, word-wrapped and centred, coloured by a style sheet of its own.
QString labelStyleSheet(const Look& look)
{
    return QStringLiteral("QLabel { border: 1px solid %1; color: %2; background-color : %3; }")
        .arg(look.border.name(), look.text.name(), look.background.name());
}

// Rebuilds the view's cells as style-sheet labels in row-major order: index k goes to row k /
// gridColumns and column k % gridColumns, so with 3 columns cell 4 lands at row 1, column 1. The
// page is never shown; grab() renders it at the given size, so the picture can be compared with
// the real view pixel by pixel.
QImage renderAsLabels(const ZoneGridView& view, int gridRows, int gridColumns, QSize size)
{
    QWidget page;
    auto* grid = new QGridLayout(&page);
    grid->setSpacing(2);
    for (int k = 0; k < view.cells().size(); ++k) {
        const ZoneGridCell* cell = view.cells().at(k);
        auto* label = new QLabel(cell->text(), &page);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        label->setStyleSheet(labelStyleSheet(cell->look()));
        grid->addWidget(label, k / gridColumns, k % gridColumns);
    }
    // Checked only in debug builds, and only after the labels are placed, so a wrong count can
    // still yield an image in release builds.
    Q_ASSERT(view.cells().size() == gridRows * gridColumns);
    page.resize(size);
    return page.grab().toImage();
}

// A size mismatch counts every pixel of a as different. Both images are converted to RGB32 first,
// so images grabbed in different formats are compared by colour alone.
int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            if (x.pixel(column, row) != y.pixel(column, row))
                ++count;
        }
    }
    return count;
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject
{
public:
    int count = 0;

protected:
    // Returning false lets the paint event go on to the watched widget, so counting does not stop
    // the widget from painting.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

class TestZoneGridView : public QObject
{
    Q_OBJECT

private slots:
    void primaryObject_data();
    void primaryObject();
    void cellText();
    void labelsFollowTheZoneMode_data();
    void labelsFollowTheZoneMode();
    void zonesBelowTheThresholdTurnWhite();
    void looksAsWithStyleSheets_data();
    void looksAsWithStyleSheets();
    void unchangedCellsAreNotPaintedAgain();
};

void TestZoneGridView::primaryObject_data()
{
    // Passed to cellOf in this order: distance and confidence of object 0, then of object 1.
    QTest::addColumn<QVector<int>>("objects"); // d0, c0, d1, c1
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QVector<int>>("expected"); // primary d, c, secondary d, c

    // Expected rules: an object whose confidence is below the threshold is dropped, and a cell
    // with both dropped is hidden with all values zero. A single survivor becomes primary with a
    // zero secondary. Of two survivors the nearer is primary, and on equal distance the first
    // stays primary. A confidence equal to the threshold counts as kept (700 mm at 6), while a 0/0
    // second object is dropped.
    QTest::newRow("both below") << QVector<int>{800, 5, 1200, 5} << 6 << false << QVector<int>{0, 0, 0, 0};
    QTest::newRow("first below") << QVector<int>{800, 5, 1200, 40} << 6 << true << QVector<int>{1200, 40, 0, 0};
    QTest::newRow("second below") << QVector<int>{1200, 40, 800, 5} << 6 << true << QVector<int>{1200, 40, 0, 0};
    QTest::newRow("first nearer") << QVector<int>{800, 30, 1200, 40} << 6 << true << QVector<int>{800, 30, 1200, 40};
    QTest::newRow("second nearer") << QVector<int>{1200, 40, 800, 30} << 6 << true << QVector<int>{800, 30, 1200, 40};
    QTest::newRow("equal: the first") << QVector<int>{900, 30, 900, 40} << 6 << true << QVector<int>{900, 30, 900, 40};
    QTest::newRow("at the threshold") << QVector<int>{700, 6, 0, 0} << 6 << true << QVector<int>{700, 6, 0, 0};
}

void TestZoneGridView::primaryObject()
{
    QFETCH(QVector<int>, objects);
    QFETCH(int, threshold);
    QFETCH(bool, shown);
    QFETCH(QVector<int>, expected);
    const Cell cell = ZoneGridView::cellOf(objects[0], objects[1], objects[2], objects[3], threshold);
    QCOMPARE(cell.shown, shown);
    QCOMPARE(
        (QVector<int>{cell.primaryDistance, cell.primaryConfidence, cell.secondaryDistance, cell.secondaryConfidence}),
        expected);
}

void TestZoneGridView::cellText()
{
    Cell cell;
    cell.shown = true;
    cell.primaryDistance = 812;
    cell.primaryConfidence = 77;
    // With no secondary values set, asking for second objects still gives only the D1 and C1
    // lines. Once they are set, the flag alone decides whether D2 and C2 follow.
    QCOMPARE(ZoneGridView::cellText(cell, true), QStringLiteral("D1:812\nC1:77"));
    cell.secondaryDistance = 2100;
    cell.secondaryConfidence = 12;
    QCOMPARE(ZoneGridView::cellText(cell, false), QStringLiteral("D1:812\nC1:77"));
    QCOMPARE(ZoneGridView::cellText(cell, true), QStringLiteral("D1:812\nC1:77\nD2:2100\nC2:12"));
}

void TestZoneGridView::labelsFollowTheZoneMode_data()
{
    QTest::addColumn<QString>("zoneMode");
    // Zone of each label, grid row by grid row, written out by hand.
    QTest::addColumn<QVector<QVector<int>>>("picture");

    // clang-format off
    QTest::newRow("3 x 3") << "3 x 3" << QVector<QVector<int>>{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}};
    QTest::newRow("4 x 4") << "4 x 4"
                           << QVector<QVector<int>>{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}};
    // "3 x 6": one grid row per zone column, three zones across.
    QTest::newRow("3 x 6") << "3 x 6"
                           << QVector<QVector<int>>{{0, 1, 2}, {3, 4, 5}, {6, 7, 8},
                                                    {9, 10, 11}, {12, 13, 14}, {15, 16, 17}};
    // clang-format on
}

void TestZoneGridView::labelsFollowTheZoneMode()
{
    QFETCH(QString, zoneMode);
    QFETCH(QVector<QVector<int>>, picture);
    // Held by reference because fromText returns one.
    const ZoneMode& mode = ZoneMode::fromText(zoneMode);

    QWidget page;
    ZoneGridView view(&page);
    // An 8 x 8 grid is laid out first, so that the count check below proves setZoneMode leaves
    // none of its widgets behind.
    view.setGrid(8, 8); // a layout from an earlier mode is replaced
    view.setZoneMode(mode);
    QCOMPARE(page.layout()->count(), mode.zones());

    ResultFrame frame;
    // Eighteen slots cover the largest mode here, 3 x 6. Each slot gets its own distance (slot 5
    // gives 1500 mm) at confidence 50, above the threshold of 6, so a cell in the wrong place
    // shows the wrong text.
    for (int slot = 0; slot < 18; ++slot)
        frame.setObject(slot, 0, uint16_t(1000 + 100 * slot), 50);
    GetResultsCommand results;
    // loadInto takes the column count before the row count.
    QVERIFY(frame.loadInto(results, mode.columns, mode.rows));
    ZoneGridView::Settings settings;
    settings.threshold = 6;
    view.showResults(results, settings);

    for (int row = 0; row < picture.size(); ++row) {
        for (int column = 0; column < picture.at(row).size(); ++column) {
            ZoneGridCell* cell = cellAt(page, row, column);
            QVERIFY(cell);
            const auto zone = uint8_t(picture.at(row).at(column));
            // The expected distance is read back from the results by zone rather than computed
            // from the slot formula. The check therefore depends only on where each zone is drawn,
            // not on how loadInto maps slots to zones.
            QCOMPARE(cell->text(), QStringLiteral("D1:%1\nC1:50").arg(results.object0Distance(zone)));
        }
    }
}

void TestZoneGridView::zonesBelowTheThresholdTurnWhite()
{
    QWidget page;
    ZoneGridView view(&page);
    view.setZoneMode(ZoneMode::fromText(QStringLiteral("3 x 3")));
    ResultFrame frame;
    frame.setObject(0, 0, 1500, 90);
    frame.setObject(1, 0, 1500, 90);
    GetResultsCommand results;
    QVERIFY(frame.loadInto(results, 3, 3));
    ZoneGridView::Settings settings;
    settings.threshold = 6;
    settings.minimumDistance = 1000;
    // Both ends at 1000 mm exercise the degenerate gradient. The expected look below shows the
    // view still produces a valid span from it.
    settings.maximumDistance = 1000; // equal ends are allowed
    view.showResults(results, settings);
    // The gradient spans 1000 .. 1001 mm: 1500 mm is at its far end, white on grey text.
    const Look farEnd = look("black", "#7e7e7e", "#ffffff");
    ZoneGridCell* first = cellAt(page, 0, 0);
    QCOMPARE(first->text(), QStringLiteral("D1:1500\nC1:90"));
    QCOMPARE(first->look(), farEnd);

    // The next frame loses zone 0: its label keeps the text and turns white.
    ResultFrame next;
    // Only slot 1 is set. Loading into the same results must replace the previous frame, since
    // zone 0 is expected to have lost its object.
    next.setObject(1, 0, 1500, 90);
    QVERIFY(next.loadInto(results, 3, 3));
    view.showResults(results, settings);
    QCOMPARE(first->text(), QStringLiteral("D1:1500\nC1:90"));
    // The hidden look: light grey border, and white text on white background, so the kept text no
    // longer shows.
    QCOMPARE(first->look(), look("#D0D0D0", "#FFFFFF", "#FFFFFF"));
    QCOMPARE(cellAt(page, 0, 1)->look(), farEnd);
}

void TestZoneGridView::looksAsWithStyleSheets_data()
{
    QTest::addColumn<bool>("colourMode");
    QTest::addColumn<bool>("secondObject");
    QTest::newRow("grey") << false << false;
    QTest::newRow("colour, second objects") << true << true;
}

// The cells paint what Qt drew for the labels with style sheets before them,
// pixel for pixel: border, background, text and its place.
void TestZoneGridView::looksAsWithStyleSheets()
{
    QFETCH(bool, colourMode);
    QFETCH(bool, secondObject);
    const QSize size(420, 330);
    QWidget page;
    ZoneGridView view(&page);
    view.setZoneMode(ZoneMode::fromText(QStringLiteral("3 x 3")));
    page.resize(size);

    // Zone 0 has nothing above the threshold; the others spread over the gradient.
    ResultFrame frame;
    for (int slot = 1; slot < 9; ++slot) {
        // Object 0 of slot k lies at 250·k mm with confidence 20·k: slot 8 gives 2000 mm, the far
        // end of the 0 to 2000 gradient, at confidence 160. Object 1 lies at 2610 to 2680 mm with
        // confidence 31 to 38, all above the threshold.
        frame.setObject(slot, 0, uint16_t(250 * slot), uint8_t(20 * slot));
        frame.setObject(slot, 1, uint16_t(2600 + 10 * slot), uint8_t(30 + slot));
    }
    GetResultsCommand results;
    QVERIFY(frame.loadInto(results, 3, 3));
    ZoneGridView::Settings settings;
    settings.threshold = 6;
    settings.minimumDistance = 0;
    settings.maximumDistance = 2000;
    settings.colourMode = colourMode;
    settings.secondObject = secondObject;
    view.showResults(results, settings);
    // Zone 0 must be hidden, so the pixel comparison also covers the hidden look.
    QCOMPARE(view.cells().first()->look(), ZoneGridView::hiddenCellLook());

    const QImage painted = page.grab().toImage();
    // Rendered at the same size as the page, so differingPixels compares pixels rather than
    // failing on size.
    const QImage labels = renderAsLabels(view, 3, 3, size);
    // Not a blank picture that would match anything.
    QVERIFY(ImageProbe::measure(labels, [](const QColor& c) { return c == Qt::black; }).pixels > 1000);
    // Both pictures are saved to the temporary directory only on a mismatch, before the comparison
    // fails, so they can be inspected afterwards.
    if (differingPixels(painted, labels) != 0) {
        painted.save(QDir::temp().filePath(QStringLiteral("zonegrid-painted.png")));
        labels.save(QDir::temp().filePath(QStringLiteral("zonegrid-labels.png")));
    }
    QCOMPARE(differingPixels(painted, labels), 0);
}

void TestZoneGridView::unchangedCellsAreNotPaintedAgain()
{
    QWidget page;
    ZoneGridView view(&page);
    view.setZoneMode(ZoneMode::fromText(QStringLiteral("3 x 3")));
    PaintCounter paints;
    // The filter is installed before the page is shown, so the first paints are counted as well.
    for (ZoneGridCell* cell : view.cells())
        cell->installEventFilter(&paints);
    page.resize(300, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    ResultFrame frame;
    frame.setObject(4, 0, 1200, 80);
    GetResultsCommand results;
    QVERIFY(frame.loadInto(results, 3, 3));
    ZoneGridView::Settings settings;
    settings.threshold = 6;
    view.showResults(results, settings);
    // QTRY_VERIFY runs the event loop until a paint is counted or its timeout passes.
    QTRY_VERIFY(paints.count > 0);

    // The same frame again: nothing to paint.
    QCoreApplication::processEvents();
    paints.count = 0;
    view.showResults(results, settings);
    // Gives a repaint time to arrive. A count of zero shows that identical results schedule no
    // painting.
    QTest::qWait(50);
    QCOMPARE(paints.count, 0);

    // One zone moves: its cell alone is painted.
    frame.setObject(4, 0, 1300, 80);
    QVERIFY(frame.loadInto(results, 3, 3));
    view.showResults(results, settings);
    QTRY_VERIFY(paints.count > 0);
    QTest::qWait(50);
    // Exactly one paint: the cell of the moved zone, and no other cell.
    QCOMPARE(paints.count, 1);
}

// QTEST_MAIN creates the application and runs every private slot in turn. The moc include is
// needed because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestZoneGridView)
#include "tst_zonegridview.moc"
