// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "gethistogramcommand.h"
#include "histogramdata.h"
#include "imageprobe.h"
#include "nimbusacolors.h"
#include "qhistogramplot.h"

using ImageProbe::Area;

namespace {

// The fixed render size for every picture; coordToPixel values depend on it.
const QSize thePlotSize(800, 500);
constexpr int theMeasurement = 2;
constexpr int theReference = 4;
// Calibration histograms of this type must never be drawn.
constexpr int theCalibration = 0;

QImage picture(QHistogramPlot& plot)
{
    // Resizing before replot makes the axis geometry match the rendered image.
    plot.resize(thePlotSize);
    plot.replot();
    return plot.toPixmap(thePlotSize.width(), thePlotSize.height()).toImage();
}

// The curves alone: the legend's sample lines are painted over.
QImage curvesOnly(QHistogramPlot& plot)
{
    QImage image = picture(plot);
    // A hidden legend is left alone, so the image keeps every pixel.
    if (plot.legend->visible()) {
        QPainter painter(&image);
        painter.fillRect(plot.legend->outerRect(), Qt::white);
    }
    return image;
}

// Pixels of a curve drawn in `colour`, inside the axis rect (the legend is outside the test area).
Area curve(QHistogramPlot& plot, const QImage& image, const QColor& colour, QRect area = QRect())
{
    // A null area stands for the whole axis rect. Colours within a distance of 40 of the target
    // still count, which absorbs antialiased edges.
    if (area.isNull())
        area = plot.axisRect()->rect();
    return ImageProbe::measure(
        image, [&](const QColor& c) { return ImageProbe::colourDistance(c, colour) < 40; }, area);
}

// The part of the axis rect left of or right of a bin.
QRect leftOf(QHistogramPlot& plot, int bin)
{
    QRect r = plot.axisRect()->rect();
    // The cut is made at the pixel of the bin's key; callers render first so that pixel matches
    // the image.
    r.setRight(int(plot.xAxis->coordToPixel(bin)));
    return r;
}

QRect rightOf(QHistogramPlot& plot, int bin)
{
    QRect r = plot.axisRect()->rect();
    r.setLeft(int(plot.xAxis->coordToPixel(bin)));
    return r;
}

// The default graph colour of the reference curves.
int referencePixels(const QImage& image, const QRect& area)
{
    // Counts strongly saturated pixels with a hue between 220 and 260, the band around blue.
    return ImageProbe::measure(
               image, [](const QColor& c) { return c.hsvHue() > 220 && c.hsvHue() < 260 && c.hsvSaturation() > 100; },
               area)
        .pixels;
}

QColor channelColour(int channel, int columns)
{
    // Splits the channel into a column (channel % columns) and a row (channel / columns). Channel
    // 4 of 3 columns gives column 1, row 1. The column count is passed as zoneColor's third
    // argument.
    return NimbusAColors::zoneColor(channel % columns, channel / columns, columns);
}

} // namespace

class TestQHistogramPlot : public QObject
{
    Q_OBJECT

private slots:
    void startsEmpty()
    {
        QHistogramPlot plot;
        // Every graph exists from construction and stays hidden until data arrive. Names count
        // channels from 1.
        QCOMPARE(plot.graphCount(), 288);
        for (int i = 0; i < plot.graphCount(); ++i)
            QVERIFY(!plot.graph(i)->visible());
        QCOMPARE(plot.xAxis->label(), QStringLiteral("Bin [-]"));
        QCOMPARE(plot.yAxis->label(), QStringLiteral("Count [-]"));
        QCOMPARE(plot.measurementGraph(71)->name(), QStringLiteral("Measurement 72"));
        QCOMPARE(plot.snapshotReferenceGraph(0)->name(), QStringLiteral("Snap Reference 1"));
        const QImage image = picture(plot);
        // An empty plot must have no tinted pixel inside the axis rect.
        QCOMPARE(ImageProbe::measure(image, ImageProbe::isTinted, plot.axisRect()->rect()).pixels, 0);
    }

