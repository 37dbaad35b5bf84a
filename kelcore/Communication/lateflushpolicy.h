// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LATEFLUSHPOLICY_H
#define LATEFLUSHPOLICY_H

#include "streampolicy.h"

namespace KelCore {
namespace Communication {

// Answers are read only when the caller flushes (or appends a flush object).
class LateFlushPolicy : public StreamPolicy
{
public:
    bool flushImmediately() const override;
};

} // namespace Communication
} // namespace KelCore

#endif // LATEFLUSHPOLICY_H
