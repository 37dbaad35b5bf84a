// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef COMMUNICATIONSTACK_H
#define COMMUNICATIONSTACK_H

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

namespace KelCore {
namespace Communication {

class CommunicationStackElement;
class ICommunicationNode;
class IComDriver;
class IComExecutor;
class NodeStateManager;

// Named nodes wired into chains: a forest over one root, each element resting
// on the element of its next node. Every node gets a state manager; nothing is
// opened on insertion.
class CommunicationStack : public QObject
{
    Q_OBJECT

public:
    explicit CommunicationStack(QObject* parent = nullptr);
    // Elements still present are deleted (their managers stop); nodes are
    // neither closed nor deleted. Owners empty the stack with clearElements first.
    ~CommunicationStack() override;

    void setName(QString name);
    QString name() const;

    // False, changing nothing, when a next node is named but unknown.
    bool insertNode(QString nodeName, ICommunicationNode* node, QString nextNodeName);
    bool insertNode(QString nodeName, ICommunicationNode* node, ICommunicationNode* nextNode);

    // Only a top element can be removed; its manager is deactivated (closing
    // the node) and, with `deleteNode`, the node is deleted.
    bool removeElement(CommunicationStackElement* element, bool deleteNode);
    // Removes everything from the top down.
    bool clearElements(bool deleteNodes);

    CommunicationStackElement* findElement(QString nodeName) const;
    bool tryGetElementByName(QString nodeName, CommunicationStackElement** element) const;
    bool tryGetElementByNode(ICommunicationNode* node, CommunicationStackElement** element) const;
    bool tryGetStateManager(QString nodeName, NodeStateManager** stateManager) const;
    bool tryGetStateManager(ICommunicationNode* node, NodeStateManager** stateManager) const;

    CommunicationStackElement* rootElement() const;
    // The upper ends of the chains, in insertion order.
    QList<CommunicationStackElement*> topElements() const;
    // Every element, in ascending order of node names.
    QList<CommunicationStackElement*> elements() const;

    // The node of the first element (by node name) that is an executor / a driver.
    virtual IComExecutor* comExecutor();
    virtual IComDriver* comDriver();

signals:
    void initialized();
    void deinitialized();

protected:
    bool insertNodeInternal(QString nodeName, ICommunicationNode* node, CommunicationStackElement* nextElement);

    QString itsName;
    // Owns the elements.
    QMap<QString, CommunicationStackElement*> itsStackElements;
    CommunicationStackElement* itsRootStackElement;
    QList<CommunicationStackElement*> itsTopElements;
};

} // namespace Communication
} // namespace KelCore

#endif // COMMUNICATIONSTACK_H
