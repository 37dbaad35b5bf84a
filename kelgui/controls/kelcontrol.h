// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_CONTROLS_KELCONTROL_H
#define KELGUI_CONTROLS_KELCONTROL_H

#include "ikelcontrol.h"

namespace KelGui {
namespace WidgetLinking {
class ILinkInfo;
}

namespace Controls {

// The register properties shared by the register-linked controls, and the
// look-up of their field in a register communication's register set.
class KelControl : public IKelControl
{
public:
    KelControl();
    ~KelControl() override;

    QString registerAddress() const override;
    QString registerMask() const override;
    QString controlLink() const override;
    bool disableAutoRange() const override;
    // Empty; the concrete controls describe themselves.
    QString controlInfo() const override;
    void setRegisterAddress(QString address) override;
    void setRegisterMask(QString mask) override;
    void setControlLink(QString link) override;
    virtual void setDisableAutoRange(bool disable);

    // A new link info for the control's field in the communication's
    // register set, owned by the caller. False when there is no address or
    // no register set, the register is unknown, the mask is not a
    // hexadecimal number or is 0, or (without mask) the register has no
    // usable width. A mask whose 1 bits have a gap is fatal.
    bool createLinkInfo(WidgetLinking::ILinkInfo** linkInfo,
                        KelCore::Communication::IRegisterCommunication* registerCommunication);

private:
    QString itsRegisterAddress;
    QString itsRegisterMask;
    QString itsControlLink;
    bool itsDisableAutoRange;
};

} // namespace Controls
} // namespace KelGui

#endif
