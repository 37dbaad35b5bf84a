// SPDX-License-Identifier: GPL-3.0-or-later
#include "deathtest.h"
#include "evmsimprocess.h"
#include "recordingtracesink.h"
#include "scriptednode.h"

#include "Communication/I2c/i2cconfigcomobject.h"
#include "Communication/communicationstackelement.h"
#include "Communication/comstream.h"
#include "Communication/icommunicationnode.h"
#include "Communication/nodestatemanager.h"
#include "hidcomdriver.h"
#include "raspistreamcommunicationstack.h"

#include <QSignalSpy>
#include <QtTest>

using namespace KelCore::Communication;
using KelRasPi::RasPiStreamCommunicationStack;

namespace {

// When set, ProbeConfig appends "config" here each time it is serialized, so a test can see where
// sending the configuration falls among the logged state changes; it is left null otherwise.
QStringList* events = nullptr;

// An I2C configuration that notes when the stack sends it.
class ProbeConfig : public I2c::I2cConfigComObject
{
public:
    // The base arguments are fixed; the tests only check when serialize runs, never what it
    // writes.
    ProbeConfig()
        : I2cConfigComObject(2, 2, 0, 0, 0x08000000)
    {
    }
    // Records the event first, then delegates, so the bytes and return value are exactly those of
    // the base class.
    bool serialize(unsigned char* buffer, unsigned int capacity) override
    {
        if (events)
            *events << QStringLiteral("config");
        return I2cConfigComObject::serialize(buffer, capacity);
    }
};

// The four channel nodes, which are also the keys for their state managers; recordStates and the
// per-channel loops walk them in this order.
const QStringList ChannelNames = {"CONTROL_HID", "CONTROL_STREAM", "MODULE_HID", "MODULE_STREAM"};

// Appends "name:state" to log for every state change of each channel's manager. The lambda holds
// log by reference with no context object, so log must outlive the stack; the tests declare it
// before the stack for that reason.
void recordStates(RasPiStreamCommunicationStack& stack, QStringList& log)
{
    for (const QString& name : ChannelNames) {
        NodeStateManager* manager = nullptr;
        // A failed QVERIFY only returns from this helper; the failure is still recorded for the
        // calling test.
        QVERIFY(stack.tryGetStateManager(name, &manager));
        QObject::connect(manager, &NodeStateManager::stateChanged, [&log](NodeStateContext context, int, int current) {
            log << QStringLiteral("%1:%2").arg(context.nodeName()).arg(current);
        });
    }
}

// Gives the error message of the node behind the named element, or an empty string if the element
// is missing or its node is no IErrorSource; used as failure text while waiting for a channel.
QString nodeError(RasPiStreamCommunicationStack& stack, const QString& name)
{
    CommunicationStackElement* element = stack.findElement(name);
    auto* source = element ? dynamic_cast<IErrorSource*>(element->node()) : nullptr;
    return source ? source->error().message() : QString();
}

// Last state of the named channel's manager, or -1 if the name is unknown. In these tests 0 is
// seen before activation, 2 once a channel is open and 4 once it is closed.
int state(RasPiStreamCommunicationStack& stack, const QString& name)
{
    NodeStateManager* manager = nullptr;
    return stack.tryGetStateManager(name, &manager) ? manager->lastState() : -1;
}

} // namespace

// A second initialize must trip the "!itsIsInitialized" assertion checked by the "twice" row of
// fatalAssertions.
KEL_DEATH_CASE(initializeTwice)
{
    RasPiStreamCommunicationStack stack;
    ProbeConfig config;
    stack.initialize(0x0C08, 0x40, &config, nullptr, nullptr, false);
    stack.initialize(0x0C08, 0x40, &config, nullptr, nullptr, false);
}
// Must trip "(configObject) != nullptr".
KEL_DEATH_CASE(nullConfig)
{
    RasPiStreamCommunicationStack stack;
    stack.initialize(0x0C08, 0x40, nullptr, nullptr, nullptr, false);
}
// Activating before initialize must trip "itsIsInitialized".
KEL_DEATH_CASE(activeBeforeInitialize)
{
    RasPiStreamCommunicationStack stack;
    stack.setActive(true);
}

