// SPDX-License-Identifier: GPL-3.0-or-later
#include "qhistogrammatrix.h"

#include "gethistogramcommand.h"
#include "histogramgraphs.h"
#include "nimbusacolors.h"
#include "zonemode.h"

// itsBinKeys holds the keys 0 to BinCount-1 and itsZeroPoints a zero count at each of them.
// setGrid uses the zero points to give each new cell's key axis its span.
QHistogramMatrix::QHistogramMatrix(QWidget* owner)
    : QCustomPlot(nullptr),
      itsHistogramSource(nullptr),
      itsGridRows(0),
      itsGridColumns(0)
{
    Q_UNUSED(owner);
    // OpenGL rendering stays off: the library default, and it needs no context.
    // (Calling setOpenGl(false) would only log that the library lacks OpenGL.)
    // Cells appear with the first zone mode; until then there is no axis rect.
    clearGrid();
    itsBinKeys.reserve(BinCount);
    itsZeroPoints.reserve(BinCount);
    for (int bin = 0; bin < BinCount; ++bin) {
        itsBinKeys.append(bin);
        itsZeroPoints.append(QCPGraphData(bin, 0.0));
    }
}

// Both calls delete what the three lists point to. Clearing the layout deletes every axis rect,
// along with the legend inset into it, and clearPlottables deletes every graph, so the lists are
// emptied to hold no dangling pointers.
void QHistogramMatrix::clearGrid()
{
    plotLayout()->clear();
    clearPlottables();
    itsLiveGraphs.clear();
    itsSnapshotGraphs.clear();
    itsLegends.clear();
}

// The command is not owned. The parameterless showHistogram reads it on each call, and a null
// command makes that call do nothing.
void QHistogramMatrix::setHistogramCommand(GetHistogramCommand* command)
{
    itsHistogramSource = command;
}

GetHistogramCommand* QHistogramMatrix::histogramCommand() const
{
    return itsHistogramSource;
}

// Example: a mode of 4 columns and 2 rows gives 4 layout rows of 2 cells each, 8 cells in all.
void QHistogramMatrix::setZoneMode(const ZoneMode& mode, bool legendsVisible)
{
    setGrid(mode.columns, mode.rows, legendsVisible);
}

// Automatic legend entries stay off because each cell's legend gets its live graph by hand below;
// the snapshot graph never gets an entry.
void QHistogramMatrix::setGrid(quint8 gridRows, quint8 gridColumns, bool legendsVisible)
{
    itsGridRows = gridRows;
    itsGridColumns = gridColumns;
    clearGrid();
    setAutoAddPlottableToLegend(false);

    int cellNumber = 1;
    for (int row = 0; row < gridRows; ++row) {
        // Cells are numbered row by row, so a cell's list index (row times gridColumns plus
        // column) is the channel that showHistogram draws into it, and its name carries that index
        // plus one.
        for (int column = 0; column < gridColumns; ++column, ++cellNumber) {
            auto* rect = new QCPAxisRect(this, true);
            plotLayout()->addElement(row, column, rect);
            QCPAxis* keyAxis = rect->axis(QCPAxis::atBottom);
            QCPAxis* valueAxis = rect->axis(QCPAxis::atLeft);

            // The live and snapshot curves of a cell share this colour, taken from the cell's
            // layout column and row; only the dashed line tells the snapshot apart.
            QPen pen(
                NimbusAColors::zoneColor(static_cast<unsigned int>(column), static_cast<unsigned int>(row), gridRows));
            pen.setStyle(Qt::SolidLine);

            QCPGraph* live = addGraph(keyAxis, valueAxis);
            itsLiveGraphs.append(live);
            live->data()->set(itsZeroPoints, true);
            live->setName(QStringLiteral("Histogram ") + QString::number(cellNumber));
            live->setPen(pen);
            live->data()->clear();

            QCPGraph* snapshot = addGraph(keyAxis, valueAxis);
            itsSnapshotGraphs.append(snapshot);
            snapshot->data()->set(itsZeroPoints, true);
            snapshot->setName(QStringLiteral("Snap ") + QString::number(cellNumber));
            pen.setStyle(Qt::DashLine);
            snapshot->setPen(pen);
            snapshot->setVisible(false);
            // The rescale runs while the zero points are in the graph, so the cell's key axis
            // spans the bins before the data is emptied; nothing is drawn until a histogram
            // arrives.
            snapshot->rescaleAxes(false);
            snapshot->data()->clear();

            auto* cellLegend = new QCPLegend;
            itsLegends.append(cellLegend);
            cellLegend->setVisible(legendsVisible);
            rect->insetLayout()->addElement(cellLegend, Qt::AlignTop | Qt::AlignRight);
            // The layer is set by name only after the legend is in the layout, since that gives
            // the legend its parent plot, which the lookup by name needs.
            cellLegend->setLayer(QStringLiteral("legend"));
            cellLegend->addItem(new QCPPlottableLegendItem(cellLegend, live));
        }
    }
    replot(QCustomPlot::rpRefreshHint);
}

