// SPDX-License-Identifier: GPL-3.0-or-later
#include "cachemappingentry.h"

namespace KelCore {
namespace Register {

// Everything starts empty: zero width, so sliceMask() is 0, and the pointers stay null until the
// register cache fills them.
CacheMappingEntry::CacheMappingEntry()
    : lsb(0),
      bitWidth(0),
      realLsb(0),
      registerInfo(nullptr),
      realRegisterInfo(nullptr),
      registerValue(nullptr),
      realRegisterValue(nullptr)
{
}

CacheMappingEntry::~CacheMappingEntry() = default;

unsigned int CacheMappingEntry::sliceMask() const
{
    if (bitWidth <= 0)
        return 0;
    // 1u << 32 would be undefined, so a width of 32 or more takes the full mask. For example,
    // width 4 gives (1 << 4) - 1 = 0xF.
    return bitWidth >= 32 ? 0xFFFFFFFFu : (1u << bitWidth) - 1;
}

} // namespace Register
} // namespace KelCore
