// SPDX-License-Identifier: GPL-3.0-or-later
#include "evmsimprocess.h"
#include "scriptednode.h"

#include "Communication/comstream.h"
#include "Communication/nodestatemanager.h"
#include "controllogic.h"
#include "intents/iintent.h"
#include "intents/intentmanager.h"
#include "kelerror.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace KelCore::Communication;

class TestControlLogic : public QObject
{
    Q_OBJECT

private slots:
    void moduleStatesBecomeActivationEvents()
    {
        ControlLogic logic;
        QSignalSpy activated(&logic, &ControlLogic::tofModuleActivated);
        QSignalSpy deactivated(&logic, &ControlLogic::tofModuleDeactivated);
        QStringList order;
        // These connections record the order of emissions, which the two separate spies cannot
        // show.
        connect(&logic, &ControlLogic::tofModuleActivated, [&] { order << "activated"; });
        connect(&logic, &ControlLogic::tofModuleDeactivated, [&] { order << "deactivated"; });
        // Each call passes an empty context, a previous state of 0 and a new state; only new state
        // 2 produces an activation.
        for (int state : {1, 2, 3, 4})
            logic.onModuleStateChanged(NodeStateContext(), 0, state);
        QCOMPARE(order, QStringList({"deactivated", "activated", "deactivated", "deactivated"}));

        // Only leaving "open" by itself is a loss worth a line, said before the deactivation.
        QSignalSpy lost(&logic, &ControlLogic::tofModuleLost);
        connect(&logic, &ControlLogic::tofModuleLost, [&] { order << "lost"; });
        order.clear();
        // From 2 to 4: the loss line comes first, then the deactivation.
        logic.onModuleStateChanged(NodeStateContext(), 2, 4);
        // From 4 to 4 the logic deactivates again but reports no loss, since the module was not
        // open before.
        logic.onModuleStateChanged(NodeStateContext(), 4, 4);
        QCOMPARE(order, QStringList({"lost", "deactivated", "deactivated"}));
        // With no error in the context, the line is the same fallback text that lossReport gives
        // for an empty KelError below.
        QCOMPARE(lost.takeFirst().at(0).toString(), QStringLiteral("Module deactivated: the module stopped answering"));
    }

    void lossReportNamesWhatTheDeviceDid()
    {
        // A driver's chain, outermost first: the layers that passed it on, then the cause.
        const KelError cause(QStringLiteral("HidComDriver"), QStringLiteral("rx"), 1,
                             QStringLiteral("Read from device did not succeed [Receiving failed]"), -3);
        const KelError outer(QStringLiteral("HidComDriver"), QStringLiteral("rxBuffer"), 2,
                             QStringLiteral("[Receiving failed]"), -3, cause);
        // The outer error's own message is only "[Receiving failed]", yet the report takes the
        // cause's fuller text.
        QCOMPARE(ControlLogic::lossReport(outer),
                 QStringLiteral("Module deactivated: Read from device did not succeed [Receiving failed]"));
        QCOMPARE(ControlLogic::lossReport(cause),
                 QStringLiteral("Module deactivated: Read from device did not succeed [Receiving failed]"));
        // A default KelError yields the fallback wording.
        QCOMPARE(ControlLogic::lossReport(KelError()),
                 QStringLiteral("Module deactivated: the module stopped answering"));
    }

    // End to end: a simulator process plays the module while the control logic supervises it
    // through start, kill and restart.
    void moduleComesGoesAndComesBack()
    {
        EvmSimProcess sim(QStringLiteral(NIMBUS_EVM_SIM_PATH));
        const QStringList args = {"--serial", "CONTROL-LOGIC-TEST"};
        QVERIFY(sim.start(args));

        ControlLogic logic;
        // initialize() runs before startSupervision(), and the spies are attached in between, so
        // the first activation is counted.
        logic.initialize();
        QSignalSpy activated(&logic, &ControlLogic::tofModuleActivated);
        QSignalSpy deactivated(&logic, &ControlLogic::tofModuleDeactivated);
        QSignalSpy lost(&logic, &ControlLogic::tofModuleLost);
        QElapsedTimer clock;
        clock.start();
        logic.startSupervision();
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, 5000);
        const qint64 activation = clock.elapsed();
        QVERIFY(logic.moduleStream() && logic.moduleStream()->isOpen());
        QCOMPARE(deactivated.count(), 0);

