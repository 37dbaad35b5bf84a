// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef QHISTOGRAMPLOT_H
#define QHISTOGRAMPLOT_H

#include "autoscalethrottle.h"

#include <qcustomplot.h>

class GetHistogramCommand;

// All histogram channels of one measurement as overlaid curves: measurement
// channels in zone colours, reference channels in the default graph colour,
// each with a dashed snapshot twin that can be frozen for comparison.
class QHistogramPlot : public QCustomPlot
{
    Q_OBJECT

public:
    static constexpr int ChannelCount = 72;
    static constexpr int BinCount = 128;
    static constexpr int MeasurementKind = 2;
    static constexpr int ReferenceKind = 4;

    explicit QHistogramPlot(QWidget* owner = nullptr);

    void setHistogramCommand(GetHistogramCommand* command);
    GetHistogramCommand* histogramCommand() const;

    // Draws the command's last histogram into the graph of its kind and channel.
    void showHistogram();
    // The same for plain data: kind 2 measurement, kind 4 reference; other
    // kinds and channels without a graph are ignored. No replot.
    void showHistogram(int kind, int channel, const QVector<double>& values);

    void hideHistograms();
    // Rescales all axes to the data, at most once per second. No replot.
    void autoScale();
    void setAutoScaleClock(AutoScaleThrottle::Clock clock);

    void setColourColumns(quint8 columns);
    quint8 colourColumns() const;

    // Logarithmic or linear count axis, rescaled to the data.
    void setLogarithmic(bool logarithmic);

    void takeSnapshot();
    void clearSnapshot();

    QCPGraph* measurementGraph(int channel) const;
    QCPGraph* referenceGraph(int channel) const;
    QCPGraph* snapshotMeasurementGraph(int channel) const;
    QCPGraph* snapshotReferenceGraph(int channel) const;

private:
    QCPGraph* createHiddenGraph(const QString& name);

    QVector<double> itsBinKeys;
    GetHistogramCommand* itsHistogramSource;
    QList<QCPGraph*> itsMeasurementGraphs;
    QList<QCPGraph*> itsSnapshotMeasurementGraphs;
    QList<QCPGraph*> itsReferenceGraphs;
    QList<QCPGraph*> itsSnapshotReferenceGraphs;
    QList<QCPGraph*> itsLiveGraphs;
    QList<QCPGraph*> itsSnapshotGraphs;
    AutoScaleThrottle itsAutoScaleThrottle;
    quint8 itsColourColumns;
};

#endif
