// SPDX-License-Identifier: GPL-3.0-or-later
#include "communicationstack.h"

#include "communicationstackelement.h"
#include "icomdriver.h"
#include "icomexecutor.h"
#include "icommunicationnode.h"
#include "kelassert.h"

namespace KelCore {
namespace Communication {

// Keeps a tree of named communication nodes: one root element without a next element, and every
// other element linked through next to the element it sits on. itsStackElements maps names to the
// elements the stack owns; itsTopElements lists the elements nothing sits on, and only those can
// be removed, so a stack is taken down from the top. Inserting on an element also links the new
// node to that element's node through setNextNode. Lookups by node scan all elements.
CommunicationStack::CommunicationStack(QObject* parent)
    : QObject(parent),
      itsRootStackElement(nullptr)
{
}

CommunicationStack::~CommunicationStack()
{
    // A forgotten element would keep a running timer on a node its owner may
    // already have deleted.
    qDeleteAll(itsStackElements);
}

void CommunicationStack::setName(QString name)
{
    itsName = std::move(name);
}

QString CommunicationStack::name() const
{
    return itsName;
}

bool CommunicationStack::insertNode(QString nodeName, ICommunicationNode* node, QString nextNodeName)
{
    // An empty next name means the node becomes the root.
    CommunicationStackElement* nextElement = nullptr;
    if (!nextNodeName.isEmpty()) {
        nextElement = findElement(nextNodeName);
        if (!nextElement)
            return false;
    }
    return insertNodeInternal(std::move(nodeName), node, nextElement);
}

bool CommunicationStack::insertNode(QString nodeName, ICommunicationNode* node, ICommunicationNode* nextNode)
{
    CommunicationStackElement* nextElement = nullptr;
    // A null next node means the node becomes the root; a next node that is in no element fails.
    if (nextNode && !tryGetElementByNode(nextNode, &nextElement))
        return false;
    return insertNodeInternal(std::move(nodeName), node, nextElement);
}

bool CommunicationStack::insertNodeInternal(QString nodeName, ICommunicationNode* node,
                                            CommunicationStackElement* nextElement)
{
    KEL_ASSERT(!nodeName.isNull(), "Node name not set.");
    KEL_ASSERT(!nodeName.isEmpty(), "Node name is empty.");
    KEL_ASSERT_NOT_NULL(node);
    KEL_ASSERT(!itsStackElements.contains(nodeName), "CommunicationStack already contains a node with the same name.");
    // The first node must be the root, and every later one must name an element to sit on, so
    // there is exactly one root.
    KEL_ASSERT((nextElement == nullptr && itsRootStackElement == nullptr)
                   || (nextElement != nullptr && itsRootStackElement != nullptr),
               "CommunicationStack already contains a root element or no next element is given.");

    // The link is made before the element exists, so a node that refuses it leaves the stack
    // unchanged.
    if (nextElement && !node->setNextNode(nextElement->node()))
        return false;

    auto* element = new CommunicationStackElement(nodeName, node, nextElement);
    itsStackElements.insert(nodeName, element);
    // The element underneath is no longer a top; several elements may sit on the same one.
    if (nextElement)
        itsTopElements.removeAll(nextElement);
    else
        itsRootStackElement = element;
    // A newly inserted element is always a top element.
    itsTopElements.append(element);
    return true;
}

bool CommunicationStack::removeElement(CommunicationStackElement* element, bool deleteNode)
{
    // An element that something still sits on is refused.
    if (!element || !itsTopElements.contains(element))
        return false;

    const QString name = element->name();
    itsStackElements.remove(name);
    itsTopElements.removeAll(element);

    // Every other element's chain of next links ends at the root, so the root is a top element
    // only when it is the last one left.
    if (element == itsRootStackElement) {
        itsRootStackElement = nullptr;
    } else {
        CommunicationStackElement* below = element->next();
        bool stillCarried = false;
        // The removed element has already left itsStackElements, so it does not count itself.
        // Example: A and B both sit on C; removing A leaves C carried by B, so it stays off the
        // tops, and removing B afterwards makes C a top again.
        for (CommunicationStackElement* other : qAsConst(itsStackElements)) {
            if (other->next() == below) {
                stillCarried = true;
                break;
            }
        }
        if (below && !stillCarried && !itsTopElements.contains(below))
            itsTopElements.append(below);
    }

    // The element's state manager is switched off before the element is deleted.
    element->stateManager()->setActive(false);
    // Without deleteNode the caller keeps the node.
    if (deleteNode)
        delete element->node();
    delete element;
    return true;
}

bool CommunicationStack::clearElements(bool deleteNodes)
{
    bool result = true;
    // Each removal can make the element below a top, so the loop goes on until no top is left; one
    // failed removal makes the result false without stopping the others.
    while (!itsTopElements.isEmpty())
        result = removeElement(itsTopElements.first(), deleteNodes) && result;
    return result;
}

CommunicationStackElement* CommunicationStack::findElement(QString nodeName) const
{
    return itsStackElements.value(nodeName, nullptr);
}

bool CommunicationStack::tryGetElementByName(QString nodeName, CommunicationStackElement** element) const
{
    CommunicationStackElement* found = findElement(nodeName);
    if (element)
        *element = found;
    return found != nullptr;
}

bool CommunicationStack::tryGetElementByNode(ICommunicationNode* node, CommunicationStackElement** element) const
{
    // Linear scan; the first element holding that node is returned.
    for (CommunicationStackElement* candidate : itsStackElements) {
        if (candidate->node() == node) {
            if (element)
                *element = candidate;
            return true;
        }
    }
    return false;
}

bool CommunicationStack::tryGetStateManager(QString nodeName, NodeStateManager** stateManager) const
{
    CommunicationStackElement* element = nullptr;
    const bool found = tryGetElementByName(nodeName, &element);
    // The output is set to null when the name is not found.
    if (stateManager)
        *stateManager = found ? element->stateManager() : nullptr;
    return found;
}

bool CommunicationStack::tryGetStateManager(ICommunicationNode* node, NodeStateManager** stateManager) const
{
    CommunicationStackElement* element = nullptr;
    const bool found = tryGetElementByNode(node, &element);
    if (stateManager)
        *stateManager = found ? element->stateManager() : nullptr;
    return found;
}

CommunicationStackElement* CommunicationStack::rootElement() const
{
    return itsRootStackElement;
}

QList<CommunicationStackElement*> CommunicationStack::topElements() const
{
    return itsTopElements;
}

QList<CommunicationStackElement*> CommunicationStack::elements() const
{
    return itsStackElements.values();
}

IComExecutor* CommunicationStack::comExecutor()
{
    // The first element whose node is an executor in the container's iteration order; null when
    // none is.
    for (CommunicationStackElement* element : qAsConst(itsStackElements)) {
        if (auto* executor = dynamic_cast<IComExecutor*>(element->node()))
            return executor;
    }
    return nullptr;
}

IComDriver* CommunicationStack::comDriver()
{
    for (CommunicationStackElement* element : qAsConst(itsStackElements)) {
        if (auto* driver = dynamic_cast<IComDriver*>(element->node()))
            return driver;
    }
    return nullptr;
}

} // namespace Communication
} // namespace KelCore
