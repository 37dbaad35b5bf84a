// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MEASUREMENTVIEWS_H
#define MEASUREMENTVIEWS_H

#include "histogramviews.h"
#include "zonegridview.h"

#include <QObject>

#include <functional>
#include <memory>

class ControlPanel;
class DistancePlot3D;
class GetHistogramCommand;
class GetResultsCommand;
class QWidget;
struct ZoneMode;

namespace Ui {
class MainWindow;
}

// The window's views of a frame: the bar chart and read-outs, the
// histograms, the 2D grid and the 3D view. They show what a frame source
// (the measurement cycle or a replay) hands them, redraw only what the
// visible tab shows, and draw in the zone mode they are given.
class MeasurementViews : public QObject
{
    Q_OBJECT

public:
    // The form and the panel stay the window's; `liveFrame` is shown until
    // a source hands a frame.
    MeasurementViews(Ui::MainWindow* ui, ControlPanel* panel, const GetResultsCommand& liveFrame);
    ~MeasurementViews() override;

    // The 3D view in its tab, or a blank stand-in where OpenGL is missing
    // (reported once). The container is `parent`'s to delete.
    void embed3DView(QWidget* parent);
    DistancePlot3D* plot3D() const { return itsPlot3D; }
    QWidget* container3D() const { return its3DContainer; }
    HistogramViews& histograms() { return itsHistograms; }

    // A frame source's frames and histograms reach these views.
    template <class Source>
    void follow(Source* source);
    void showResults(const GetResultsCommand& results);
    const GetResultsCommand& shownResults() const { return *itsShownResults; }
    // The views go back to `frame`'s frame source, showing nothing new yet.
    void setShownResults(const GetResultsCommand& frame) { itsShownResults = &frame; }

    // Redraws the views of the visible tab.
    void refresh();
    void update2DView();
    // The zone grids, colours and slots of every view.
    void showZoneMode(const ZoneMode& mode);
    // A change of the 3D view's display, then a redraw; nothing without OpenGL.
    void change3DView(const std::function<void(DistancePlot3D&)>& change);
    // The display settings that do not follow the zone mode: the histograms'
    // axis, the confidence threshold and the range.
    void applyDisplaySettings();
    void showThreshold(int value);
    // Range 0 reaches 2500 mm, any other 5000 mm.
    void showRange(int index);

private:
    void expectResults();
    void hideHistograms() { itsHistograms.hide(); }
    void showHistogram(const GetHistogramCommand& histogram);
    void scaleHistograms();

    Ui::MainWindow* itsUi;
    ControlPanel* itsPanel;
    HistogramViews itsHistograms;
    ZoneGridView itsZoneGrid;
    DistancePlot3D* itsPlot3D;
    QWidget* its3DContainer;
    // The frame the views show: the cycle's, or the replay's.
    const GetResultsCommand* itsShownResults;
};

template <class Source>
void MeasurementViews::follow(Source* source)
{
    connect(source, &Source::resultsRequested, this, &MeasurementViews::expectResults);
    connect(source, &Source::resultsReceived, this, &MeasurementViews::showResults);
    connect(source, &Source::histogramsRequested, this, &MeasurementViews::hideHistograms);
    connect(source, &Source::histogramReceived, this, &MeasurementViews::showHistogram);
    connect(source, &Source::histogramsReceived, this, &MeasurementViews::scaleHistograms);
}

#endif // MEASUREMENTVIEWS_H
