// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STREAMPOLICY_H
#define STREAMPOLICY_H

namespace KelCore {
namespace Communication {

// Decides whether appending to a stream also reads the answers at once.
class StreamPolicy
{
public:
    virtual ~StreamPolicy() = default;
    virtual bool flushImmediately() const = 0;
};

} // namespace Communication
} // namespace KelCore

#endif // STREAMPOLICY_H
