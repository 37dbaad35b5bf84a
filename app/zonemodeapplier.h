// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ZONEMODEAPPLIER_H
#define ZONEMODEAPPLIER_H

#include <QObject>

class ControlPanel;
class MeasurementCycle;
class MeasurementLoop;
class MeasurementViews;
class QComboBox;
class ReplayPlayer;

// A zone mode chosen in the zone-mode box, carried to everything that
// depends on it: the cycle decodes in it, the controls offer what it has,
// the views draw it (a replay's log keeps its own), and the sensor gets the
// settings. Measuring pauses meanwhile.
class ZoneModeApplier : public QObject
{
    Q_OBJECT

public:
    // Follows `box`; none of the arguments is owned. `replay` may be null.
    ZoneModeApplier(QComboBox* box, ControlPanel* panel, MeasurementCycle* cycle, MeasurementLoop* loop,
                    MeasurementViews* views, const ReplayPlayer* replay, QObject* parent = nullptr);

    // The zone mode at `index` of the box; nothing for an empty box or an
    // index beyond its items (-1). Events are processed on the way: a later
    // change made meanwhile (an automation client's next commands) has
    // applied the zone mode and the settings as they are now, and this one
    // stops rather than undo them.
    void apply(int index);
    // The box's zone mode, the visible tab and the display settings, as after
    // a start or a module's activation.
    void applyAll();

signals:
    // The controls and views are in the new zone mode; the visible tab's own
    // settings (the interrupt configuration) follow it now.
    void tabSettingsDue();

private:
    QComboBox* itsBox;
    ControlPanel* itsPanel;
    MeasurementCycle* itsCycle;
    MeasurementLoop* itsLoop;
    MeasurementViews* itsViews;
    const ReplayPlayer* itsReplay;
    // Counts the changes begun, so that one overtaken by a later change stops.
    int itsChanges;
};

#endif // ZONEMODEAPPLIER_H