class TestRasPiStack : public QObject
{
    Q_OBJECT

private slots:
    void initializeBuildsTheFourChannels()
    {
        RasPiStreamCommunicationStack stack;
        ProbeConfig config;
        // The spy is attached before initialize so that the one emission inside that call is
        // counted.
        QSignalSpy initialized(&stack, &RasPiStreamCommunicationStack::initialized);
        stack.initialize(0x0C08, 0x40, &config, nullptr, nullptr, true);
        QCOMPARE(initialized.count(), 1);
        QCOMPARE(stack.name(), QStringLiteral("Default"));
        QCOMPARE(QString::fromLatin1(stack.metaObject()->className()),
                 QStringLiteral("KelRasPi::RasPiStreamCommunicationStack"));
        QStringList names;
        for (CommunicationStackElement* e : stack.elements())
            names << e->name();
        // The four channels, the register node with its cache and the serial node.
        QStringList sorted = ChannelNames + QStringList{"IcComCore", "RegisterCache", "SerialComDriver"};
        // elements() is compared against the sorted list, so the stack must hand its elements back
        // in name order.
        sorted.sort();
        QCOMPARE(names, sorted);
        // Stream over driver, module over control.
        QCOMPARE(stack.findElement("CONTROL_STREAM")->next(), stack.findElement("CONTROL_HID"));
        QCOMPARE(stack.findElement("MODULE_HID")->next(), stack.findElement("CONTROL_HID"));
        QCOMPARE(stack.findElement("MODULE_STREAM")->next(), stack.findElement("MODULE_HID"));
        for (const QString& name : ChannelNames)
            QCOMPARE(state(stack, name), 0); // nothing activated yet
    }

    void channelsByName()
    {
        RasPiStreamCommunicationStack stack;
        // Before initialize, the accessors return null and setLongOperationTimeouts does nothing,
        // rather than asserting.
        QCOMPARE(stack.moduleStream(), nullptr);
        QCOMPARE(stack.stateManager(RasPiStreamCommunicationStack::ModuleStreamNode), nullptr);
        stack.setLongOperationTimeouts(true); // nothing to change yet

        ProbeConfig config;
        stack.initialize(0x0C08, 0x40, &config, nullptr, nullptr, false);
        // The names programs look nodes up by.
        const QList<QPair<const char*, QString>> names = {
            {RasPiStreamCommunicationStack::ControlHidNode, "CONTROL_HID"},
            {RasPiStreamCommunicationStack::ControlStreamNode, "CONTROL_STREAM"},
            {RasPiStreamCommunicationStack::ModuleHidNode, "MODULE_HID"},
            {RasPiStreamCommunicationStack::ModuleStreamNode, "MODULE_STREAM"}};
        for (const auto& name : names) {
            NodeStateManager* manager = nullptr;
            QVERIFY(stack.tryGetStateManager(name.second, &manager));
            QCOMPARE(stack.stateManager(name.first), manager);
        }
        // An unknown name yields null instead of failing.
        QCOMPARE(stack.stateManager("NO_SUCH_NODE"), nullptr);
        QCOMPARE(stack.moduleStream(), dynamic_cast<ComStream*>(stack.findElement("MODULE_STREAM")->node()));
        QCOMPARE(stack.controlStream(), dynamic_cast<ComStream*>(stack.findElement("CONTROL_STREAM")->node()));
        QVERIFY(stack.moduleStream() != stack.controlStream());

        // Long operations wait 5000 ms on the module channel only, and give
        // back what it had, also when switched on twice.
        auto* moduleHid = dynamic_cast<KelHid::HidComDriver*>(stack.findElement("MODULE_HID")->node());
        auto* controlHid = dynamic_cast<KelHid::HidComDriver*>(stack.findElement("CONTROL_HID")->node());
        QVERIFY(moduleHid && controlHid);
        // Values other than the default, so the restore below must bring back these exact numbers
        // and not a default.
        moduleHid->setReadTimeout(700);
        moduleHid->setWriteTimeout(800);
        stack.setLongOperationTimeouts(true);
        QCOMPARE(moduleHid->readTimeout(), 5000);
        QCOMPARE(moduleHid->writeTimeout(), 5000);
        // The control channel keeps its own 1000 ms; only the module channel is switched.
        QCOMPARE(controlHid->readTimeout(), 1000);
        // The repeated switch-on must not overwrite the saved 700/800 with 5000, or switching off
        // would leave 5000 in place.
        stack.setLongOperationTimeouts(true);
        stack.setLongOperationTimeouts(false);
        QCOMPARE(moduleHid->readTimeout(), 700);
        QCOMPARE(moduleHid->writeTimeout(), 800);
        // Switching off twice leaves the restored values as they are.
        stack.setLongOperationTimeouts(false);
        QCOMPARE(moduleHid->readTimeout(), 700);
        stack.deinitialize();
        // After deinitialize the accessors return null again, as before initialize.
        QCOMPARE(stack.moduleStream(), nullptr);
    }

