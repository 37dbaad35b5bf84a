// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_CONTROLS_IKELCONTROL_H
#define KELGUI_CONTROLS_IKELCONTROL_H

#include <QString>

namespace KelCore {
namespace Communication {
class IRegisterCommunication;
}
} // namespace KelCore

namespace KelGui {
namespace WidgetLinking {
class IValueMapper;
class WidgetLinker;
} // namespace WidgetLinking

namespace Controls {

// A widget that stands for one register bit field, named by designer
// properties: the register's address text (RegisterAddress, as the register
// set finds it: "0x0040", or a virtual register's name), an optional
// hexadecimal bit mask (RegisterMask; empty: the whole register) and an
// optional link to another control whose field it mirrors (ControlLink, that
// control's object name). Each control embeds a widget linker.
class IKelControl
{
public:
    virtual ~IKelControl() = default;

    virtual QString registerAddress() const = 0;
    virtual QString registerMask() const = 0;
    virtual QString controlLink() const = 0;
    // True: the linker leaves the widget's range alone.
    virtual bool disableAutoRange() const = 0;
    virtual QString controlInfo() const = 0;
    virtual void setRegisterAddress(QString address) = 0;
    virtual void setRegisterMask(QString mask) = 0;
    virtual void setControlLink(QString link) = 0;
    // Links the control's own widget to its field through `registerCommunication`;
    // false (and nothing changes) when the field cannot be found there.
    virtual bool setRegisterCommunication(KelCore::Communication::IRegisterCommunication* registerCommunication) = 0;
    // Undoes setRegisterCommunication.
    virtual bool releaseRegisterCommunication() = 0;
    // A new mapper for this control's widget in `widgetLinker`, owned by the linker.
    virtual WidgetLinking::IValueMapper* createValueMapper(WidgetLinking::WidgetLinker* widgetLinker) = 0;
    virtual WidgetLinking::WidgetLinker* widgetLinker() = 0;
};

} // namespace Controls
} // namespace KelGui

#endif
