// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelcontrol.h"

#include "Communication/iregistercommunication.h"
#include "Communication/iregisterinfo.h"
#include "Register/registerset.h"
#include "kelassert.h"
#include "widgetlinking/linkinfo.h"

using KelCore::Communication::IRegisterCommunication;
using KelCore::Communication::IRegisterInfo;
using KelGui::WidgetLinking::ILinkInfo;
using KelGui::WidgetLinking::LinkInfo;

namespace KelGui {
namespace Controls {

// All three strings start empty, which createLinkInfo reads as no address and no mask; auto-range
// starts enabled.
KelControl::KelControl()
    : itsDisableAutoRange(false)
{
}

KelControl::~KelControl() = default;

QString KelControl::registerAddress() const
{
    return itsRegisterAddress;
}

QString KelControl::registerMask() const
{
    return itsRegisterMask;
}

QString KelControl::controlLink() const
{
    return itsControlLink;
}

bool KelControl::disableAutoRange() const
{
    return itsDisableAutoRange;
}

QString KelControl::controlInfo() const
{
    return QString();
}

void KelControl::setRegisterAddress(QString address)
{
    itsRegisterAddress = address;
}

void KelControl::setRegisterMask(QString mask)
{
    itsRegisterMask = mask;
}

void KelControl::setControlLink(QString link)
{
    itsControlLink = link;
}

void KelControl::setDisableAutoRange(bool disable)
{
    itsDisableAutoRange = disable;
}

// The register is found by address in the communication's register set. The field is then either
// the explicit mask or the whole register. *linkInfo is written only when the result is true.
bool KelControl::createLinkInfo(ILinkInfo** linkInfo, IRegisterCommunication* registerCommunication)
{
    KEL_ASSERT_NOT_NULL(linkInfo);
    KEL_ASSERT_NOT_NULL(registerCommunication);
    // An empty address or a missing register set stops here, before any look-up.
    if (itsRegisterAddress.isEmpty() || !registerCommunication->registerSet())
        return false;
    IRegisterInfo* info = registerCommunication->registerSet()->findRegisterInfo(itsRegisterAddress);
    if (!info)
        return false;
    if (!itsRegisterMask.isEmpty()) {
        bool ok = false;
        // The mask text is read as hexadecimal: "00F0" gives 0xF0, bits 4 to 7. Text that does not
        // parse, such as "zz", is refused. So is 0, which selects no bit.
        const uint mask = itsRegisterMask.toUInt(&ok, 16);
        if (!ok || mask == 0)
            return false;
        *linkInfo = new LinkInfo(info, uint32_t(mask));
        return true;
    }
    // A width the field cannot have (a virtual register whose map gave none)
    // leaves the control unconnected rather than ending the program.
    const int width = info->valueBitWidth();
    // Without a mask, the field is the whole register from bit 0: a 16-bit register gives offset 0
    // and width 16. The range check keeps the uint8_t cast exact.
    if (width <= 0 || width > 32)
        return false;
    *linkInfo = new LinkInfo(info, uint8_t(0), uint8_t(width));
    return true;
}

} // namespace Controls
} // namespace KelGui