quint8 QHistogramMatrix::gridRows() const
{
    return itsGridRows;
}

quint8 QHistogramMatrix::gridColumns() const
{
    return itsGridColumns;
}

int QHistogramMatrix::cellCount() const
{
    return itsLiveGraphs.size();
}

void QHistogramMatrix::showHistogram()
{
    if (!itsHistogramSource)
        return;
    showHistogram(itsHistogramSource->requestedKind(), itsHistogramSource->requestedChannel(),
                  itsHistogramSource->histogramValues());
}

// Only measurement histograms are drawn, and the channel is the cell's list index. The values are
// paired with the bin keys, and the curve is shown without a replot.
void QHistogramMatrix::showHistogram(int kind, int channel, const QVector<double>& values)
{
    if (kind != MeasurementKind || channel < 0 || channel >= itsLiveGraphs.size())
        return;
    QCPGraph* graph = itsLiveGraphs.at(channel);
    graph->setData(itsBinKeys, values);
    graph->setVisible(true);
}

void QHistogramMatrix::hideHistograms()
{
    for (QCPGraph* graph : qAsConst(itsLiveGraphs))
        graph->setVisible(false);
}

// When the throttle refuses, nothing is rescaled. Only live curves are fitted, each to its own
// cell's axes, which may shrink as well as grow.
void QHistogramMatrix::autoScale()
{
    if (!itsAutoScaleThrottle.tryStart())
        return;
    for (QCPGraph* graph : qAsConst(itsLiveGraphs))
        graph->rescaleAxes(false);
}

void QHistogramMatrix::setAutoScaleClock(AutoScaleThrottle::Clock clock)
{
    itsAutoScaleThrottle.setClock(std::move(clock));
}

// setGrid builds new axes, so a range or scale set here does not carry over to a new grid.
void QHistogramMatrix::setValueRange(double lower, double upper)
{
    for (QCPGraph* graph : qAsConst(itsLiveGraphs))
        graph->valueAxis()->setRange(lower, upper);
}

void QHistogramMatrix::setLogarithmic(bool logarithmic)
{
    for (QCPGraph* graph : qAsConst(itsLiveGraphs)) {
        HistogramGraphs::setLogarithmic(graph->valueAxis(), logarithmic);
        graph->rescaleAxes(false);
    }
}

void QHistogramMatrix::setLegendsVisible(bool visible)
{
    for (QCPLegend* cellLegend : qAsConst(itsLegends))
        cellLegend->setVisible(visible);
}

void QHistogramMatrix::takeSnapshot()
{
    // After setGrid both bounds are equal; the minimum keeps the index within both graph lists.
    const int cells = std::min(itsLiveGraphs.size(), int(itsGridRows) * int(itsGridColumns));
    for (int i = 0; i < cells; ++i)
        HistogramGraphs::copyIntoSnapshot(itsLiveGraphs.at(i), itsSnapshotGraphs.at(i));
    replot();
}

void QHistogramMatrix::clearSnapshot()
{
    HistogramGraphs::clearSnapshots(itsSnapshotGraphs);
    replot();
}

QCPGraph* QHistogramMatrix::liveGraph(int cell) const
{
    return itsLiveGraphs.value(cell, nullptr);
}

QCPGraph* QHistogramMatrix::snapshotGraph(int cell) const
{
    return itsSnapshotGraphs.value(cell, nullptr);
}

QCPLegend* QHistogramMatrix::cellLegend(int cell) const
{
    return itsLegends.value(cell, nullptr);
}
