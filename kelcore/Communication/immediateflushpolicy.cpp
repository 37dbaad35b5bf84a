// SPDX-License-Identifier: GPL-3.0-or-later
#include "immediateflushpolicy.h"

namespace KelCore {
namespace Communication {

bool ImmediateFlushPolicy::flushImmediately() const
{
    return true;
}

} // namespace Communication
} // namespace KelCore
