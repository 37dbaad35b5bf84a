// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_WIDGETLINKING_SPINBOXVALUEMAPPER_H
#define KELGUI_WIDGETLINKING_SPINBOXVALUEMAPPER_H

#include "ivaluemapper.h"

#include <QObject>
#include <QPointer>
#include <QSpinBox>

namespace KelGui {
namespace WidgetLinking {

class WidgetLinker;

// A spin box whose value is the raw value, or the index of the linker's
// value ranges when it has any. Every value change of the spin box is
// written, so a spin box edited by typing should have keyboard tracking off.
class SpinBoxValueMapper : public QObject, public IValueMapper
{
    Q_OBJECT
    Q_INTERFACES(KelGui::WidgetLinking::IValueMapper)

public:
    SpinBoxValueMapper(QSpinBox* widget, WidgetLinker* widgetLinker);
    ~SpinBoxValueMapper() override;

    QObject* widget() override;
    void setValue(int raw) override;
    // 0 to the field's largest value (at most INT_MAX), or the ranges' indexes.
    void updateRange() override;

public slots:
    void onSpinBoxValueChanged(int currentIndex);

private:
    QPointer<QSpinBox> itsWidget;
    WidgetLinker* itsLinker;
};

} // namespace WidgetLinking
} // namespace KelGui

#endif
