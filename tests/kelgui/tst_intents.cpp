// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QThread>
#include <QToolBar>
#include <QtTest>

#include "deathtest.h"
#include "intents/iintentexecutor.h"
#include "intents/intent.h"
#include "intents/intentaction.h"
#include "intents/intentexecuteparametercheckable.h"
#include "intents/intentgroup.h"
#include "intents/intentmanager.h"
#include "intents/intentseparator.h"
#include "intents/intentupdateparameter.h"
#include "tools/barcreator.h"

#include <memory>

using namespace KelGui::Intents;

namespace {

// The manager is process-wide, so registrations from one test stay unless they are removed.
// Registrations exists to remove them.
IntentManager* manager()
{
    return IntentManager::instance();
}

// Turns the execute parameter into a log token: "null" when there is none, the checked state for a
// checkable parameter, and "other" for any other type.
QString describe(IIntentExecuteParameter* parameter)
{
    if (!parameter)
        return QStringLiteral("null");
    auto* checkable = dynamic_cast<IntentExecuteParameterCheckable*>(parameter);
    if (!checkable)
        return QStringLiteral("other");
    return checkable->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
}

} // namespace

// Writes every call of its intent slots into a shared log as "tag:slot:parameter".
class RecordingExecutor : public QObject, public IIntentExecutor
{
    Q_OBJECT
    Q_INTERFACES(KelGui::Intents::IIntentExecutor)

public:
    // The log is not owned and must outlive the executor.
    RecordingExecutor(QString tag, QStringList* log)
        : itsTag(std::move(tag)),
          itsLog(log)
    {
    }

    // Read by intSave_update: when false, this executor keeps the save intent disabled.
    bool saveAvailable = true;
    // Set from a checkable parameter in intShowLog_execute, and reported back as the checked state
    // in intShowLog_update.
    bool logVisible = false;
    // When set, the call is logged but logVisible stays unchanged, so the update that follows can
    // uncheck the intent.
    bool refuseLog = false; // e.g. the log window cannot be shown
    // Called from the next intSave_execute, to change the registrations mid-call.
    std::function<void()> duringSave;

public slots:
    // Logs first, then runs the hook, so the log shows this call even when the hook changes the
    // registrations.
    void intSave_execute(KelGui::Intents::IIntentExecuteParameter* parameter)
    {
        itsLog->append(itsTag + QStringLiteral(":save:") + describe(parameter));
        if (duringSave)
            duringSave();
    }

    void intSave_update(KelGui::Intents::IntentUpdateParameter* parameter)
    {
        itsLog->append(itsTag + QStringLiteral(":save-update"));
        // Combines with the current enabled state instead of setting it outright, so a refusal
        // from any one executor lasts through the others. For example, true from the first and
        // false from the second leaves it disabled.
        parameter->setEnabled(parameter->isEnabled() && saveAvailable);
    }

    // Without parameter: an executor that does not care how it was triggered.
    void intQuit_execute() { itsLog->append(itsTag + QStringLiteral(":quit")); }

    void intShowLog_execute(KelGui::Intents::IIntentExecuteParameter* parameter)
    {
        // A null parameter, from an execute call without an action, leaves logVisible unchanged.
        itsLog->append(itsTag + QStringLiteral(":log:") + describe(parameter));
        auto* checkable = dynamic_cast<IntentExecuteParameterCheckable*>(parameter);
        if (checkable && !refuseLog)
            logVisible = checkable->isChecked();
    }

    // This is how the update after an execution can override the checked state the action
    // produced.
    void intShowLog_update(KelGui::Intents::IntentUpdateParameter* parameter) { parameter->setChecked(logVisible); }

private:
    QString itsTag;
    QStringList* itsLog;
};

// Offers the same intent twice (with and without parameter) and overrides a
// slot of its base: each intent must still run exactly one slot per executor.
class DerivedExecutor : public RecordingExecutor
{
    Q_OBJECT

public:
    using RecordingExecutor::RecordingExecutor;
    // Must be set before any intent runs, because both save slots write through it.
    QStringList* derivedLog = nullptr;

public slots:
    // Same signature as the base slot, so it hides it. Each executor gets exactly one call.
    void intSave_execute(KelGui::Intents::IIntentExecuteParameter* parameter)
    {
        derivedLog->append(QStringLiteral("derived:save:") + describe(parameter));
    }
    // An overload without a parameter. The tests expect it not to be called while the parameter
    // version exists.
    void intSave_execute() { derivedLog->append(QStringLiteral("derived:save:no-argument")); }
};

