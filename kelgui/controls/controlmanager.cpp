// SPDX-License-Identifier: GPL-3.0-or-later
#include "controlmanager.h"

#include "Communication/iregistercommunication.h"
#include "Communication/iregisterinfo.h"
#include "Communication/iregistervalue.h"
#include "ikelcontrol.h"
#include "kelassert.h"
#include "widgetlinking/ilinkinfo.h"
#include "widgetlinking/widgetlinker.h"

#include <QMap>
#include <QWidget>

#include <algorithm>

using KelCore::Communication::IRegisterCommunication;
using KelCore::Communication::IRegisterInfo;
using KelCore::Communication::IRegisterValue;
using KelGui::WidgetLinking::WidgetLinker;

namespace KelGui {
namespace Controls {

// Private; instance() is the only creator.
ControlManager::ControlManager() = default;

ControlManager* ControlManager::instance()
{
    // Never destroyed: a control that outlives static destruction (a
    // widget deleted late at exit) must still find the manager.
    static ControlManager* manager = new ControlManager();
    return manager;
}

void ControlManager::registerControl(IKelControl* control)
{
    KEL_ASSERT_NOT_NULL(control);
    // Appended with no duplicate check, which keeps controls() in construction order.
    itsControls.append(control);
}

void ControlManager::unregisterControl(IKelControl* control)
{
    KEL_ASSERT_NOT_NULL(control);
    // removeAll drops every entry of the control, so one call undoes even a repeated registration.
    itsControls.removeAll(control);
    // A control linked into another control's linker through its control
    // link must not be shown values after it is gone.
    auto* widget = dynamic_cast<QWidget*>(control);
    // Linkers are searched by widget, so a control that is not a QWidget has nothing to unlink.
    if (!widget)
        return;
    // The departing control has already been removed, so only the remaining controls' linkers are
    // searched.
    for (IKelControl* other : qAsConst(itsControls)) {
        WidgetLinker* linker = other->widgetLinker();
        if (linker && linker->isLinked(widget))
            linker->unlink(widget);
    }
}

QList<IKelControl*> ControlManager::controls() const
{
    return itsControls;
}

bool ControlManager::isInside(QWidget* widget, QWidget* parent)
{
    // The walk starts at the widget itself, so a widget counts as inside itself.
    for (QObject* object = widget; object; object = object->parent()) {
        if (object == parent)
            return true;
    }
    return false;
}

void ControlManager::setRegisterCommunication(IRegisterCommunication* icCommunication, QWidget* parent)
{
    KEL_ASSERT_NOT_NULL(icCommunication);
    // A copy: connecting a control may create or destroy others.
    const QList<IKelControl*> controls = itsControls;
    for (IKelControl* control : controls) {
        // Skips controls destroyed by an earlier control's connection.
        if (!itsControls.contains(control))
            continue;
        if (parent) {
            auto* widget = dynamic_cast<QWidget*>(control);
            if (!widget || !isInside(widget, parent))
                continue;
        }
        control->setRegisterCommunication(icCommunication);
    }

    // The links are made in a second pass, after every control's own connection. Unlike the first
    // pass, neither loop filters by parent, and a mirror is linked into each control whose object
    // name matches its link.
    for (IKelControl* mirror : controls) {
        if (!itsControls.contains(mirror) || mirror->controlLink().isEmpty())
            continue;
        for (IKelControl* target : controls) {
            auto* widget = dynamic_cast<QWidget*>(target);
            if (!itsControls.contains(target) || !widget || widget->objectName() != mirror->controlLink()
                || !target->widgetLinker())
                continue;
            target->widgetLinker()->link(mirror);
        }
    }
}

void ControlManager::releaseRegisterCommunication()
{
    const QList<IKelControl*> controls = itsControls;
    // Links are undone before any control releases its communication, so no linker still holds a
    // mirror when the mirror lets go.
    for (IKelControl* mirror : controls) {
        if (mirror->controlLink().isEmpty())
            continue;
        for (IKelControl* target : controls) {
            auto* widget = dynamic_cast<QWidget*>(target);
            if (!widget || widget->objectName() != mirror->controlLink() || !target->widgetLinker())
                continue;
            target->widgetLinker()->unlink(mirror);
        }
    }
    for (IKelControl* control : controls) {
        // Skips controls destroyed while earlier ones were released.
        if (itsControls.contains(control))
            control->releaseRegisterCommunication();
    }
}

bool ControlManager::refreshControls(QWidget* parent)
{
    // Each register once per communication, in the order of the controls.
    QList<IRegisterCommunication*> communications;
    // A QMap keyed by pointer orders by address, so the separate list keeps the communications in
    // the order the controls first name them.
    QMap<IRegisterCommunication*, QList<IRegisterInfo*>> registers;
    for (IKelControl* control : qAsConst(itsControls)) {
        WidgetLinker* linker = control->widgetLinker();
        if (!linker || !linker->hasRegisterCommunication())
            continue;
        if (parent) {
            auto* widget = dynamic_cast<QWidget*>(control);
            if (!widget || !isInside(widget, parent))
                continue;
        }
        IRegisterCommunication* com = linker->registerCommunication();
        if (!communications.contains(com))
            communications.append(com);
        // operator[] creates the empty list on first use of a communication.
        QList<IRegisterInfo*>& infos = registers[com];
        for (IRegisterInfo* info : linker->linkInfo()->registerInfos()) {
            // Registers are compared with equals() rather than by pointer. Two controls on
            // register "0x0040" with different masks therefore cause a single read.
            const bool known =
                std::any_of(infos.begin(), infos.end(), [info](IRegisterInfo* other) { return other->equals(info); });
            if (!known)
                infos.append(info);
        }
    }

    // Starts true, so an empty set of connected controls reports success.
    bool ok = true;
    for (IRegisterCommunication* com : qAsConst(communications)) {
        QList<IRegisterInfo*> infos = registers.value(com);
        QList<IRegisterValue*> values;
        // The values are created here and are deleted after the read, whether it succeeded or not.
        for (IRegisterInfo* info : qAsConst(infos))
            values.append(info->createValue());
        // Observers (the controls' linkers) hear every value read.
        if (!com->readRegisterList(&infos, &values, true, true))
            ok = false;
        qDeleteAll(values);
    }
    return ok;
}

} // namespace Controls
} // namespace KelGui
