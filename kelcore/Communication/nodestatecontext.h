// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef NODESTATECONTEXT_H
#define NODESTATECONTEXT_H

#include <QMap>
#include <QMetaType>
#include <QString>

namespace KelCore {
namespace Communication {

class ICommunicationNode;

// What a state change tells about its node: name, node and free properties
// for the code that watches it.
class NodeStateContext
{
public:
    NodeStateContext();
    NodeStateContext(const NodeStateContext& other);
    NodeStateContext& operator=(const NodeStateContext& other);
    virtual ~NodeStateContext();

    QString nodeName() const;
    void setNodeName(QString nodeName);
    ICommunicationNode* communicationNode() const;
    void setCommunicationNode(ICommunicationNode* node);
    QMap<QString, QString>* properties();

private:
    QString itsNodeName;
    ICommunicationNode* itsNode;
    QMap<QString, QString> itsProperties;
};

} // namespace Communication
} // namespace KelCore

Q_DECLARE_METATYPE(KelCore::Communication::NodeStateContext)
Q_DECLARE_METATYPE(KelCore::Communication::NodeStateContext*)

#endif // NODESTATECONTEXT_H
