// SPDX-License-Identifier: GPL-3.0-or-later
#include "zonemodeapplier.h"

#include "controlpanel.h"
#include "measurementcycle.h"
#include "measurementloop.h"
#include "measurementviews.h"
#include "replayplayer.h"

#include <QComboBox>
#include <QCoreApplication>

ZoneModeApplier::ZoneModeApplier(QComboBox* box, ControlPanel* panel, MeasurementCycle* cycle, MeasurementLoop* loop,
                                 MeasurementViews* views, const ReplayPlayer* replay, QObject* parent)
    : QObject(parent),
      itsBox(box),
      itsPanel(panel),
      itsCycle(cycle),
      itsLoop(loop),
      itsViews(views),
      itsReplay(replay),
      itsChanges(0)
{
    // QOverload picks the int form of the overloaded currentIndexChanged signal.
    connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ZoneModeApplier::apply);
}

void ZoneModeApplier::apply(int index)
{
    // -1 comes from an empty or cleared box.
    if (index < 0)
        return;
    // Each call takes a ticket. processEvents can run a later apply to its end, and that raises
    // itsChanges. If apply(2) holds 5 and apply(3) runs with 6 meanwhile, the check sees 5 ≠ 6 and
    // returns, leaving 3 in place.
    const int change = ++itsChanges;
    auto overtaken = [this, change] {
        QCoreApplication::processEvents();
        return change != itsChanges;
    };
    if (overtaken())
        return;
    // The loop is stopped before the cycle changes mode, so no measurement runs across the switch.
    itsLoop->stop();
    if (overtaken())
        return;

    const ZoneMode& mode = itsPanel->zoneMode();
    itsCycle->setZoneMode(mode);
    // Only the views take a replay's zone mode. The cycle and the controls take the box's.
    const ZoneMode* replayed = itsReplay ? itsReplay->zoneMode() : nullptr;
    itsViews->showZoneMode(replayed ? *replayed : mode);
    itsPanel->applyZoneMode(mode);
    itsPanel->placeInterruptTab(mode.interruptTab);

    emit tabSettingsDue();
    // This check catches a change made while the signal's receivers ran, before anything goes to
    // the sensor.
    if (overtaken())
        return;

    itsCycle->sendTargetConfiguration(itsPanel->sensorSettings());
    itsLoop->start();
}

void ZoneModeApplier::applyAll()
{
    // The signal is emitted again even when apply returned early, for example on -1 or when
    // overtaken.
    apply(itsBox->currentIndex());
    emit tabSettingsDue();
    itsViews->applyDisplaySettings();
}
