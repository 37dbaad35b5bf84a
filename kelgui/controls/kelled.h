// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_CONTROLS_KELLED_H
#define KELGUI_CONTROLS_KELLED_H

#include "kelcontrol.h"
#include "widgetlinking/widgetlinker.h"

#include <QCheckBox>

namespace KelGui {
namespace Controls {

// A check box drawn as a light-emitting diode. Only the program switches it;
// mouse and keyboard input is swallowed so a user cannot fake a state.
//
// As a register-linked control it shows a one-bit field: on for raw 1, or
// for raw 0 with Invert.
class KelLed : public QCheckBox, public KelControl
{
    Q_OBJECT
    Q_PROPERTY(bool Invert READ invert WRITE setInvert)
    Q_PROPERTY(QString RegisterAddress READ registerAddress WRITE setRegisterAddress)
    Q_PROPERTY(QString RegisterMask READ registerMask WRITE setRegisterMask)
    Q_PROPERTY(QString ControlLink READ controlLink WRITE setControlLink)

public:
    explicit KelLed(QWidget* parent = nullptr);
    ~KelLed() override;

    bool invert() const;
    void setInvert(bool invert);

    bool ignoresUserInput() const;

    bool setRegisterCommunication(KelCore::Communication::IRegisterCommunication* registerCommunication) override;
    bool releaseRegisterCommunication() override;
    WidgetLinking::IValueMapper* createValueMapper(WidgetLinking::WidgetLinker* widgetLinker) override;
    WidgetLinking::WidgetLinker* widgetLinker() override;
    QString controlInfo() const override;

    // The LED pictures live in this static library's resources; they must be
    // registered before a style sheet can refer to them.
    static void initResources();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool itsIgnoreUserInput;
    bool itsInvert;
    WidgetLinking::WidgetLinker itsWidgetLinker;
};

} // namespace Controls
} // namespace KelGui

#endif
