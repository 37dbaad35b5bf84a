// SPDX-License-Identifier: GPL-3.0-or-later
#include "slidervaluemapper.h"

#include "controls/ikelcontrol.h"
#include "ilinkinfo.h"
#include "kelassert.h"
#include "widgetlinker.h"

#include <QSignalBlocker>

#include <climits>

namespace KelGui {
namespace WidgetLinking {

// The release timer is single-shot at 250 ms, so it fires once after the last change. The tracking
// timer repeats every 200 ms. Tracking starts on.
SliderValueMapper::SliderValueMapper(QSlider* widget, WidgetLinker* widgetLinker)
    : itsWidget(widget),
      itsLinker(widgetLinker),
      itsPressed(false),
      itsCommitPending(false),
      itsTracking(true)
{
    KEL_ASSERT_NOT_NULL(widget);
    KEL_ASSERT_NOT_NULL(widgetLinker);
    itsReleaseTimer.setSingleShot(true);
    itsReleaseTimer.setInterval(250);
    itsTrackingTimer.setInterval(200);
    connect(&itsReleaseTimer, &QTimer::timeout, this, &SliderValueMapper::onReleaseTimerElapsed);
    connect(&itsTrackingTimer, &QTimer::timeout, this, &SliderValueMapper::onTrackingTimerElapsed);
    connect(widget, &QSlider::valueChanged, this, &SliderValueMapper::onSliderValueChanged);
    connect(widget, &QSlider::sliderPressed, this, &SliderValueMapper::onSliderSliderPressed);
    connect(widget, &QSlider::sliderReleased, this, &SliderValueMapper::onSliderSliderReleased);
}

SliderValueMapper::~SliderValueMapper()
{
    // Stops both timers before the member timers and their connections are torn down.
    itsReleaseTimer.stop();
    itsTrackingTimer.stop();
    // Connections from the widget end with this object. The widget itself may
    // be half destroyed here (its destroyed() signal removes the mapper), so
    // it must not be touched through its derived type.
}

QObject* SliderValueMapper::widget()
{
    return itsWidget.data();
}

void SliderValueMapper::setReleaseTime(int ms)
{
    itsReleaseTimer.setInterval(ms);
}

int SliderValueMapper::releaseTime() const
{
    return itsReleaseTimer.interval();
}

void SliderValueMapper::setTrackingTime(int ms)
{
    itsTrackingTimer.setInterval(ms);
}

int SliderValueMapper::trackingTime() const
{
    return itsTrackingTimer.interval();
}

void SliderValueMapper::setTracking(bool tracking)
{
    itsTracking = tracking;
}

bool SliderValueMapper::tracking() const
{
    return itsTracking;
}

// Uses sliderPosition rather than value, so the handle's place counts even while Qt has not yet
// taken it as the value. With no ranges the position is the raw value. Otherwise it is an index,
// and the result is false in a gap between ranges or once the widget is gone.
bool SliderValueMapper::rawFromPosition(int* raw)
{
    if (!itsWidget)
        return false;
    const int position = itsWidget->sliderPosition();
    ValueRangeCollection* ranges = itsLinker->valueRanges();
    if (ranges->isEmpty()) {
        *raw = position;
        return true;
    }
    return ranges->indexToValue(position, raw);
}

// Distributes without writing: the other linked widgets show the value and the linker emits
// metaValueChanged. This slider is passed as the source, so it is skipped.
void SliderValueMapper::preview()
{
    int raw = 0;
    if (rawFromPosition(&raw))
        itsLinker->distributeValue(raw, false, this);
}

void SliderValueMapper::commit()
{
    // Cleared before distributing, so a timer firing later does not write the same value again.
    itsCommitPending = false;
    int raw = 0;
    if (rawFromPosition(&raw))
        itsLinker->distributeValue(raw, true, this);
}

void SliderValueMapper::onSliderValueChanged(int value)
{
    Q_UNUSED(value);
    // A keyboard or wheel step, with no press, restarts the release timer on each change. Three
    // quick steps therefore give one write, a release time after the last step.
    itsReleaseTimer.stop();
    if (!itsPressed)
        itsReleaseTimer.start();
    // Started only when idle, so changes during a drag do not push the period back. Writes then
    // come at most once per tracking period.
    if (itsTracking && !itsTrackingTimer.isActive())
        itsTrackingTimer.start();
    itsCommitPending = true;
    preview();
}

void SliderValueMapper::onSliderSliderPressed()
{
    itsPressed = true;
    // A press stops any pending keyboard write; the release that follows writes instead.
    itsReleaseTimer.stop();
    if (itsTracking)
        itsTrackingTimer.start();
}

void SliderValueMapper::onSliderSliderReleased()
{
    itsPressed = false;
    // The final position is shown and then written on every release, whether or not the tracking
    // timer already wrote it.
    itsTrackingTimer.stop();
    preview();
    commit();
}

void SliderValueMapper::onReleaseTimerElapsed()
{
    itsReleaseTimer.stop();
    preview();
    if (itsCommitPending)
        commit();
}

void SliderValueMapper::onTrackingTimerElapsed()
{
    // Writes at most once per period while changes keep coming, whether the handle is dragged or
    // stepped.
    if (itsCommitPending) {
        commit();
        return;
    }
    // Nothing moved for a whole period: the next change starts it again.
    if (!itsPressed)
        itsTrackingTimer.stop();
}

void SliderValueMapper::setValue(int raw)
{
    // A device value never moves the handle while the user holds it.
    if (!itsWidget || itsPressed)
        return;
    // Without the blocker, setting the position would emit valueChanged and write the device's own
    // value back to it.
    const QSignalBlocker blocker(itsWidget.data());
    ValueRangeCollection* ranges = itsLinker->valueRanges();
    if (ranges->isEmpty()) {
        itsWidget->setValue(raw);
        return;
    }
    int index = 0;
    // A raw value that no range holds leaves the slider where it is.
    if (ranges->valueToIndex(raw, &index))
        itsWidget->setValue(index);
}

void SliderValueMapper::updateRange()
{
    if (!itsWidget)
        return;
    auto* control = dynamic_cast<Controls::IKelControl*>(itsWidget.data());
    if (control && control->disableAutoRange())
        return;
    ValueRangeCollection* ranges = itsLinker->valueRanges();
    if (ranges->isEmpty()) {
        ILinkInfo* linkInfo = itsLinker->linkInfo();
        if (!linkInfo)
            return;
        const uint32_t maximum = linkInfo->maxValue();
        // A 32-bit field would wrap to -1 as an int and collapse the range, so the maximum is
        // capped at INT_MAX.
        itsWidget->setRange(0, maximum > uint32_t(INT_MAX) ? INT_MAX : int(maximum));
        return;
    }
    // With ranges the slider runs over index limits, not raw limits.
    itsWidget->setRange(ranges->minIndex(), ranges->maxIndex());
}

} // namespace WidgetLinking
} // namespace KelGui
