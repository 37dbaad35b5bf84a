// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef COMMUNICATIONSTACKELEMENT_H
#define COMMUNICATIONSTACKELEMENT_H

#include "nodestatemanager.h"

#include <QString>

namespace KelCore {
namespace Communication {

class ICommunicationNode;

// One named node of a communication stack with the state manager that opens
// and watches it. The node is not owned.
class CommunicationStackElement
{
public:
    CommunicationStackElement(QString name, ICommunicationNode* node, CommunicationStackElement* next);
    CommunicationStackElement(const CommunicationStackElement&) = delete;
    CommunicationStackElement& operator=(const CommunicationStackElement&) = delete;
    virtual ~CommunicationStackElement();

    // The element below, null for the root.
    virtual CommunicationStackElement* next();
    virtual QString name();
    virtual ICommunicationNode* node();
    virtual NodeStateManager* stateManager();

private:
    QString itsName;
    CommunicationStackElement* itsNext;
    ICommunicationNode* itsNode;
    NodeStateManager itsStateManager;
    NodeStateManager* itsStateManagerPointer;
};

} // namespace Communication
} // namespace KelCore

#endif // COMMUNICATIONSTACKELEMENT_H
