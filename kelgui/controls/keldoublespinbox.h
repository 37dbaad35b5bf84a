// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_CONTROLS_KELDOUBLESPINBOX_H
#define KELGUI_CONTROLS_KELDOUBLESPINBOX_H

#include "kelcontrol.h"
#include "widgetlinking/widgetlinker.h"

#include <QDoubleSpinBox>

namespace KelGui {
namespace Controls {

// A register-linked double spin box whose buttons, arrow keys and wheel step
// through the register values its linker's value ranges offer, instead of
// stepping the number itself: it only reports them (spinBoxButtonPressed,
// spinBoxButtonReleased, modifyIndex), and the linker's mapper steps. Typing
// a number snaps to the nearest value a range offers.
class KelDoubleSpinBox : public QDoubleSpinBox, public KelControl
{
    Q_OBJECT
    Q_PROPERTY(QString RegisterAddress READ registerAddress WRITE setRegisterAddress)
    Q_PROPERTY(QString RegisterMask READ registerMask WRITE setRegisterMask)
    Q_PROPERTY(QString ControlLink READ controlLink WRITE setControlLink)
    Q_PROPERTY(bool DisableAutoRange READ disableAutoRange WRITE setDisableAutoRange)

public:
    enum DoubleSpinBoxButtons { None = 0, Up = 1, Down = -1 };
    Q_ENUM(DoubleSpinBoxButtons)

    explicit KelDoubleSpinBox(QWidget* parent = nullptr);
    ~KelDoubleSpinBox() override;

    bool setRegisterCommunication(KelCore::Communication::IRegisterCommunication* registerCommunication) override;
    bool releaseRegisterCommunication() override;
    WidgetLinking::IValueMapper* createValueMapper(WidgetLinking::WidgetLinker* widgetLinker) override;
    WidgetLinking::WidgetLinker* widgetLinker() override;
    QString controlInfo() const override;

    // The zones a press counts for the buttons in: the style's button
    // rectangles grown by 5 pixels (the up zone by 1 at the bottom), so that
    // a press just beside a small button still counts.
    QRect upButtonZone() const;
    QRect downButtonZone() const;

signals:
    void spinBoxButtonPressed(KelGui::Controls::KelDoubleSpinBox::DoubleSpinBoxButtons button);
    void spinBoxButtonReleased();
    void modifyIndex(int direction);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    WidgetLinking::WidgetLinker itsWidgetLinker;
};

} // namespace Controls
} // namespace KelGui

#endif
