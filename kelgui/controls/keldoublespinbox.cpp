// SPDX-License-Identifier: GPL-3.0-or-later
#include "keldoublespinbox.h"

#include "controlmanager.h"
#include "kelassert.h"
#include "widgetlinking/doublespinboxvaluemapper.h"
#include "widgetlinking/ilinkinfo.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QWheelEvent>

using KelCore::Communication::IRegisterCommunication;
using KelGui::WidgetLinking::DoubleSpinBoxValueMapper;
using KelGui::WidgetLinking::ILinkInfo;
using KelGui::WidgetLinking::IValueMapper;
using KelGui::WidgetLinking::WidgetLinker;

namespace KelGui {
namespace Controls {

// With keyboard tracking off, Qt reports a typed value only when it is confirmed, not digit by
// digit. With no context menu, its step entries cannot bypass the signals below.
KelDoubleSpinBox::KelDoubleSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent)
{
    setKeyboardTracking(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    ControlManager::instance()->registerControl(this);
}

KelDoubleSpinBox::~KelDoubleSpinBox()
{
    // Unlink, then release the communication, then leave the manager, as in the other controls.
    itsWidgetLinker.unlink(static_cast<QWidget*>(this));
    itsWidgetLinker.releaseRegisterCommunication();
    ControlManager::instance()->unregisterControl(this);
}

// Same linking path as KelCheckBox: on success, the control is linked through its IKelControl
// interface.
bool KelDoubleSpinBox::setRegisterCommunication(IRegisterCommunication* registerCommunication)
{
    KEL_ASSERT_NOT_NULL(registerCommunication);
    ILinkInfo* linkInfo = nullptr;
    if (!createLinkInfo(&linkInfo, registerCommunication))
        return false;
    itsWidgetLinker.setRegisterCommunication(registerCommunication, linkInfo);
    itsWidgetLinker.link(static_cast<IKelControl*>(this));
    return true;
}

bool KelDoubleSpinBox::releaseRegisterCommunication()
{
    itsWidgetLinker.unlink(static_cast<QWidget*>(this));
    itsWidgetLinker.releaseRegisterCommunication();
    return true;
}

IValueMapper* KelDoubleSpinBox::createValueMapper(WidgetLinker* widgetLinker)
{
    KEL_ASSERT_NOT_NULL(widgetLinker);
    // Unlike the check box mapper, this mapper takes no invert flag.
    return new DoubleSpinBoxValueMapper(this, widgetLinker);
}

WidgetLinker* KelDoubleSpinBox::widgetLinker()
{
    return &itsWidgetLinker;
}

QString KelDoubleSpinBox::controlInfo() const
{
    return QStringLiteral("KelDoubleSpinBox (%1): addr: 0x%2\nRegisterAddr: %3, RegisterMask: %4")
        .arg(objectName(), QString::number(reinterpret_cast<quintptr>(this), 16), registerAddress(), registerMask());
}

// Example: a style up rectangle spanning x 80..95, y 2..11 becomes x 75..100, y -3..12. The down
// zone grows by 5 on every side, so it can reach into the up area.
QRect KelDoubleSpinBox::upButtonZone() const
{
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this).adjusted(-5, -5, 5, 1);
}

QRect KelDoubleSpinBox::downButtonZone() const
{
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, this).adjusted(-5, -5, 5, 5);
}

// The up zone is tested first, so a press where the zones overlap counts as Up. A press in either
// zone never reaches QDoubleSpinBox, so the base class neither steps nor auto-repeats. Presses
// elsewhere, such as in the text, go to the base class.
void KelDoubleSpinBox::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->localPos().toPoint();
    if (upButtonZone().contains(position)) {
        emit spinBoxButtonPressed(Up);
        return;
    }
    if (downButtonZone().contains(position)) {
        emit spinBoxButtonPressed(Down);
        return;
    }
    QDoubleSpinBox::mousePressEvent(event);
}

void KelDoubleSpinBox::mouseReleaseEvent(QMouseEvent* event)
{
    // The release signal is emitted for every release, even one not after a button press, and the
    // base class still receives the event.
    emit spinBoxButtonReleased();
    QDoubleSpinBox::mouseReleaseEvent(event);
}

// Up and Down keys become index steps of +1 and -1. Every other key, Page Up and Page Down
// included, reaches the base class.
void KelDoubleSpinBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up) {
        emit modifyIndex(1);
        return;
    }
    if (event->key() == Qt::Key_Down) {
        emit modifyIndex(-1);
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
}

void KelDoubleSpinBox::wheelEvent(QWheelEvent* event)
{
    // The dominant direction of the wheel, as QWheelEvent::delta() had it.
    const QPoint angle = event->angleDelta();
    // Example: angle (0, -120) gives -120 and one step down; (30, -10) takes x and steps up. On a
    // tie the y value is used. Each event is one step, however large the delta.
    const int delta = qAbs(angle.x()) > qAbs(angle.y()) ? angle.x() : angle.y();
    if (delta < 0)
        emit modifyIndex(-1);
    else if (delta > 0)
        emit modifyIndex(1);
    // The event is accepted even when the delta is 0, so the wheel never passes to a parent such
    // as a scroll area.
    event->accept();
}

} // namespace Controls
} // namespace KelGui
