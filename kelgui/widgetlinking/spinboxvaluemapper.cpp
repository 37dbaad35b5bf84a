// SPDX-License-Identifier: GPL-3.0-or-later
#include "spinboxvaluemapper.h"

#include "controls/ikelcontrol.h"
#include "ilinkinfo.h"
#include "kelassert.h"
#include "widgetlinker.h"

#include <QSignalBlocker>

#include <climits>

namespace KelGui {
namespace WidgetLinking {

SpinBoxValueMapper::SpinBoxValueMapper(QSpinBox* widget, WidgetLinker* widgetLinker)
    : itsWidget(widget),
      itsLinker(widgetLinker)
{
    KEL_ASSERT_NOT_NULL(widget);
    KEL_ASSERT_NOT_NULL(widgetLinker);
    connect(widget, QOverload<int>::of(&QSpinBox::valueChanged), this, &SpinBoxValueMapper::onSpinBoxValueChanged);
}

SpinBoxValueMapper::~SpinBoxValueMapper()
{
    // Connections from the widget end with this object. The widget itself may
    // be half destroyed here (its destroyed() signal removes the mapper), so
    // it must not be touched through its derived type.
}

QObject* SpinBoxValueMapper::widget()
{
    return itsWidget.data();
}

void SpinBoxValueMapper::onSpinBoxValueChanged(int currentIndex)
{
    int raw = currentIndex;
    ValueRangeCollection* ranges = itsLinker->valueRanges();
    if (!ranges->isEmpty() && !ranges->indexToValue(currentIndex, &raw))
        return;
    itsLinker->distributeValue(raw, true, this);
}

void SpinBoxValueMapper::setValue(int raw)
{
    if (!itsWidget)
        return;
    const QSignalBlocker blocker(itsWidget.data());
    ValueRangeCollection* ranges = itsLinker->valueRanges();
    if (ranges->isEmpty()) {
        itsWidget->setValue(raw);
        return;
    }
    int index = 0;
    if (ranges->valueToIndex(raw, &index))
        itsWidget->setValue(index);
}

void SpinBoxValueMapper::updateRange()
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
        // A spin box counts in int: a 32-bit field ends at INT_MAX rather
        // than wrapping to -1, which would collapse the range.
        const uint32_t maximum = linkInfo->maxValue();
        itsWidget->setRange(0, maximum > uint32_t(INT_MAX) ? INT_MAX : int(maximum));
        return;
    }
    itsWidget->setRange(ranges->minIndex(), ranges->maxIndex());
}

} // namespace WidgetLinking
} // namespace KelGui
