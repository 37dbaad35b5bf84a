// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REGISTERVALUE_H
#define REGISTERVALUE_H

#include "iregistervalue.h"
#include "kelerrorcache.h"

namespace KelCore {
namespace Communication {

// A plain 32-bit register value with its own error cache (single mode, no
// predefined errors). Copies and clones carry value and error.
class RegisterValue : public virtual IRegisterValue
{
public:
    RegisterValue();
    explicit RegisterValue(unsigned int value);
    RegisterValue(const RegisterValue& other);
    RegisterValue& operator=(const RegisterValue& other);
    ~RegisterValue() override;

    KelErrorCache* errorCache() override;
    KelError error() override;

    IRegisterValue* clone() override;
    void setValue(unsigned int value) override;
    // Both arguments must be RegisterValues; anything else is fatal.
    void modifyValue(IRegisterValue* value, IRegisterValue* mask) override;
    unsigned int value() const override;

private:
    unsigned int itsValue;
    KelErrorCache itsErrorCache;
};

} // namespace Communication
} // namespace KelCore

#endif // REGISTERVALUE_H