// An executor that is no QObject is skipped.
class PlainExecutor : public IIntentExecutor
{
};

// A QObject executor without any intent slot.
class SilentExecutor : public QObject, public IIntentExecutor
{
};

// Every intent and executor of a test is removed again, so tests do not see
// each other's registrations in the process-wide manager.
class Registrations
{
public:
    // Executors are unregistered first, then the owned ones are deleted. Through QPointer, any
    // that a test already deleted are null, and deleting null does nothing. The intents are
    // destroyed after this body, as members, and removing them is left to their own destruction.
    ~Registrations()
    {
        for (IIntentExecutor* executor : itsExecutors)
            manager()->unregisterExecutor(executor);
        for (const QPointer<QObject>& object : itsOwned)
            delete object.data();
    }

    // The description is the text plus " (description)", which later checks expect as the tool tip
    // and status tip.
    Intent* intent(const char* name, const QString& text, int checkable = 0, QIcon icon = QIcon())
    {
        itsIntents.emplace_back(new Intent(name, text, icon, text + QStringLiteral(" (description)"), checkable));
        return itsIntents.back().get();
    }

    // Registers the executor; a QObject one is deleted at the end unless a test deleted it.
    template <typename T>
    T* add(T* executor)
    {
        // Registers first, then tracks the executor. One that is no QObject, such as
        // PlainExecutor, is only unregistered at the end and never deleted, since it lives on the
        // stack.
        manager()->registerExecutor(executor);
        itsExecutors.append(executor);
        if (auto* object = dynamic_cast<QObject*>(executor))
            itsOwned.append(object);
        return executor;
    }

private:
    std::vector<std::unique_ptr<Intent>> itsIntents;
    QList<IIntentExecutor*> itsExecutors;
    QList<QPointer<QObject>> itsOwned;
};

