// SPDX-License-Identifier: GPL-3.0-or-later
#include "nodestatecontext.h"

#include "kelassert.h"

namespace KelCore {
namespace Communication {

NodeStateContext::NodeStateContext()
    : itsNode(nullptr)
{
}

// The node pointer is copied, not the node it points to; the name and property map are copied by
// value.
NodeStateContext::NodeStateContext(const NodeStateContext& other) = default;

NodeStateContext& NodeStateContext::operator=(const NodeStateContext& other) = default;

NodeStateContext::~NodeStateContext() = default;

QString NodeStateContext::nodeName() const
{
    return itsNodeName;
}

void NodeStateContext::setNodeName(QString nodeName)
{
    itsNodeName = std::move(nodeName);
}

ICommunicationNode* NodeStateContext::communicationNode() const
{
    return itsNode;
}

void NodeStateContext::setCommunicationNode(ICommunicationNode* node)
{
    // Once set, the node is never null, but a default-constructed context returns null from
    // communicationNode until this is called.
    KEL_ASSERT_NOT_NULL(node);
    itsNode = node;
}

// Callers edit the properties in place through this pointer, which lives only as long as this
// context; a copy, such as the one stateChanged carries, keeps the properties of that moment.
QMap<QString, QString>* NodeStateContext::properties()
{
    return &itsProperties;
}

} // namespace Communication
} // namespace KelCore
