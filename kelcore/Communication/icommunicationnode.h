// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ICOMMUNICATIONNODE_H
#define ICOMMUNICATIONNODE_H

#include "ierrorsource.h"

namespace KelCore {
namespace Communication {

// A layer of a communication stack: it can be opened and closed and is told
// which node lies below it.
class ICommunicationNode : public virtual IErrorSource
{
public:
    ~ICommunicationNode() override = default;

    virtual bool open() = 0;
    virtual bool isOpen() = 0;
    virtual bool close() = 0;
    // A node at the bottom accepts any value and ignores it.
    virtual bool setNextNode(ICommunicationNode* node) = 0;
};

} // namespace Communication
} // namespace KelCore

#endif // ICOMMUNICATIONNODE_H
