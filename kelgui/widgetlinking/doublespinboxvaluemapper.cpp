// SPDX-License-Identifier: GPL-3.0-or-later
#include "doublespinboxvaluemapper.h"

#include "kelassert.h"
#include "widgetlinker.h"

#include <QSignalBlocker>

#include <climits>
#include <cmath>

namespace KelGui {
namespace WidgetLinking {

using Controls::KelDoubleSpinBox;

DoubleSpinBoxValueMapper::DoubleSpinBoxValueMapper(QDoubleSpinBox* widget, WidgetLinker* widgetLinker)
    : itsWidget(widget),
      itsLinker(widgetLinker),
      itsButtonForm(false),
      itsCurrentMetaValue(0.0),
      itsCurrentIndex(0),
      itsButtonDirection(1)
{
    KEL_ASSERT_NOT_NULL(widget);
    KEL_ASSERT_NOT_NULL(widgetLinker);
    // The box's current value stands as the meta value until the linker sends one.
    itsCurrentMetaValue = widget->value();
    // The interval sets how fast a held button repeats.
    itsRepeatTimer.setInterval(200);
    connect(widget, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &DoubleSpinBoxValueMapper::onSpinBoxValueChanged);
}

DoubleSpinBoxValueMapper::DoubleSpinBoxValueMapper(KelDoubleSpinBox* widget, WidgetLinker* widgetLinker)
    : DoubleSpinBoxValueMapper(static_cast<QDoubleSpinBox*>(widget), widgetLinker)
{
    // Only KelDoubleSpinBox emits these signals. Both forms still react to valueChanged.
    itsButtonForm = true;
    connect(widget, &KelDoubleSpinBox::spinBoxButtonPressed, this, &DoubleSpinBoxValueMapper::onSpinBoxButtonPressed);
    connect(widget, &KelDoubleSpinBox::spinBoxButtonReleased, this, &DoubleSpinBoxValueMapper::onSpinBoxButtonReleased);
    connect(widget, &KelDoubleSpinBox::modifyIndex, this, &DoubleSpinBoxValueMapper::onMouseWheelChanged);
}

DoubleSpinBoxValueMapper::~DoubleSpinBoxValueMapper()
{
    itsRepeatTimer.stop();
    // Connections from the widget end with this object. The widget itself may
    // be half destroyed here (its destroyed() signal removes the mapper), so
    // it must not be touched through its derived type.
}

QObject* DoubleSpinBoxValueMapper::widget()
{
    return itsWidget.data();
}

bool DoubleSpinBoxValueMapper::isButtonForm() const
{
    return itsButtonForm;
}

int DoubleSpinBoxValueMapper::currentIndex() const
{
    return itsCurrentIndex;
}

double DoubleSpinBoxValueMapper::currentMetaValue() const
{
    return itsCurrentMetaValue;
}

void DoubleSpinBoxValueMapper::showMetaValue(double meta)
{
    if (!itsWidget)
        return;
    // With signals blocked, showing a value never comes back through onSpinBoxValueChanged as a
    // user edit.
    const QSignalBlocker blocker(itsWidget.data());
    itsWidget->setValue(meta);
}

void DoubleSpinBoxValueMapper::onSpinBoxValueChanged(double value)
{
    if (itsLinker->valueRanges()->isEmpty()) {
        // Truncated toward zero; clamped first, since a double beyond the int
        // range has no defined conversion.
        const double truncated = std::trunc(qBound(double(INT_MIN), value, double(INT_MAX)));
        // The value is written directly, so 3.7 writes 3 and -3.7 writes -3.
        itsLinker->distributeValue(int(truncated), true, this);
    }
    setValueWhenManualEdited(value);
}

void DoubleSpinBoxValueMapper::setValueWhenManualEdited(double value)
{
    ValueRangeCollection* ranges = itsLinker->valueRanges();
    int index = itsCurrentIndex;
    double meta = 0.0;
    int raw = 0;
    // All three lookups must succeed before anything is written. A value that no range accepts
    // leaves the field, the index and the stored meta value as they were, and the box keeps what
    // was typed.
    if (!ranges->metaValueToIndex(value, &index, IValueRange::Nearest) || !ranges->indexToMetaValue(index, &meta)
        || !ranges->indexToValue(index, &raw))
        return;
    itsLinker->distributeValue(raw, true, this);
    itsCurrentIndex = index;
    itsCurrentMetaValue = meta;
    // The box then shows the snapped meta value in place of the typed one.
    showMetaValue(meta);
}

// Steps are taken from itsCurrentIndex, which setValue and manual edits keep matching the shown
// value.
void DoubleSpinBoxValueMapper::increaseIndexBy(int n)
{
    if (n == 0)
        return;
    ValueRangeCollection* ranges = itsLinker->valueRanges();
    // The sum is taken in 64 bits, so a step past INT_MAX cannot overflow before the clamp.
    const qint64 wanted = qint64(itsCurrentIndex) + n;
    // Clamping to the overall index limits means a step at an end writes the same index again:
    // index 9 of 0..9 plus one stays 9.
    int index = int(qMax(qint64(ranges->minIndex()), qMin(qint64(ranges->maxIndex()), wanted)));
    int raw = 0;
    // With ranges covering 0..5 and 10..20, stepping up from 5 reaches 6, which has no raw value,
    // and lands on 10. Stepping down from 10 reaches 9 and lands on 5.
    if (!ranges->indexToValue(index, &raw)) {
        // A gap between ranges: on to the next range in the step's direction.
        IValueRange* next = n < 0 ? ranges->rangeBelowIndex(index) : ranges->rangeAboveIndex(index);
        if (next)
            index = n < 0 ? next->maxIndex() : next->minIndex();
    }
    double meta = 0.0;
    // This lookup is repeated because there may be no next range, in which case nothing changes.
    if (!ranges->indexToValue(index, &raw) || !ranges->indexToMetaValue(index, &meta))
        return;
    itsCurrentIndex = index;
    itsCurrentMetaValue = meta;
    itsLinker->distributeValue(raw, true, this);
    showMetaValue(meta);
}

void DoubleSpinBoxValueMapper::onSpinBoxButtonPressed(KelDoubleSpinBox::DoubleSpinBoxButtons button)
{
    if (button != KelDoubleSpinBox::Up && button != KelDoubleSpinBox::Down)
        return;
    // The button's enum value is used directly as the size and sign of every step until release.
    itsButtonDirection = int(button);
    // The first step happens on the press itself, and the timer adds one every interval after
    // that.
    increaseIndexBy(itsButtonDirection);
    // UniqueConnection keeps repeated presses from stacking connections. The release handler
    // disconnects again.
    connect(&itsRepeatTimer, &QTimer::timeout, this, &DoubleSpinBoxValueMapper::onSpinBoxButtonTimerTimeout,
            Qt::UniqueConnection);
    itsRepeatTimer.start();
}

void DoubleSpinBoxValueMapper::onSpinBoxButtonTimerTimeout()
{
    increaseIndexBy(itsButtonDirection);
}

void DoubleSpinBoxValueMapper::onSpinBoxButtonReleased()
{
    itsRepeatTimer.stop();
    disconnect(&itsRepeatTimer, &QTimer::timeout, this, &DoubleSpinBoxValueMapper::onSpinBoxButtonTimerTimeout);
}

void DoubleSpinBoxValueMapper::onMouseWheelChanged(int direction)
{
    // Any other wheel value is ignored, so one notch moves exactly one index.
    if (direction == 1 || direction == -1)
        increaseIndexBy(direction);
}

void DoubleSpinBoxValueMapper::setValue(int raw)
{
    ValueRangeCollection* ranges = itsLinker->valueRanges();
    if (ranges->isEmpty()) {
        // Without ranges the raw value itself is shown.
        showMetaValue(raw);
        return;
    }
    double meta = 0.0;
    // A raw value without a meta value leaves the box and the stored state untouched.
    if (!ranges->valueToMetaValue(raw, &meta))
        return;
    int index = itsCurrentIndex;
    // The result is ignored: index starts as the current one, so a failed lookup keeps it.
    ranges->valueToIndex(raw, &index);
    itsCurrentMetaValue = meta;
    itsCurrentIndex = index;
    showMetaValue(meta);
}

void DoubleSpinBoxValueMapper::updateRange() {}

} // namespace WidgetLinking
} // namespace KelGui
