// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_WIDGETLINKING_DOUBLESPINBOXVALUEMAPPER_H
#define KELGUI_WIDGETLINKING_DOUBLESPINBOXVALUEMAPPER_H

#include "controls/keldoublespinbox.h"
#include "ivaluemapper.h"

#include <QDoubleSpinBox>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace KelGui {
namespace WidgetLinking {

class WidgetLinker;

// A double spin box that shows meta values. With value ranges a typed value
// snaps to the nearest meta value a range offers and writes its raw value;
// without ranges the value, truncated toward zero, is the raw value.
//
// The button form (for a KelDoubleSpinBox) steps through the ranges'
// indexes instead of the spin box's own steps: a button press steps at once
// and then every 200 ms until release, an arrow key or wheel notch once; a
// step into a gap between ranges jumps to the next range, and at either end
// the field is written again with the same value. The limits of the spin
// box are its own (updateRange does nothing).
class DoubleSpinBoxValueMapper : public QObject, public IValueMapper
{
    Q_OBJECT
    Q_INTERFACES(KelGui::WidgetLinking::IValueMapper)

public:
    // The plain form.
    DoubleSpinBoxValueMapper(QDoubleSpinBox* widget, WidgetLinker* widgetLinker);
    // The button form.
    DoubleSpinBoxValueMapper(Controls::KelDoubleSpinBox* widget, WidgetLinker* widgetLinker);
    ~DoubleSpinBoxValueMapper() override;

    QObject* widget() override;
    void setValue(int raw) override;
    void updateRange() override;

    bool isButtonForm() const;
    int currentIndex() const;
    double currentMetaValue() const;

    void setValueWhenManualEdited(double value);
    void increaseIndexBy(int n);

public slots:
    void onSpinBoxValueChanged(double value);
    void onSpinBoxButtonPressed(KelGui::Controls::KelDoubleSpinBox::DoubleSpinBoxButtons button);
    void onSpinBoxButtonTimerTimeout();
    void onSpinBoxButtonReleased();
    void onMouseWheelChanged(int direction);

private:
    void showMetaValue(double meta);

    QPointer<QDoubleSpinBox> itsWidget;
    WidgetLinker* itsLinker;
    bool itsButtonForm;
    double itsCurrentMetaValue;
    int itsCurrentIndex;
    int itsButtonDirection;
    QTimer itsRepeatTimer;
};

} // namespace WidgetLinking
} // namespace KelGui

#endif
