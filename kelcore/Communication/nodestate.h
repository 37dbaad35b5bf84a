// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef NODESTATE_H
#define NODESTATE_H

#include <QString>
#include <QStringList>

namespace KelCore {
namespace Communication {

// The states a node state manager reports, and their texts.
class NodeState
{
public:
    enum State { Unknown = 0, Opening = 1, Open = 2, Closing = 3, Closed = 4 };

    // The five state texts, then the text for any value out of range.
    static const QStringList stateStrings;

    static QString stateToString(int state);
};

} // namespace Communication
} // namespace KelCore

#endif // NODESTATE_H
