// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HISTOGRAMVIEWS_H
#define HISTOGRAMVIEWS_H

class GetHistogramCommand;
class QHistogramMatrix;
class QHistogramPlot;
struct ZoneMode;

// The two views of the histograms, which always go together: the plot with
// every channel and the matrix with one cell per zone. Histograms reach them
// through show(); the display settings of the control panel through the setters.
class HistogramViews
{
public:
    // Neither view is owned.
    HistogramViews(QHistogramPlot* plot, QHistogramMatrix* matrix);

    void setHistogramCommand(GetHistogramCommand* command);
    // Zone colours of the plot and cells of the matrix.
    void setZoneMode(const ZoneMode& mode, bool legendsVisible);

    // Before the histograms of a cycle: every curve hidden.
    void hide();
    // A decoded histogram: long-range ones in both views, reference ones in
    // the plot when shown at all, electrical calibration ones nowhere.
    void show(const GetHistogramCommand& histogram, bool referenceShown);
    // After the histograms of a cycle: to the data, or 0 .. upper.
    void scale(bool autoScale, int upper);

    void setLegendsVisible(bool visible);
    // The plot only: to the data, or 0 .. upper.
    void setAutoScale(bool autoScale, int upper);
    void setUpperLimit(int upper);
    void setLogarithmic(bool logarithmic);
    void setSnapshot(bool taken);
    // The plot, or the matrix when it is the one shown; only when its curves,
    // ranges or grid changed since it was last replotted here.
    void replot(bool matrixShown);

private:
    void markChanged();

    QHistogramPlot* itsPlot;
    QHistogramMatrix* itsMatrix;
    // Curves, ranges or grid changed since the view was last replotted.
    bool itsPlotChanged;
    bool itsMatrixChanged;
};

#endif // HISTOGRAMVIEWS_H
