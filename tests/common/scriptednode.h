// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SCRIPTEDNODE_H
#define SCRIPTEDNODE_H

// A communication node double: opening can be made to fail, every open,
// isOpen, close and setNextNode call is counted (isOpen calls show that a
// state manager's timer ticked), and an optional shared log records the
// order of closes and deletions across several nodes.

#include "Communication/icommunicationnode.h"
#include "Communication/nodestatemanager.h"
#include "kelerrorcache.h"

#include <QString>
#include <QStringList>

class ScriptedNode : public virtual KelCore::Communication::ICommunicationNode
{
public:
    explicit ScriptedNode(QString name = QString(), QStringList* log = nullptr)
        : name(std::move(name)),
          log(log),
          itsErrorCache(KelErrorCache::SingleMode)
    {
    }

    ~ScriptedNode() override
    {
        if (log)
            log->append(QStringLiteral("delete ") + name);
    }

    KelErrorCache* errorCache() override { return &itsErrorCache; }
    KelError error() override { return itsErrorCache.error(); }

    bool open() override
    {
        ++openCalls;
        isOpenFlag = openSucceeds;
        return openSucceeds;
    }

    bool isOpen() override
    {
        ++isOpenCalls;
        return isOpenFlag;
    }

    bool close() override
    {
        ++closeCalls;
        isOpenFlag = false;
        if (log)
            log->append(QStringLiteral("close ") + name);
        return true;
    }

    bool setNextNode(KelCore::Communication::ICommunicationNode* node) override
    {
        ++setNextNodeCalls;
        nextNode = node;
        return acceptNextNode;
    }

    QString name;
    QStringList* log;
    bool openSucceeds = true;
    bool acceptNextNode = true;
    bool isOpenFlag = false;
    int openCalls = 0;
    int isOpenCalls = 0;
    int closeCalls = 0;
    int setNextNodeCalls = 0;
    KelCore::Communication::ICommunicationNode* nextNode = nullptr;

private:
    KelErrorCache itsErrorCache;
};

// A state manager ticking on a node of its own, as a clock for tests that
// must show that something else did not happen while timers ran: once its
// node has been checked `ticks` times, every other timer of that interval
// had its chances too.
class TickingReference
{
public:
    explicit TickingReference(int intervalMs)
        : itsManager(&itsNode)
    {
        itsManager.setTimerInterval(intervalMs);
        itsManager.setActive(true);
    }
    int checks() const { return itsNode.isOpenCalls; }

private:
    ScriptedNode itsNode;
    KelCore::Communication::NodeStateManager itsManager;
};

#endif // SCRIPTEDNODE_H
