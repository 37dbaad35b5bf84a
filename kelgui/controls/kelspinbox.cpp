// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelspinbox.h"

#include "controlmanager.h"
#include "kelassert.h"
#include "widgetlinking/ilinkinfo.h"
#include "widgetlinking/spinboxvaluemapper.h"

using KelCore::Communication::IRegisterCommunication;
using KelGui::WidgetLinking::ILinkInfo;
using KelGui::WidgetLinking::IValueMapper;
using KelGui::WidgetLinking::SpinBoxValueMapper;
using KelGui::WidgetLinking::WidgetLinker;

namespace KelGui {
namespace Controls {

// Keyboard tracking is turned off, and the control is registered with the manager at construction,
// before its properties are set.
KelSpinBox::KelSpinBox(QWidget* parent)
    : QSpinBox(parent)
{
    setKeyboardTracking(false);
    ControlManager::instance()->registerControl(this);
}

KelSpinBox::~KelSpinBox()
{
    // Unlink first, then release the communication, and only then leave the manager.
    itsWidgetLinker.unlink(static_cast<QWidget*>(this));
    itsWidgetLinker.releaseRegisterCommunication();
    ControlManager::instance()->unregisterControl(this);
}

// createLinkInfo resolves the address and mask. If it fails, this returns false and the linker
// stays as it was. Otherwise the linker gets the communication and link info, and this control is
// linked through its IKelControl interface.
bool KelSpinBox::setRegisterCommunication(IRegisterCommunication* registerCommunication)
{
    KEL_ASSERT_NOT_NULL(registerCommunication);
    ILinkInfo* linkInfo = nullptr;
    if (!createLinkInfo(&linkInfo, registerCommunication))
        return false;
    itsWidgetLinker.setRegisterCommunication(registerCommunication, linkInfo);
    itsWidgetLinker.link(static_cast<IKelControl*>(this));
    return true;
}

bool KelSpinBox::releaseRegisterCommunication()
{
    itsWidgetLinker.unlink(static_cast<QWidget*>(this));
    itsWidgetLinker.releaseRegisterCommunication();
    return true;
}

IValueMapper* KelSpinBox::createValueMapper(WidgetLinker* widgetLinker)
{
    KEL_ASSERT_NOT_NULL(widgetLinker);
    // A spin box mapper; unlike the check box controls, no invert flag is passed.
    return new SpinBoxValueMapper(this, widgetLinker);
}

WidgetLinker* KelSpinBox::widgetLinker()
{
    return &itsWidgetLinker;
}

QString KelSpinBox::controlInfo() const
{
    // Gives the object name, the object's own address in hexadecimal, and the register address and
    // mask exactly as they were set.
    return QStringLiteral("KelSpinBox (%1): addr: 0x%2\nRegisterAddr: %3, RegisterMask: %4")
        .arg(objectName(), QString::number(reinterpret_cast<quintptr>(this), 16), registerAddress(), registerMask());
}

} // namespace Controls
} // namespace KelGui
