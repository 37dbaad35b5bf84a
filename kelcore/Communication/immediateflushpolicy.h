// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef IMMEDIATEFLUSHPOLICY_H
#define IMMEDIATEFLUSHPOLICY_H

#include "streampolicy.h"

namespace KelCore {
namespace Communication {

// Every append through operator<< is followed by a flush.
class ImmediateFlushPolicy : public StreamPolicy
{
public:
    bool flushImmediately() const override;
};

} // namespace Communication
} // namespace KelCore

#endif // IMMEDIATEFLUSHPOLICY_H
