// SPDX-License-Identifier: GPL-3.0-or-later
// The control logic's supervision of the register channel (the stack's node
// "IcComCore"): which state changes reach the two delegates, that every
// change away from "open" releases the register-linked controls, and,
// against nimbus-evm-sim (NIMBUS_EVM_SIM_PATH), that the channel stays
// closed without a register map and opens once one is installed. Also the
// control logic's tracers and command registration.

#include "../../kelgui/registerfixture.h"
#include "evmsimprocess.h"

#include "Communication/commandmanager.h"
#include "Communication/comstream.h"
#include "Communication/nodestatemanager.h"
#include "Register/registerset.h"
#include "Tracing/tracer.h"
#include "Tracing/tracerecorder.h"
#include "Tracing/traceviewer.h"
#include "controllogic.h"
#include "controls/controlmanager.h"
#include "controls/kelspinbox.h"

#include <QtTest>

using namespace KelCore::Communication;
using KelGui::Controls::ControlManager;
using KelGui::Controls::KelSpinBox;

// Stands in for the main window's two slots.
class DelegateReceiver : public QObject
{
    Q_OBJECT

public:
    QStringList calls;

public slots:
    void on_communicationInitialized() { calls << "initialized"; }
    void on_communicationDeinitialized() { calls << "deinitialized"; }
};

namespace {

void bindDelegates(ControlLogic& logic, DelegateReceiver& receiver)
{
    logic.communicationInitializedDelegate()->set(&receiver, SLOT(on_communicationInitialized()));
    logic.communicationDeinitializedDelegate()->set(&receiver, SLOT(on_communicationDeinitialized()));
}

int icState(ControlLogic& logic)
{
    NodeStateManager* manager = logic.stateManager(QStringLiteral("IcComCore"));
    return manager ? manager->lastState() : -1;
}

} // namespace

class TestRegisterSupervision : public QObject
{
    Q_OBJECT

private slots:
    void stateChangesReachDelegatesAndControls_data()
    {
        QTest::addColumn<int>("previous");
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("released");

        // States: 0 unknown, 1 opening, 2 open, 3 closing, 4 closed.
        QTest::newRow("opening -> open") << 1 << 2 << QStringList{"initialized"} << false;
        QTest::newRow("closed -> open") << 4 << 2 << QStringList{"initialized"} << false;
        QTest::newRow("open -> closing") << 2 << 3 << QStringList{"deinitialized"} << true;
        QTest::newRow("open -> closed") << 2 << 4 << QStringList{"deinitialized"} << true;
        // A second deinitialization: closing was already reported once.
        QTest::newRow("closing -> closed") << 3 << 4 << QStringList{"deinitialized"} << true;
        // Never open: no delegate, but the controls are still released.
        QTest::newRow("opening -> closed") << 1 << 4 << QStringList{} << true;
        QTest::newRow("unknown -> opening") << 0 << 1 << QStringList{} << true;
        QTest::newRow("closed -> unknown") << 4 << 0 << QStringList{} << true;
    }

    void stateChangesReachDelegatesAndControls()
    {
        QFETCH(int, previous);
        QFETCH(int, current);
        QFETCH(QStringList, calls);
        QFETCH(bool, released);

        RegisterFixture registers;
        QVERIFY(registers.loaded);
        QWidget window;
        auto* mode = new KelSpinBox(&window);
        mode->setRegisterAddress(QStringLiteral("0x0040"));
        mode->setRegisterMask(QStringLiteral("03"));
        ControlManager::instance()->setRegisterCommunication(&registers.cache, &window);
        QVERIFY(mode->widgetLinker()->hasRegisterCommunication());

        ControlLogic logic;
        DelegateReceiver receiver;
        bindDelegates(logic, receiver);
        logic.onIcStateChanged(NodeStateContext(), previous, current);
        QCOMPARE(receiver.calls, calls);
        QCOMPARE(!mode->widgetLinker()->hasRegisterCommunication(), released);
        ControlManager::instance()->releaseRegisterCommunication();
    }

