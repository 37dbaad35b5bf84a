// SPDX-License-Identifier: GPL-3.0-or-later
#include "measurementviews.h"
#include "ui_mainwindow.h"

#include "controlpanel.h"
#include "distanceplot3d.h"
#include "distanceviewhost.h"
#include "getresultscommand.h"
#include "openglcheck.h"

// itsShownResults first points at the live frame and is not owned; it is dereferenced by
// update2DView, so every frame it points at must outlive these views.
MeasurementViews::MeasurementViews(Ui::MainWindow* ui, ControlPanel* panel, const GetResultsCommand& liveFrame)
    : itsUi(ui),
      itsPanel(panel),
      itsHistograms(ui->plotHistogram, ui->histogramMatrix),
      itsZoneGrid(ui->tab2D),
      itsPlot3D(nullptr),
      its3DContainer(nullptr),
      itsShownResults(&liveFrame)
{
}

MeasurementViews::~MeasurementViews() = default;

void MeasurementViews::embed3DView(QWidget* parent)
{
    // When OpenGL is unavailable the host has no view: itsPlot3D stays null, the lack is reported
    // through OpenGlCheck, and every 3D step below is skipped, while the host still takes its
    // place in the layout.
    auto* host = new DistanceViewHost(parent);
    its3DContainer = host;
    itsPlot3D = host->view();
    if (!itsPlot3D)
        OpenGlCheck::reportUnavailableOnce(nullptr);
    itsUi->layout3DBars->addWidget(host);
}

void MeasurementViews::expectResults()
{
    itsUi->plotDistanceBar->expectResults();
}

void MeasurementViews::showResults(const GetResultsCommand& results)
{
    // The frame is kept for the 2D tab, which draws it only on refresh.
    itsShownResults = &results;
    itsUi->plotDistanceBar->showResults(results);
    if (itsPlot3D)
        itsPlot3D->showResults(results);
    // The combo box index is used as the zone number; the four fields show the two objects'
    // distances and confidences in that zone.
    const auto zone = uint8_t(itsUi->cbMeasurementZone->currentIndex());
    itsUi->leMeasureDistance0->setText(QString::number(results.object0Distance(zone)));
    itsUi->leMeasureDistance1->setText(QString::number(results.object1Distance(zone)));
    itsUi->leMeasureConfidence0->setText(QString::number(results.object0Confidence(zone)));
    itsUi->leMeasureConfidence1->setText(QString::number(results.object1Confidence(zone)));
}

void MeasurementViews::showHistogram(const GetHistogramCommand& histogram)
{
    itsHistograms.show(histogram, itsUi->cbLongReference->isChecked());
}

void MeasurementViews::scaleHistograms()
{
    itsHistograms.scale(itsUi->cbAutoScaleHistogramYAxis->checkState() == Qt::Checked,
                        itsUi->sbHistogramYAxis->value());
}

void MeasurementViews::refresh()
{
    // Without OpenGL there is no 3D view; the other views still refresh.
    switch (itsUi->tabWidget->currentIndex()) {
    case ControlPanel::TabMain:
        itsUi->plotDistanceBar->refresh();
        // The histogram view is told whether the second histogram tab is the one selected.
        itsHistograms.replot(itsUi->tabHistograms->currentIndex() == 1);
        break;
    case ControlPanel::Tab2D:
        update2DView();
        break;
    case ControlPanel::Tab3D:
        if (itsPlot3D)
            itsPlot3D->redraw();
        break;
    case ControlPanel::TabInterrupt:
        // On the interrupt tab the 3D view is redrawn only when the panel's current zone mode has
        // interruptTab set.
        if (itsPlot3D && itsPanel->zoneMode().interruptTab)
            itsPlot3D->redraw();
        break;
    default:
        break;
    }
}

void MeasurementViews::update2DView()
{
    itsZoneGrid.showResults(*itsShownResults, itsPanel->gridSettings());
}

void MeasurementViews::showZoneMode(const ZoneMode& mode)
{
    itsHistograms.setZoneMode(mode, itsUi->cbLegendHistogram->isChecked());
    itsHistograms.setLogarithmic(itsUi->cbLogarithmicHistogramYAxis->isChecked());
    itsHistograms.setLegendsVisible(itsUi->cbLegendHistogram->isChecked());
    itsHistograms.setAutoScale(itsUi->cbAutoScaleHistogramYAxis->isChecked(), itsUi->sbHistogramYAxis->value());
    // The lambda runs only when a 3D view exists; the frame built in it has the mode's columns and
    // rows, so the view can read each zone's slot from it, and change3DView redraws afterwards.
    change3DView([&mode](DistancePlot3D& view) {
        // The 3D view finds a zone's slot through a frame of the mode.
        GetResultsCommand frameOfMode;
        frameOfMode.setZoneColumns(mode.columns);
        frameOfMode.setZoneRows(mode.rows);
        view.setZoneMode(mode);
        view.setZoneSlots(frameOfMode);
    });
    itsZoneGrid.setZoneMode(mode);
}

void MeasurementViews::change3DView(const std::function<void(DistancePlot3D&)>& change)
{
    // Without OpenGL there is no 3D view to change.
    if (!itsPlot3D)
        return;
    change(*itsPlot3D);
    // Redrawing after every change spares the callers a redraw of their own.
    itsPlot3D->redraw();
}

void MeasurementViews::applyDisplaySettings()
{
    itsHistograms.setLogarithmic(itsUi->cbLogarithmicHistogramYAxis->isChecked());
    showThreshold(itsUi->sbThreshold->value());
    showRange(itsUi->cbRange->currentIndex());
}

void MeasurementViews::showThreshold(int value)
{
    itsUi->plotDistanceBar->setConfidenceThreshold(value);
    if (itsPlot3D)
        itsPlot3D->setConfidenceThreshold(value);
}

void MeasurementViews::showRange(int index)
{
    // Range index 0 gives a maximum of 2500, any other index 5000; for example index 1 sets both
    // the distance bar and the panel to 5000, so they keep the same scale.
    const int distance = index != 0 ? 5000 : 2500;
    itsUi->plotDistanceBar->setMaximumDistance(distance);
    itsPanel->showRange(distance);
    itsUi->plotDistanceBar->replot(QCustomPlot::rpRefreshHint);
}
