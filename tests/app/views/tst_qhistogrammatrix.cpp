// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "histogramdata.h"
#include "imageprobe.h"
#include "nimbusacolors.h"
#include "qhistogrammatrix.h"

using ImageProbe::Area;

namespace {

// Every picture is rendered at this square size. Cell centres are therefore expected near (column
// + 0.5) * 900 / columns; for example, column 1 of 3 is expected near x = 450.
const QSize theMatrixSize(900, 900);
// The channel type given as the first argument of showHistogram. Only histograms of this type are
// expected to reach a cell.
constexpr int theMeasurement = 2;
// A reference histogram type. The matrix is expected to draw nothing for it.
constexpr int theReference = 4;

// Resizing before replot lays the axis rects out at their final size. cellRect and coordToPixel
// read that layout, so callers render a picture before they measure geometry.
QImage picture(QHistogramMatrix& matrix)
{
    matrix.resize(theMatrixSize);
    matrix.replot();
    QImage image = matrix.toPixmap(theMatrixSize.width(), theMatrixSize.height()).toImage();
    // Look at the curves only: paint the cell legends over.
    QPainter painter(&image);
    // Visible legends are filled white so that their coloured sample lines are not counted as
    // curve pixels.
    for (int cell = 0; cell < matrix.cellCount(); ++cell) {
        if (matrix.cellLegend(cell)->visible())
            painter.fillRect(matrix.cellLegend(cell)->outerRect(), Qt::white);
    }
    return image;
}

QRect cellRect(QHistogramMatrix& matrix, int cell)
{
    // A cell's axis rect is reached through the key axis of that cell's live graph.
    return matrix.liveGraph(cell)->keyAxis()->axisRect()->rect();
}

// Cells that show any coloured curve.
QVector<int> drawnCells(QHistogramMatrix& matrix, const QImage& image)
{
    QVector<int> cells;
    for (int cell = 0; cell < matrix.cellCount(); ++cell) {
        // A cell only counts as drawn above 30 tinted pixels, so a few stray tinted pixels do not
        // make it a curve.
        if (ImageProbe::measure(image, ImageProbe::isTinted, cellRect(matrix, cell)).pixels > 30)
            cells.append(cell);
    }
    return cells;
}

} // namespace

class TestQHistogramMatrix : public QObject
{
    Q_OBJECT

private slots:
    // Before setGrid there are no cells, so showing, autoscaling and snapshotting must neither
    // fail nor create plottables.
    void noCellsBeforeTheFirstZoneMode()
    {
        QHistogramMatrix matrix;
        QCOMPARE(matrix.cellCount(), 0);
        QCOMPARE(matrix.axisRectCount(), 0);
        // Cell 0 does not exist yet, so this histogram has nowhere to go.
        matrix.showHistogram(theMeasurement, 0, peakHistogram(30, 100)); // nowhere to draw
        matrix.autoScale();
        matrix.takeSnapshot();
        QCOMPARE(matrix.plottableCount(), 0);
    }

    void gridFollowsTheZoneMode_data()
    {
        QTest::addColumn<int>("gridRows");
        QTest::addColumn<int>("gridColumns");
        QTest::newRow("3 x 3") << 3 << 3;
        QTest::newRow("4 x 4") << 4 << 4;
        // The row name puts columns first; the values give 6 rows by 3 columns.
        QTest::newRow("3 x 6") << 6 << 3;
    }