    void unboundDelegatesAreHarmless()
    {
        ControlLogic logic;
        logic.onIcStateChanged(NodeStateContext(), 1, 2);
        logic.onIcStateChanged(NodeStateContext(), 2, 4);
    }

    void tracersAndCommandsAfterInitialize()
    {
        ControlLogic logic;
        logic.initialize();
        QCOMPARE(logic.moduleStream()->tracer(), static_cast<KelCore::Tracing::ITraceSink*>(logic.moduleTracer()));
        QCOMPARE(logic.controlStream()->tracer(), static_cast<KelCore::Tracing::ITraceSink*>(logic.controlTracer()));
        // Idle until a window or a recording asks: the streams build no telegram.
        for (KelCore::Tracing::Tracer* tracer : {logic.moduleTracer(), logic.controlTracer()}) {
            QVERIFY(!tracer->viewer()->isEnabled());
            QVERIFY(!tracer->recorder()->isEnabled());
            QVERIFY(!tracer->isTracing());
            QCOMPARE(tracer->viewer()->negativeFilter(), 0x10000u);
        }
        const QStringList names = CommandManager::instance()->commandSet()->commandNames();
        for (const char* name :
             {"FirmwareNumber", "StreamFlush", "UploadFile", "I2cReadRegister", "GetResults", "SetTargetConfiguration"})
            QVERIFY2(names.contains(QLatin1String(name)), name);
        // No register map: nothing to connect register-linked controls to beyond the cache itself.
        QVERIFY(logic.registerCommunication());
        QVERIFY(!logic.registerCommunication()->registerSet());
    }

    // Against the simulated module: without a map the register channel never
    // opens; with the simulated sensor's map it opens, and taking the map
    // away closes it again.
    void channelOpensOnlyWithAMap()
    {
        EvmSimProcess sim(QStringLiteral(NIMBUS_EVM_SIM_PATH));
        QVERIFY(sim.start({"--serial", EvmSimProcess::uniqueSerial("supervision"), "--packet-interval-us", "0"}));

        ControlLogic logic;
        logic.initialize();
        DelegateReceiver receiver;
        bindDelegates(logic, receiver);
        QSignalSpy activated(&logic, &ControlLogic::tofModuleActivated);
        logic.startSupervision();
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, 10000);

        // Several checks of the register node (every 500 ms) pass without it opening.
        QSignalSpy icChanges(logic.stateManager(QStringLiteral("IcComCore")), &NodeStateManager::stateChanged);
        QTest::qWait(2000);
        QVERIFY(icState(logic) != 2);
        QVERIFY(!receiver.calls.contains("initialized"));

        KelCore::Register::RegisterSet set;
        QVERIFY(set.loadDescriptions(QStringLiteral(KEL_SOURCE_DIR "/data/registermaps/nimbus-sim.xml"), true));
        logic.installRegisterSet(&set, ControlLogic::IcCheckAddress, ControlLogic::IcCheckValue,
                                 ControlLogic::IcCheckMask);
        QTRY_COMPARE_WITH_TIMEOUT(icState(logic), 2, 10000);
        QCOMPARE(receiver.calls.count("initialized"), 1);

        // The wrong chip: the check fails and the channel closes.
        logic.installRegisterSet(&set, ControlLogic::IcCheckAddress, 0x8F, ControlLogic::IcCheckMask);
        QTRY_VERIFY_WITH_TIMEOUT(icState(logic) != 2, 10000);
        QCOMPARE(receiver.calls.count("deinitialized"), 1);
        logic.installRegisterSet(&set, ControlLogic::IcCheckAddress, ControlLogic::IcCheckValue,
                                 ControlLogic::IcCheckMask);
        QTRY_COMPARE_WITH_TIMEOUT(icState(logic), 2, 10000);

        logic.removeRegisterSet();
        QTRY_VERIFY_WITH_TIMEOUT(icState(logic) != 2, 10000);
        QVERIFY(receiver.calls.count("deinitialized") >= 2);
        QVERIFY(!logic.registerCommunication()->registerSet());
        logic.stopSupervision();
    }
};

QTEST_MAIN(TestRegisterSupervision)
#include "tst_registersupervision.moc"
