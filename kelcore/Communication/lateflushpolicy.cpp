#include "lateflushpolicy.h"

namespace KelCore {
namespace Communication {

bool LateFlushPolicy::flushImmediately() const
{
    return false;
}

} // namespace Communication
} // namespace KelCore