    // Cell k sits in layout row k / columns, layout column k % columns, in the
    // zone colour of its row and column, with an empty plot until data arrive.
    void gridFollowsTheZoneMode()
    {
        QFETCH(int, gridRows);
        QFETCH(int, gridColumns);
        QHistogramMatrix matrix;
        matrix.setGrid(static_cast<quint8>(gridRows), static_cast<quint8>(gridColumns), true);
        QCOMPARE(matrix.cellCount(), gridRows * gridColumns);
        QCOMPARE(matrix.axisRectCount(), gridRows * gridColumns);

        QImage image = picture(matrix);
        QVERIFY(drawnCells(matrix, image).isEmpty());
        for (int cell = 0; cell < matrix.cellCount(); ++cell) {
            // The key axis spans bins 0 to 127. Graph names count cells from 1.
            QCOMPARE(matrix.liveGraph(cell)->keyAxis()->range(), QCPRange(0, 127));
            QCOMPARE(matrix.liveGraph(cell)->name(), QStringLiteral("Histogram %1").arg(cell + 1));
            const QRect rect = cellRect(matrix, cell);
            const int row = cell / gridColumns;
            const int column = cell % gridColumns;
            // With a tolerance of 40 px, cell 5 of a 4 x 4 grid (row 1, column 1) must centre near
            // (337.5, 337.5).
            QVERIFY(std::abs(rect.center().x() - (column + 0.5) * theMatrixSize.width() / gridColumns) < 40);
            QVERIFY(std::abs(rect.center().y() - (row + 0.5) * theMatrixSize.height() / gridRows) < 40);
        }

        // Each cell gets its peak 4 bins further right, so no two cells hold the same curve. The
        // value range of 1200 leaves room above the peak of 1000.
        for (int cell = 0; cell < matrix.cellCount(); ++cell)
            matrix.showHistogram(theMeasurement, cell, peakHistogram(20 + cell * 4, 1000));
        matrix.setValueRange(0, 1200);
        image = picture(matrix);
        for (int cell = 0; cell < matrix.cellCount(); ++cell) {
            const int row = cell / gridColumns;
            const int column = cell % gridColumns;
            // zoneColor takes the column, the row, and the number of grid rows.
            const QColor colour = NimbusAColors::zoneColor(column, row, gridRows);
            const Area curve = ImageProbe::measure(
                image, [&](const QColor& c) { return ImageProbe::hasHueOf(c, colour); }, cellRect(matrix, cell));
            QVERIFY2(curve.pixels > 50, qPrintable(QStringLiteral("cell %1 lacks its curve").arg(cell)));
        }
    }

    // In a 3 x 3 grid only cells 0 to 8 exist. Cell 9, the reference type and type 0 are all
    // dropped, so only cell 4 may show a curve.
    void onlyMeasurementHistogramsOfExistingCells()
    {
        QHistogramMatrix matrix;
        matrix.setGrid(3, 3, false);
        matrix.setValueRange(0, 1200);
        matrix.showHistogram(theMeasurement, 4, peakHistogram(60, 1000));
        matrix.showHistogram(theMeasurement, 9, peakHistogram(60, 1000));
        matrix.showHistogram(theReference, 0, peakHistogram(60, 1000));
        matrix.showHistogram(0, 1, peakHistogram(60, 1000));
        QCOMPARE(drawnCells(matrix, picture(matrix)), QVector<int>{4});
    }

    void hideKeepsDataAndSnapshotStays()
    {
        QHistogramMatrix matrix;
        matrix.setGrid(3, 3, true);
        matrix.setValueRange(0, 1200);
        const QColor colour = NimbusAColors::zoneColor(1, 0, 3);
        const auto isCurve = [&](const QColor& c) { return ImageProbe::hasHueOf(c, colour); };
        matrix.showHistogram(theMeasurement, 1, peakHistogram(30, 1000));
        matrix.takeSnapshot();

        // Hiding empties only the picture: the live graph keeps its data, and the snapshot of cell
        // 1 stays drawn.
        matrix.hideHistograms();
        QVERIFY(drawnCells(matrix, picture(matrix)) == QVector<int>{1}); // the snapshot
        QVERIFY(!matrix.liveGraph(1)->data()->isEmpty());

        matrix.showHistogram(theMeasurement, 1, peakHistogram(100, 1000));
        const QImage image = picture(matrix);
        const QRect cell = cellRect(matrix, 1);
        QRect left = cell, right = cell;
        // The cell is split at bin 64, so the snapshot peak at bin 30 falls on the left and the
        // new live peak at bin 100 on the right.
        left.setRight(int(matrix.liveGraph(1)->keyAxis()->coordToPixel(64)));
        right.setLeft(int(matrix.liveGraph(1)->keyAxis()->coordToPixel(64)));
        const int top = int(matrix.liveGraph(1)->valueAxis()->coordToPixel(600));
        // The regions are cut at the pixel row of count 600. Only the tops of the 1000-count peaks
        // are counted, not the low tails of the other curve.
        left.setBottom(top);
        right.setBottom(top);
        QVERIFY(ImageProbe::measure(image, isCurve, left).pixels > 5);  // frozen peak
        QVERIFY(ImageProbe::measure(image, isCurve, right).pixels > 5); // live peak
        // The snapshot is drawn dashed and kept out of the legend, which lists only the live
        // graph.
        QCOMPARE(matrix.snapshotGraph(1)->pen().style(), Qt::DashLine);
        QVERIFY(!matrix.cellLegend(1)->hasItemWithPlottable(matrix.snapshotGraph(1)));

        matrix.clearSnapshot();
        // Once the snapshot is cleared, nothing of the cell's colour remains left of bin 64 above
        // count 600.
        QCOMPARE(ImageProbe::measure(picture(matrix), isCurve, left).pixels, 0);

        // A zone mode change removes snapshots with the rest of the grid.
        matrix.takeSnapshot();
        // Setting the grid again, even to the same size, rebuilds every cell, so neither the
        // snapshot nor the live data survive.
        matrix.setGrid(3, 3, true);
        QVERIFY(drawnCells(matrix, picture(matrix)).isEmpty());
    }

