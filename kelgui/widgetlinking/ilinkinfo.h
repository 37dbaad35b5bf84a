// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_WIDGETLINKING_ILINKINFO_H
#define KELGUI_WIDGETLINKING_ILINKINFO_H

#include <QList>

#include <cstdint>

namespace KelCore {
namespace Communication {
class IRegisterCommunication;
class IRegisterInfo;
class IRegisterValue;
} // namespace Communication
} // namespace KelCore

namespace KelGui {
namespace WidgetLinking {

// One bit field of one register: which bits a linked widget stands for, and
// how its raw value (the field shifted down to bit 0) is taken from a
// register value and written back without touching the other bits.
class ILinkInfo
{
public:
    virtual ~ILinkInfo() = default;

    // A new link info for the same field, owned by the caller.
    virtual ILinkInfo* clone() = 0;
    // The field's bits of `regValue`, shifted down to bit 0. Always true.
    virtual bool extractValue(KelCore::Communication::IRegisterValue* regValue, uint32_t* raw) = 0;
    // Reads the register without telling its observers: 0, or -1 on
    // failure (the cause stays in the communication's error).
    virtual int read(KelCore::Communication::IRegisterCommunication* com, uint32_t* raw) = 0;
    // Modifies only the field's bits: 0, or -1 on failure.
    virtual int write(KelCore::Communication::IRegisterCommunication* com, uint32_t raw) = 0;
    // The largest raw value: all bits of the field set.
    virtual uint32_t maxValue() = 0;
    virtual QList<KelCore::Communication::IRegisterInfo*> registerInfos() = 0;
};

} // namespace WidgetLinking
} // namespace KelGui

#endif
