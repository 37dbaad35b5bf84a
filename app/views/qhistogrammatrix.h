// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef QHISTOGRAMMATRIX_H
#define QHISTOGRAMMATRIX_H

#include "autoscalethrottle.h"

#include <qcustomplot.h>

class GetHistogramCommand;
struct ZoneMode;

// One small histogram plot per measurement channel, laid out as a grid that
// follows the zone mode; each cell has its own legend and snapshot curve.
class QHistogramMatrix : public QCustomPlot
{
    Q_OBJECT

public:
    static constexpr int BinCount = 128;
    static constexpr int MeasurementKind = 2;

    explicit QHistogramMatrix(QWidget* owner = nullptr);

    void setHistogramCommand(GetHistogramCommand* command);
    GetHistogramCommand* histogramCommand() const;

    // One cell per zone of a zone mode: one layout row per zone
    // column, the zone rows across. Replots.
    void setZoneMode(const ZoneMode& mode, bool legendsVisible);
    // Rebuilds every cell: gridRows layout rows (the zone mode's column count)
    // of gridColumns layout columns (its row count). Replots.
    void setGrid(quint8 gridRows, quint8 gridColumns, bool legendsVisible);
    quint8 gridRows() const;
    quint8 gridColumns() const;
    int cellCount() const;

    // Draws the command's last measurement histogram into the cell of its channel.
    void showHistogram();
    // The same for plain data; other kinds and channels without a cell are ignored.
    void showHistogram(int kind, int channel, const QVector<double>& values);

    void hideHistograms();
    // Rescales each cell to its curve, at most once per second. No replot.
    void autoScale();
    void setAutoScaleClock(AutoScaleThrottle::Clock clock);

    void setValueRange(double lower, double upper);
    void setLogarithmic(bool logarithmic);
    void setLegendsVisible(bool visible);

    void takeSnapshot();
    void clearSnapshot();

    QCPGraph* liveGraph(int cell) const;
    QCPGraph* snapshotGraph(int cell) const;
    QCPLegend* cellLegend(int cell) const;

private:
    void clearGrid();

    QList<QCPGraph*> itsLiveGraphs;
    QList<QCPGraph*> itsSnapshotGraphs;
    QVector<double> itsBinKeys;
    QVector<QCPGraphData> itsZeroPoints;
    QList<QCPLegend*> itsLegends;
    GetHistogramCommand* itsHistogramSource;
    AutoScaleThrottle itsAutoScaleThrottle;
    quint8 itsGridRows;
    quint8 itsGridColumns;
};

#endif
