// SPDX-License-Identifier: GPL-3.0-or-later
#include "registerinfo.h"

#include "kelassert.h"

namespace KelCore {
namespace Communication {

// Equal only when both key() results hold the same bytes; a null other is fatal.
bool RegisterInfo::equals(IRegisterInfo* other)
{
    KEL_ASSERT_NOT_NULL(other);
    return key() == other->key();
}

bool RegisterInfo::operator<(IRegisterInfo* other)
{
    KEL_ASSERT_NOT_NULL(other);
    return key() < other->key();
}

// Fixed text; RegisterInfoStd and VirtualRegisterInfo replace it with their address or name.
QString RegisterInfo::toString()
{
    return QStringLiteral("RegisterInfo");
}

} // namespace Communication
} // namespace KelCore
