// SPDX-License-Identifier: GPL-3.0-or-later
// The register and serial nodes of the module's communication stack: how
// they are built and checked, and, against the simulated module
// (NIMBUS_EVM_SIM_PATH), registers by name through the register node, the
// chip check, and the serial port opening with the control interface.

#include "Communication/I2c/i2ccomobjectprovider.h"
#include "Communication/I2c/i2cconfigcomobject.h"
#include "Communication/communicationstackelement.h"
#include "Communication/iccomcore.h"
#include "Communication/icomobserver.h"
#include "Communication/iregisterinfo.h"
#include "Communication/nodestatemanager.h"
#include "Communication/registervalue.h"
#include "Communication/serializablecomobject.h"
#include "Register/registercache.h"
#include "Register/registerset.h"
#include "Serial/serialcomdriver.h"
#include "raspistreamcommunicationstack.h"

#include "deathtest.h"
#include "evmsimprocess.h"
#include "fakeregisterbus.h"

#include <QtTest>

using namespace KelCore::Communication;
using KelCom::Serial::SerialComDriver;
using KelCore::Register::RegisterCache;
using KelCore::Register::RegisterSet;
using KelRasPi::RasPiStreamCommunicationStack;

namespace {

// Builds RasPiStreamCommunicationStack instances and checks how nodes are chained, how
// setRegisterSet configures the I2C command provider, and how the stack's chip and serial check
// callbacks decide a state against a fake bus. The later cases start the simulator in its own
// process through SimulatedStack and activate the stack. They wait until node states reach 2 or 4,
// then drive registers through the RegisterCache node and raw bytes through the SerialComDriver
// node. A death case, run in a child process, shows that giving a register set to a stack that was
// never initialized trips an assertion.
const QString SimPath = QStringLiteral(NIMBUS_EVM_SIM_PATH);
const QString SimulatorMap = QStringLiteral(KEL_SOURCE_DIR "/data/registermaps/nimbus-sim.xml");
const uint16_t ProductId = 0x0C08;
const uint8_t SensorAddress = 0x40;

// Gives -1 when the stack has no state manager by that name, so a wait on a misspelled node name
// can never match a real state.
int state(RasPiStreamCommunicationStack& stack, const QString& name)
{
    NodeStateManager* manager = nullptr;
    return stack.tryGetStateManager(name, &manager) ? manager->lastState() : -1;
}

// Used only as failure text for the waits; it is empty when the element is missing or its node is
// not an IErrorSource.
QString nodeError(RasPiStreamCommunicationStack& stack, const QString& name)
{
    CommunicationStackElement* element = stack.findElement(name);
    auto* source = element ? dynamic_cast<IErrorSource*>(element->node()) : nullptr;
    return source ? source->error().message() : QString();
}

// Null both for an unknown name and for a node of another type, so a non-null result checks the
// node's kind as well as its presence.
template <typename Node>
Node* node(RasPiStreamCommunicationStack& stack, const char* name)
{
    CommunicationStackElement* element = stack.findElement(QString::fromLatin1(name));
    return element ? dynamic_cast<Node*>(element->node()) : nullptr;
}

// Walks from the outermost error inward and stops at the first inner value that is not an error,
// so a three-level error yields three messages, outermost first.
QStringList chain(const KelError& error)
{
    QStringList messages;
    for (KelError e = error; e.isError(); e = e.innerError())
        messages << e.localMessage();
    return messages;
}

// A request for one result frame; only its answer counts, not its content.
class ResultsRequest : public SerializableComObject
{
public:
    ResultsRequest()
        : SerializableComObject(0x0F, 0, 753, RequestAndResponse, 0)
    {
    }
    IComObject* clone() override { return new ResultsRequest(); }
    // Both accept any buffer without touching it, so executing this object exercises only the
    // stream's request-and-answer path.
    bool serialize(unsigned char*, unsigned int) override { return true; }
    bool deserialize(unsigned char*, unsigned int) override { return true; }
};

// Takes every change unfiltered and logs it as id=0x followed by lowercase, unpadded hex, e.g.
// THRESHOLD written with 0xABC logs "THRESHOLD=0xabc".
class RecordingObserver : public IComObserver
{
public:
    bool useFilter() override { return false; }
    QList<IRegisterInfo*> getFilter() override { return {}; }
    void onValueChanged(IRegisterInfo* info, IRegisterValue* value) override
    {
        changes << QStringLiteral("%1=0x%2").arg(info->id()).arg(value->value(), 0, 16);
    }
    void onRegisterSetChanged(RegisterSet*) override {}
    QString toString() override { return QStringLiteral("recorder"); }
    QStringList changes;
};

// A stack on the simulated module, started with the given I2C address.
struct SimulatedStack
{
    // Members are destroyed in reverse order, so the stack goes before the config it was
    // initialized with and before the simulator process it talks to.
    EvmSimProcess sim{SimPath};
    I2c::I2cConfigComObject config{2, 2, 0, 0, 0x08000000};
    RasPiStreamCommunicationStack stack;
    RegisterSet set;