    void curvesOfTheRightChannelsInZoneColours()
    {
        QHistogramPlot plot;
        plot.setColourColumns(3);
        plot.yAxis->setRange(0, 1200);
        plot.showHistogram(theMeasurement, 0, peakHistogram(30, 1000));
        plot.showHistogram(theMeasurement, 4, peakHistogram(90, 1000));
        plot.showHistogram(theReference, 1, peakHistogram(60, 600));
        plot.showHistogram(theCalibration, 6, peakHistogram(60, 900));
        const QImage image = curvesOnly(plot);

        // Channel 0 (zone row 0) peaks left, channel 4 (zone row 1) right.
        const Area first = curve(plot, image, channelColour(0, 3));
        const Area fifth = curve(plot, image, channelColour(4, 3));
        QVERIFY(first.pixels > 100);
        QVERIFY(fifth.pixels > 100);
        // The top of channel 0's curve must lie within 4 px of count 1020.
        QVERIFY(std::abs(first.bounds.top() - plot.yAxis->coordToPixel(1020)) < 4);
        const double peak30 = plot.xAxis->coordToPixel(30);
        const double peak90 = plot.xAxis->coordToPixel(90);
        // A strip 6 px high at the top of the curve's bounds isolates the peak; its centre x must
        // fall within 4 px of bin 30.
        const Area firstTop = curve(plot, image, channelColour(0, 3),
                                    QRect(first.bounds.left(), first.bounds.top(), first.bounds.width(), 6));
        QVERIFY(std::abs(firstTop.centre.x() - peak30) < 4);
        const Area fifthTop = curve(plot, image, channelColour(4, 3),
                                    QRect(fifth.bounds.left(), fifth.bounds.top(), fifth.bounds.width(), 6));
        QVERIFY(std::abs(fifthTop.centre.x() - peak90) < 4);

        // The reference curve in the default graph colour; calibration histograms never appear.
        QVERIFY(referencePixels(image, plot.axisRect()->rect()) > 100);
        // Calibration channel 6 must leave no pixel of its zone colour.
        QCOMPARE(curve(plot, image, channelColour(6, 3)).pixels, 0);

        QStringList legend;
        for (int i = 0; i < plot.graphCount(); ++i) {
            if (plot.legend->hasItemWithPlottable(plot.graph(i)))
                legend << plot.graph(i)->name();
        }
        // Sorted because the order of graphs in the legend is not asserted. Only the three shown
        // live graphs must appear.
        legend.sort();
        QCOMPARE(legend, (QStringList{"Measurement 1", "Measurement 5", "Reference 2"}));
    }

    void channelsWithoutAGraphAreIgnored()
    {
        QHistogramPlot plot;
        // Channel 72 lies past the last measurement graph, -1 lies before the first, and type 7 is
        // unknown; none of them may reveal a graph.
        plot.showHistogram(theMeasurement, 72, peakHistogram(30, 100));
        plot.showHistogram(theMeasurement, -1, peakHistogram(30, 100));
        plot.showHistogram(7, 0, peakHistogram(30, 100));
        for (int i = 0; i < plot.graphCount(); ++i)
            QVERIFY(!plot.graph(i)->visible());
    }

    void hideHistogramsEmptiesEveryLiveCurve()
    {
        QHistogramPlot plot;
        plot.showHistogram(theMeasurement, 3, peakHistogram(30, 100));
        plot.showHistogram(theReference, 0, peakHistogram(30, 100));
        plot.hideHistograms();
        // Hiding takes graphs out of the legend and also empties their data.
        QVERIFY(!plot.legend->hasItemWithPlottable(plot.measurementGraph(3)));
        QVERIFY(!plot.legend->hasItemWithPlottable(plot.referenceGraph(0)));
        QVERIFY(plot.measurementGraph(3)->data()->isEmpty());
        QCOMPARE(ImageProbe::measure(picture(plot), ImageProbe::isTinted, plot.axisRect()->rect()).pixels, 0);
    }

