// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_CONTROLS_CONTROLMANAGER_H
#define KELGUI_CONTROLS_CONTROLMANAGER_H

#include <QList>

class QWidget;

namespace KelCore {
namespace Communication {
class IRegisterCommunication;
}
} // namespace KelCore

namespace KelGui {
namespace Controls {

class IKelControl;

// Knows every live register-linked control (they register themselves from
// their constructors and leave from their destructors) and connects them to
// a register communication in one call, or releases them all: when the
// register channel goes away, releaseRegisterCommunication(); when it comes
// back, setRegisterCommunication() again.
//
// Virtual registers and bus registers (a name instead of an address) can
// only be reached through a register cache; give the stack's register cache
// rather than its register node when controls name them.
//
// One instance per process, GUI thread only.
class ControlManager
{
public:
    static ControlManager* instance();

    ControlManager(const ControlManager&) = delete;
    ControlManager& operator=(const ControlManager&) = delete;

    void registerControl(IKelControl* control);
    void unregisterControl(IKelControl* control);
    // In order of construction.
    QList<IKelControl*> controls() const;

    // Connects every control (only those inside `parent` when given) to its
    // field; a control whose field cannot be found stays unconnected. Then
    // every control with a control link is linked into the linker of the
    // control of that object name, so that it mirrors and writes that
    // control's field. A null communication is fatal.
    void setRegisterCommunication(KelCore::Communication::IRegisterCommunication* icCommunication,
                                  QWidget* parent = nullptr);
    // Undoes the control links, then releases every control.
    void releaseRegisterCommunication();

    // Reads the registers of the connected controls (inside `parent` when
    // given) from the device, each register once, and lets every control
    // show its value. False when a read failed (the cause stays in the
    // register communication's error); true when there was nothing to read.
    bool refreshControls(QWidget* parent = nullptr);

private:
    ControlManager();

    static bool isInside(QWidget* widget, QWidget* parent);

    QList<IKelControl*> itsControls;
};

} // namespace Controls
} // namespace KelGui

#endif