    // A unique serial and zero packet interval come first and extra simulator options are
    // appended. If the process fails to start, the stack is left uninitialized. It is built with a
    // register cache and no tracers.
    bool start(uint8_t i2cAddress, const QStringList& simArguments = {})
    {
        if (!sim.start(QStringList{"--packet-interval-us", "0", "--serial", EvmSimProcess::uniqueSerial("nodes")}
                       + simArguments))
            return false;
        stack.initialize(ProductId, i2cAddress, &config, nullptr, nullptr, true);
        return true;
    }
};

} // namespace

// Run only in a child process by fatalAssertion, which expects the assertion text naming a null
// icCom().
KEL_DEATH_CASE(registerSetBeforeInitialize)
{
    RasPiStreamCommunicationStack stack;
    RegisterSet set;
    stack.setRegisterSet(&set);
}

class TestRegisterNodes : public QObject
{
    Q_OBJECT

private slots:
    void nodesAndTheirPlaces_data()
    {
        QTest::addColumn<bool>("withCache");
        QTest::newRow("with register cache") << true;
        QTest::newRow("without") << false;
    }

    // Before initialize and after deinitialize icCom() is null. In between, IcComCore feeds
    // MODULE_STREAM and SerialComDriver feeds CONTROL_HID.
    void nodesAndTheirPlaces()
    {
        QFETCH(bool, withCache);
        RasPiStreamCommunicationStack stack;
        QVERIFY(!stack.icCom());
        I2c::I2cConfigComObject config(2, 2, 0, 0, 0x08000000);
        stack.initialize(ProductId, SensorAddress, &config, nullptr, nullptr, withCache);
        QVERIFY(stack.icCom());
        QCOMPARE(stack.findElement("IcComCore")->next(), stack.findElement("MODULE_STREAM"));
        QCOMPARE(stack.findElement("SerialComDriver")->next(), stack.findElement("CONTROL_HID"));
        QVERIFY(node<SerialComDriver>(stack, "SerialComDriver"));
        // The serial driver is expected to be in non-blocking read mode.
        QVERIFY(!node<SerialComDriver>(stack, "SerialComDriver")->blockingRead());
        QCOMPARE(node<SerialComDriver>(stack, "SerialComDriver")->deviceInfo().productId(), ProductId);
        CommunicationStackElement* cache = stack.findElement("RegisterCache");
        QCOMPARE(cache != nullptr, withCache);
        // When present, the cache sits in front of IcComCore and sends its register traffic
        // through the same core object.
        if (withCache) {
            QCOMPARE(cache->next(), stack.findElement("IcComCore"));
            QCOMPARE(node<RegisterCache>(stack, "RegisterCache")->communication(),
                     static_cast<IRegisterCommunication*>(stack.icCom()));
        }
        // One address byte and one value byte at the sensor's address, until a set says otherwise.
        auto* provider = dynamic_cast<I2c::I2cComObjectProvider*>(stack.icCom()->comObjectProvider());
        QVERIFY(provider);
        QCOMPARE(provider->slaveAddress(), SensorAddress);
        QCOMPARE(int(provider->addressWidth()), 1);
        QCOMPARE(int(provider->valueWidth()), 1);
        // The stack was never activated, so no node may have reached a positive state; a name with
        // no manager gives -1 and passes too.
        for (const char* name : {"IcComCore", "RegisterCache", "SerialComDriver"})
            QVERIFY(state(stack, name) <= 0);
        stack.deinitialize();
        QVERIFY(!stack.icCom());
    }