    void snapshotStaysWhileLiveCurvesChange()
    {
        QHistogramPlot plot;
        plot.setColourColumns(4);
        plot.yAxis->setRange(0, 1200);
        const QColor colour = channelColour(5, 4);
        plot.showHistogram(theMeasurement, 5, peakHistogram(30, 1000));
        plot.showHistogram(theReference, 0, peakHistogram(40, 800));
        plot.takeSnapshot();

        // Next measurement: the target moved to bin 90; the reference channel did not arrive.
        plot.hideHistograms();
        plot.showHistogram(theMeasurement, 5, peakHistogram(90, 1000));
        QImage image = curvesOnly(plot);
        // This strip runs from the top of the axis rect down to the pixel row of count 600, so
        // only peaks above 600 count.
        const QRect upperHalf(plot.axisRect()->left(), plot.axisRect()->top(), plot.axisRect()->width(),
                              int(plot.yAxis->coordToPixel(600)) - plot.axisRect()->top());
        QVERIFY(curve(plot, image, colour, leftOf(plot, 60).intersected(upperHalf)).pixels > 10);  // frozen peak
        QVERIFY(curve(plot, image, colour, rightOf(plot, 60).intersected(upperHalf)).pixels > 10); // live peak
        // The reference channel got no new data, but its snapshot stays drawn.
        QVERIFY(referencePixels(image, plot.axisRect()->rect()) > 50);                             // frozen reference
        QVERIFY(plot.snapshotMeasurementGraph(5)->pen().style() == Qt::DashLine);
        QVERIFY(plot.snapshotReferenceGraph(0)->pen().style() == Qt::DashLine);
        QVERIFY(!plot.legend->hasItemWithPlottable(plot.snapshotMeasurementGraph(5)));

        // A second snapshot replaces the first with the current curves.
        plot.takeSnapshot();
        image = curvesOnly(plot);
        // The second snapshot now holds the bin 90 peak, so left of bin 60 is empty.
        QCOMPARE(curve(plot, image, colour, leftOf(plot, 60).intersected(upperHalf)).pixels, 0);
        // The live reference graph was hidden when the snapshot was taken, so its earlier snapshot
        // is kept instead of being replaced.
        QVERIFY(referencePixels(image, plot.axisRect()->rect()) > 50); // hidden reference not replaced

        plot.clearSnapshot();
        plot.hideHistograms();
        // With the snapshot cleared and the live curves hidden, the plot is back to no tinted
        // pixels.
        QCOMPARE(ImageProbe::measure(picture(plot), ImageProbe::isTinted, plot.axisRect()->rect()).pixels, 0);
    }

    void snapshotSkipsHiddenCurves()
    {
        QHistogramPlot plot;
        plot.showHistogram(theMeasurement, 2, peakHistogram(30, 100));
        plot.hideHistograms();
        plot.takeSnapshot();
        // Snapshotting a hidden graph leaves its snapshot graph hidden and without data.
        QVERIFY(!plot.snapshotMeasurementGraph(2)->visible());
        QVERIFY(plot.snapshotMeasurementGraph(2)->data()->isEmpty());
    }

    void autoScaleAtMostOncePerSecond()
    {
        QHistogramPlot plot;
        // Construction at 50000 starts the one-second window.
        qint64 now = 50000;
        plot.setAutoScaleClock([&] { return now; });
        plot.showHistogram(theMeasurement, 0, peakHistogram(30, 5000));

        now += 1000; // within one second of construction
        plot.autoScale();
        // At exactly 1000 ms after construction there is no rescale, so the range keeps its
        // starting upper bound of 128.
        QCOMPARE(plot.yAxis->range().upper, 128.0);

        now += 1;
        plot.autoScale();
        QVERIFY(plot.yAxis->range().upper >= 5000.0);

        plot.hideHistograms();
        plot.showHistogram(theMeasurement, 0, peakHistogram(30, 20000));
        // Only 600 ms after the rescale at 51001, so the range still sits below 20000.
        now += 600;
        plot.autoScale();
        QVERIFY(plot.yAxis->range().upper < 20000.0);
        // 1100 ms have now passed since the last rescale, so this call rescales.
        now += 500;
        plot.autoScale();
        QVERIFY(plot.yAxis->range().upper >= 20000.0);
    }

