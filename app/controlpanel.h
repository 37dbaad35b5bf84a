// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CONTROLPANEL_H
#define CONTROLPANEL_H

#include "configurationstore.h"
#include "measurementcycle.h"
#include "zonegridview.h"

#include <QList>

class GetSerialNumberCommand;
class QCheckBox;

namespace Ui {
class MainWindow;
}

// The main window's control column and read-outs: what its widgets say, as
// settings for the sensor, the cycle and the views, and how they follow the
// module, the zone mode, the tab shown and a sequence. Sends nothing itself;
// the window passes the settings on.
class ControlPanel
{
public:
    // The pages of the window's tab widget, as long as the interrupt tab is there.
    enum Tab { TabMain = 0, Tab2D = 1, Tab3D = 2, TabInterrupt = 3 };

    // The form stays the window's.
    explicit ControlPanel(Ui::MainWindow* ui);

    const ZoneMode& zoneMode() const;
    SensorSettings sensorSettings() const;
    MeasurementCycle::Options cycleOptions(bool logging) const;
    // Outside interrupt mode every zone is enabled and interrupts are off.
    InterruptSettings interruptSettings(bool interruptMode, const MeasurementCycle& cycle) const;
    ZoneGridView::Settings gridSettings() const;
    // The interrupt zone boxes of the zone mode with `mode` columns, in box order.
    QList<QCheckBox*> zoneBoxes(int mode) const;
    // What a configuration file holds, in the order it is applied. The SPAD
    // map, the bar chart range and the de-scattering coefficient are not part of it.
    ConfigurationStore::Widgets configurationWidgets() const;

    // The zone modes a module measures in, the mode every module measures
    // when it is gone; signals blocked, so the zone mode is not applied.
    void offerZoneModes(int deviceType, bool fullGrid);
    void showIdentification(const GetSerialNumberCommand& identification);
    void forgetModule();

    // The controls of a zone mode: zone boxes, measurement zones, SPAD maps,
    // iterations and their presets, frame rate, histogram boxes.
    void applyZoneMode(const ZoneMode& mode);
    // Threshold 6 without a change signal, then the preset's iterations.
    void applyIterationPreset(int index);
    void showFrameRate();

    // The control groups of a tab; the histogram boxes are switched off away
    // from the main tab (unless logging) and come back on it.
    void switchTab(int previousTab, int tab, const ZoneMode& mode);

    // The 2D gradient's ends, swapped when the maximum is below the minimum.
    void orderGradientEnds();

    // Selections an automation client asks for, clamped to the items offered
    // (nothing while the box is empty).
    void selectZoneMode(int index);
    void selectSpadMap(int index);
    // Bit 0 the long reference histogram, bit 1 the long-range histograms.
    void switchHistograms(uint8_t operation);

    // The 3D view's controls in or out of confidence mode.
    void showConfidenceMode(bool confidenceMode);
    // The distance limits of the 3D and interrupt views for a range.
    void showRange(int maximumDistance);

    // The interrupt tab, after the 3D tab, only in zone modes that have it.
    void placeInterruptTab(bool present);
    // The 3D view's container into the 3D tab or the interrupt tab.
    void move3DView(QWidget* container, bool toInterruptTab);

    // Returns the number of measurements the sequence counts.
    int startSequence();
    // One counted measurement of a sequence.
    void advanceSequence();
    void showSequenceControls();

private:
    Ui::MainWindow* itsUi;
    QList<QCheckBox*> itsZoneBoxes;
    int itsSavedLongRangeState;
    int itsSavedLongReferenceState;
};

#endif // CONTROLPANEL_H