    void deinitializeOfUninitializedStackOnlySignals()
    {
        RasPiStreamCommunicationStack stack;
        QSignalSpy deinitialized(&stack, &RasPiStreamCommunicationStack::deinitialized);
        // With nothing built, deinitialize still emits deinitialized exactly once and leaves no
        // elements.
        stack.deinitialize();
        QCOMPARE(deinitialized.count(), 1);
        QVERIFY(stack.elements().isEmpty());
    }

    void noModuleLeavesEverythingElseUntouched()
    {
        RasPiStreamCommunicationStack stack;
        ProbeConfig config;
        stack.initialize(0x0C08, 0x40, &config, nullptr, nullptr, false);
        // A product id no device has: nothing can be found.
        stack.deinitialize();
        // Also checks that the stack can be built again after deinitialize, this time with a
        // product id no device has.
        stack.initialize(0x7FFF, 0x40, &config, nullptr, nullptr, false);
        stack.setActive(true);
        // Two check rounds of the stack's managers (every 500 ms) change nothing.
        TickingReference reference(KelCore::Communication::NodeStateManager::DefaultTimerInterval);
        // Waits until the reference, ticking at the managers' interval, has counted three ticks
        // (at most 5000 ms), so the managers have had their rounds.
        QTRY_VERIFY_WITH_TIMEOUT(reference.checks() >= 3, 5000);
        // Only CONTROL_HID tries to open and ends at 4; the channels that depend on it are never
        // attempted and stay at 0.
        QCOMPARE(state(stack, "CONTROL_HID"), 4);
        QCOMPARE(state(stack, "CONTROL_STREAM"), 0);
        QCOMPARE(state(stack, "MODULE_HID"), 0);
        QCOMPARE(state(stack, "MODULE_STREAM"), 0);
    }

