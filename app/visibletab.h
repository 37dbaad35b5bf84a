// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef VISIBLETAB_H
#define VISIBLETAB_H

#include <QObject>

class ControlPanel;
class MeasurementCycle;
class MeasurementViews;
class QTabWidget;

// The tab the window shows and what follows it: the controls of the tab,
// the 3D view moved into the 3D or the interrupt tab, the tab's views
// redrawn, and interrupt mode. Interrupts are on only while the interrupt
// tab of a zone mode that has one is shown; the interrupt configuration
// goes to the sensor whenever that mode or its settings change.
class VisibleTab : public QObject
{
    Q_OBJECT

public:
    // Follows `tabs`; none of the arguments is owned.
    VisibleTab(QTabWidget* tabs, ControlPanel* panel, MeasurementCycle* cycle, MeasurementViews* views,
               QObject* parent = nullptr);

    // The tab at `index` is shown.
    void show(int index);
    // The shown tab once more, after a change its settings follow (a zone mode).
    void showAgain();
    // The interrupt settings of the controls to the sensor and the 3D view.
    void sendInterruptConfiguration();

private:
    QTabWidget* itsTabs;
    ControlPanel* itsPanel;
    MeasurementCycle* itsCycle;
    MeasurementViews* itsViews;
    bool itsInterruptMode;
    int itsPreviousIndex;
};

#endif // VISIBLETAB_H
