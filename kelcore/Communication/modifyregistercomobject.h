// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MODIFYREGISTERCOMOBJECT_H
#define MODIFYREGISTERCOMOBJECT_H

#include "imodifyregistercomobject.h"
#include "registercomobject.h"

namespace KelCore {
namespace Communication {

// A register command with a mask: only the bits set in the mask change.
class ModifyRegisterComObject : public RegisterComObject, public virtual IModifyRegisterComObject
{
public:
    ModifyRegisterComObject(unsigned char protocol, unsigned int serializeSize, unsigned int deserializeSize,
                            CallingType callingType, unsigned int tracePattern, unsigned char addressWidth,
                            unsigned char valueWidth, unsigned int registerAddress, unsigned int registerValue,
                            unsigned int mask, Endianess addressEndianess, Endianess valueEndianess);
    ModifyRegisterComObject(const ModifyRegisterComObject& other) = default;
    ~ModifyRegisterComObject() override;

    unsigned int mask() override;
    void setMask(unsigned int mask) override;

private:
    unsigned int itsMask;
};

} // namespace Communication
} // namespace KelCore

#endif // MODIFYREGISTERCOMOBJECT_H
