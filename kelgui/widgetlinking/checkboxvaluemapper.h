// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_WIDGETLINKING_CHECKBOXVALUEMAPPER_H
#define KELGUI_WIDGETLINKING_CHECKBOXVALUEMAPPER_H

#include "ivaluemapper.h"

#include <QCheckBox>
#include <QObject>
#include <QPointer>

namespace KelGui {
namespace WidgetLinking {

class WidgetLinker;

// A check box for a one-bit field: checked is raw 1 (raw 0 when inverted).
// A raw value other than 0 and 1 shows as partially checked. Value ranges
// make no sense here: a linker with ranges is fatal for a check box.
class CheckBoxValueMapper : public QObject, public IValueMapper
{
    Q_OBJECT
    Q_INTERFACES(KelGui::WidgetLinking::IValueMapper)

public:
    CheckBoxValueMapper(QCheckBox* widget, WidgetLinker* widgetLinker, bool invert);
    ~CheckBoxValueMapper() override;

    QObject* widget() override;
    void setValue(int raw) override;
    void updateRange() override;
    bool invert() const;

public slots:
    void onCheckBoxStateChanged(int state);

private:
    void assertNoValueRanges();

    QPointer<QCheckBox> itsWidget;
    WidgetLinker* itsLinker;
    bool itsInvert;
    // The box became tristate only to show a value that is neither 0 nor 1.
    bool itsMadeTristate;
};

} // namespace WidgetLinking
} // namespace KelGui

#endif
