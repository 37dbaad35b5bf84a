// SPDX-License-Identifier: GPL-3.0-or-later
#include "modifyregistercomobject.h"

namespace KelCore {
namespace Communication {

// Hands every field except the mask to RegisterComObject unchanged; the mask is the only state
// this class adds, so the defaulted copy constructor copies it along with the base fields.
ModifyRegisterComObject::ModifyRegisterComObject(unsigned char protocol, unsigned int serializeSize,
                                                 unsigned int deserializeSize, CallingType callingType,
                                                 unsigned int tracePattern, unsigned char addressWidth,
                                                 unsigned char valueWidth, unsigned int registerAddress,
                                                 unsigned int registerValue, unsigned int mask,
                                                 Endianess addressEndianess, Endianess valueEndianess)
    : RegisterComObject(protocol, serializeSize, deserializeSize, callingType, tracePattern, addressWidth, valueWidth,
                        registerAddress, registerValue, addressEndianess, valueEndianess),
      itsMask(mask)
{
}

ModifyRegisterComObject::~ModifyRegisterComObject() = default;

unsigned int ModifyRegisterComObject::mask()
{
    return itsMask;
}

// The mask is stored as given, with no check against valueWidth: for example, a mask of 0xFFFF00
// on a one-byte value is kept whole.
void ModifyRegisterComObject::setMask(unsigned int mask)
{
    itsMask = mask;
}

} // namespace Communication
} // namespace KelCore