    void logarithmicCountAxis()
    {
        QHistogramPlot plot;
        plot.showHistogram(theMeasurement, 0, peakHistogram(30, 100000, 10));
        plot.setLogarithmic(true);
        QCOMPARE(plot.yAxis->scaleType(), QCPAxis::stLogarithmic);
        // Rescaled to the data; on a log axis the floor of 10 counts sits well above the bottom.
        QVERIFY(plot.yAxis->range().lower > 0.0);
        QVERIFY(plot.yAxis->range().upper >= 100000.0);
        // Rendering lays out the axis, so coordToPixel gives real pixel positions.
        picture(plot);
        const double floorY = plot.yAxis->coordToPixel(10);
        const double peakY = plot.yAxis->coordToPixel(100000);
        const double middleY = plot.yAxis->coordToPixel(1000);
        // On a log axis, 1000 is the geometric midpoint of 10 and 100000, so its pixel must lie
        // within 3 px of halfway between theirs.
        QVERIFY(std::abs((floorY + peakY) / 2 - middleY) < 3);
        plot.setLogarithmic(false);
        QCOMPARE(plot.yAxis->scaleType(), QCPAxis::stLinear);
    }

    void colourColumnsFollowTheZoneMode_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("3 x 3, channel 4") << 3 << 4 << NimbusAColors::zoneColor(1, 1, 3);
        QTest::newRow("4 x 4, channel 4") << 4 << 4 << NimbusAColors::zoneColor(0, 1, 4);
        QTest::newRow("3 x 6, channel 7") << 6 << 7 << NimbusAColors::zoneColor(1, 1, 6);
        // Zero columns behave as one column, so channel 2 maps to column 0, row 2.
        QTest::newRow("0 columns as one") << 0 << 2 << NimbusAColors::zoneColor(0, 2, 1);
    }

    void colourColumnsFollowTheZoneMode()
    {
        QFETCH(int, columns);
        QFETCH(int, channel);
        QFETCH(QColor, expected);
        QHistogramPlot plot;
        plot.setColourColumns(static_cast<quint8>(columns));
        plot.yAxis->setRange(0, 1200);
        plot.showHistogram(theMeasurement, channel, peakHistogram(60, 1000));
        QVERIFY(curve(plot, picture(plot), expected).pixels > 100);
    }

    void drawsTheCommandsHistogram()
    {
        GetHistogramCommand command;
        command.setup(2, 3, 3);
        // The first 4 bytes stay zero. Then come 128 bins of 4 bytes each, every one written low
        // byte first: byte b holds bits 8b to 8b+7.
        QVector<unsigned char> payload(4 + 4 * 128, 0);
        const QVector<double> bins = peakHistogram(100, 900);
        for (int i = 0; i < 128; ++i) {
            const auto v = static_cast<uint32_t>(bins[i]);
            for (int b = 0; b < 4; ++b)
                payload[4 + 4 * i + b] = static_cast<unsigned char>(v >> (8 * b));
        }
        // The payload must deserialize before the plot can read it.
        QVERIFY(command.deserialize(payload.data(), static_cast<unsigned int>(payload.size())));

        QHistogramPlot plot;
        plot.setColourColumns(3);
        plot.yAxis->setRange(0, 1200);
        plot.setHistogramCommand(&command);
        // Called without arguments, showHistogram draws from the attached command; the curve is
        // expected in the colour of channel 3 with its peak at bin 100.
        plot.showHistogram();
        const QImage image = curvesOnly(plot);
        const Area drawn = curve(plot, image, channelColour(3, 3));
        QVERIFY(drawn.pixels > 100);
        const Area top = curve(plot, image, channelColour(3, 3),
                               QRect(drawn.bounds.left(), drawn.bounds.top(), drawn.bounds.width(), 6));
        QVERIFY(std::abs(top.centre.x() - plot.xAxis->coordToPixel(100)) < 4);
    }
};

QTEST_MAIN(TestQHistogramPlot)
#include "tst_qhistogramplot.moc"
