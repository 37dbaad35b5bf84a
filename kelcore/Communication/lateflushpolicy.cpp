// SPDX-License-Identifier: GPL-3.0-or-later
#include "lateflushpolicy.h"

namespace KelCore {
namespace Communication {

bool LateFlushPolicy::flushImmediately() const
{
    return false;
}

} // namespace Communication
} // namespace KelCore