    void registerSetConfiguresTheCommands()
    {
        RasPiStreamCommunicationStack stack;
        I2c::I2cConfigComObject config(2, 2, 0, 0, 0x08000000);
        stack.initialize(ProductId, 0x29, &config, nullptr, nullptr, true);
        // Widths are given in bits and the provider keeps bytes: a 16-bit address becomes 2 bytes
        // and a 32-bit value becomes 4.
        RegisterSet set(16, 32, IRegisterComObject::LittleEndian, IRegisterComObject::BigEndian);
        stack.setRegisterSet(&set);
        QCOMPARE(stack.icCom()->registerSet(), &set);
        QCOMPARE(node<RegisterCache>(stack, "RegisterCache")->registerSet(), &set);
        auto* provider = dynamic_cast<I2c::I2cComObjectProvider*>(stack.icCom()->comObjectProvider());
        QCOMPARE(provider->slaveAddress(), static_cast<unsigned char>(0x29));
        QCOMPARE(int(provider->addressWidth()), 2);
        QCOMPARE(int(provider->valueWidth()), 4);
        QCOMPARE(provider->addressEndianess(), IRegisterComObject::LittleEndian);
        QCOMPARE(provider->valueEndianess(), IRegisterComObject::BigEndian);
        // A null set clears both the core and the cache, not just one of them.
        stack.setRegisterSet(nullptr);
        QVERIFY(!stack.icCom()->registerSet());
        QVERIFY(!node<RegisterCache>(stack, "RegisterCache")->registerSet());
    }

    // The chip check reads the check register through the node's register
    // set and compares the bits of the mask.
    void chipCheck_data()
    {
        QTest::addColumn<uint>("registerValue");
        QTest::addColumn<uint>("mask");
        // fault 0 means none, 1 makes the bus report status -3 for 0x90, 2 leaves the core without
        // a register set, 3 puts the SerialComDriver in the context and 4 gives the context no
        // node.
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("expectedState");
        QTest::newRow("expected value") << 0x8Eu << 0xFFFFFFFFu << 0 << 2;
        // 0x8F differs from the expected 0x8E in bit 0, so the full mask fails the check; with
        // mask 0xF0 that bit is ignored and the state is 2.
        QTest::newRow("one bit off") << 0x8Fu << 0xFFFFFFFFu << 0 << 0;
        QTest::newRow("one bit off, outside the mask") << 0x8Fu << 0xF0u << 0 << 2;
        QTest::newRow("upper nibble off") << 0x7Eu << 0xF0u << 0 << 0;
        QTest::newRow("device status") << 0x8Eu << 0xFFFFFFFFu << 1 << 0;
        QTest::newRow("no register set") << 0x8Eu << 0xFFFFFFFFu << 2 << 0;
        QTest::newRow("not a register node") << 0x8Eu << 0xFFFFFFFFu << 3 << 0;
        QTest::newRow("no node") << 0x8Eu << 0xFFFFFFFFu << 4 << 0;
    }

    // The stack is never initialized, so only its check callback and the check settings are under
    // test.
    void chipCheck()
    {
        QFETCH(uint, registerValue);
        QFETCH(uint, mask);
        QFETCH(int, fault);
        FakeRegisterBus bus;
        bus.memory[0x90] = registerValue;
        if (fault == 1)
            bus.statusAt[0x90] = -3;
        I2c::I2cComObjectProvider provider;
        provider.setConfiguration(SensorAddress, 1, 1, IRegisterComObject::BigEndian, IRegisterComObject::BigEndian);
        IcComCore core(&bus, &provider);
        RegisterSet set(8, 8, IRegisterComObject::BigEndian, IRegisterComObject::BigEndian);
        if (fault != 2)
            core.setRegisterSet(&set);
        SerialComDriver serial;
        NodeStateContext context;
        if (fault == 3)
            context.setCommunicationNode(&serial);
        else if (fault != 4)
            context.setCommunicationNode(&core);
        RasPiStreamCommunicationStack stack;
        stack.setIcCheck(0x90, 0x8E, mask);
        QTEST(stack.onCheckIcState(&context), "expectedState");
        // Only the no-fault and bus-status rows reach the bus with exactly one read. Every other
        // fault is refused before anything is sent.
        QCOMPARE(bus.log, fault <= 1 ? QStringList{"read 0x90"} : QStringList());
        // A null context always gives state 0.
        QCOMPARE(stack.onCheckIcState(nullptr), 0);
    }

