// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_WIDGETLINKING_LINKINFO_H
#define KELGUI_WIDGETLINKING_LINKINFO_H

#include "ilinkinfo.h"

namespace KelGui {
namespace WidgetLinking {

// A field of one unbroken run of bits of one register. The register info is
// not owned: it belongs to the register set, which must outlive the link.
// A null register, an empty or broken mask and a field beyond bit 31 are
// fatal: fields come from the program's forms and maps, not from a user.
class LinkInfo : public ILinkInfo
{
public:
    // Bits startBitPos .. startBitPos + bitWidth - 1.
    LinkInfo(KelCore::Communication::IRegisterInfo* regInfo, uint8_t startBitPos, uint8_t bitWidth);
    // The bits of `bitMask`, which must be one run of 1 bits.
    LinkInfo(KelCore::Communication::IRegisterInfo* regInfo, uint32_t bitMask);

    ILinkInfo* clone() override;
    bool extractValue(KelCore::Communication::IRegisterValue* regValue, uint32_t* raw) override;
    int read(KelCore::Communication::IRegisterCommunication* com, uint32_t* raw) override;
    int write(KelCore::Communication::IRegisterCommunication* com, uint32_t raw) override;
    uint32_t maxValue() override;
    QList<KelCore::Communication::IRegisterInfo*> registerInfos() override;

    uint32_t bitMask() const;
    uint8_t shift() const;
    KelCore::Communication::IRegisterInfo* registerInfo() const;

private:
    KelCore::Communication::IRegisterInfo* itsRegisterInfo;
    uint32_t itsBitMask;
    uint8_t itsShift;
};

} // namespace WidgetLinking
} // namespace KelGui

#endif
