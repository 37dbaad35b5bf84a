// SPDX-License-Identifier: GPL-3.0-or-later
#include "nodestatemanager.h"

#include "icommunicationnode.h"
#include "kelassert.h"
#include "nodestate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace KelCore {
namespace Communication {

NodeStateManager::NodeStateManager(ICommunicationNode* node)
    : StateManager(nullptr),
      itsDesiredState(NodeState::Unknown),
      itsPreviousState(NodeState::Unknown),
      itsState(NodeState::Unknown)
{
    KEL_ASSERT_NOT_NULL(node);
    // Watchers may connect across threads and spy on the signal.
    qRegisterMetaType<KelCore::Communication::NodeStateContext>();
    qRegisterMetaType<KelCore::Communication::NodeStateContext*>();
    itsContext.setCommunicationNode(node);
}

NodeStateManager::~NodeStateManager() = default;

int NodeStateManager::checkState()
{
    ICommunicationNode* node = itsContext.communicationNode();
    int newState = NodeState::Unknown;
    if (itsDesiredState == NodeState::Open) {
        bool usable = node->isOpen();
        if (!usable && itsState == NodeState::Open) {
            // Closed underneath (an I/O error, a failed write, an unplug). Reopening
            // at once would hide the loss: whatever listens to an open (the stack's
            // configuration, the module activation) would never run for the new
            // device. The closed state is announced first; the reopen follows as
            // soon as the listeners (also the queued ones) have seen it.
            node->close();
            setStateAndAnnounce(NodeState::Closed);
            QMetaObject::invokeMethod(this, &NodeStateManager::reopenAfterLoss, Qt::QueuedConnection);
            return itsState;
        }
        if (!usable)
            usable = node->open() && node->isOpen();
        if (usable && checkDelegate.isSet())
            usable = runCheckDelegate();
        if (!usable)
            node->close();
        newState = usable ? NodeState::Open : NodeState::Closed;
    } else if (itsDesiredState == NodeState::Closed) {
        node->close();
        newState = NodeState::Closed;
    }

    setStateAndAnnounce(newState);
    return newState;
}

void NodeStateManager::setStateAndAnnounce(int newState)
{
    if (setState(newState))
        emit stateChanged(itsContext, itsPreviousState, itsState);
}

void NodeStateManager::reopenAfterLoss()
{
    // Only when still wanted open and nobody brought the node back meanwhile.
    if (isActive() && itsDesiredState == NodeState::Open && itsState == NodeState::Closed)
        checkState();
}

bool NodeStateManager::runCheckDelegate()
{
    int result = NodeState::Unknown;
    NodeStateContext* context = &itsContext;
    // A call that cannot be made (no such slot, other signature) counts as a failed check.
    const bool invoked =
        checkDelegate.invoke(Q_RETURN_ARG(int, result), Q_ARG(KelCore::Communication::NodeStateContext*, context));
    return invoked && result == NodeState::Open;
}

int NodeStateManager::lastState()
{
    return itsState;
}

void NodeStateManager::setDesiredState(int state)
{
    itsDesiredState = state;
}

int NodeStateManager::setActive(bool active)
{
    return setActive(active, active ? NodeState::Open : NodeState::Closed);
}

int NodeStateManager::setActive(bool active, int desiredState)
{
    itsDesiredState = desiredState;
    StateManager::setActive(active);
    return checkState();
}

int NodeStateManager::desiredState() const
{
    return itsDesiredState;
}

int NodeStateManager::previousState() const
{
    return itsPreviousState;
}

NodeStateContext* NodeStateManager::context()
{
    return &itsContext;
}

bool NodeStateManager::setState(int state)
{
    if (state == itsState)
        return false;
    itsPreviousState = itsState;
    itsState = state;
    return true;
}

bool NodeStateManager::waitForState(int state, int timeout, int pollInterval, bool processEvents)
{
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        if (processEvents)
            QCoreApplication::processEvents();
        if (lastState() == state)
            return true;
        if (elapsed.elapsed() >= timeout)
            return false;
        QThread::msleep(static_cast<unsigned long>(qMax(0, pollInterval)));
    }
}

} // namespace Communication
} // namespace KelCore
