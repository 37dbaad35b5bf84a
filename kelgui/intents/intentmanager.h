// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_INTENTS_INTENTMANAGER_H
#define KELGUI_INTENTS_INTENTMANAGER_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace KelGui {
namespace Intents {

class IIntent;
class IIntentExecuteParameter;
class IIntentExecutor;
class IntentUpdateParameter;

// The process-wide register of intents and of the objects that execute them.
// Executing an intent calls, in every registered executor, the slot named
// "<intent name>_execute"; updating it calls "<intent name>_update". So a
// window offers a command by having a slot of that name, and the menus need
// not know who handles what. GUI thread only.
class IntentManager : public QObject
{
    Q_OBJECT

public:
    // The single manager, created on first use, destroyed at program exit.
    static IntentManager* instance();

    // Null arguments are programming errors (fatal assertions). Registering
    // twice registers twice; unregistering removes every occurrence.
    void registerIntent(IIntent* intent);
    void unregisterIntent(IIntent* intent);
    void registerExecutor(IIntentExecutor* executor);
    void unregisterExecutor(IIntentExecutor* executor);

    QList<IIntent*> intents() const { return itsIntents; }

    // The first registered intent of that name (case sensitive), or null.
    IIntent* findIntent(const QString& name) const;

    // Executes the named intent as if no action had triggered it; false when
    // no intent has that name.
    bool executeIntent(const QString& name);

    // Calls "<name>_execute" of every executor, in registration order. Per
    // executor one slot is called: the one taking the parameter
    // (KelGui::Intents::IIntentExecuteParameter*) when it has one, else one
    // without arguments. An intent no executor handles does nothing. The
    // parameter lives only during this call, so executors of another thread
    // are skipped (a queued call would see it deleted).
    void execute(IIntent* intent, IIntentExecuteParameter* parameter);

    // Lets every executor's "<name>_update" slot adjust the parameter, in
    // registration order.
    void update(IIntent* intent, IntentUpdateParameter* parameter);

    // Asks the executors whether the intent is enabled (and checked) now and
    // stores the answer in the intent, which its actions follow. Starts from
    // enabled and the intent's current checked state.
    void updateIntent(IIntent* intent);
    // The same for every registered intent; call it after a change that makes
    // commands available or unavailable (menus update themselves when opened).
    void updateIntents();

private:
    IntentManager();

    struct Executor
    {
        IIntentExecutor* executor;
        // Set at registration: a cross-cast is impossible once the executor is
        // being destroyed, and an executor that is gone without unregistering
        // must be skipped, not called.
        QPointer<QObject> object;
    };

    QList<Executor> liveExecutors() const;
    bool isRegistered(const IIntentExecutor* executor) const;

    QList<IIntent*> itsIntents;
    QList<Executor> itsExecutors;
};

} // namespace Intents
} // namespace KelGui

#endif
