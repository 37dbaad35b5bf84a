// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelcheckbox.h"

#include "controlmanager.h"
#include "kelassert.h"
#include "widgetlinking/checkboxvaluemapper.h"
#include "widgetlinking/ilinkinfo.h"

using KelCore::Communication::IRegisterCommunication;
using KelGui::WidgetLinking::CheckBoxValueMapper;
using KelGui::WidgetLinking::ILinkInfo;
using KelGui::WidgetLinking::IValueMapper;
using KelGui::WidgetLinking::WidgetLinker;

namespace KelGui {
namespace Controls {

// Registration happens in the constructor, so the control manager holds the control before its
// register properties are set; Invert starts false.
KelCheckBox::KelCheckBox(QWidget* parent)
    : QCheckBox(parent),
      itsInvert(false)
{
    ControlManager::instance()->registerControl(this);
}

KelCheckBox::~KelCheckBox()
{
    // Same unlink-then-release order as releaseRegisterCommunication, done here directly; the
    // manager forgets the control only after the link is gone.
    itsWidgetLinker.unlink(static_cast<QWidget*>(this));
    itsWidgetLinker.releaseRegisterCommunication();
    ControlManager::instance()->unregisterControl(this);
}

bool KelCheckBox::invert() const
{
    return itsInvert;
}

void KelCheckBox::setInvert(bool invert)
{
    itsInvert = invert;
}

// If createLinkInfo fails (no address, unknown register, bad mask), this returns false and leaves
// the linker untouched. Otherwise the linker gets the communication and the new link info, then
// links this object as its IKelControl.
bool KelCheckBox::setRegisterCommunication(IRegisterCommunication* registerCommunication)
{
    KEL_ASSERT_NOT_NULL(registerCommunication);
    ILinkInfo* linkInfo = nullptr;
    if (!createLinkInfo(&linkInfo, registerCommunication))
        return false;
    itsWidgetLinker.setRegisterCommunication(registerCommunication, linkInfo);
    itsWidgetLinker.link(static_cast<IKelControl*>(this));
    return true;
}

bool KelCheckBox::releaseRegisterCommunication()
{
    itsWidgetLinker.unlink(static_cast<QWidget*>(this));
    itsWidgetLinker.releaseRegisterCommunication();
    return true;
}

IValueMapper* KelCheckBox::createValueMapper(WidgetLinker* widgetLinker)
{
    KEL_ASSERT_NOT_NULL(widgetLinker);
    // itsInvert is read when the mapper is made, so the mapper keeps the value it had at that
    // moment.
    return new CheckBoxValueMapper(this, widgetLinker, itsInvert);
}

WidgetLinker* KelCheckBox::widgetLinker()
{
    return &itsWidgetLinker;
}

QString KelCheckBox::controlInfo() const
{
    // Example: a box named "gain" at 0x5a10 with address "R12" and no mask gives "KelCheckBox
    // (gain): addr: 0x5a10", then "RegisterAddr: R12, RegisterMask: " on the next line.
    return QStringLiteral("KelCheckBox (%1): addr: 0x%2\nRegisterAddr: %3, RegisterMask: %4")
        .arg(objectName(), QString::number(reinterpret_cast<quintptr>(this), 16), registerAddress(), registerMask());
}

} // namespace Controls
} // namespace KelGui
