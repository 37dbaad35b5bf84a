// SPDX-License-Identifier: GPL-3.0-or-later
#include "histogramviews.h"

#include "gethistogramcommand.h"
#include "qhistogrammatrix.h"
#include "qhistogramplot.h"
#include "zonemode.h"

// Both flags start true, so the first replot() repaints whichever view is shown.
HistogramViews::HistogramViews(QHistogramPlot* plot, QHistogramMatrix* matrix)
    : itsPlot(plot),
      itsMatrix(matrix),
      itsPlotChanged(true),
      itsMatrixChanged(true)
{
}

void HistogramViews::setHistogramCommand(GetHistogramCommand* command)
{
    itsPlot->setHistogramCommand(command);
    itsMatrix->setHistogramCommand(command);
}

void HistogramViews::setZoneMode(const ZoneMode& mode, bool legendsVisible)
{
    // Every method that alters curves, ranges or grid marks both views first, so that the next
    // replot() of either one repaints it.
    markChanged();
    itsPlot->setColourColumns(mode.columns);
    itsMatrix->setZoneMode(mode, legendsVisible);
}

void HistogramViews::hide()
{
    markChanged();
    itsPlot->hideHistograms();
    itsMatrix->hideHistograms();
}

// Called once per decoded histogram, between hide() and scale() of a cycle.
void HistogramViews::show(const GetHistogramCommand& histogram, bool referenceShown)
{
    markChanged();
    // The histogram given, not the views' own source: a replayed log brings its own.
    const int kind = histogram.requestedKind();
    const int channel = histogram.requestedChannel();
    const QVector<double> values = histogram.histogramValues();
    // For example, a Reference histogram with referenceShown false reaches neither view, and any
    // other kind is ignored. Both still count as changed because of the markChanged above.
    switch (kind) {
    case GetHistogramCommand::LongRange:
        itsPlot->showHistogram(kind, channel, values);
        itsMatrix->showHistogram(kind, channel, values);
        break;
    case GetHistogramCommand::Reference:
        if (referenceShown)
            itsPlot->showHistogram(kind, channel, values);
        break;
    default:
        break;
    }
}

void HistogramViews::scale(bool autoScale, int upper)
{
    markChanged();
    if (autoScale) {
        itsPlot->autoScale();
        itsMatrix->autoScale();
    } else {
        itsPlot->yAxis->setRange(0, upper);
        itsMatrix->setValueRange(0, upper);
    }
}

// These display setters repaint at once instead of going through the flags, so they do not depend
// on the next cycle's replot().
void HistogramViews::setLegendsVisible(bool visible)
{
    itsPlot->legend->setVisible(visible);
    itsPlot->replot(QCustomPlot::rpRefreshHint);
    itsMatrix->setLegendsVisible(visible);
    itsMatrix->replot(QCustomPlot::rpRefreshHint);
}

// rescaleAxes fits every axis of the plot to its data, not only the value axis. The matrix keeps
// its range here.
void HistogramViews::setAutoScale(bool autoScale, int upper)
{
    if (autoScale)
        itsPlot->rescaleAxes();
    else
        itsPlot->yAxis->setRange(0, upper);
    itsPlot->replot(QCustomPlot::rpRefreshHint);
}

void HistogramViews::setUpperLimit(int upper)
{
    itsPlot->yAxis->setRange(0, upper);
    itsPlot->replot(QCustomPlot::rpRefreshHint);
    itsMatrix->setValueRange(0, upper);
    itsMatrix->replot(QCustomPlot::rpRefreshHint);
}

void HistogramViews::setLogarithmic(bool logarithmic)
{
    itsPlot->setLogarithmic(logarithmic);
    itsPlot->replot(QCustomPlot::rpRefreshHint);
    itsMatrix->setLogarithmic(logarithmic);
    itsMatrix->replot(QCustomPlot::rpRefreshHint);
}

void HistogramViews::setSnapshot(bool taken)
{
    markChanged();
    if (taken) {
        itsPlot->takeSnapshot();
        itsMatrix->takeSnapshot();
    } else {
        itsPlot->clearSnapshot();
        itsMatrix->clearSnapshot();
    }
}

// Only the shown view is repainted, and only its flag is cleared. For example, if the matrix is
// shown and both flags are true, the matrix is replotted and itsPlotChanged stays true, so
// switching back to the plot repaints it on the next call.
void HistogramViews::replot(bool matrixShown)
{
    // Repainting a plot of hundreds of graphs costs as much as the bar chart;
    // in the zone modes without histograms nothing changes from cycle to cycle.
    if (matrixShown && itsMatrixChanged) {
        itsMatrix->replot(QCustomPlot::rpRefreshHint);
        itsMatrixChanged = false;
    } else if (!matrixShown && itsPlotChanged) {
        itsPlot->replot(QCustomPlot::rpRefreshHint);
        itsPlotChanged = false;
    }
}

void HistogramViews::markChanged()
{
    itsPlotChanged = true;
    itsMatrixChanged = true;
}
