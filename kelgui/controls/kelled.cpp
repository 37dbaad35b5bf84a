// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelled.h"

#include "controlmanager.h"
#include "kelassert.h"
#include "widgetlinking/checkboxvaluemapper.h"
#include "widgetlinking/ilinkinfo.h"

#include <QKeyEvent>
#include <QMouseEvent>

// Q_INIT_RESOURCE must be used outside of any namespace.
static void initKelGuiControlsResources()
{
    // Reached only through initResources, which runs it once.
    Q_INIT_RESOURCE(kelguicontrols);
}

using KelCore::Communication::IRegisterCommunication;
using KelGui::WidgetLinking::CheckBoxValueMapper;
using KelGui::WidgetLinking::ILinkInfo;
using KelGui::WidgetLinking::IValueMapper;
using KelGui::WidgetLinking::WidgetLinker;

namespace KelGui {
namespace Controls {

// itsIgnoreUserInput starts true and nothing in this class changes it, so every LED ignores the
// user.
KelLed::KelLed(QWidget* parent)
    : QCheckBox(parent),
      itsIgnoreUserInput(true),
      itsInvert(false)
{
    initResources();
    // The indicator picture follows the checked state: led_on when checked, led_off when not. Both
    // paths resolve only once initResources has run.
    setStyleSheet(QStringLiteral("QCheckBox::indicator:checked { image: url(:/controls/icons/led_on.png); } "
                                 "QCheckBox::indicator:unchecked { image: url(:/controls/icons/led_off.png); }"));
    setText(QStringLiteral("KelLed"));
    ControlManager::instance()->registerControl(this);
}

KelLed::~KelLed()
{
    itsWidgetLinker.unlink(static_cast<QWidget*>(this));
    itsWidgetLinker.releaseRegisterCommunication();
    ControlManager::instance()->unregisterControl(this);
}

bool KelLed::setRegisterCommunication(IRegisterCommunication* registerCommunication)
{
    KEL_ASSERT_NOT_NULL(registerCommunication);
    ILinkInfo* linkInfo = nullptr;
    if (!createLinkInfo(&linkInfo, registerCommunication))
        return false;
    itsWidgetLinker.setRegisterCommunication(registerCommunication, linkInfo);
    // Unlike KelCheckBox, this uses the linker's check box overload and passes the current Invert
    // straight in at connection time.
    itsWidgetLinker.link(static_cast<QCheckBox*>(this), itsInvert);
    return true;
}

bool KelLed::releaseRegisterCommunication()
{
    itsWidgetLinker.unlink(static_cast<QWidget*>(this));
    itsWidgetLinker.releaseRegisterCommunication();
    return true;
}

IValueMapper* KelLed::createValueMapper(WidgetLinker* widgetLinker)
{
    KEL_ASSERT_NOT_NULL(widgetLinker);
    // Same check box mapper as KelCheckBox, built with the Invert value current at this call.
    return new CheckBoxValueMapper(this, widgetLinker, itsInvert);
}

WidgetLinker* KelLed::widgetLinker()
{
    return &itsWidgetLinker;
}

QString KelLed::controlInfo() const
{
    return QStringLiteral("KelLed (%1): addr: 0x%2\nRegisterAddr: %3, RegisterMask: %4")
        .arg(objectName(), QString::number(reinterpret_cast<quintptr>(this), 16), registerAddress(), registerMask());
}

bool KelLed::invert() const
{
    return itsInvert;
}

void KelLed::setInvert(bool invert)
{
    itsInvert = invert;
}

bool KelLed::ignoresUserInput() const
{
    return itsIgnoreUserInput;
}

void KelLed::initResources()
{
    // A function-local static is initialised once and thread-safely, so constructing many LEDs
    // registers the resources only once.
    static const bool registered = [] {
        initKelGuiControlsResources();
        return true;
    }();
    Q_UNUSED(registered);
}

void KelLed::mousePressEvent(QMouseEvent* event)
{
    // An ignored event propagates to the parent widget. Since press, release and move are all
    // swallowed, a click can never toggle the LED.
    if (itsIgnoreUserInput) {
        event->ignore();
        return;
    }
    QCheckBox::mousePressEvent(event);
}

void KelLed::mouseReleaseEvent(QMouseEvent* event)
{
    if (itsIgnoreUserInput) {
        event->ignore();
        return;
    }
    QCheckBox::mouseReleaseEvent(event);
}

void KelLed::mouseMoveEvent(QMouseEvent* event)
{
    if (itsIgnoreUserInput) {
        event->ignore();
        return;
    }
    QCheckBox::mouseMoveEvent(event);
}

void KelLed::keyPressEvent(QKeyEvent* event)
{
    // Key presses and releases are swallowed too, so the space bar cannot toggle it either.
    if (itsIgnoreUserInput) {
        event->ignore();
        return;
    }
    QCheckBox::keyPressEvent(event);
}

void KelLed::keyReleaseEvent(QKeyEvent* event)
{
    if (itsIgnoreUserInput) {
        event->ignore();
        return;
    }
    QCheckBox::keyReleaseEvent(event);
}

} // namespace Controls
} // namespace KelGui