    // The CDC check gives 2 only when the context's node is a SerialComDriver; an IcComCore or a
    // null context gives 0.
    void serialCheck()
    {
        RasPiStreamCommunicationStack stack;
        SerialComDriver serial;
        FakeRegisterBus bus;
        IcComCore core(&bus, nullptr);
        NodeStateContext context;
        context.setCommunicationNode(&serial);
        QCOMPARE(stack.onCheckCdcState(&context), 2);
        context.setCommunicationNode(&core);
        QCOMPARE(stack.onCheckCdcState(&context), 0);
        QCOMPARE(stack.onCheckCdcState(nullptr), 0);
    }

    // The map is loaded and the check and set are in place before activation, so the first chip
    // check can already resolve the check register through the set.
    void registersByNameOnTheSimulatedModule()
    {
        SimulatedStack s;
        QVERIFY(s.start(SensorAddress));
        QVERIFY2(s.set.loadDescriptions(SimulatorMap, true), qPrintable(s.set.error().message()));
        s.stack.setIcCheck(0x90, 0x8E, 0xFFFFFFFF);
        s.stack.setRegisterSet(&s.set);
        auto* cache = node<RegisterCache>(s.stack, "RegisterCache");
        RecordingObserver observer;
        cache->registerObserver(&observer);
        s.stack.setActive(true);
        // MODULE_STREAM is awaited first because IcComCore sends through it.
        QTRY_VERIFY2_WITH_TIMEOUT(state(s.stack, "MODULE_STREAM") == 2, qPrintable(nodeError(s.stack, "MODULE_STREAM")),
                                  5000);
        // The chip check reads IC_ID through the map: the register node opens.
        QTRY_VERIFY2_WITH_TIMEOUT(state(s.stack, "IcComCore") == 2, qPrintable(nodeError(s.stack, "IcComCore")), 5000);

        // Registers are found by their map names, whether written as an address such as 0x0000 or
        // as a field name.
        auto info = [&](const char* name) { return s.set.findRegisterInfo(QString::fromLatin1(name)); };
        RegisterValue value;
        QVERIFY2(cache->readRegister(info("0x0000"), &value, true), qPrintable(cache->error().message()));
        QCOMPARE(value.value(), 0x4Eu);

        // A 12-bit threshold as one virtual register over two real ones.
        observer.changes.clear();
        // 0xABC splits into low byte 0xBC in 0x0042 and the remaining 0x0A in 0x0043; the cache
        // values are checked without a bus read.
        RegisterValue threshold(0xABC);
        QVERIFY2(cache->writeRegister(info("THRESHOLD"), &threshold), qPrintable(cache->error().message()));
        RegisterValue cached;
        QVERIFY(cache->readFromCache(info("0x0042"), &cached));
        QCOMPARE(cached.value(), 0xBCu);
        QVERIFY(cache->readFromCache(info("0x0043"), &cached));
        QCOMPARE(cached.value(), 0x0Au);
        // A single virtual write notifies the virtual register and both real registers.
        QVERIFY(observer.changes.contains("THRESHOLD=0xabc"));
        QVERIFY(observer.changes.contains("0x0042=0xbc"));
        QVERIFY(observer.changes.contains("0x0043=0xa"));
        RegisterValue readBack;
        // Reading the virtual register back joins the two bytes into 0xABC again.
        QVERIFY2(cache->readRegister(info("THRESHOLD"), &readBack, false), qPrintable(cache->error().message()));
        QCOMPARE(readBack.value(), 0xABCu);

        // One bit by its name; the sensor's status follows it.
        RegisterValue on(1), all(1);
        QVERIFY2(cache->modifyRegister(info("CONTINUOUS"), &on, &all), qPrintable(cache->error().message()));
        QVERIFY(cache->readRegister(info("MEASURING"), &value, false));
        QCOMPARE(value.value(), 1u);
        QVERIFY(cache->readRegister(info("0x0040"), &value, false));
        QCOMPARE(value.value(), 0x08u);

        // Reserved bits: the cache keeps to the bits the map makes writable;
        // written as they are, the sensor reads them back as 0 and the write
        // does not verify.
        RegisterValue reserved(0xF1);
        // Through the cache, 0xF1 keeps only its writable bit and reads back as 0x01.
        QVERIFY2(cache->writeRegister(info("0x0040"), &reserved), qPrintable(cache->error().message()));
        QVERIFY(cache->readRegister(info("0x0040"), &value, false));
        QCOMPARE(value.value(), 0x01u);
        // Writing straight to IcComCore skips the cache's masking, so 0xF1 goes out as it is and
        // the read-back check fails with code -3.
        QVERIFY(!s.stack.icCom()->writeRegister(info("0x0040"), &reserved));
        QCOMPARE(s.stack.icCom()->error().errorCode(), -3);
        QVERIFY2(chain(reserved.error()).join('\n').contains("Read back value does not match written value."),
                 qPrintable(reserved.error().message()));
        // Read-only registers are refused before anything is sent.
        RegisterValue id(0);
        // Refused by the register map before any bus traffic; the local message carries the outer
        // message in brackets.
        QVERIFY(!s.stack.icCom()->writeRegister(info("0x0090"), &id));
        QCOMPARE(s.stack.icCom()->error().localMessage(),
                 QStringLiteral("Register is read only [Error writing register.]"));

        // Deactivated before deinitialize, so no state manager is still sending while the nodes
        // are torn down.
        s.stack.setActive(false);
        s.stack.deinitialize();
    }