    void channelsOpenInOrderAndCloseFromTheTop()
    {
        EvmSimProcess sim(QStringLiteral(NIMBUS_EVM_SIM_PATH));
        QVERIFY(sim.start({"--serial", "STACK-TEST", "--packet-interval-us", "0"}));
        QStringList log;
        // Routes ProbeConfig's "config" event into the same log as the state changes.
        events = &log;
        RasPiStreamCommunicationStack stack;
        ProbeConfig config;
        stack.initialize(0x0C08, 0x40, &config, nullptr, nullptr, false);
        recordStates(stack, log);
        stack.setActive(true);
        QTRY_VERIFY2_WITH_TIMEOUT(state(stack, "MODULE_STREAM") == 2,
                                  qPrintable(nodeError(stack, "MODULE_HID") + nodeError(stack, "MODULE_STREAM")), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(state(stack, "CONTROL_STREAM"), 2, 5000);
        // Both HID drivers open first, then the control stream; the configuration is sent after
        // that and before the module stream reports open.
        QCOMPARE(log, QStringList({"CONTROL_HID:2", "MODULE_HID:2", "CONTROL_STREAM:2", "config", "MODULE_STREAM:2"}));
        log.clear();
        stack.setActive(false);
        // Compared without waiting: setActive(false) closes all four synchronously, from the
        // module stream down to the control HID.
        QCOMPARE(log, QStringList({"MODULE_STREAM:4", "MODULE_HID:4", "CONTROL_STREAM:4", "CONTROL_HID:4"}));
        // Queued changes of the closing must not reopen anything: let the
        // event loop go round a few times.
        TickingReference reference(5);
        QTRY_VERIFY(reference.checks() >= 4);
        for (const QString& name : ChannelNames)
            QCOMPARE(state(stack, name), 4);
        // Cleared before log goes out of scope, so no later serialize writes into a dead list.
        events = nullptr;
        stack.deinitialize();
        // The simulator reports how often it answered each code; the test requires 0x62 exactly
        // once and 0x67 at least twice.
        const QMap<int, qulonglong> answered = sim.stop();
        QCOMPARE(answered.value(0x62), 1ull);
        QVERIFY(answered.value(0x67) >= 2);
    }

    void failingFirmwareCheckClosesTheStream()
    {
        EvmSimProcess sim(QStringLiteral(NIMBUS_EVM_SIM_PATH));
        QVERIFY(sim.start(
            {"--serial", "STACK-FAULT", "--packet-interval-us", "0", "--fault-status", "4", "--fault-only", "67"}));
        RasPiStreamCommunicationStack stack;
        ProbeConfig config;
        stack.initialize(0x0C08, 0x40, &config, nullptr, nullptr, false);
        stack.setActive(true);
        QTRY_VERIFY2_WITH_TIMEOUT(state(stack, "MODULE_HID") == 2, qPrintable(nodeError(stack, "MODULE_HID")), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(state(stack, "MODULE_STREAM"), 4, 5000);
        // The control stream ends closed as well under the same fault.
        QCOMPARE(state(stack, "CONTROL_STREAM"), 4);
        stack.deinitialize();
    }

    void lossOvertakenByTheStreamsReopenKeepsTheStreams()
    {
        // A replug between two ticks, the checks made by hand in the order a
        // busy machine can fire them (no event loop in between): the streams
        // find the module gone and close their drivers; the module is back
        // when the interfaces then find their drivers closed and report the
        // loss (queued); the streams' next ticks reopen the drivers before
        // those changes arrive. The stale losses must not close the streams
        // again: the first packet of an upload would go through and the
        // second find the stream closed.
        EvmSimProcess sim(QStringLiteral(NIMBUS_EVM_SIM_PATH));
        QVERIFY(sim.start({"--serial", "STACK-REPLUG", "--packet-interval-us", "0"}));
        RasPiStreamCommunicationStack stack;
        ProbeConfig config;
        stack.initialize(0x0C08, 0x40, &config, nullptr, nullptr, false);
        stack.setActive(true);
        QTRY_VERIFY2_WITH_TIMEOUT(state(stack, "MODULE_STREAM") == 2, qPrintable(nodeError(stack, "MODULE_STREAM")),
                                  5000);
        QTRY_COMPARE_WITH_TIMEOUT(state(stack, "CONTROL_STREAM"), 2, 5000);
        QMap<QString, NodeStateManager*> managers;
        for (const QString& name : ChannelNames)
            QVERIFY(stack.tryGetStateManager(name, &managers[name]));

        QVERIFY(sim.unplug());
        // With the device gone, both streams' checks report 4.
        QCOMPARE(managers["CONTROL_STREAM"]->checkState(), 4);
        QCOMPARE(managers["MODULE_STREAM"]->checkState(), 4);
        QVERIFY(sim.plugIn());
        // After the replug the interfaces find their drivers closed by the streams and report 4;
        // those changes are queued.
        QCOMPARE(managers["CONTROL_HID"]->checkState(), 4);
        QCOMPARE(managers["MODULE_HID"]->checkState(), 4);
        // The streams' next checks reopen their drivers before the queued losses arrive.
        QCOMPARE(managers["CONTROL_STREAM"]->checkState(), 2);
        QCOMPARE(managers["MODULE_STREAM"]->checkState(), 2);

        QStringList log;
        // Connected only now, so the log holds just the changes delivered from the event loop
        // afterwards.
        recordStates(stack, log);
        TickingReference reference(5);
        QTRY_VERIFY(reference.checks() >= 4);
        // Only the interfaces recover to 2; the stale losses produce no closing of either stream.
        QCOMPARE(log, QStringList({"CONTROL_HID:2", "MODULE_HID:2"}));
        for (const QString& name : ChannelNames)
            QCOMPARE(state(stack, name), 2);
        QVERIFY(stack.controlStream()->isOpen());
        QVERIFY(stack.moduleStream()->isOpen());
        stack.deinitialize();
    }

    void longWaitPutsOffTheStreamChecks()
    {
        // After a failed exchange that kept the window waiting, a stream
        // check must not wait again at once: an open stream stays open
        // without an exchange and is checked once the rest is over. A
        // failure that came at once costs no rest.
        EvmSimProcess sim(QStringLiteral(NIMBUS_EVM_SIM_PATH));
        QVERIFY(sim.start({"--serial", "STACK-REST", "--packet-interval-us", "0"}));
        RasPiStreamCommunicationStack stack;
        ProbeConfig config;
        stack.initialize(0x0C08, 0x40, &config, nullptr, nullptr, false);
        stack.setActive(true);
        QTRY_VERIFY2_WITH_TIMEOUT(state(stack, "MODULE_STREAM") == 2, qPrintable(nodeError(stack, "MODULE_STREAM")),
                                  5000);
        NodeStateManager* manager = stack.stateManager(RasPiStreamCommunicationStack::ModuleStreamNode);
        QVERIFY(manager);
        // Long ticks: only the check put off by the rest may reach the module.
        manager->setTimerInterval(60000);
        // Records the telegrams the module stream sends.
        RecordingTraceSink sink;
        stack.moduleStream()->setTracer(&sink);

        // One millisecond below LongWaitMs does not start a rest; exactly LongWaitMs does.
        stack.noteLinkFailure(RasPiStreamCommunicationStack::LongWaitMs - 1);
        QVERIFY(!stack.isRestingAfterWait());
        stack.noteLinkFailure(RasPiStreamCommunicationStack::LongWaitMs);
        QVERIFY(stack.isRestingAfterWait());
        // During the rest a check keeps the stream open (2) and sends nothing, as the empty sink
        // shows.
        QCOMPARE(manager->checkState(), 2);
        QVERIFY2(sink.telegrams.isEmpty(), qPrintable(sink.telegrams.join(QLatin1Char('\n'))));

        // The rest ends by itself, and the check put off until then sends a FirmwareNumber
        // telegram while the stream stays open.
        QTRY_VERIFY(!stack.isRestingAfterWait());
        QTRY_VERIFY(sink.telegrams.filter(QStringLiteral("<FirmwareNumber")).size() >= 1);
        QCOMPARE(state(stack, "MODULE_STREAM"), 2);
        // The sink is declared after the stack and destroyed first, so the tracer is detached
        // before that.
        stack.moduleStream()->setTracer(nullptr);
        stack.deinitialize();
    }

    void fatalAssertions_data()
    {
        // Each row names a KEL_DEATH_CASE and the assertion expression and message its report must
        // show.
        QTest::addColumn<QByteArray>("deathCase");
        QTest::addColumn<QByteArray>("expression");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("twice") << QByteArray("initializeTwice") << QByteArray("!itsIsInitialized")
                               << QByteArray("CommunicationStack is already initialized.");
        QTest::newRow("null config") << QByteArray("nullConfig") << QByteArray("(configObject) != nullptr")
                                     << QByteArray("configObject is Null!");
        QTest::newRow("not initialized") << QByteArray("activeBeforeInitialize") << QByteArray("itsIsInitialized")
                                         << QByteArray("CommunicationStack is not initialized.");
    }

    void fatalAssertions()
    {
        QFETCH(QByteArray, deathCase);
        QFETCH(QByteArray, expression);
        QFETCH(QByteArray, message);
        // Runs the named death case and returns whether it crashed along with its standard error.
        const DeathTest::Result r = DeathTest::run(deathCase.constData());
        QVERIFY(r.crashed);
        // The prefix, the expression line (two spaces after the colon) and the final message line
        // must all match exactly.
        QVERIFY2(r.standardError.startsWith("Assert in: raspistreamcommunicationstack, line "), r.standardError);
        QVERIFY2(r.standardError.contains("Assert expression:  " + expression + "\n"), r.standardError);
        QVERIFY(r.standardError.endsWith("Message: " + message + "\n"));
    }
};

KEL_DEATH_TEST_MAIN(TestRasPiStack)
#include "tst_raspistreamcommunicationstack.moc"
