// SPDX-License-Identifier: GPL-3.0-or-later
#include <QVBoxLayout>
#include <QtTest>

#include "getresultscommand.h"
#include "imageprobe.h"
#include "nimbusacolors.h"
#include "qdistancebars.h"
#include "resultframe.h"

using ImageProbe::Area;

namespace {

const QSize theChartSize(800, 400);

// The chart as a user sees it at a fixed size.
QImage picture(QDistanceBars& chart)
{
    chart.resize(theChartSize);
    chart.replot();
    return chart.toPixmap(theChartSize.width(), theChartSize.height()).toImage();
}

Area barOf(const QImage& image, const QColor& colour)
{
    return ImageProbe::measure(image, [&](const QColor& c) { return ImageProbe::colourDistance(c, colour) <= 3; });
}

double pixelX(QDistanceBars& chart, double millimetres)
{
    return chart.xAxis->coordToPixel(millimetres);
}

double pixelY(QDistanceBars& chart, double confidence)
{
    return chart.yAxis->coordToPixel(confidence);
}

} // namespace

class TestQDistanceBars : public QObject
{
    Q_OBJECT

private slots:
    void emptyChart()
    {
        QDistanceBars chart;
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
            QVERIFY(std::abs(bar.centre.x() - pixelX(chart, e.distance)) < 2.0);
            QVERIFY(std::abs(bar.bounds.top() - pixelY(chart, e.confidence)) < 2.0);
            QVERIFY(std::abs(bar.bounds.bottom() - pixelY(chart, 0)) < 2.0);
            // 50 mm wide at a 2500 mm axis.
            QVERIFY(std::abs(bar.bounds.width() - (pixelX(chart, 50) - pixelX(chart, 0))) < 2.0);
        }
        QCOMPARE(chart.photonCountObjectText(), QStringLiteral("Photon Count Object: 1532"));
        QCOMPARE(chart.photonCountReferenceText(), QStringLiteral("Photon Count Reference: 77"));
        QCOMPARE(chart.backgroundLightText(), QStringLiteral("Background Light: 12"));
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
        const Area bar = barOf(image, NimbusAColors::zoneColor(0, 2, 4));
        QVERIFY(bar.pixels > 50);
        QVERIFY(std::abs(bar.centre.x() - pixelX(chart, 1200)) < 2.0);
    }

    void infoRowsReadTopToBottom()
    {
        QDistanceBars chart;
        picture(chart);
        QVector<QPair<int, QString>> rows;
        for (int i = 0; i < chart.legend->elementCount(); ++i) {
            auto* text = qobject_cast<QCPTextElement*>(chart.legend->elementAt(i));
            QVERIFY(text);
            rows.append({text->outerRect().top(), text->text()});
        }
        std::sort(rows.begin(), rows.end());
        QStringList order;
        for (const auto& row : rows)
            order << row.second;
        QCOMPARE(
            order,
            (QStringList{"Photon Count Object: ", "Photon Count Reference: ", "Background Light: ", "Temperature: "}));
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
        chart.setTemperature(static_cast<qint8>(value));
        QCOMPARE(chart.temperatureText(), text);
    }

    void clampedBars()
    {
        QDistanceBars chart;
        const QColor far(10, 200, 10);
        const QColor strong(10, 10, 200);
        chart.addBar(3000, 100, far);
        chart.addBar(1000, 400, strong);
        const QImage image = picture(chart);

        // Beyond the axis end the bar stands at the maximum distance, half of it visible.
        const Area farBar = barOf(image, far);
        QVERIFY(farBar.pixels > 50);
        QVERIFY(std::abs(farBar.bounds.right() - pixelX(chart, 2500)) < 2.0);
        QVERIFY(std::abs(farBar.bounds.left() - pixelX(chart, 2475)) < 2.0);

        const Area strongBar = barOf(image, strong);
        QVERIFY(std::abs(strongBar.bounds.top() - pixelY(chart, 255)) < 2.0);
        auto* bars = qobject_cast<QCPBars*>(chart.plottable(1));
        QVERIFY(bars);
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
        page->hide();

        GetResultsCommand results;
        ResultFrame frame;
        frame.setObject(2, 0, 900, 40);
        QVERIFY(frame.loadInto(results, 3, 3));
        chart->showResults(results);
        QCOMPARE(chart->plottableCount(), 0);
        QVERIFY(chart->photonCountObjectText().startsWith(QLatin1String("Photon Count Object: ")));

        page->show();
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
        const Area bar = barOf(picture(chart), NimbusAColors::zoneColor(2, 0, 3));
        QCOMPARE(bar.pixels > 0, bars > 0);
    }

    void maximumDistanceClearsAndRescales()
    {
        QDistanceBars chart;
        const QColor colour(200, 100, 0);
        chart.addBar(1000, 200, colour);
        QVERIFY(barOf(picture(chart), colour).pixels > 0);

        chart.setMaximumDistance(5000);
        QCOMPARE(chart.plottableCount(), 0);
        QCOMPARE(chart.xAxis->range(), QCPRange(0, 5000));
        QCOMPARE(barOf(picture(chart), colour).pixels, 0);

        // Next frame: bars are 100 mm wide now.
        chart.addBar(3000, 200, colour);
        const Area bar = barOf(picture(chart), colour);
        QVERIFY(std::abs(bar.bounds.width() - (pixelX(chart, 100) - pixelX(chart, 0))) < 2.0);
        QVERIFY(std::abs(bar.centre.x() - pixelX(chart, 3000)) < 2.0);
    }
};

QTEST_MAIN(TestQDistanceBars)
#include "tst_qdistancebars.moc"