    // The module stream still opens because only the I2C address is wrong; the chip check then
    // drives IcComCore to state 4.
    void wrongSlaveAddressFailsWithTheDeviceStatus()
    {
        SimulatedStack s;
        QVERIFY(s.start(0x41));
        QVERIFY(s.set.loadDescriptions(SimulatorMap, true));
        s.stack.setIcCheck(0x90, 0x8E, 0xFFFFFFFF);
        s.stack.setRegisterSet(&s.set);
        s.stack.setActive(true);
        QTRY_VERIFY2_WITH_TIMEOUT(state(s.stack, "MODULE_STREAM") == 2, qPrintable(nodeError(s.stack, "MODULE_STREAM")),
                                  5000);
        // Nobody answers at 0x41: the chip check fails and the node stays closed.
        QTRY_COMPARE_WITH_TIMEOUT(state(s.stack, "IcComCore"), 4, 5000);

        // Outermost first. The I2C error two levels in carries code -3, and the same chain is
        // copied into the value object.
        const QStringList expected{"Error reading register.", "Firmware error occured", "I2C IO-Error occurred."};
        IcComCore* core = s.stack.icCom();
        RegisterValue value(0x77);
        QVERIFY(!core->readRegister(s.set.findRegisterInfo("0x0090"), &value, false));
        QCOMPARE(chain(core->error()), expected);
        QCOMPARE(core->error().innerError().innerError().errorCode(), -3);
        QCOMPARE(chain(value.error()), expected);

        // Both block and single reads must put the full error chain on every value in the list,
        // not only on the first.
        for (bool blockRead : {true, false}) {
            QList<IRegisterInfo*> infos{s.set.findRegisterInfo("0x0042"), s.set.findRegisterInfo("0x0043"),
                                        s.set.findRegisterInfo("0x0050")};
            RegisterValue a(1), b(2), c(3);
            QList<IRegisterValue*> values{&a, &b, &c};
            QVERIFY(!core->readRegisterList(&infos, &values, blockRead, false));
            QCOMPARE(chain(core->error()), expected);
            for (IRegisterValue* v : values)
                QCOMPARE(chain(v->error()), expected);
        }
        s.stack.setActive(false);
        s.stack.deinitialize();
    }