    // Legends start hidden. One call shows all of them, each inside its own cell and listing that
    // cell's live graph.
    void legendsSwitchTogether()
    {
        QHistogramMatrix matrix;
        matrix.setGrid(4, 4, false);
        for (int cell = 0; cell < matrix.cellCount(); ++cell)
            QVERIFY(!matrix.cellLegend(cell)->visible());
        matrix.setLegendsVisible(true);
        for (int cell = 0; cell < matrix.cellCount(); ++cell) {
            QVERIFY(matrix.cellLegend(cell)->visible());
            QVERIFY(matrix.cellLegend(cell)->hasItemWithPlottable(matrix.liveGraph(cell)));
            QVERIFY(cellRect(matrix, cell).contains(matrix.cellLegend(cell)->outerRect().center()));
        }
    }

    // The injected clock shows the rule: a cell rescales only once more than 1000 ms have passed
    // since its last rescale, counting from 0 at setGrid. At 1000 nothing changes, at 1001 it
    // rescales, at 1900 (899 ms later) it holds, and at 2002 it rescales again.
    void autoScaleAtMostOncePerSecondPerCell()
    {
        QHistogramMatrix matrix;
        qint64 now = 0;
        matrix.setAutoScaleClock([&] { return now; });
        matrix.setGrid(3, 3, true);
        matrix.showHistogram(theMeasurement, 0, peakHistogram(30, 5000));
        matrix.showHistogram(theMeasurement, 8, peakHistogram(30, 300));

        now = 1000;
        matrix.autoScale();
        QVERIFY(matrix.liveGraph(0)->valueAxis()->range().upper < 5000);
        now = 1001;
        matrix.autoScale();
        QVERIFY(matrix.liveGraph(0)->valueAxis()->range().upper >= 5000);
        const double eighth = matrix.liveGraph(8)->valueAxis()->range().upper;
        // Cell 8 is scaled to its own peak of 300, not to the 5000 of cell 0.
        QVERIFY(eighth >= 300 && eighth < 1000); // each cell to its own curve

        matrix.showHistogram(theMeasurement, 0, peakHistogram(30, 9000));
        now = 1900;
        matrix.autoScale();
        QVERIFY(matrix.liveGraph(0)->valueAxis()->range().upper < 9000);
        now = 2002;
        matrix.autoScale();
        QVERIFY(matrix.liveGraph(0)->valueAxis()->range().upper >= 9000);
    }

    // A log axis cannot reach 0, so after switching, the lower bound must be positive while the
    // upper bound still covers the peak. Every cell switches together.
    void logarithmicValueAxes()
    {
        QHistogramMatrix matrix;
        matrix.setGrid(3, 3, true);
        matrix.showHistogram(theMeasurement, 2, peakHistogram(30, 100000, 10));
        matrix.setLogarithmic(true);
        for (int cell = 0; cell < matrix.cellCount(); ++cell)
            QCOMPARE(matrix.liveGraph(cell)->valueAxis()->scaleType(), QCPAxis::stLogarithmic);
        QVERIFY(matrix.liveGraph(2)->valueAxis()->range().upper >= 100000);
        QVERIFY(matrix.liveGraph(2)->valueAxis()->range().lower > 0);
        matrix.setLogarithmic(false);
        QCOMPARE(matrix.liveGraph(2)->valueAxis()->scaleType(), QCPAxis::stLinear);
    }
};

QTEST_MAIN(TestQHistogramMatrix)
#include "tst_qhistogrammatrix.moc"
