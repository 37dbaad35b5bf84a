#include "kelled.h"

#include <QKeyEvent>
#include <QMouseEvent>

// Q_INIT_RESOURCE must be used outside of any namespace.
static void initKelGuiControlsResources()
{
    Q_INIT_RESOURCE(kelguicontrols);
}

namespace KelGui {
namespace Controls {

KelLed::KelLed(QWidget* parent)
    : QCheckBox(parent)
    , itsIgnoreUserInput(true)
    , itsInvert(false)
{
    initResources();
    setStyleSheet(QStringLiteral(
        "QCheckBox::indicator:checked { image: url(:/controls/icons/led_on.png); } "
        "QCheckBox::indicator:unchecked { image: url(:/controls/icons/led_off.png); }"));
    setText(QStringLiteral("KelLed"));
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
    static const bool registered = [] {
        initKelGuiControlsResources();
        return true;
    }();
    Q_UNUSED(registered);
}

void KelLed::mousePressEvent(QMouseEvent* event)
{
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
