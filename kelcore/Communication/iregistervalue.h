// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef IREGISTERVALUE_H
#define IREGISTERVALUE_H

#include "ierrorsource.h"

namespace KelCore {
namespace Communication {

// One register value and the error of the operation that produced it. A value
// whose error cache holds an error is not to be trusted.
class IRegisterValue : public virtual IErrorSource
{
public:
    ~IRegisterValue() override = default;

    // A new heap copy (value and error), owned by the caller.
    virtual IRegisterValue* clone() = 0;
    virtual void setValue(unsigned int value) = 0;
    // The bits set in `mask` take the bits of `value`; the others stay.
    virtual void modifyValue(IRegisterValue* value, IRegisterValue* mask) = 0;
    virtual unsigned int value() const = 0;
};

} // namespace Communication
} // namespace KelCore

#endif // IREGISTERVALUE_H
