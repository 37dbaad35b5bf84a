// SPDX-License-Identifier: GPL-3.0-or-later
#include "linkinfo.h"

#include "Communication/iregistercommunication.h"
#include "Communication/iregisterinfo.h"
#include "Communication/iregistervalue.h"
#include "kelassert.h"
#include "kelerror.h"

using KelCore::Communication::IRegisterCommunication;
using KelCore::Communication::IRegisterInfo;
using KelCore::Communication::IRegisterValue;

namespace KelGui {
namespace WidgetLinking {

// Builds the mask from a start bit and a width. For example, start 4 and width 3 give (1 << 3) - 1
// = 7, shifted by 4, so the mask is 0x70 and the shift is 4.
LinkInfo::LinkInfo(IRegisterInfo* regInfo, uint8_t startBitPos, uint8_t bitWidth)
    : itsRegisterInfo(regInfo),
      itsBitMask(0),
      itsShift(startBitPos)
{
    KEL_ASSERT_NOT_NULL(regInfo);
    KEL_ASSERT(bitWidth > 0, "Bit mask width must not be 0.");
    // The sum is checked in int, so a start of 30 with a width of 3 (33) fails here before any
    // mask is built.
    KEL_ASSERT(startBitPos + bitWidth <= 32, "Bit mask exceeds max. width of 32 bits.");
    // 64 bits, so that a width of 32 gives all ones rather than shifting by 32.
    itsBitMask = uint32_t(((uint64_t(1) << bitWidth) - 1) << startBitPos);
}

// Takes a mask that is already built and finds the shift from it. For example, 0x70 gives shift 4
// and highest bit 6, which rebuilds 0x70 and passes. 0x50 gives the same ends, rebuilds 0x70 and
// fails the check.
LinkInfo::LinkInfo(IRegisterInfo* regInfo, uint32_t bitMask)
    : itsRegisterInfo(regInfo),
      itsBitMask(bitMask),
      itsShift(0)
{
    KEL_ASSERT_NOT_NULL(regInfo);
    KEL_ASSERT(bitMask != 0, "Bit mask must not be 0.");
    // Ends only because the zero mask was rejected just above; with no set bit this walk would
    // never stop.
    while (((bitMask >> itsShift) & 1u) == 0)
        ++itsShift;
    int highest = 31;
    while (((bitMask >> highest) & 1u) == 0)
        --highest;
    const uint32_t tmpMask = uint32_t(((uint64_t(1) << (highest - itsShift + 1)) - 1) << itsShift);
    KEL_ASSERT(tmpMask == bitMask, "Bit mask contains 0s, must be sequence of 1s only.");
}

ILinkInfo* LinkInfo::clone()
{
    // The copy shares the register info, which is not owned. It goes through the mask constructor,
    // which finds the same shift again.
    return new LinkInfo(itsRegisterInfo, itsBitMask);
}

bool LinkInfo::extractValue(IRegisterValue* regValue, uint32_t* raw)
{
    KEL_ASSERT_NOT_NULL(regValue);
    KEL_ASSERT_NOT_NULL(raw);
    *raw = (regValue->value() & itsBitMask) >> itsShift;
    return true;
}

int LinkInfo::read(IRegisterCommunication* com, uint32_t* raw)
{
    KEL_ASSERT_NOT_NULL(com);
    KEL_ASSERT_NOT_NULL(raw);
    // The register value is made and deleted here on every call. On a failed read, `raw` is left
    // as it was and the result is -1.
    IRegisterValue* value = itsRegisterInfo->createValue();
    com->readRegister(itsRegisterInfo, value, false);
    int result = -1;
    if (!value->error().isError()) {
        extractValue(value, raw);
        result = 0;
    }
    delete value;
    return result;
}

int LinkInfo::write(IRegisterCommunication* com, uint32_t raw)
{
    KEL_ASSERT_NOT_NULL(com);
    // For example, raw 9 with shift 4 gives 0x90; under mask 0x70 that leaves 0x10. The shift is
    // done in 64 bits, so high bits of raw drop out instead of wrapping.
    IRegisterValue* value = itsRegisterInfo->createValue();
    // Bits of raw beyond the field are cut, never spill into neighbours.
    value->setValue(uint32_t(uint64_t(raw) << itsShift) & itsBitMask);
    // The mask travels to modifyRegister as a second register value, next to the field bits. Both
    // values are deleted here.
    IRegisterValue* mask = itsRegisterInfo->createValue();
    mask->setValue(itsBitMask);
    com->modifyRegister(itsRegisterInfo, value, mask);
    const int result = value->error().isError() ? -1 : 0;
    delete value;
    delete mask;
    return result;
}

uint32_t LinkInfo::maxValue()
{
    // The field's largest raw value. Mask 0x70 gives 7, and a 32-bit field gives 0xFFFFFFFF.
    return itsBitMask >> itsShift;
}

QList<IRegisterInfo*> LinkInfo::registerInfos()
{
    return {itsRegisterInfo};
}

uint32_t LinkInfo::bitMask() const
{
    return itsBitMask;
}

uint8_t LinkInfo::shift() const
{
    return itsShift;
}

IRegisterInfo* LinkInfo::registerInfo() const
{
    return itsRegisterInfo;
}

} // namespace WidgetLinking
} // namespace KelGui
