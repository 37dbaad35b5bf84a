// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "distanceplot3d.h"
#include "distanceviewhost.h"
#include "getresultscommand.h"
#include "imageprobe.h"
#include "nimbusacolors.h"
#include "openglcheck.h"
#include "resultframe.h"

#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScene>
#include <QtDataVisualization/Q3DTheme>

#include <QScreen>

using namespace QtDataVisualization;
using ImageProbe::Area;

namespace {

// Every render in these tests uses this fixed size, so pixel limits such as the 15 and 30 pixels
// of the front views are measured in a 480 by 480 picture.
const QSize theImageSize(480, 480);
// Most tests pass this as the last argument of ImageProbe::areas; the front views and the
// grid-change check pass 10, and the window grab passes 20.
constexpr int theMinimumPlatePixels = 40;

// A zone mode as the sensor names it: zone columns X and zone rows Y.
struct ZoneGrid
{
    int columns;
    int rows;
    // The loops run over this count: 6 columns by 3 rows gives 18, so the last zone index is 17.
    int zones() const { return columns * rows; }
};

// Looking straight down without perspective, the floor cells form a regular
// lattice on screen and a plate covers the middle of its cell.
QImage renderFromAbove(DistancePlot3D& view)
{
    // Both render helpers set camera, projection and light on each call, so a test can switch
    // between the view from above and the view from the front on one graph without settings left
    // over.
    view.scene()->activeCamera()->setCameraPreset(Q3DCamera::CameraPresetDirectlyAbove);
    view.setOrthoProjection(true);
    // A light straight from above would wash the plates out to white.
    view.activeTheme()->setLightStrength(1.5f);
    view.activeTheme()->setAmbientLightStrength(0.6f);
    return view.renderToImage(0, theImageSize);
}

// Looking at the floor from the front and above: higher plates are higher on screen.
QImage renderFromFront(DistancePlot3D& view)
{
    // Same lighting as the view from above, so colour checks behave alike in both views.
    view.scene()->activeCamera()->setCameraPreset(Q3DCamera::CameraPresetFrontHigh);
    view.setOrthoProjection(true);
    view.activeTheme()->setLightStrength(1.5f);
    view.activeTheme()->setAmbientLightStrength(0.6f);
    return view.renderToImage(0, theImageSize);
}

void setUpGrid(DistancePlot3D& view, ZoneGrid mode)
{
    // Columns and rows reach the view as uint8_t, so ZoneGrid values above 255 would wrap; every
    // mode used here is at most 8 by 8.
    view.setZoneGrid(static_cast<uint8_t>(mode.columns), static_cast<uint8_t>(mode.rows));
}

// Feeds zone `zone` as the main window does per frame (slot 0 = nearer object).
void setZone(DistancePlot3D& view, ZoneGrid mode, int zone, float distance, uint8_t confidence)
{
    // The first index is zone % rows and the second is zone / rows: in the 3 by 3 mode zone 5
    // becomes (2, 1), and in the 6 columns by 3 rows mode zone 17 becomes (2, 5); the lattice
    // checks use the same pair as screen column and screen row.
    view.setZoneObject(static_cast<uint8_t>(zone % mode.rows), static_cast<uint8_t>(zone / mode.rows), 0, distance,
                       confidence);
}

QColor zoneColour(ZoneGrid mode, int zone)
{
    // Here the zone is divided by columns: zone 7 of the 6 columns by 3 rows mode takes the colour
    // of column 1, row 1, while setZone places it at (1, 2); in square modes the two pairs are the
    // same.
    return NimbusAColors::zoneColor(zone % mode.columns, zone / mode.columns, mode.columns);
}

// Screen centres of the floor cells, found from a picture with a plate in every cell.
struct Lattice
{
    QVector<double> xs; // left to right
    QVector<double> ys; // top to bottom