    void serialPortOpensWithTheControlInterface()
    {
        SimulatedStack s;
        // The simulator disconnects after three answers, counted only for 0f, the same number
        // ResultsRequest is built with.
        QVERIFY(s.start(SensorAddress, {"--fault-disconnect-after", "3", "--fault-only", "0f"}));
        QStringList log;
        // Observers are connected before activation so the very first transitions are logged, each
        // as node name and new state.
        for (const char* name : {"CONTROL_HID", "CONTROL_STREAM", "MODULE_HID", "SerialComDriver"}) {
            NodeStateManager* manager = nullptr;
            QVERIFY(s.stack.tryGetStateManager(QString::fromLatin1(name), &manager));
            QObject::connect(manager, &NodeStateManager::stateChanged,
                             [&log](NodeStateContext context, int, int current) {
                                 log << QStringLiteral("%1:%2").arg(context.nodeName()).arg(current);
                             });
        }
        s.stack.setActive(true);
        QTRY_VERIFY2_WITH_TIMEOUT(state(s.stack, "CONTROL_STREAM") == 2,
                                  qPrintable(nodeError(s.stack, "CONTROL_STREAM")), 5000);
        // The control HID, module HID and serial driver each reach state 2 before CONTROL_STREAM
        // does.
        QCOMPARE(log.mid(0, 4),
                 (QStringList{"CONTROL_HID:2", "MODULE_HID:2", "SerialComDriver:2", "CONTROL_STREAM:2"}));

        // Bytes through the node's driver reach the module's end and come back.
        auto* serial = node<SerialComDriver>(s.stack, "SerialComDriver");
        QVERIFY(serial->isOpen());
        QByteArray message("serial bytes through the stack");
        int64_t sent = 0;
        QVERIFY(serial->rawTx(reinterpret_cast<uint8_t*>(message.data()), message.size(), &sent));
        QCOMPARE(sent, int64_t(message.size()));
        QByteArray echoed;
        QElapsedTimer clock;
        clock.start();
        // rawRx is polled until the whole message is back or 3 seconds pass. When nothing arrives,
        // a 5 ms wait lets the event loop run.
        while (echoed.size() < message.size() && clock.elapsed() < 3000) {
            uint8_t chunk[64];
            int64_t received = 0;
            QVERIFY2(serial->rawRx(chunk, sizeof(chunk), &received), qPrintable(serial->error().message()));
            echoed.append(reinterpret_cast<char*>(chunk), int(received));
            if (received == 0)
                QTest::qWait(5);
        }
        QCOMPARE(echoed, message);

        // Unplugged (after three results): the serial node closes too.
        auto* module = node<IComExecutor>(s.stack, "MODULE_STREAM");
        QVERIFY(module);
        // The third answer triggers the simulated unplug. The serial node must then close and
        // report state 4 although no serial traffic was sent.
        for (int i = 0; i < 3; ++i) {
            ResultsRequest results;
            module->execute(&results);
        }
        QTRY_COMPARE_WITH_TIMEOUT(state(s.stack, "SerialComDriver"), 4, 5000);
        QVERIFY(!serial->isOpen());
        QVERIFY(log.contains("SerialComDriver:4"));
        s.stack.setActive(false);
        s.stack.deinitialize();
    }

    void fatalAssertion()
    {
        // Runs the death case in a child process and checks that it crashed and what it wrote to
        // standard error.
        const DeathTest::Result r = DeathTest::run("registerSetBeforeInitialize");
        QVERIFY(r.crashed);
        QVERIFY2(r.standardError.startsWith("Assert in: raspistreamcommunicationstack, line "), r.standardError);
        QVERIFY2(r.standardError.endsWith("Message: icCom() is Null!\n"), r.standardError);
    }
};

// Lets the same binary run either the named death case or the Qt test class.
KEL_DEATH_TEST_MAIN(TestRegisterNodes)
#include "tst_registernodes.moc"
