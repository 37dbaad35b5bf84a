// SPDX-License-Identifier: GPL-3.0-or-later
#include "qhistogramplot.h"

#include "gethistogramcommand.h"
#include "histogramgraphs.h"
#include "nimbusacolors.h"

// Builds one axis rect with four hidden graphs per channel, 288 in all. A graph's list index is
// its channel, one less than the number in its name.
QHistogramPlot::QHistogramPlot(QWidget* owner)
    : QCustomPlot(nullptr),
      itsHistogramSource(nullptr),
      itsColourColumns(1)
{
    Q_UNUSED(owner);
    itsBinKeys.reserve(BinCount);
    for (int bin = 0; bin < BinCount; ++bin)
        itsBinKeys.append(bin);
    // OpenGL rendering stays off: the library default, and it needs no context.
    // (Calling setOpenGl(false) would only log that the library lacks OpenGL.)

    legend->setVisible(true);
    // The legend takes two entries per row and adds rows as curves enter it, rearranging the
    // entries already in it.
    legend->setWrap(2);
    legend->setRowSpacing(1);
    legend->setColumnSpacing(2);
    legend->setFillOrder(QCPLegend::foColumnsFirst, true);

    xAxis->setLabel(QStringLiteral("Bin [-]"));
    xAxis->setRange(0.0, BinCount);
    yAxis->setLabel(QStringLiteral("Count [-]"));
    yAxis->setRange(0.0, BinCount);

    for (int channel = 1; channel <= ChannelCount; ++channel) {
        const QString number = QString::number(channel);
        itsMeasurementGraphs.append(createHiddenGraph(QStringLiteral("Measurement ") + number));
        itsSnapshotMeasurementGraphs.append(createHiddenGraph(QStringLiteral("Snap Measurement ") + number));
        itsReferenceGraphs.append(createHiddenGraph(QStringLiteral("Reference ") + number));
        itsSnapshotReferenceGraphs.append(createHiddenGraph(QStringLiteral("Snap Reference ") + number));
    }
    // The combined lists hold all measurement graphs first, then all reference graphs, 144 each;
    // hideHistograms and clearSnapshot walk them.
    itsLiveGraphs = itsMeasurementGraphs + itsReferenceGraphs;
    itsSnapshotGraphs = itsSnapshotMeasurementGraphs + itsSnapshotReferenceGraphs;

    // A frozen reference curve must be told apart from the live one as well.
    for (QCPGraph* snapshot : qAsConst(itsSnapshotReferenceGraphs)) {
        QPen pen = snapshot->pen();
        pen.setStyle(Qt::DashLine);
        snapshot->setPen(pen);
    }
    // Gives the measurement curves and their snapshot twins their zone colours, solid and dashed,
    // starting from one colour column.
    setColourColumns(itsColourColumns);

    replot(QCustomPlot::rpRefreshHint);
}

// Every graph starts hidden, out of the legend and empty; showHistogram puts it back into the
// legend.
QCPGraph* QHistogramPlot::createHiddenGraph(const QString& name)
{
    QCPGraph* graph = addGraph(xAxis, yAxis);
    graph->setName(name);
    graph->setVisible(false);
    graph->removeFromLegend();
    graph->data()->clear();
    return graph;
}

void QHistogramPlot::setHistogramCommand(GetHistogramCommand* command)
{
    itsHistogramSource = command;
}

GetHistogramCommand* QHistogramPlot::histogramCommand() const
{
    return itsHistogramSource;
}

void QHistogramPlot::showHistogram()
{
    if (!itsHistogramSource)
        return;
    showHistogram(itsHistogramSource->requestedKind(), itsHistogramSource->requestedChannel(),
                  itsHistogramSource->histogramValues());
}

// Kind 2 picks the measurement list and kind 4 the reference list. addToLegend adds nothing when
// the graph already has an entry, so repeated frames leave one entry per curve.
void QHistogramPlot::showHistogram(int kind, int channel, const QVector<double>& values)
{
    const QList<QCPGraph*>* graphs = nullptr;
    if (kind == MeasurementKind)
        graphs = &itsMeasurementGraphs;
    else if (kind == ReferenceKind)
        graphs = &itsReferenceGraphs;
    else
        return;
    if (channel < 0 || channel >= graphs->size())
        return;

    QCPGraph* graph = graphs->at(channel);
    graph->setData(itsBinKeys, values);
    graph->setVisible(true);
    graph->addToLegend();
}

// Live curves lose their data and legend entries as well as their visibility; snapshot curves stay
// as they are.
void QHistogramPlot::hideHistograms()
{
    for (QCPGraph* graph : qAsConst(itsLiveGraphs)) {
        graph->setVisible(false);
        graph->removeFromLegend();
        graph->data()->clear();
    }
}

void QHistogramPlot::autoScale()
{
    if (!itsAutoScaleThrottle.tryStart())
        return;
    // The false argument fits the axes to hidden graphs too; graphs with no data, such as cleared
    // live curves, add nothing to the range.
    rescaleAxes(false);
}

void QHistogramPlot::setAutoScaleClock(AutoScaleThrottle::Clock clock)
{
    itsAutoScaleThrottle.setClock(std::move(clock));
}

// Channel i takes the zone colour of column i % count and row i / count: with 8 columns, channel
// 10 is column 2, row 1. Only measurement curves are recoloured, and a 0 given here is stored as
// 0.
void QHistogramPlot::setColourColumns(quint8 columns)
{
    itsColourColumns = columns;
    // Zone colours need at least one column; 0 would divide by zero.
    const unsigned int count = columns == 0 ? 1u : columns;
    for (int i = 0; i < ChannelCount; ++i) {
        const unsigned int index = static_cast<unsigned int>(i);
        const QColor colour = NimbusAColors::zoneColor(index % count, index / count, count);
        QPen pen(colour);
        pen.setStyle(Qt::SolidLine);
        itsMeasurementGraphs.at(i)->setPen(pen);
        pen.setStyle(Qt::DashLine);
        itsSnapshotMeasurementGraphs.at(i)->setPen(pen);
    }
}

quint8 QHistogramPlot::colourColumns() const
{
    return itsColourColumns;
}

void QHistogramPlot::setLogarithmic(bool logarithmic)
{
    HistogramGraphs::setLogarithmic(yAxis, logarithmic);
    rescaleAxes(false);
}

// Copies both kinds for all 72 channels, whether or not they hold data, then replots.
void QHistogramPlot::takeSnapshot()
{
    for (int i = 0; i < ChannelCount; ++i) {
        HistogramGraphs::copyIntoSnapshot(itsMeasurementGraphs.at(i), itsSnapshotMeasurementGraphs.at(i));
        HistogramGraphs::copyIntoSnapshot(itsReferenceGraphs.at(i), itsSnapshotReferenceGraphs.at(i));
    }
    replot();
}

void QHistogramPlot::clearSnapshot()
{
    HistogramGraphs::clearSnapshots(itsSnapshotGraphs);
    replot();
}

// Null for a channel outside 0 to 71.
QCPGraph* QHistogramPlot::measurementGraph(int channel) const
{
    return itsMeasurementGraphs.value(channel, nullptr);
}

QCPGraph* QHistogramPlot::referenceGraph(int channel) const
{
    return itsReferenceGraphs.value(channel, nullptr);
}

QCPGraph* QHistogramPlot::snapshotMeasurementGraph(int channel) const
{
    return itsSnapshotMeasurementGraphs.value(channel, nullptr);
}

QCPGraph* QHistogramPlot::snapshotReferenceGraph(int channel) const
{
    return itsSnapshotReferenceGraphs.value(channel, nullptr);
}
