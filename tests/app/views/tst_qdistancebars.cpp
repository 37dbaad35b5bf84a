// SPDX-License-Identifier: GPL-3.0-or-later
#include <QVBoxLayout>

#include <QtTest>
#include <array>

#include "getresultscommand.h"
#include "imageprobe.h"
#include "nimbusacolors.h"
#include "qdistancebars.h"
#include "resultframe.h"

using ImageProbe::Area;

namespace {

// Used by picture() and by the chart of the full-replot comparison; pixelX and pixelY match a
// picture only after picture() has laid the chart out at this size.
const QSize theChartSize(800, 400);

// The chart as a user sees it at a fixed size.
QImage picture(QDistanceBars& chart)
{
    // Resizing and replotting before taking the pixmap lays out the axes, so coordToPixel
    // afterwards matches the pixels of the returned image.
    chart.resize(theChartSize);
    chart.replot();
    return chart.toPixmap(theChartSize.width(), theChartSize.height()).toImage();
}

Area barOf(const QImage& image, const QColor& colour)
{
    // Only pixels within 3 of the colour count, leaving out pixels that mix the bar with its
    // surroundings, so bounds and centre are those of the solid fill.
    return ImageProbe::measure(image, [&](const QColor& c) { return ImageProbe::colourDistance(c, colour) <= 3; });
}

double pixelX(QDistanceBars& chart, double millimetres)
{
    // Maps an axis value to a pixel with the layout of the last replot.
    return chart.xAxis->coordToPixel(millimetres);
}

double pixelY(QDistanceBars& chart, double confidence)
{
    return chart.yAxis->coordToPixel(confidence);
}

// Objects of a frame: zone slot, object (0 or 1), distance, confidence.
using Objects = QVector<std::array<int, 4>>;

// Reference count, background light and temperature are fixed, so only the objects and the photon
// count differ between frames; the frame is loaded in the 3 by 3 mode, and the result of loadInto
// is returned for QVERIFY.
bool load(GetResultsCommand& results, const Objects& objects, uint32_t photonCount)
{
    ResultFrame frame;
    for (const auto& o : objects)
        frame.setObject(o[0], o[1], uint16_t(o[2]), uint8_t(o[3]));
    frame.setPhotonCount(photonCount);
    frame.setReferencePhotonCount(25094);
    frame.setBackgroundLight(394);
    frame.setTemperature(31);
    return frame.loadInto(results, 3, 3);
}

// Pixels whose colour differs in any channel.
int differingPixels(const QImage& a, const QImage& b)
{
    // Sizes that differ give -1, which never equals the expected 0.
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // pixel() compares the full ARGB value of each pixel.
            if (a.pixel(x, y) != b.pixel(x, y))
                ++count;
        }
    }
    return count;
}

} // namespace

// Registers Objects with the meta type system, which QTest::addColumn and QFETCH need for the data
// rows.
Q_DECLARE_METATYPE(Objects)

class TestQDistanceBars : public QObject
{
    Q_OBJECT

private slots:
    void emptyChart()
    {
        QDistanceBars chart;
        // Default axes run from 0 to 2500 mm and over the full 8-bit confidence range, 0 to 255;
        // the info texts end in a blank until values arrive, and no plottable exists yet.
        QCOMPARE(chart.xAxis->range(), QCPRange(0, 2500));
        QCOMPARE(chart.yAxis->range(), QCPRange(0, 255));
        QCOMPARE(chart.xAxis->label(), QStringLiteral("Distance [mm]"));
        QCOMPARE(chart.yAxis->label(), QStringLiteral("Confidence [-]"));
        QCOMPARE(chart.photonCountObjectText(), QStringLiteral("Photon Count Object: "));
        QCOMPARE(chart.photonCountReferenceText(), QStringLiteral("Photon Count Reference: "));
        QCOMPARE(chart.backgroundLightText(), QStringLiteral("Background Light: "));
        QCOMPARE(chart.temperatureText(), QStringLiteral("Temperature: "));
        QCOMPARE(chart.plottableCount(), 0);
    }

