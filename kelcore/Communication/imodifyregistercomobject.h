// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef IMODIFYREGISTERCOMOBJECT_H
#define IMODIFYREGISTERCOMOBJECT_H

#include "iregistercomobject.h"

namespace KelCore {
namespace Communication {

// A read-modify-write of one register: only the bits set in the mask change.
class IModifyRegisterComObject : public virtual IRegisterComObject
{
public:
    ~IModifyRegisterComObject() override = default;

    virtual unsigned int mask() = 0;
    virtual void setMask(unsigned int mask) = 0;
};

} // namespace Communication
} // namespace KelCore

#endif // IMODIFYREGISTERCOMOBJECT_H
