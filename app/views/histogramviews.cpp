#include "histogramviews.h"

#include "gethistogramcommand.h"
#include "qhistogrammatrix.h"
#include "qhistogramplot.h"
#include "zonemode.h"

HistogramViews::HistogramViews(QHistogramPlot* plot, QHistogramMatrix* matrix)
    : itsPlot(plot),
      itsMatrix(matrix)
{
}

void HistogramViews::setHistogramCommand(GetHistogramCommand* command)
{
    itsPlot->setHistogramCommand(command);
    itsMatrix->setHistogramCommand(command);
}

void HistogramViews::setZoneMode(const ZoneMode& mode, bool legendsVisible)
{
    itsPlot->setColourColumns(mode.columns);
    itsMatrix->setZoneMode(mode, legendsVisible);
}

void HistogramViews::hide()
{
    itsPlot->hideHistograms();
    itsMatrix->hideHistograms();
}

void HistogramViews::show(const GetHistogramCommand& histogram, bool referenceShown)
{
    switch (histogram.requestedKind()) {
    case GetHistogramCommand::LongRange:
        itsPlot->showHistogram();
        itsMatrix->showHistogram();
        break;
    case GetHistogramCommand::Reference:
        if (referenceShown)
            itsPlot->showHistogram();
        break;
    default:
        break;
    }
}

void HistogramViews::scale(bool autoScale, int upper)
{
    if (autoScale) {
        itsPlot->autoScale();
        itsMatrix->autoScale();
    } else {
        itsPlot->yAxis->setRange(0, upper);
        itsMatrix->setValueRange(0, upper);
    }
}

void HistogramViews::setLegendsVisible(bool visible)
{
    itsPlot->legend->setVisible(visible);
    itsPlot->replot(QCustomPlot::rpRefreshHint);
    itsMatrix->setLegendsVisible(visible);
    itsMatrix->replot(QCustomPlot::rpRefreshHint);
}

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
    if (taken) {
        itsPlot->takeSnapshot();
        itsMatrix->takeSnapshot();
    } else {
        itsPlot->clearSnapshot();
        itsMatrix->clearSnapshot();
    }
}

void HistogramViews::replot(bool matrixShown)
{
    if (matrixShown)
        itsMatrix->replot(QCustomPlot::rpRefreshHint);
    else
        itsPlot->replot(QCustomPlot::rpRefreshHint);
}