    void frameIsDrawnInZoneColoursAtItsDistances()
    {
        QDistanceBars chart;
        GetResultsCommand results;
        ResultFrame frame;
        frame.setObject(0, 0, 500, 200);  // zone 0
        frame.setObject(4, 0, 1500, 100); // zone 4
        frame.setObject(8, 1, 2000, 255); // zone 8, second object
        frame.setPhotonCount(1532);
        frame.setReferencePhotonCount(77);
        frame.setBackgroundLight(12);
        frame.setTemperature(-1);
        // In the 3 by 3 mode the slot equals the zone, so slot 8 is zone 8 with the colour
        // zoneColor(2, 2, 3).
        QVERIFY(frame.loadInto(results, 3, 3));
        chart.showResults(results);
        const QImage image = picture(chart);

        struct Expected
        {
            int zone;
            double distance;
            double confidence;
        };
        const Expected bars[] = {{0, 500, 200}, {4, 1500, 100}, {8, 2000, 255}};
        for (const Expected& e : bars) {
            const Area bar = barOf(image, NimbusAColors::zoneColor(e.zone % 3, e.zone / 3, 3));
            QVERIFY2(bar.pixels > 50, qPrintable(QStringLiteral("no bar of zone %1").arg(e.zone)));
            // Each bar is centred on its distance, with its top at its confidence and its bottom
            // on the 0 line, all within 2 pixels.
            QVERIFY(std::abs(bar.centre.x() - pixelX(chart, e.distance)) < 2.0);
            QVERIFY(std::abs(bar.bounds.top() - pixelY(chart, e.confidence)) < 2.0);
            QVERIFY(std::abs(bar.bounds.bottom() - pixelY(chart, 0)) < 2.0);
            // 50 mm wide at a 2500 mm axis.
            QVERIFY(std::abs(bar.bounds.width() - (pixelX(chart, 50) - pixelX(chart, 0))) < 2.0);
        }
        QCOMPARE(chart.photonCountObjectText(), QStringLiteral("Photon Count Object: 1532"));
        QCOMPARE(chart.photonCountReferenceText(), QStringLiteral("Photon Count Reference: 77"));
        QCOMPARE(chart.backgroundLightText(), QStringLiteral("Background Light: 12"));
        // The temperature text carries a degree sign and keeps the minus sign of -1.
        QCOMPARE(chart.temperatureText(), QStringLiteral("Temperature: -1\u00B0C"));
    }

    void fourByFourZonesReadTheirSlots()
    {
        // In the 4 x 4 mode zone 8 is stored in slot 9.
        QDistanceBars chart;
        GetResultsCommand results;
        ResultFrame frame;
        frame.setObject(9, 0, 1200, 180);
        QVERIFY(frame.loadInto(results, 4, 4));
        chart.showResults(results);
        const QImage image = picture(chart);
        // Zone 8 with four columns is column 8 % 4 = 0, row 8 / 4 = 2.
        const Area bar = barOf(image, NimbusAColors::zoneColor(0, 2, 4));
        QVERIFY(bar.pixels > 50);
        QVERIFY(std::abs(bar.centre.x() - pixelX(chart, 1200)) < 2.0);
    }

    void infoRowsReadTopToBottom()
    {
        QDistanceBars chart;
        picture(chart);
        QVector<QPair<int, QString>> rows;
        // Every legend element must be a text element; its top edge gives its place on screen.
        for (int i = 0; i < chart.legend->elementCount(); ++i) {
            auto* text = qobject_cast<QCPTextElement*>(chart.legend->elementAt(i));
            QVERIFY(text);
            rows.append({text->outerRect().top(), text->text()});
        }
        // Pairs sort by the top coordinate first, so the list reads from top to bottom.
        std::sort(rows.begin(), rows.end());
        QStringList order;
        for (const auto& row : rows)
            order << row.second;
        QCOMPARE(
            order,
            (QStringList{"Photon Count Object: ", "Photon Count Reference: ", "Background Light: ", "Temperature: "}));
        // A bar added to the chart must leave the legend at its four info rows.
        chart.addBar(100, 100, Qt::red);
        QVERIFY(!chart.legend->hasItemWithPlottable(chart.plottable(0))); // bars never enter the legend
        QCOMPARE(chart.legend->elementCount(), 4);
    }

