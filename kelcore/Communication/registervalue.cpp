// SPDX-License-Identifier: GPL-3.0-or-later
#include "registervalue.h"

#include "kelassert.h"

namespace KelCore {
namespace Communication {

RegisterValue::RegisterValue()
    : RegisterValue(0)
{
}

RegisterValue::RegisterValue(unsigned int value)
    : itsValue(value),
      itsErrorCache(KelErrorCache::SingleMode)
{
}

// Copies the value, and copies the error cache through the cache's own copy constructor.
RegisterValue::RegisterValue(const RegisterValue& other)
    : IErrorSource(other),
      IRegisterValue(other),
      itsValue(other.itsValue),
      itsErrorCache(other.itsErrorCache)
{
}

RegisterValue& RegisterValue::operator=(const RegisterValue& other)
{
    if (this == &other)
        return *this;
    itsValue = other.itsValue;
    // Reading an error cache locks it, so even a const source is asked through a mutable path.
    const KelError otherError = const_cast<KelErrorCache&>(other.itsErrorCache).error();
    // Clears first so an earlier error of this value does not survive when other holds none.
    itsErrorCache.clear();
    if (otherError.isError())
        itsErrorCache.setError(otherError);
    return *this;
}

RegisterValue::~RegisterValue() = default;

KelErrorCache* RegisterValue::errorCache()
{
    return &itsErrorCache;
}

KelError RegisterValue::error()
{
    return itsErrorCache.error();
}

IRegisterValue* RegisterValue::clone()
{
    return new RegisterValue(*this);
}

// Only the number changes; the error cache is left as it is.
void RegisterValue::setValue(unsigned int value)
{
    itsValue = value;
}

void RegisterValue::modifyValue(IRegisterValue* value, IRegisterValue* mask)
{
    // The error caches of value and mask are ignored; only their numbers count.
    auto* modValue = dynamic_cast<RegisterValue*>(value);
    KEL_ASSERT_NOT_NULL(modValue);
    auto* modMask = dynamic_cast<RegisterValue*>(mask);
    KEL_ASSERT_NOT_NULL(modMask);
    // Bits set in the mask come from value and the rest stay: old 0xAB, value 0x0F, mask 0xF0 give
    // (0xF0 & 0x0F) | (0xAB & 0x0F) = 0x0B.
    const unsigned int m = modMask->value();
    setValue((m & modValue->value()) | (itsValue & ~m));
}

unsigned int RegisterValue::value() const
{
    return itsValue;
}

} // namespace Communication
} // namespace KelCore
