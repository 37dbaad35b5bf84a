// SPDX-License-Identifier: GPL-3.0-or-later
#include "nodestate.h"

namespace KelCore {
namespace Communication {

// The order must match the State enum: indices 0 to 4 are the states, and index 5 (Closed + 1) is
// the text for out-of-range values.
const QStringList NodeState::stateStrings = {
    QStringLiteral("unknown"), QStringLiteral("opening"), QStringLiteral("open"),
    QStringLiteral("closing"), QStringLiteral("closed"),  QStringLiteral("invalid state (out of bounds)")};

QString NodeState::stateToString(int state)
{
    // For example, -1 and 7 both give entry 5, so no value can index past the list.
    if (state < Unknown || state > Closed)
        return stateStrings.at(Closed + 1);
    return stateStrings.at(state);
}

} // namespace Communication
} // namespace KelCore