    // QVector::value returns 0.0 for an index outside the vector, so a missing column or row gives
    // a point on the picture edge instead of a crash.
    QPointF point(int screenColumn, int screenRow) const
    {
        return QPointF(xs.value(screenColumn), ys.value(screenRow));
    }
    // Smallest gap between neighbouring centres on either axis; with fewer than two centres on
    // both axes it stays at the 1e9 start. Example: xs {100, 200, 300} and ys {90, 195} give
    // min(100, 100, 105) = 100.
    double spacing() const
    {
        double s = 1e9;
        for (int i = 1; i < xs.size(); ++i)
            s = std::min(s, xs[i] - xs[i - 1]);
        for (int i = 1; i < ys.size(); ++i)
            s = std::min(s, ys[i] - ys[i - 1]);
        return s;
    }
    // A square of side 0.6 times the spacing, centred on the cell, so it never reaches a
    // neighbouring centre; with a spacing of 100 and a centre at (150, 200) it is QRect(120, 170,
    // 60, 60).
    QRect cell(int screenColumn, int screenRow) const
    {
        const double half = spacing() * 0.3;
        const QPointF p = point(screenColumn, screenRow);
        return QRect(int(p.x() - half), int(p.y() - half), int(2 * half), int(2 * half));
    }
};

// Every zone gets a plate at the same distance and full confidence, so all cells are drawn alike;
// the centres of the tinted areas found from above then give the positions of the screen columns
// and rows.
Lattice measureLattice(DistancePlot3D& view, ZoneGrid mode)
{
    setUpGrid(view, mode);
    for (int zone = 0; zone < mode.zones(); ++zone)
        setZone(view, mode, zone, 1000.0f, 255);
    view.redraw();
    const QVector<Area> plates = ImageProbe::areas(renderFromAbove(view), ImageProbe::isTinted, theMinimumPlatePixels);
    Lattice lattice;
    QVector<double> xs, ys;
    for (const Area& a : plates) {
        xs.append(a.centre.x());
        ys.append(a.centre.y());
    }
    // ImageProbe::clusters, with 6.0 as its second argument, reduces each list of centres to the
    // values the tests index as screen columns and screen rows.
    lattice.xs = ImageProbe::clusters(xs, 6.0);
    lattice.ys = ImageProbe::clusters(ys, 6.0);
    // Setting the grid again before returning leaves the caller a graph it fills itself;
    // platesSitInTheirZoneCells expects exactly as many plates as zones it feeds afterwards, which
    // the lattice plates would spoil.
    setUpGrid(view, mode);
    return lattice;
}

} // namespace

class TestDistancePlot3D : public QObject
{
    Q_OBJECT

private slots:
    // Fails the whole run at the start when OpenGL is missing, since most tests below render;
    // tst_openglabsence covers the case without OpenGL.
    void initTestCase() { QVERIFY2(OpenGlCheck::isAvailable(), "these tests need an X display with OpenGL"); }

