// SPDX-License-Identifier: GPL-3.0-or-later
#include "checkboxvaluemapper.h"

#include "kelassert.h"
#include "widgetlinker.h"

#include <QSignalBlocker>

namespace KelGui {
namespace WidgetLinking {

CheckBoxValueMapper::CheckBoxValueMapper(QCheckBox* widget, WidgetLinker* widgetLinker, bool invert)
    : itsWidget(widget),
      itsLinker(widgetLinker),
      itsInvert(invert),
      itsMadeTristate(false)
{
    KEL_ASSERT_NOT_NULL(widget);
    KEL_ASSERT_NOT_NULL(widgetLinker);
    connect(widget, &QCheckBox::stateChanged, this, &CheckBoxValueMapper::onCheckBoxStateChanged);
}

CheckBoxValueMapper::~CheckBoxValueMapper()
{
    // Connections from the widget end with this object. The widget itself may
    // be half destroyed here (its destroyed() signal removes the mapper), so
    // it must not be touched through its derived type.
}

QObject* CheckBoxValueMapper::widget()
{
    return itsWidget.data();
}

bool CheckBoxValueMapper::invert() const
{
    return itsInvert;
}

void CheckBoxValueMapper::assertNoValueRanges()
{
    if (!itsLinker->valueRanges()->isEmpty())
        KEL_ASSERT(false, "Don't use value ranges for checkboxes");
}

void CheckBoxValueMapper::onCheckBoxStateChanged(int state)
{
    assertNoValueRanges();
    int raw = 0;
    if (state == Qt::Unchecked)
        raw = itsInvert ? 1 : 0;
    else if (state == Qt::Checked)
        raw = itsInvert ? 0 : 1;
    else
        return;
    itsLinker->distributeValue(raw, true, this);
}

void CheckBoxValueMapper::setValue(int raw)
{
    assertNoValueRanges();
    if (!itsWidget)
        return;
    const QSignalBlocker blocker(itsWidget.data());
    if (raw == 0 || raw == 1) {
        // Back to two states, so that the user's next click does not stop at
        // the partial state (which would write nothing).
        if (itsMadeTristate) {
            itsWidget->setTristate(false);
            itsMadeTristate = false;
        }
        const bool checked = (raw == 1) != itsInvert;
        itsWidget->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        return;
    }
    if (!itsWidget->isTristate())
        itsMadeTristate = true;
    itsWidget->setCheckState(Qt::PartiallyChecked);
}

void CheckBoxValueMapper::updateRange() {}

} // namespace WidgetLinking
} // namespace KelGui