// Separators appear as "|", so the expected lists read like the bars.
QStringList actionTexts(const QList<QAction*>& actions)
{
    QStringList texts;
    for (QAction* action : actions)
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

// Each of these cases passes null or a self-containing group and must stop at an assertion.
// nullArgumentsAreFatal checks where each one stopped and what it printed.
KEL_DEATH_CASE(registerNullIntent)
{
    manager()->registerIntent(nullptr);
}
KEL_DEATH_CASE(unregisterNullIntent)
{
    manager()->unregisterIntent(nullptr);
}
KEL_DEATH_CASE(registerNullExecutor)
{
    manager()->registerExecutor(nullptr);
}
KEL_DEATH_CASE(unregisterNullExecutor)
{
    manager()->unregisterExecutor(nullptr);
}
KEL_DEATH_CASE(addNullItem)
{
    IntentGroup("File").addItem(nullptr);
}
KEL_DEATH_CASE(removeNullItem)
{
    IntentGroup("File").removeItem(nullptr);
}
KEL_DEATH_CASE(menuBarNull)
{
    IntentGroup group("MainMenu");
    KelGui::Tools::createMenuBar(nullptr, &group);
}
KEL_DEATH_CASE(menuBarGroupNull)
{
    QMenuBar bar;
    KelGui::Tools::createMenuBar(&bar, nullptr);
}
KEL_DEATH_CASE(toolBarNull)
{
    IntentGroup group("Tools");
    KelGui::Tools::createToolBar(nullptr, &group);
}
KEL_DEATH_CASE(toolBarGroupNull)
{
    QToolBar bar;
    KelGui::Tools::createToolBar(&bar, nullptr);
}
// The outer group contains the inner one, and the inner one contains the outer. Building a menu
// bar from them must assert that a group contains itself.
KEL_DEATH_CASE(groupContainsItself)
{
    IntentGroup outer("MainMenu");
    IntentGroup inner("File");
    outer.addItem(&inner);
    inner.addItem(&outer);
    QMenuBar bar;
    KelGui::Tools::createMenuBar(&bar, &outer);
}

class TestIntents : public QObject
{
    Q_OBJECT

private slots:
    // The slot called is the intent's name plus "_execute".
    void executesTheSlotNamedAfterTheIntent()
    {
        Registrations r;
        QStringList log;
        r.add(new RecordingExecutor(QStringLiteral("a"), &log));
        r.intent("intSave", QStringLiteral("Save"));

        QVERIFY(manager()->executeIntent(QStringLiteral("intSave")));
        // Run without an action: no parameter.
        QCOMPARE(log.filter(QStringLiteral(":save:")), QStringList{QStringLiteral("a:save:null")});
    }

    // The silent executor has no intSave slot, and the plain one is no QObject. Only the two
    // recording executors run, in the order they were added.
    void everyExecutorWithTheSlotRunsInRegistrationOrder()
    {
        Registrations r;
        QStringList log;
        r.add(new RecordingExecutor(QStringLiteral("first"), &log));
        r.add(new SilentExecutor);
        r.add(new RecordingExecutor(QStringLiteral("second"), &log));
        PlainExecutor plain;
        r.add(&plain); // no QObject: skipped
        Intent* save = r.intent("intSave", QStringLiteral("Save"));

        manager()->execute(save, nullptr);
        QCOMPARE(log, (QStringList{QStringLiteral("first:save:null"), QStringLiteral("second:save:null")}));
    }

    void anIntentNobodyHandlesDoesNothing()
    {
        Registrations r;
        QStringList log;
        r.add(new RecordingExecutor(QStringLiteral("a"), &log));
        r.intent("intNobodyHandlesThis", QStringLiteral("Orphan"));

        // Executing a registered intent succeeds even when no executor has its slot. Only an
        // unknown name makes executeIntent return false.
        QVERIFY(manager()->executeIntent(QStringLiteral("intNobodyHandlesThis")));
        QVERIFY(log.filter(QStringLiteral("save")).isEmpty());
        QVERIFY(!manager()->executeIntent(QStringLiteral("intNotRegistered")));
    }

    void findIntentComparesWholeNamesWithCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("exact") << QStringLiteral("intSaveConfiguration") << true;
        QTest::newRow("other case") << QStringLiteral("intsaveconfiguration") << false;
        QTest::newRow("upper case") << QStringLiteral("INTSAVECONFIGURATION") << false;
        QTest::newRow("prefix") << QStringLiteral("intSave") << false;
        QTest::newRow("longer") << QStringLiteral("intSaveConfigurationAs") << false;
        QTest::newRow("slot name") << QStringLiteral("intSaveConfiguration_execute") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void findIntentComparesWholeNamesWithCase()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        Registrations r;
        Intent* intent = r.intent("intSaveConfiguration", QStringLiteral("Save Configuration"));
        // Only the exact name, with matching case, finds the intent. Prefixes, longer names, slot
        // names and the empty string all give null.
        QCOMPARE(manager()->findIntent(name), found ? static_cast<IIntent*>(intent) : nullptr);
    }

    void firstRegisteredIntentOfANameWins()
    {
        Registrations r;
        Intent* first = r.intent("intSave", QStringLiteral("Save"));
        // The second intent has the same name and is registered too, but lookups keep returning
        // the first.
        r.intent("intSave", QStringLiteral("Save again"));
        QCOMPARE(manager()->findIntent(QStringLiteral("intSave")), static_cast<IIntent*>(first));
    }

    void intentUnregistersWhenDestroyed()
    {
        auto* intent = new Intent("intTemporary", QStringLiteral("Temporary"), QIcon(), QString(), 0);
        QCOMPARE(manager()->findIntent(QStringLiteral("intTemporary")), static_cast<IIntent*>(intent));
        delete intent;
        // Deleting an intent removes it from the manager, both by name and from the list.
        QCOMPARE(manager()->findIntent(QStringLiteral("intTemporary")), nullptr);
        QVERIFY(!manager()->intents().contains(intent));
    }

    void intentKeepsItsOwnCopyOfTheName()
    {
        QByteArray buffer("intBuffered");
        Intent intent(buffer.constData(), QStringLiteral("Buffered"), QIcon(), QString(), 0);
        // The buffer is overwritten after construction and the name is still intact, so the intent
        // keeps its own copy of the characters.
        buffer.fill('x');
        QCOMPARE(QByteArray(intent.name()), QByteArray("intBuffered"));
        QCOMPARE(manager()->findIntent(QStringLiteral("intBuffered")), static_cast<IIntent*>(&intent));
    }

    void intentAnswersItsInterfaceIdentifier()
    {
        Intent intent("intCast", QStringLiteral("Cast"), QIcon(), QString(), 0);
        QObject* object = &intent;
        QCOMPARE(qobject_cast<IIntent*>(object), static_cast<IIntent*>(&intent));
        // qt_metacast also answers the plain interface name "IIntent".
        QCOMPARE(static_cast<IIntent*>(intent.qt_metacast("IIntent")), static_cast<IIntent*>(&intent));
        QCOMPARE(QByteArray(intent.metaObject()->className()), QByteArray("KelGui::Intents::Intent"));
    }

    // An action passes its checked state after the toggle; other senders pass null.
    void parameterFollowsTheTriggeringAction_data()
    {
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("checkable") << true
                                   << QStringList{QStringLiteral("a:log:checked"), QStringLiteral("a:log:unchecked"),
                                                  QStringLiteral("a:log:null")};
        QTest::newRow("plain") << false
                               << QStringList{QStringLiteral("a:log:unchecked"), QStringLiteral("a:log:unchecked"),
                                              QStringLiteral("a:log:null")};
    }

    // A checkable action has already toggled when triggered fires: the first trigger passes
    // checked, and the second passes unchecked. A plain action never becomes checked, so it passes
    // unchecked both times. Calling execute directly has no action, so it passes null.
    void parameterFollowsTheTriggeringAction()
    {
        QFETCH(bool, checkable);
        QFETCH(QStringList, expected);
        Registrations r;
        QStringList log;
        r.add(new RecordingExecutor(QStringLiteral("a"), &log));
        Intent* intent = r.intent("intShowLog", QStringLiteral("Show Log Window"), checkable ? 1 : 0);
        QAction action;
        action.setCheckable(checkable);
        // The string-based connect links triggered() to the intent's execute().
        connect(&action, SIGNAL(triggered()), intent, SLOT(execute()));

        action.trigger();
        action.trigger();
        intent->execute();
        QCOMPARE(log, expected);
    }

    // A derived executor with two intSave slots still gets one call: the one with a parameter. Its
    // base slots still serve other intents, such as intQuit.
    void oneSlotPerExecutorPreferringTheParameter()
    {
        Registrations r;
        QStringList log;
        QStringList derivedLog;
        auto* derived = r.add(new DerivedExecutor(QStringLiteral("base"), &log));
        derived->derivedLog = &derivedLog;
        Intent* save = r.intent("intSave", QStringLiteral("Save"));
        Intent* quit = r.intent("intQuit", QStringLiteral("Quit"));

        manager()->execute(save, nullptr);
        manager()->execute(quit, nullptr);
        // The derived slot hides the base one; the overload without argument is not called besides it.
        QCOMPARE(derivedLog, QStringList{QStringLiteral("derived:save:null")});
        QCOMPARE(log, QStringList{QStringLiteral("base:quit")});
    }

    void executorsChangedDuringExecutionAreRespected()
    {
        Registrations r;
        QStringList log;
        auto* first = r.add(new RecordingExecutor(QStringLiteral("first"), &log));
        auto* second = r.add(new RecordingExecutor(QStringLiteral("second"), &log));
        auto* third = r.add(new RecordingExecutor(QStringLiteral("third"), &log));
        Intent* save = r.intent("intSave", QStringLiteral("Save"));

        // The first executor's hook unregisters the second and deletes the third while the same
        // pass is running. The log shows that neither of them is called afterwards.
        first->duringSave = [second, third] {
            manager()->unregisterExecutor(second);
            delete third; // gone without unregistering
        };
        manager()->execute(save, nullptr);
        QCOMPARE(log, QStringList{QStringLiteral("first:save:null")});

        // The deleted executor stays skipped later on too.
        first->duringSave = nullptr;
        log.clear();
        manager()->execute(save, nullptr);
        QCOMPARE(log, QStringList{QStringLiteral("first:save:null")});
    }

    void unregisterRemovesEveryRegistration()
    {
        Registrations r;
        QStringList log;
        // Lives on the stack, so it is not added through Registrations and is unregistered here by
        // hand.
        RecordingExecutor executor(QStringLiteral("twice"), &log);
        manager()->registerExecutor(&executor);
        // Registering twice means each execute call reaches the executor twice, as the count of 2
        // below shows.
        manager()->registerExecutor(&executor);
        // (not through Registrations: it lives on the stack)
        Intent* save = r.intent("intSave", QStringLiteral("Save"));
        manager()->execute(save, nullptr);
        QCOMPARE(log.size(), 2);

        // A single unregister removes both registrations.
        manager()->unregisterExecutor(&executor);
        log.clear();
        manager()->execute(save, nullptr);
        QVERIFY(log.isEmpty());
    }

    void executorOfAnotherThreadIsNotCalled()
    {
        Registrations r;
        QStringList log;
        QThread thread;
        auto* executor = new RecordingExecutor(QStringLiteral("worker"), &log);
        // The executor belongs to the worker thread. The manager logs a warning and does not call
        // it.
        executor->moveToThread(&thread);
        thread.start();
        manager()->registerExecutor(executor);
        Intent* save = r.intent("intSave", QStringLiteral("Save"));

        // QTest fails the test if this exact warning is not printed, and it also keeps the warning
        // out of the output.
        QTest::ignoreMessage(QtWarningMsg,
                             "Intent intSave not executed by RecordingExecutor: it lives in another thread");
        manager()->execute(save, nullptr);
        // Unregistered before the thread stops and before it is deleted, so the manager no longer
        // holds it.
        manager()->unregisterExecutor(executor);
        thread.quit();
        thread.wait();
        delete executor;
        QVERIFY(log.isEmpty());
    }

    void updateAsksEveryExecutor_data()
    {
        QTest::addColumn<bool>("firstAllows");
        QTest::addColumn<bool>("secondAllows");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("both allow") << true << true << true;
        QTest::newRow("first refuses") << false << true << false;
        QTest::newRow("second refuses") << true << false << false;
    }

    void updateAsksEveryExecutor()
    {
        QFETCH(bool, firstAllows);
        QFETCH(bool, secondAllows);
        QFETCH(bool, enabled);
        Registrations r;
        QStringList log;
        r.add(new RecordingExecutor(QStringLiteral("first"), &log))->saveAvailable = firstAllows;
        r.add(new RecordingExecutor(QStringLiteral("second"), &log))->saveAvailable = secondAllows;
        Intent* save = r.intent("intSave", QStringLiteral("Save"));

        manager()->updateIntent(save);
        QCOMPARE(save->isEnabled(), enabled);
        // Both update slots run even when the first one refuses, so the manager asks every
        // executor.
        QCOMPARE(log, (QStringList{QStringLiteral("first:save-update"), QStringLiteral("second:save-update")}));
    }

    void updateStartsEnabledEachTime()
    {
        Registrations r;
        QStringList log;
        auto* executor = r.add(new RecordingExecutor(QStringLiteral("a"), &log));
        Intent* save = r.intent("intSave", QStringLiteral("Save"));
        Intent* quit = r.intent("intQuit", QStringLiteral("Quit"));
        // Counts state changes. There are two below: one when the intent is disabled, and one when
        // it is enabled again.
        QSignalSpy changed(save, &Intent::stateChanged);

        executor->saveAvailable = false;
        manager()->updateIntents();
        QVERIFY(!save->isEnabled());
        // An intent without an update slot stays enabled.
        QVERIFY(quit->isEnabled()); // no update slot: stays available
        executor->saveAvailable = true;
        manager()->updateIntents();
        // Each update starts from enabled again, so an earlier refusal does not stay once
        // saveAvailable is true.
        QVERIFY(save->isEnabled());
        QCOMPARE(changed.count(), 2);
    }

    void executingUpdatesTheIntents()
    {
        Registrations r;
        QStringList log;
        auto* executor = r.add(new RecordingExecutor(QStringLiteral("a"), &log));
        Intent* showLog = r.intent("intShowLog", QStringLiteral("Show Log Window"), 1);
        QAction action;
        action.setCheckable(true);
        connect(&action, SIGNAL(triggered()), showLog, SLOT(execute()));

        // The trigger toggles the action to checked, which passes a checked parameter and sets
        // logVisible. The update after the execution then marks the intent checked.
        action.trigger();
        QVERIFY(showLog->isChecked());
        QVERIFY(action.isChecked());
        action.trigger();
        QVERIFY(!showLog->isChecked());

        // The update that follows the execution has the last word: an executor
        // that could not show the log leaves the intent unchecked.
        executor->refuseLog = true;
        // The action toggles to checked again and passes checked, but the executor refuses and
        // keeps logVisible false. The update then sets the intent unchecked.
        action.trigger();
        QCOMPARE(log.last(), QStringLiteral("a:log:checked"));
        QVERIFY(!showLog->isChecked());
    }

    void groupsKeepOrderAndRemoveEveryOccurrence()
    {
        Registrations r;
        Intent* save = r.intent("intSave", QStringLiteral("Save"));
        Intent* quit = r.intent("intQuit", QStringLiteral("Quit"));
        IntentGroup group(QStringLiteral("File"));
        IntentSeparator separator;
        group.addItem(save);
        group.addItem(&separator);
        group.addItem(quit);
        // The same intent may appear more than once in a group.
        group.addItem(save);
        QCOMPARE(group.name(), QStringLiteral("File"));
        QCOMPARE(group.items(), (QList<IIntentBase*>{save, &separator, quit, save}));

        // Removing an item removes every occurrence of it.
        group.removeItem(save);
        QCOMPARE(group.items(), (QList<IIntentBase*>{&separator, quit}));
        group.removeItem(save); // not there any more: nothing happens
        QCOMPARE(group.items().size(), 2);
    }

    void groupAddsRegisteredIntentsByName()
    {
        Registrations r;
        Intent* save = r.intent("intSave", QStringLiteral("Save"));
        IntentGroup group(QStringLiteral("File"));
        QVERIFY(group.addIntent(QStringLiteral("intSave")));
        QVERIFY(!group.addIntent(QStringLiteral("intMissing")));
        // Adding by name uses the same exact, case-sensitive lookup as findIntent.
        QVERIFY(!group.addIntent(QStringLiteral("intsave")));
        QCOMPARE(group.items(), QList<IIntentBase*>{save});
    }

    void nullArgumentsAreFatal_data()
    {
        QTest::addColumn<QByteArray>("deathCase");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("message");
        const QString manager = QStringLiteral("intents/intentmanager");
        const QString group = QStringLiteral("intents/intentgroup");
        const QString bars = QStringLiteral("tools/barcreator");
        QTest::newRow("register intent") << QByteArray("registerNullIntent") << manager
                                         << QStringLiteral("intent is Null!");
        QTest::newRow("unregister intent")
            << QByteArray("unregisterNullIntent") << manager << QStringLiteral("intent is Null!");
        QTest::newRow("register executor")
            << QByteArray("registerNullExecutor") << manager << QStringLiteral("executor is Null!");
        QTest::newRow("unregister executor")
            << QByteArray("unregisterNullExecutor") << manager << QStringLiteral("executor is Null!");
        QTest::newRow("add item") << QByteArray("addNullItem") << group << QStringLiteral("intentItem is Null!");
        QTest::newRow("remove item") << QByteArray("removeNullItem") << group << QStringLiteral("intentItem is Null!");
        QTest::newRow("menu bar") << QByteArray("menuBarNull") << bars << QStringLiteral("menuBar is Null!");
        QTest::newRow("menu bar group") << QByteArray("menuBarGroupNull") << bars
                                        << QStringLiteral("intentGroup is Null!");
        QTest::newRow("tool bar") << QByteArray("toolBarNull") << bars << QStringLiteral("toolBar is Null!");
        QTest::newRow("tool bar group") << QByteArray("toolBarGroupNull") << bars
                                        << QStringLiteral("intentGroup is Null!");
        QTest::newRow("group in itself") << QByteArray("groupContainsItself") << bars
                                         << QStringLiteral("intentGroup contains itself");
    }

    void nullArgumentsAreFatal()
    {
        QFETCH(QByteArray, deathCase);
        QFETCH(QString, source);
        QFETCH(QString, message);
        const DeathTest::Result result = DeathTest::run(deathCase.constData());
        QVERIFY(result.crashed);
        const QString error = QString::fromUtf8(result.standardError);
        // Both the assertion's source prefix and its message must appear in the output.
        QVERIFY2(error.contains(QStringLiteral("Assert in: %1, line ").arg(source)), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("Message: ") + message), qPrintable(error));
    }

    // ---------------------------------------------------------------- bars

    // The program's main menu: File and Help, built from registered intents.
    void menuBarFromNestedGroups()
    {
        // Each nested group becomes a submenu titled with the group's name. Each intent becomes an
        // action whose tool tip and status tip are its description.
        Registrations r;
        r.intent("intExit", QStringLiteral("Exit"));
        r.intent("intOpenAboutDialog", QStringLiteral("About Dialog"));
        r.intent("intSaveConfiguration", QStringLiteral("Save Configuration"));
        r.intent("intLoadConfiguration", QStringLiteral("Load Configuration"));
        r.intent("intShowLogWindow", QStringLiteral("Show Log Window"), 0, QIcon(QStringLiteral(":/icons/gray/info")));
        IntentGroup mainMenu(QStringLiteral("MainMenu"));
        IntentGroup file(QStringLiteral("File"));
        IntentGroup help(QStringLiteral("Help"));
        mainMenu.addItem(&file);
        mainMenu.addItem(&help);
        for (const char* name : {"intLoadConfiguration", "intSaveConfiguration", "intShowLogWindow", "intExit"})
            QVERIFY(file.addIntent(QString::fromLatin1(name)));
        QVERIFY(help.addIntent(QStringLiteral("intOpenAboutDialog")));

        QMenuBar bar;
        KelGui::Tools::createMenuBar(&bar, &mainMenu);

        QCOMPARE(actionTexts(bar.actions()), (QStringList{QStringLiteral("File"), QStringLiteral("Help")}));
        QMenu* fileMenu = bar.actions().at(0)->menu();
        QMenu* helpMenu = bar.actions().at(1)->menu();
        QVERIFY(fileMenu && helpMenu);
        QCOMPARE(fileMenu->title(), QStringLiteral("File"));
        QCOMPARE(actionTexts(fileMenu->actions()),
                 (QStringList{QStringLiteral("Load Configuration"), QStringLiteral("Save Configuration"),
                              QStringLiteral("Show Log Window"), QStringLiteral("Exit")}));
        QCOMPARE(actionTexts(helpMenu->actions()), QStringList{QStringLiteral("About Dialog")});
        for (QAction* action : fileMenu->actions()) {
            QCOMPARE(action->toolTip(), action->text() + QStringLiteral(" (description)"));
            QCOMPARE(action->statusTip(), action->text() + QStringLiteral(" (description)"));
            QVERIFY(!action->isCheckable());
            QVERIFY(action->icon().isNull()); // menus show no icons, even when the intent has one
            QVERIFY(action->isEnabled());
        }
    }

    void menuAndToolBarTreatNestingDifferently()
    {
        Registrations r;
        QStringList log;
        r.add(new RecordingExecutor(QStringLiteral("a"), &log));
        Intent* save = r.intent("intSave", QStringLiteral("Save"), 0, QIcon(QStringLiteral(":/icons/gray/info")));
        Intent* quit = r.intent("intQuit", QStringLiteral("Quit"));
        Intent* showLog = r.intent("intShowLog", QStringLiteral("Show Log Window"), 1);
        IntentGroup top(QStringLiteral("Top"));
        IntentGroup view(QStringLiteral("View"));
        IntentGroup windows(QStringLiteral("Windows"));
        IntentSeparator separator;
        // In the menu bar, an intent placed directly in the top group becomes an action on the
        // bar, and nested groups become submenus. The tool bar flattens every level in order, and
        // only an IntentSeparator becomes a separator. For example, [Save, View[Windows[Show Log],
        // sep, Quit]] becomes Save, Show Log Window, |, Quit.
        top.addItem(save); // directly on the bar
        top.addItem(&view);
        view.addItem(&windows);
        windows.addItem(showLog);
        view.addItem(&separator);
        view.addItem(quit);

        QMenuBar menuBar;
        KelGui::Tools::createMenuBar(&menuBar, &top);
        QCOMPARE(actionTexts(menuBar.actions()), (QStringList{QStringLiteral("Save"), QStringLiteral("View")}));
        QMenu* viewMenu = menuBar.actions().at(1)->menu();
        QCOMPARE(actionTexts(viewMenu->actions()),
                 (QStringList{QStringLiteral("Windows"), QStringLiteral("|"), QStringLiteral("Quit")}));
        QMenu* windowsMenu = viewMenu->actions().at(0)->menu();
        QVERIFY(windowsMenu);
        QCOMPARE(actionTexts(windowsMenu->actions()), QStringList{QStringLiteral("Show Log Window")});
        QVERIFY(windowsMenu->actions().at(0)->isCheckable());

        QToolBar toolBar;
        KelGui::Tools::createToolBar(&toolBar, &top);
        // Flat, in order; a separator only where the group has one.
        QCOMPARE(actionTexts(toolBar.actions()), (QStringList{QStringLiteral("Save"), QStringLiteral("Show Log Window"),
                                                              QStringLiteral("|"), QStringLiteral("Quit")}));
        for (QAction* action : toolBar.actions())
            QVERIFY(!action->menu());
        QVERIFY(!toolBar.actions().at(0)->icon().isNull());
        QCOMPARE(toolBar.actions().at(0)->toolTip(), QStringLiteral("Save (description)"));
        QVERIFY(toolBar.actions().at(1)->isCheckable());

        // Both kinds of action execute their intent.
        log.clear();
        menuBar.actions().at(0)->trigger();
        toolBar.actions().at(3)->trigger();
        // The bar's save action passes an unchecked parameter, not null, even though the intent is
        // not checkable. The quit slot has no parameter. The regular expression keeps out the
        // update lines.
        QCOMPARE(log.filter(QRegularExpression(QStringLiteral("^a:(save:|quit)"))),
                 (QStringList{QStringLiteral("a:save:unchecked"), QStringLiteral("a:quit")}));
        Q_UNUSED(save);
    }

    void actionsFollowTheirIntent()
    {
        Registrations r;
        QStringList log;
        auto* executor = r.add(new RecordingExecutor(QStringLiteral("a"), &log));
        Intent* save = r.intent("intSave", QStringLiteral("Save"));
        Intent* showLog = r.intent("intShowLog", QStringLiteral("Show Log Window"), 1);
        IntentGroup top(QStringLiteral("Top"));
        IntentGroup file(QStringLiteral("File"));
        top.addItem(&file);
        file.addItem(save);
        file.addItem(showLog);

        QMenuBar menuBar;
        QToolBar toolBar;
        KelGui::Tools::createMenuBar(&menuBar, &top);
        KelGui::Tools::createToolBar(&toolBar, &file);
        QMenu* fileMenu = menuBar.actions().at(0)->menu();
        QAction* menuSave = fileMenu->actions().at(0);
        QAction* menuLog = fileMenu->actions().at(1);
        QAction* toolSave = toolBar.actions().at(0);
        QAction* toolLog = toolBar.actions().at(1);

        // Toggling one action of a checkable intent toggles its twin.
        toolLog->trigger();
        QVERIFY(toolLog->isChecked());
        QVERIFY(menuLog->isChecked());
        QVERIFY(executor->logVisible);

        // Tool bars follow an explicit update, menus update when they open.
        executor->saveAvailable = false;
        manager()->updateIntents();
        QVERIFY(!toolSave->isEnabled());
        QVERIFY(!menuSave->isEnabled());
        executor->saveAvailable = true;
        executor->logVisible = false; // e.g. the user closed the log window
        // Emitting aboutToShow stands for opening the menu. It updates the intents, and the tool
        // bar actions change too because they follow the same intents.
        emit fileMenu->aboutToShow();
        QVERIFY(menuSave->isEnabled());
        QVERIFY(toolSave->isEnabled());
        QVERIFY(!menuLog->isChecked());
        QVERIFY(!toolLog->isChecked());

        // A disabled action cannot be triggered.
        executor->saveAvailable = false;
        manager()->updateIntents();
        log.clear();
        // QAction does not trigger while it is disabled, so the executor is never reached.
        menuSave->trigger();
        QVERIFY(log.isEmpty());
    }

    void actionOfADestroyedIntentIsDisabled()
    {
        QStringList log;
        RecordingExecutor executor(QStringLiteral("a"), &log);
        manager()->registerExecutor(&executor);
        // Created by hand rather than through Registrations, because the test deletes it itself.
        auto* save = new Intent("intSave", QStringLiteral("Save"), QIcon(), QString(), 0);
        IntentGroup top(QStringLiteral("Top"));
        top.addItem(save);
        QToolBar toolBar;
        KelGui::Tools::createToolBar(&toolBar, &top);
        auto* action = qobject_cast<IntentAction*>(toolBar.actions().at(0));
        QVERIFY(action);
        QCOMPARE(action->intent(), static_cast<IIntent*>(save));

        delete save;
        // Once the intent is destroyed, the action drops its reference to it and disables itself.
        // Even after being enabled again by hand, triggering it runs no executor.
        QCOMPARE(action->intent(), nullptr);
        QVERIFY(!action->isEnabled());
        action->setEnabled(true);
        action->trigger(); // must not reach the deleted intent
        QVERIFY(log.filter(QStringLiteral(":save:")).isEmpty());
        // The executor is on the stack and the manager is process-wide, so it has to be
        // unregistered before the test returns.
        manager()->unregisterExecutor(&executor);
    }
};

int main(int argc, char* argv[])
{
    // The application object must exist before any death case runs, since the cases build widgets.
    QApplication application(argc, argv);
    // A value of 0 or more means the command line asked for a single death case, which has already
    // run. Its result is returned without starting QtTest.
    const int deathResult = DeathTest::runRequestedCase(argc, argv);
    if (deathResult >= 0)
        return deathResult;
    TestIntents test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_intents.moc"