    // In the rows with 6 columns and 3 rows the lattice has 3 screen columns and 6 screen rows, so
    // swapping the two counts would fail the size checks.
    void platesSitInTheirZoneCells_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QVector<int>>("zones");
        QTest::newRow("3x3 corner") << 3 << 3 << QVector<int>{0};
        QTest::newRow("3x3 centre and last") << 3 << 3 << QVector<int>{4, 8};
        QTest::newRow("4x4") << 4 << 4 << QVector<int>{1, 6, 11, 12};
        QTest::newRow("3x6 first and last") << 6 << 3 << QVector<int>{0, 17};
        QTest::newRow("3x6 middle") << 6 << 3 << QVector<int>{7};
        QTest::newRow("8x8") << 8 << 8 << QVector<int>{0, 9, 63};
    }

    // From above, zone 0 is the top left cell; zones count along a row of the
    // floor (one zone row per floor row), then downwards.
    void platesSitInTheirZoneCells()
    {
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QVector<int>, zones);
        const ZoneGrid mode{columns, rows};

        DistancePlot3D view;
        const Lattice lattice = measureLattice(view, mode);
        // The floor has one row per zone column count and one column per zone row count.
        QCOMPARE(lattice.ys.size(), mode.columns);
        QCOMPARE(lattice.xs.size(), mode.rows);

        // Distances differ per zone, 500 + 20 * zone; the largest here, zone 63, stands at 1760
        // mm, below the 2600 mm at which hiddenPlates expects a plate to vanish.
        for (int zone : zones)
            setZone(view, mode, zone, 500.0f + 20.0f * zone, 255);
        view.redraw();
        const QImage image = renderFromAbove(view);
        const QVector<Area> plates = ImageProbe::areas(image, ImageProbe::isTinted, theMinimumPlatePixels);
        // One tinted area per fed zone: the lattice plates must be gone and no two plates may
        // merge into one area.
        QCOMPARE(plates.size(), zones.size());

        for (int zone : zones) {
            // Example with 6 columns by 3 rows: zone 17 is expected at screen column 17 % 3 = 2
            // and screen row 17 / 3 = 5, the bottom right cell.
            const QPointF expected = lattice.point(zone % mode.rows, zone / mode.rows);
            const auto it = std::find_if(plates.begin(), plates.end(), [&](const Area& a) {
                // Lattice points are at least one spacing apart, so a centre within a quarter
                // spacing of the expected point cannot match a neighbouring cell.
                return QLineF(a.centre, expected).length() < lattice.spacing() * 0.25;
            });
            QVERIFY2(it != plates.end(), qPrintable(QStringLiteral("no plate in the cell of zone %1").arg(zone)));
            // Only the hue is compared, within 25, so lighting may change the brightness and
            // saturation of the rendered plate.
            QVERIFY2(ImageProbe::hueDistance(it->meanColour, zoneColour(mode, zone)) < 25,
                     qPrintable(QStringLiteral("zone %1 drawn in hue %2, zone colour hue %3")
                                    .arg(zone)
                                    .arg(it->meanColour.hsvHue())
                                    .arg(zoneColour(mode, zone).hsvHue())));
        }
    }

    void bothObjectsOfAZoneGetAPlate()
    {
        const ZoneGrid mode{3, 3};
        DistancePlot3D view;
        setUpGrid(view, mode);
        GetResultsCommand results;
        ResultFrame frame;
        // Slot 4 is the centre zone of the 3 by 3 mode; both of its objects are filled, object 0
        // at 1500 mm and object 1 at 600 mm.
        frame.setObject(4, 0, 1500, 200);
        frame.setObject(4, 1, 600, 200);
        QVERIFY(frame.loadInto(results, 3, 3));
        view.showResults(results);
        view.redraw();

        // Seen from the front, the two plates of the centre zone stand one above the other.
        const QVector<Area> plates = ImageProbe::areas(renderFromFront(view), ImageProbe::isTinted, 10);
        QCOMPARE(plates.size(), 2);
        // Same screen x within 15 pixels and screen y more than 30 pixels apart: the 900 mm
        // between the two distances becomes height in the front view.
        QVERIFY(std::abs(plates[0].centre.x() - plates[1].centre.x()) < 15);
        QVERIFY(std::abs(plates[0].centre.y() - plates[1].centre.y()) > 30);
    }

    void opacityFollowsConfidence()
    {
        const ZoneGrid mode{3, 3};
        DistancePlot3D view;
        const Lattice lattice = measureLattice(view, mode);
        // Zones 3 and 5 sit in screen cells (0, 1) and (2, 1), the cells measured below; the two
        // differ only in confidence, 255 against 60.
        setZone(view, mode, 3, 1000.0f, 255);
        setZone(view, mode, 5, 1000.0f, 60);
        view.redraw();
        const QImage image = renderFromAbove(view);

        // isMarked is used here, as in interruptHighlighting where it also finds grey plates, so
        // the pale faint plate is measured as well.
        const Area strong = ImageProbe::measure(image, ImageProbe::isMarked, lattice.cell(0, 1));
        const Area faint = ImageProbe::measure(image, ImageProbe::isMarked, lattice.cell(2, 1));
        QVERIFY(strong.pixels > 100);
        QVERIFY(faint.pixels > 100);
        // The faint plate lets the white background through: paler, same hue.
        QVERIFY(faint.meanColour.hsvSaturation() < strong.meanColour.hsvSaturation() / 2);
        QVERIFY(ImageProbe::hueDistance(faint.meanColour, zoneColour(mode, 5)) < 30);
    }

    void hiddenPlates_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("confidence");
        QTest::addColumn<float>("distance");
        QTest::addColumn<bool>("showZones");
        QTest::addColumn<bool>("visible");
        // A plate shows when its confidence is at least the threshold: 100 against 100 shows, 99
        // hides. The last two rows use threshold 0, so only the distance or the zones switch can
        // hide the plate.
        QTest::newRow("above threshold") << 100 << 150 << 1000.0f << true << true;
        QTest::newRow("at threshold") << 100 << 100 << 1000.0f << true << true;
        QTest::newRow("below threshold") << 100 << 99 << 1000.0f << true << false;
        QTest::newRow("beyond maximum distance") << 0 << 255 << 2600.0f << true << false;
        QTest::newRow("zones switched off") << 0 << 255 << 1000.0f << false << false;
    }

    void hiddenPlates()
    {
        QFETCH(int, threshold);
        QFETCH(int, confidence);
        QFETCH(float, distance);
        QFETCH(bool, showZones);
        QFETCH(bool, visible);
        const ZoneGrid mode{3, 3};
        DistancePlot3D view;
        setUpGrid(view, mode);
        view.setConfidenceThreshold(threshold);
        view.setShowZones(showZones);
        // Zone 4 is the centre of the 3 by 3 mode; the int confidence is narrowed to uint8_t, and
        // every row stays within 0 to 255.
        setZone(view, mode, 4, distance, static_cast<uint8_t>(confidence));
        view.redraw();
        const QVector<Area> plates =
            ImageProbe::areas(renderFromAbove(view), ImageProbe::isTinted, theMinimumPlatePixels);
        QCOMPARE(plates.size(), visible ? 1 : 0);
    }

    void zoneGridChangeDiscardsPlates()
    {
        const ZoneGrid mode{3, 3};
        DistancePlot3D view;
        setUpGrid(view, mode);
        for (int zone = 0; zone < mode.zones(); ++zone)
            setZone(view, mode, zone, 900.0f, 255);
        view.redraw();
        // After the switch to 4 by 4 not a single tinted area may remain, even with the low
        // threshold of 10 pixels.
        view.setZoneGrid(4, 4);
        view.redraw();
        QVERIFY(ImageProbe::areas(renderFromAbove(view), ImageProbe::isTinted, 10).isEmpty());
    }

    void interruptHighlighting_data()
    {
        // The window 0 to 5000 holds the 1000 mm of every plate, so only the masked zones 0 and 8
        // stay coloured while 1 and 9 turn grey; 1500 to 5000 leaves all four outside, so all are
        // grey; persistence 0 or highlighting off leaves every plate coloured.
        QTest::addColumn<bool>("highlight");
        QTest::addColumn<int>("persistence");
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        QTest::addColumn<QVector<int>>("colouredZones");
        // Boxes of zones 0 and 8 ticked in the 4 x 4 mode: the mask the sensor
        // gets holds the storage slots of those zones.
        QTest::newRow("enabled zones coloured") << true << 1 << 0 << 5000 << QVector<int>{0, 8};
        QTest::newRow("outside window all grey") << true << 1 << 1500 << 5000 << QVector<int>{};
        QTest::newRow("persistence 0 no grey-out") << true << 0 << 0 << 5000 << QVector<int>{0, 1, 8, 9};
        QTest::newRow("highlighting off") << false << 1 << 0 << 5000 << QVector<int>{0, 1, 8, 9};
    }

    void interruptHighlighting()
    {
        QFETCH(bool, highlight);
        QFETCH(int, persistence);
        QFETCH(int, lower);
        QFETCH(int, upper);
        QFETCH(QVector<int>, colouredZones);
        const ZoneGrid mode{4, 4};
        DistancePlot3D view;
        const Lattice lattice = measureLattice(view, mode);

        GetResultsCommand results;
        // The mode is set before zoneSlot is called, so the slots are those of the 4 by 4 mode.
        results.setZoneColumns(4);
        results.setZoneRows(4);
        // The mask is built from storage slots, not zone numbers: in this mode zone 8 is slot 9,
        // as fourByFourZonesReadTheirSlots shows.
        const uint32_t mask = (1u << results.zoneSlot(0)) | (1u << results.zoneSlot(8));

        const QVector<int> zones{0, 1, 8, 9};
        ResultFrame frame;
        // Each of the four zones gets object 0 at 1000 mm with full confidence, stored at its
        // slot.
        for (int zone : zones)
            frame.setObject(results.zoneSlot(static_cast<uint8_t>(zone)), 0, 1000, 255);
        QVERIFY(frame.loadInto(results, 4, 4));
        view.showResults(results);
        view.setInterruptHighlight(highlight);
        view.setInterruptPersistence(persistence);
        view.setInterruptLowerDistance(lower);
        view.setInterruptUpperDistance(upper);
        view.setInterruptZoneMask(mask);
        view.redraw();
        const QImage image = renderFromAbove(view);

        for (int zone : zones) {
            // The cell of zone 9 is screen column 9 % 4 = 1 and screen row 9 / 4 = 2.
            const QRect cell = lattice.cell(zone % mode.rows, zone / mode.rows);
            const Area coloured = ImageProbe::measure(image, ImageProbe::isTinted, cell);
            const Area marked = ImageProbe::measure(image, ImageProbe::isMarked, cell);
            // isMarked finds a plate whether it is grey or coloured, isTinted only a coloured one;
            // each check needs more than 50 pixels.
            QVERIFY2(marked.pixels > 50, qPrintable(QStringLiteral("zone %1 shows no plate").arg(zone)));
            const bool shouldBeColoured = colouredZones.contains(zone);
            QVERIFY2((coloured.pixels > 50) == shouldBeColoured,
                     qPrintable(QStringLiteral("zone %1: %2 coloured pixels").arg(zone).arg(coloured.pixels)));
        }
    }

    void confidenceModePlacesPlatesByConfidence()
    {
        const ZoneGrid mode{3, 3};
        DistancePlot3D view;
        setUpGrid(view, mode);
        // Both zones are fed while the zones switch is off; the plates must still appear once it
        // is on again, so the view keeps data it is not showing.
        view.setConfidenceThreshold(100);
        view.setShowZones(false);
        // Same zone row: near but confident on the left, far but weak on the right.
        setZone(view, mode, 3, 200.0f, 250);
        setZone(view, mode, 5, 2000.0f, 120);

        view.setShowZones(true);
        view.setConfidenceThreshold(0);
        view.redraw();
        QVector<Area> plates = ImageProbe::areas(renderFromFront(view), ImageProbe::isTinted, 10);
        QCOMPARE(plates.size(), 2);
        // Sorting by x puts zone 3, in screen column 0, first and zone 5 second.
        std::sort(plates.begin(), plates.end(),
                  [](const Area& a, const Area& b) { return a.centre.x() < b.centre.x(); });
        QVERIFY(plates[1].centre.y() < plates[0].centre.y()); // the far one is higher

        // Confidence mode ignores the zones switch and the threshold.
        view.setShowZones(false);
        view.setConfidenceThreshold(200);
        // In this mode the order turns over: the plate of confidence 250 at 200 mm now stands
        // above the plate of confidence 120 at 2000 mm.
        view.setConfidenceMode(true);
        view.redraw();
        plates = ImageProbe::areas(renderFromFront(view), ImageProbe::isTinted, 10);
        QCOMPARE(plates.size(), 2);
        std::sort(plates.begin(), plates.end(),
                  [](const Area& a, const Area& b) { return a.centre.x() < b.centre.x(); });
        QVERIFY(plates[0].centre.y() < plates[1].centre.y()); // the confident one is higher
    }

    void objectCentreFollowsDetections()
    {
        const ZoneGrid mode{3, 3};
        DistancePlot3D view;
        const Lattice lattice = measureLattice(view, mode);
        view.setShowObjectCentre(true);
        // Two equal detections left and right of the centre cell.
        setZone(view, mode, 3, 1000.0f, 200);
        setZone(view, mode, 5, 1000.0f, 200);
        // Light red: red above 230, green between 150 and 215, and blue within 20 of green.
        const auto isCentreMarker = [](const QColor& c) {
            // Translucent light red over the white floor.
            return c.red() > 230 && c.green() > 150 && c.green() < 215 && std::abs(c.green() - c.blue()) < 20;
        };

        view.redraw();
        const Area first = ImageProbe::measure(renderFromAbove(view), isCentreMarker);
        QVERIFY(first.pixels > 50);
        // Smoothing: one frame moves the marker only a little way from its start.
        QVERIFY(QLineF(first.centre, lattice.point(1, 1)).length() > lattice.spacing() * 0.5);

        // Sixty more redraws with the same detections bring the smoothed marker to their midpoint,
        // the centre cell (1, 1), within a fifth of the spacing.
        for (int frame = 0; frame < 60; ++frame)
            view.redraw();
        const Area settled = ImageProbe::measure(renderFromAbove(view), isCentreMarker);
        QVERIFY(settled.pixels > 50);
        QVERIFY(QLineF(settled.centre, lattice.point(1, 1)).length() < lattice.spacing() * 0.2);

        view.setShowObjectCentre(false);
        view.redraw();
        QCOMPARE(ImageProbe::measure(renderFromAbove(view), isCentreMarker).pixels, 0);

        // Without detections the marker disappears.
        view.setShowObjectCentre(true);
        // Distance 0 and confidence 0 count as no detection for the marker.
        setZone(view, mode, 3, 0.0f, 0);
        setZone(view, mode, 5, 0.0f, 0);
        view.redraw();
        QCOMPARE(ImageProbe::measure(renderFromAbove(view), isCentreMarker).pixels, 0);
    }

    // Renderer strings as OpenGL reports them: the three software rasterisers count as software,
    // and the hardware drivers do not, including the one whose string also names LLVM.
    void softwareRenderers_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
        QTest::newRow("softpipe") << "softpipe" << true;
        QTest::newRow("swrast") << "Software Rasterizer" << true;
        QTest::newRow("Intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
        QTest::newRow("AMD") << "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49)" << false;
        QTest::newRow("NVIDIA") << "NVIDIA GeForce GTX 1650/PCIe/SSE2" << false;
    }

    void softwareRenderers()
    {
        QFETCH(QString, renderer);
        QFETCH(bool, software);
        QCOMPARE(OpenGlCheck::isSoftwareRendererName(renderer), software);
    }

    // The graph renders when it serves an update request: an unchanged frame
    // asks for none, and several changed frames before the event loop runs
    // ask for one picture.
    void rendersOnlyWhatChanged()
    {
        DistanceViewHost host;
        QVERIFY(host.hasView());
        DistancePlot3D* view = host.view();
        view->setZoneGrid(3, 3);
        host.resize(400, 300);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        int requests = 0;
        // Counts QEvent::UpdateRequest events sent to the view; returning false passes every event
        // on, so the view still renders.
        struct Counter : QObject
        {
            int* count;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::UpdateRequest)
                    ++*count;
                return false;
            }
        } counter;
        counter.count = &requests;
        // Installed only after the window has been exposed, so requests caused by the first show
        // are not counted.
        view->installEventFilter(&counter);

        for (int zone = 0; zone < 9; ++zone)
            view->setZoneObject(uint8_t(zone % 3), uint8_t(zone / 3), 0, 1200.0f, 200);
        view->redraw();
        // QTRY_VERIFY waits for the first request; the 300 ms after it let any further pending
        // request arrive before the count is reset.
        QTRY_VERIFY(requests > 0);
        QTest::qWait(300);

        requests = 0;
        view->redraw();
        view->redraw();
        QTest::qWait(300);
        QCOMPARE(requests, 0);

        // Three changed frames before the event loop runs must give a single request, and the
        // plate must then hold the last values: 1300 + 10 * 2 = 1320 mm.
        for (int frame = 0; frame < 3; ++frame) {
            view->setZoneObject(1, 1, 0, 1300.0f + 10 * frame, uint8_t(150 + frame));
            view->redraw();
        }
        QTRY_VERIFY(requests > 0);
        QTest::qWait(300);
        QCOMPARE(requests, 1);
        // The y coordinate of the plate carries the distance of the last frame.
        QCOMPARE(view->plate(0, 1, 1)->position(), QVector3D(1, 1320.0f, 1));
    }

    void hostShowsTheViewInItsWindow()
    {
        DistanceViewHost host;
        QVERIFY(host.hasView());
        DistancePlot3D* view = host.view();
        // Data is fed and redrawn before the host is shown; the plates must still appear once the
        // window is exposed.
        view->setZoneGrid(3, 3);
        for (int zone = 0; zone < 9; ++zone)
            view->setZoneObject(static_cast<uint8_t>(zone % 3), static_cast<uint8_t>(zone / 3), 0, 1200.0f, 255);
        view->redraw();
        host.resize(500, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Retried for up to 5000 ms until at least nine tinted areas, one per zone, appear; the
        // region is grabbed from the screen at the content widget's global position, so it is what
        // the window displays.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QPoint origin = host.content()->mapToGlobal(QPoint(0, 0));
                const QImage shot =
                    host.screen()
                        ->grabWindow(0, origin.x(), origin.y(), host.content()->width(), host.content()->height())
                        .toImage();
                return ImageProbe::areas(shot, ImageProbe::isTinted, 20).size() >= 9;
            }(),
            5000);
    }
};

QTEST_MAIN(TestDistancePlot3D)
#include "tst_distanceplot3d.moc"
