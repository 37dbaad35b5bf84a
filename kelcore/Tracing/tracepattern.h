// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TRACEPATTERN_H
#define TRACEPATTERN_H

#include <QString>

namespace KelCore {
namespace Tracing {

// The trace pattern a telegram carries in the root attribute "Trace" (eight
// hexadecimal digits), and the masks that select telegrams by it.
class TracePattern
{
public:
    // False for a text whose root element is no "Telegram" or whose "Trace"
    // does not convert; reads no further than the root element.
    static bool read(const QString& telegram, unsigned int* pattern);
    // The pattern converts and has a bit in common with the mask, and none
    // with the negative mask.
    static bool matches(const QString& telegram, unsigned int mask, unsigned int negativeMask = 0);
};

} // namespace Tracing
} // namespace KelCore

#endif // TRACEPATTERN_H
