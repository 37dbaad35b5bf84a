// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef NODESTATEMANAGER_H
#define NODESTATEMANAGER_H

#include "Tools/delegate.h"
#include "nodestatecontext.h"
#include "statemanager.h"

namespace KelCore {
namespace Communication {

class ICommunicationNode;

// Brings one node into its desired state and keeps it there: while the node is
// wanted open, each check opens it, asks the check delegate whether it is
// usable and closes it when it is not. Produces the states 0, 2 and 4. A node
// found closed underneath while open is reported closed before it is reopened.
class NodeStateManager : public StateManager
{
    Q_OBJECT

public:
    explicit NodeStateManager(ICommunicationNode* node);
    ~NodeStateManager() override;

    // The owner's health check: a slot "int name(KelCore::Communication::NodeStateContext*)"
    // returning the node's state; anything but 2 closes the node.
    KelCore::Tools::Delegate checkDelegate;

    int checkState() override;
    int lastState() override;
    // Takes effect at the next check.
    virtual void setDesiredState(int state);
    // Desired state open (true) or closed (false), timer on or off, then an
    // immediate check; returns the new state.
    int setActive(bool active) override;
    virtual int setActive(bool active, int desiredState);

    int desiredState() const;
    int previousState() const;
    NodeStateContext* context();

    // Sets the state without a signal; true when the value changed.
    bool setState(int state);

    // Polls until lastState() equals `state` or `timeout` ms have passed.
    bool waitForState(int state, int timeout, int pollInterval, bool processEvents);

signals:
    void stateChanged(KelCore::Communication::NodeStateContext context, int previousState, int currentState);

private:
    bool runCheckDelegate();
    void setStateAndAnnounce(int newState);
    void reopenAfterLoss();

    int itsDesiredState;
    int itsPreviousState;
    int itsState;
    NodeStateContext itsContext;
};

} // namespace Communication
} // namespace KelCore

#endif // NODESTATEMANAGER_H
