// SPDX-License-Identifier: GPL-3.0-or-later
#include "visibletab.h"

#include "controlpanel.h"
#include "distanceplot3d.h"
#include "measurementcycle.h"
#include "measurementviews.h"

#include <QTabWidget>

// Stores the collaborators without taking ownership. Interrupt mode starts off and the previous
// tab starts as the main tab, so the first show() leaves the main tab.
VisibleTab::VisibleTab(QTabWidget* tabs, ControlPanel* panel, MeasurementCycle* cycle, MeasurementViews* views,
                       QObject* parent)
    : QObject(parent),
      itsTabs(tabs),
      itsPanel(panel),
      itsCycle(cycle),
      itsViews(views),
      itsInterruptMode(false),
      itsPreviousIndex(ControlPanel::TabMain)
{
    // show() runs for every current-tab change the widget reports, whether the user or the code
    // made it.
    connect(tabs, &QTabWidget::currentChanged, this, &VisibleTab::show);
}

void VisibleTab::show(int index)
{
    const ZoneMode& mode = itsPanel->zoneMode();
    // The configuration is sent when the interrupt tab is entered, and once more when it is left,
    // while itsInterruptMode is still true, which switches interrupts off. For example,
    // main→interrupt sends with mode true, interrupt→3D sends with mode false, and 3D→main sends
    // nothing.
    const bool interruptTab = index == ControlPanel::TabInterrupt && mode.interruptTab;
    if (interruptTab || itsInterruptMode) {
        itsInterruptMode = interruptTab;
        sendInterruptConfiguration();
    }
    // itsPreviousIndex is updated only at the end, so here it still names the tab being left.
    itsPanel->switchTab(itsPreviousIndex, index, mode);
    if (index == ControlPanel::Tab3D || interruptTab)
        itsPanel->move3DView(itsViews->container3D(), interruptTab);
    itsViews->refresh();
    itsPreviousIndex = index;
}

void VisibleTab::showAgain()
{
    // Repeats the whole sequence for the current tab, so a new zone mode's interrupt tab and
    // controls take effect.
    show(itsTabs->currentIndex());
}

void VisibleTab::sendInterruptConfiguration()
{
    const InterruptSettings settings = itsPanel->interruptSettings(itsInterruptMode, *itsCycle);
    // Without a 3D view, only the sensor receives the settings.
    if (DistancePlot3D* view = itsViews->plot3D()) {
        view->setInterruptHighlight(itsInterruptMode);
        view->setInterruptZoneMask(settings.zoneMask);
        view->setInterruptLowerDistance(settings.lowerDistance);
        view->setInterruptUpperDistance(settings.upperDistance);
        view->setInterruptPersistence(settings.persistence);
    }
    itsCycle->sendInterruptConfiguration(settings);
}