    void temperatureRange_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("minus one") << -1 << QStringLiteral("Temperature: -1\u00B0C");
        QTest::newRow("lowest") << -128 << QStringLiteral("Temperature: -128\u00B0C");
        QTest::newRow("highest") << 127 << QStringLiteral("Temperature: 127\u00B0C");
    }

    void temperatureRange()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QDistanceBars chart;
        // The chart takes a qint8, so -128 and 127 are the ends of its range.
        chart.setTemperature(static_cast<qint8>(value));
        QCOMPARE(chart.temperatureText(), text);
    }

    void clampedBars()
    {
        QDistanceBars chart;
        const QColor far(10, 200, 10);
        const QColor strong(10, 10, 200);
        // 3000 mm lies beyond the 2500 mm axis, and 400 lies above the 255 confidence maximum.
        chart.addBar(3000, 100, far);
        chart.addBar(1000, 400, strong);
        const QImage image = picture(chart);

        // Beyond the axis end the bar stands at the maximum distance, half of it visible.
        const Area farBar = barOf(image, far);
        QVERIFY(farBar.pixels > 50);
        QVERIFY(std::abs(farBar.bounds.right() - pixelX(chart, 2500)) < 2.0);
        // The bar is 50 mm wide; centred on 2500 mm, its left half covers 2475 to 2500 mm and its
        // right half falls outside the axis.
        QVERIFY(std::abs(farBar.bounds.left() - pixelX(chart, 2475)) < 2.0);

        const Area strongBar = barOf(image, strong);
        QVERIFY(std::abs(strongBar.bounds.top() - pixelY(chart, 255)) < 2.0);
        auto* bars = qobject_cast<QCPBars*>(chart.plottable(1));
        QVERIFY(bars);
        // The confidence is clamped in the bar data as well as in the drawing: the stored value is
        // 255.
        QCOMPARE(bars->data()->at(0)->value, 255.0);
    }

    // On a page its window hides (another tab) the chart keeps the frame and
    // makes its bars when the page is shown.
    void barsOnAHiddenPageWaitForThePage()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* page = new QWidget;
        layout->addWidget(page);
        auto* chart = new QDistanceBars;
        (new QVBoxLayout(page))->addWidget(chart);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The page is hidden only after the window has been exposed, so the chart has already been
        // shown and laid out once.
        page->hide();

        GetResultsCommand results;
        ResultFrame frame;
        frame.setObject(2, 0, 900, 40);
        QVERIFY(frame.loadInto(results, 3, 3));
        chart->showResults(results);
        // While the page is hidden, showResults makes no bars, but the info rows are updated at
        // once.
        QCOMPARE(chart->plottableCount(), 0);
        QVERIFY(chart->photonCountObjectText().startsWith(QLatin1String("Photon Count Object: ")));

        page->show();
        // 18 bars appear when the page is shown: 9 zones times 2 slots, empty slots included at
        // the default threshold.
        QCOMPARE(chart->plottableCount(), 18);
        chart->clearBars();
        page->hide();
        chart->showResults(results);
        chart->clearBars(); // a frame that failed: nothing to show later
        page->show();
        QCOMPARE(chart->plottableCount(), 0);
    }

    void threshold_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("bars");
        // 3 x 3 zones with two slots each; one object of confidence 40, the rest empty.
        QTest::newRow("0 draws empty slots too") << 0 << 18;
        // 1 hides the empty slots, so they hold confidence 0; 40 is drawn and 41 is not, so a bar
        // shows when its confidence is at least the threshold.
        QTest::newRow("1 hides empty slots") << 1 << 1;
        QTest::newRow("equal confidence is drawn") << 40 << 1;
        QTest::newRow("above the confidence") << 41 << 0;
    }

    void threshold()
    {
        QFETCH(int, threshold);
        QFETCH(int, bars);
        QDistanceBars chart;
        chart.setConfidenceThreshold(threshold);
        GetResultsCommand results;
        ResultFrame frame;
        frame.setObject(2, 0, 900, 40);
        QVERIFY(frame.loadInto(results, 3, 3));
        chart.showResults(results);
        QCOMPARE(chart.plottableCount(), bars);
        // The bar of slot 2 has the colour of zone 2, column 2 of row 0.
        const Area bar = barOf(picture(chart), NimbusAColors::zoneColor(2, 0, 3));
        QCOMPARE(bar.pixels > 0, bars > 0);
    }

    // A frame redraws only the layer of the bars and the info rows, over grid,
    // axes and legend frame kept from the last full replot. The window must
    // look as when every frame replotted everything on one picture, with the
    // rows on the legend's layer.
    void refreshLooksAsAFullReplot_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<Objects>("first");
        QTest::addColumn<Objects>("second");
        QTest::addColumn<uint>("photons");
        QTest::addColumn<bool>("fullReplot");
        // Zone 8 at 2450 mm and 250 stands under the info rows; zone 0 at
        // 0 mm over the ticks of the confidence axis.
        const Objects two{{0, 0, 500, 200}, {4, 0, 1500, 100}};
        const Objects three{{0, 0, 700, 150}, {8, 1, 2450, 250}, {3, 0, 0, 255}};
        // Threshold 0 draws all 18 slots in both frames, so only the positions change; threshold 6
        // hides the empty slots and leaves 2 or 3 bars.
        QTest::newRow("same bars, new places") << 0 << two << three << 5678u << false;
        QTest::newRow("more bars than before") << 6 << two << three << 5678u << false;
        QTest::newRow("fewer bars than before") << 6 << three << two << 5678u << false;
        QTest::newRow("no bar left") << 6 << two << Objects{} << 5678u << false;
        // A photon count of 7 makes a shorter info row than 1234 did and keeps the layout;
        // 4000000000 makes a longer one, and only that row expects a full replot.
        QTest::newRow("a narrower info row keeps the layout") << 6 << two << three << 7u << false;
        QTest::newRow("a wider info row lays the legend out") << 6 << two << three << 4000000000u << true;
    }

    void refreshLooksAsAFullReplot()
    {
        QFETCH(int, threshold);
        QFETCH(Objects, first);
        QFETCH(Objects, second);
        QFETCH(uint, photons);
        QFETCH(bool, fullReplot);

        QDistanceBars chart;
        chart.setConfidenceThreshold(threshold);
        chart.resize(theChartSize);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        GetResultsCommand results;
        // The first frame and its refresh set up the picture that the second refresh draws over.
        QVERIFY(load(results, first, 1234));
        chart.showResults(results);
        chart.refresh();
        // The spy starts after the first refresh, so it counts only the replots of the second
        // frame.
        QSignalSpy replots(&chart, &QCustomPlot::beforeReplot);
        QVERIFY(load(results, second, photons));
        // expectResults announces the frame before it arrives, as the window does each cycle.
        chart.expectResults();
        chart.showResults(results);
        chart.refresh();
        QCOMPARE(replots.count() > 0, fullReplot);
        const QImage refreshed = chart.grab().toImage();

        // The reference chart rebuilds the single-picture setup: the main layer logical, so it
        // shares the buffer of the layers below, the overlay buffered, and the info rows moved
        // onto the legend's layer; then one full replot.
        QDistanceBars former;
        former.setConfidenceThreshold(threshold);
        former.layer(QStringLiteral("main"))->setMode(QCPLayer::lmLogical);
        former.layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmBuffered);
        for (int i = 0; i < former.legend->elementCount(); ++i)
            former.legend->elementAt(i)->setLayer(former.legend->layer());
        former.resize(theChartSize);
        former.show();
        QVERIFY(QTest::qWaitForWindowExposed(&former));
        former.showResults(results);
        former.replot();
        const QImage replotted = former.grab().toImage();

        // Both charts must hold the same number of bars before their pixels are compared.
        QCOMPARE(chart.plottableCount(), former.plottableCount());
        // Not a blank picture: axes and text are there.
        QVERIFY(ImageProbe::measure(replotted, [](const QColor& c) { return c.lightness() < 100; }).pixels > 500);
        // The two grabs must match pixel for pixel; a size mismatch gives -1 and fails too.
        QCOMPARE(differingPixels(refreshed, replotted), 0);
    }

    // The window announces each frame it asks for: a cycle that got none
    // shows no bars at its refresh.
    void aCycleWithoutAFrameShowsNoBars_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("bars");
        QTest::newRow("frame arrived") << true << 18;
        QTest::newRow("no frame") << false << 0;
    }

    void aCycleWithoutAFrameShowsNoBars()
    {
        QFETCH(bool, answered);
        QFETCH(int, bars);
        QDistanceBars chart;
        GetResultsCommand results;
        // One object of confidence 40 at slot 2 and a photon count of 1; at the default threshold
        // this frame gives 18 bars.
        QVERIFY(load(results, {{2, 0, 900, 40}}, 1));
        chart.showResults(results);
        chart.refresh();
        // After expectResults, a refresh with no showResults in between must draw no bars.
        chart.expectResults();
        if (answered)
            chart.showResults(results);
        chart.refresh();
        QCOMPARE(chart.plottableCount(), bars);
    }

    void maximumDistanceClearsAndRescales()
    {
        QDistanceBars chart;
        const QColor colour(200, 100, 0);
        chart.addBar(1000, 200, colour);
        QVERIFY(barOf(picture(chart), colour).pixels > 0);

        // Changing the maximum drops the bars at once and sets the x range to 0 to 5000.
        chart.setMaximumDistance(5000);
        QCOMPARE(chart.plottableCount(), 0);
        QCOMPARE(chart.xAxis->range(), QCPRange(0, 5000));
        QCOMPARE(barOf(picture(chart), colour).pixels, 0);

        // Next frame: bars are 100 mm wide now.
        chart.addBar(3000, 200, colour);
        const Area bar = barOf(picture(chart), colour);
        // The width stays at a fiftieth of the axis: 50 mm at 2500 mm, 100 mm at 5000 mm.
        QVERIFY(std::abs(bar.bounds.width() - (pixelX(chart, 100) - pixelX(chart, 0))) < 2.0);
        QVERIFY(std::abs(bar.centre.x() - pixelX(chart, 3000)) < 2.0);
    }
};

QTEST_MAIN(TestQDistanceBars)
#include "tst_qdistancebars.moc"
