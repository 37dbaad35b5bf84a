// SPDX-License-Identifier: GPL-3.0-or-later
#include "communicationstackelement.h"

namespace KelCore {
namespace Communication {

// The embedded state manager is built on the node and given the element's name through its
// context, so the manager knows which node it serves. The next element is only linked, never
// owned.
CommunicationStackElement::CommunicationStackElement(QString name, ICommunicationNode* node,
                                                     CommunicationStackElement* next)
    : itsName(std::move(name)),
      itsNext(next),
      itsNode(node),
      itsStateManager(node),
      itsStateManagerPointer(&itsStateManager)
{
    itsStateManager.context()->setNodeName(itsName);
}

CommunicationStackElement::~CommunicationStackElement()
{
    // The embedded manager is a member and is destroyed with the element. Only a manager the
    // pointer refers to elsewhere is deleted here.
    if (itsStateManagerPointer != &itsStateManager)
        delete itsStateManagerPointer;
}

CommunicationStackElement* CommunicationStackElement::next()
{
    return itsNext;
}

QString CommunicationStackElement::name()
{
    return itsName;
}

ICommunicationNode* CommunicationStackElement::node()
{
    return itsNode;
}

NodeStateManager* CommunicationStackElement::stateManager()
{
    // Returned through the pointer, which starts out at the embedded manager.
    return itsStateManagerPointer;
}

} // namespace Communication
} // namespace KelCore