        clock.restart();
        // Killing the process takes the device away without any orderly close.
        sim.kill();
        // The module stream's next check (every 500 ms) notices; allow the HID timeouts on top.
        QTRY_COMPARE_WITH_TIMEOUT(deactivated.count(), 1, 3000);
        // The time from the kill until the deactivation, logged below.
        const qint64 lossNoticed = clock.elapsed();
        QCOMPARE(lost.count(), 1);
        QVERIFY2(lost.first().at(0).toString().startsWith(QLatin1String("Module deactivated: ")),
                 qPrintable(lost.first().at(0).toString()));
        // Further failing checks (every 500 ms) are no new changes: wait until
        // a manager of that interval has ticked three times.
        TickingReference reference(KelCore::Communication::NodeStateManager::DefaultTimerInterval);
        // TickingReference counts its own checks at NodeStateManager's default interval. This
        // gives a clock for how long the logic's managers have kept failing.
        QTRY_VERIFY_WITH_TIMEOUT(reference.checks() >= 4, 5000);
        // Still one deactivation and one activation: repeated failures while the module is closed
        // emit nothing.
        QCOMPARE(deactivated.count(), 1);
        QCOMPARE(activated.count(), 1);

        clock.restart();
        QVERIFY(sim.start(args));
        // Restarting the simulator with the same arguments brings a second activation without
        // restarting supervision.
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 2, 5000);
        const qint64 reactivation = clock.elapsed();
        // The state managers of all four streams report state 2, the open state from the first
        // test.
        for (const char* name : {"CONTROL_HID", "CONTROL_STREAM", "MODULE_HID", "MODULE_STREAM"})
            QCOMPARE(logic.stateManager(QString::fromLatin1(name))->lastState(), 2);
        // The timings only go to the log; nothing is asserted on them.
        qInfo("activation %lld ms, loss noticed after %lld ms, reactivation %lld ms", activation, lossNoticed,
              reactivation);

        // Switched off on purpose: deactivated without a loss.
        logic.stopSupervision();
        // stopSupervision deactivates within the call but does not count as a loss.
        QCOMPARE(deactivated.count(), 2);
        QCOMPARE(lost.count(), 1);
        // stop() ends the simulator and returns its counts, keyed by code.
        const QMap<int, qulonglong> answered = sim.stop();
        // The I2C configuration went out once per opening of the module stream.
        QCOMPARE(answered.value(0x62), 1ull);
    }

    void programIntents()
    {
        using KelGui::Intents::IIntent;
        using KelGui::Intents::IntentManager;
        const QString ellipsis(QChar(0x2026));
        // The expected intents in registration order: name, menu text and description.
        const QList<QStringList> expected = {
            {"intExit", "Exit", "Quits this instance of the program"},
            {"intOpenAboutDialog", "About Dialog", "Opens the About Dialog"},
            {"intSaveConfiguration", "Save Configuration", "Saves the GUI configuration"},
            {"intLoadConfiguration", "Load Configuration", "Loads the GUI configuration"},
            {"intShowLogWindow", "Show Log Window", "Shows the log window"},
            {"intSaveConfigurationAs", "Save Configuration As" + ellipsis, "Saves the GUI configuration to a file"},
            {"intOpenConfiguration", "Open Configuration" + ellipsis, "Loads the GUI configuration from a file"},
            {"intOpenMeasurementLog", "Open Measurement Log" + ellipsis,
             "Replays a recorded measurement log in the views"},
            {"intShowRegisters", "Registers", "Shows the sensor's registers by name and lets you edit them"},
            {"intShowTelegramTrace", "Telegram Trace", "Shows, records and replays the telegrams of the streams"},
            {"intSaveViewAsPicture", "Save View as Picture" + ellipsis,
             "Saves the views of the current tab as a PNG picture"},
            {"intCopyFrame", "Copy Frame", "Copies the current frame's zone distances and confidences as a table"},
        };
        {
            // Constructing the control logic registers the intents. The block scope lets the
            // checks after it see the intents go when the logic is destroyed.
            ControlLogic logic;
            const QList<IIntent*> intents = IntentManager::instance()->intents();
            QCOMPARE(intents.size(), expected.size());
            for (int i = 0; i < intents.size(); ++i) {
                QCOMPARE(QString::fromLatin1(intents[i]->name()), expected[i][0]);
                QCOMPARE(intents[i]->text(), expected[i][1]);
                QCOMPARE(intents[i]->description(), expected[i][2]);
                // None of the intents is checkable, and none has an icon.
                QCOMPARE(intents[i]->isCheckable(), 0);
                QVERIFY(intents[i]->icon().isNull());
            }

            // Exit ends the program's event loop without asking.
            QTimer::singleShot(0, [] { IntentManager::instance()->executeIntent(QStringLiteral("intExit")); });
            // If intExit fails to end the loop, the guard ends it after 5 s with code 7, so the
            // comparison fails instead of the test hanging.
            QTimer guard;
            guard.setSingleShot(true);
            connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
            guard.start(5000);
            // exec runs until the intExit queued above exits with code 0.
            QCOMPARE(QCoreApplication::exec(), 0);
        }
        // Gone with the control logic.
        QVERIFY(IntentManager::instance()->intents().isEmpty());
        // findIntent returns null once the intent has been unregistered.
        QVERIFY(!IntentManager::instance()->findIntent(QStringLiteral("intExit")));
    }
};

QTEST_GUILESS_MAIN(TestControlLogic)
#include "tst_controllogic.moc"
