// SPDX-License-Identifier: GPL-3.0-or-later
// The "Registers" window of the program against the simulated module
// (nimbus-evm-sim, NIMBUS_EVM_SIM_PATH, a process of its own): opened from
// the menu's intent, it reads the sensor's registers by name, an edit in a
// control reaches the simulator's register file and every control of the
// same field follows, an unplug releases the controls and a replug connects
// them again; closing it leaves the program without register map.

#include "mainwindow.h"
#include "registerswindow.h"

#include "Communication/comstream.h"
#include "Communication/iccomcore.h"
#include "Communication/nodestatemanager.h"
#include "Communication/registervalue.h"
#include "Register/registerset.h"
#include "controls/controlmanager.h"
#include "controls/ikelcontrol.h"
#include "controls/kelcheckbox.h"
#include "controls/kelspinbox.h"
#include "intents/intentmanager.h"
#include "widgetlinking/widgetlinker.h"

#include "evmsimprocess.h"

#include <QtTest>

#include <memory>

using KelGui::Controls::IKelControl;
using KelGui::Controls::KelCheckBox;
using KelGui::Controls::KelSpinBox;

namespace {

constexpr int ConnectTimeoutMs = 20000;

bool connected(QWidget* control)
{
    auto* kelControl = dynamic_cast<IKelControl*>(control);
    return kelControl && kelControl->widgetLinker()->hasRegisterCommunication();
}

int icState(MainWindow& window)
{
    KelCore::Communication::NodeStateManager* manager = window.controlLogic().stateManager(QStringLiteral("IcComCore"));
    return manager ? manager->lastState() : -1;
}

} // namespace

class TestRegistersWindow : public QObject
{
    Q_OBJECT

private slots:
    void registersByNameEditsAndReplug();
    void badMapKeepsTheWindowUsable();

private:
    // What the sensor's register file holds now: a fresh read through the
    // register node, past the cache.
    int deviceRegister(MainWindow& window, const char* id)
    {
        KelCore::Communication::RegisterValue value;
        KelCore::Register::RegisterSet* set = window.registersWindow()->registerSet();
        if (!set
            || !window.controlLogic().stack()->icCom()->readRegister(set->findRegisterInfo(QString::fromLatin1(id)),
                                                                     &value, false))
            return -1;
        return int(value.value());
    }
};

void TestRegistersWindow::registersByNameEditsAndReplug()
{
    EvmSimProcess sim(QStringLiteral(NIMBUS_EVM_SIM_PATH));
    QVERIFY(sim.start(
        {"--serial", EvmSimProcess::uniqueSerial("registers"), "--packet-interval-us", "0", "--device-type", "b"}));
    MainWindow window;
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(window.controlLogic().moduleStream()->isOpen(), ConnectTimeoutMs);
    // Without the window the program has no register channel.
    QVERIFY(icState(window) != 2);

    QVERIFY(KelGui::Intents::IntentManager::instance()->executeIntent(QStringLiteral("intShowRegisters")));
    RegistersWindow* registers = window.registersWindow();
    QVERIFY(registers && registers->isVisible());
    QCOMPARE(registers->mapFileName(), QString::fromLatin1(RegistersWindow::BuiltInMap));
    QTRY_VERIFY_WITH_TIMEOUT(registers->isConnected(), ConnectTimeoutMs);
    QCOMPARE(icState(window), 2);

    // The identity by name, with the map's tool tips.
    auto* chipId = qobject_cast<KelSpinBox*>(registers->controlOf("CHIP_ID"));
    auto* variant = qobject_cast<KelSpinBox*>(registers->controlOf("VARIANT", "Variant code"));
    auto* revision = qobject_cast<KelSpinBox*>(registers->controlOf("REVISION"));
    auto* icId = qobject_cast<KelSpinBox*>(registers->controlOf("IC_ID"));
    QVERIFY(chipId && variant && revision && icId);
    QTRY_COMPARE(chipId->value(), 0x4E);
    QCOMPARE(variant->value(), 2); // NimbusB
    QCOMPARE(revision->value(), 0x11);
    QCOMPARE(icId->value(), 0x8E);
    QVERIFY(chipId->isReadOnly());
    QCOMPARE(chipId->toolTip(), QStringLiteral("Chip identification, always 0x4E."));
    auto* mode = qobject_cast<KelSpinBox*>(registers->controlOf("MODE_CONTROL", "Measurement mode"));
    auto* continuous = qobject_cast<KelCheckBox*>(registers->controlOf("MODE_CONTROL", "Continuous"));
    auto* measuring = qobject_cast<KelCheckBox*>(registers->controlOf("STATUS", "Measuring"));
    QVERIFY(mode && continuous && measuring);
    QCOMPARE(mode->toolTip(), QStringLiteral("0 idle, 1 single, 2 continuous, 3 calibration."));
    QCOMPARE(mode->maximum(), 3);

    // A second control of the measurement mode, as another part of the window could hold.
    auto* sameMode = new KelSpinBox(registers);
    sameMode->setRegisterAddress(QStringLiteral("0x0040"));
    sameMode->setRegisterMask(QStringLiteral("03"));
    registers->channelOpened();
    QVERIFY(connected(sameMode));

    // Edits reach the register file; the other controls of the field follow.
    mode->setValue(2);
    QCOMPARE(deviceRegister(window, "0x0040") & 0x03, 2);
    QCOMPARE(sameMode->value(), 2);
    sameMode->setValue(1);
    QCOMPARE(deviceRegister(window, "0x0040") & 0x03, 1);
    QCOMPARE(mode->value(), 1);
    continuous->setChecked(true);
    QCOMPARE(deviceRegister(window, "0x0040"), 0x09);
    registers->refresh();
    QVERIFY(measuring->isChecked());

    // The 12-bit threshold is one number; its two registers follow.
    auto* threshold = qobject_cast<KelSpinBox*>(registers->controlOf("Detection threshold"));
    auto* low = qobject_cast<KelSpinBox*>(registers->controlOf("THRESHOLD_LOW"));
    auto* high = qobject_cast<KelSpinBox*>(registers->controlOf("THRESHOLD_HIGH"));
    QVERIFY(threshold && low && high);
    threshold->setValue(0xABC);
    QCOMPARE(deviceRegister(window, "0x0042"), 0xBC);
    QCOMPARE(deviceRegister(window, "0x0043"), 0x0A);
    QCOMPARE(low->value(), 0xBC);
    QCOMPARE(high->value(), 0x0A);
    low->setValue(0x12);
    QCOMPARE(deviceRegister(window, "0x0042"), 0x12);
    QCOMPARE(threshold->value(), 0xA12);

    // Unplugged: every control is released, and an edit goes nowhere.
    QVERIFY(sim.unplug());
    QTRY_VERIFY_WITH_TIMEOUT(!registers->isConnected(), ConnectTimeoutMs);
    for (QWidget* control : {static_cast<QWidget*>(chipId), static_cast<QWidget*>(mode),
                             static_cast<QWidget*>(sameMode), static_cast<QWidget*>(threshold)})
        QVERIFY(!connected(control));
    mode->setValue(3);

    // Plugged in again: connected, and edits reach the module.
    QVERIFY(sim.plugIn());
    QTRY_VERIFY_WITH_TIMEOUT(registers->isConnected(), ConnectTimeoutMs);
    QVERIFY(connected(mode) && connected(sameMode) && connected(chipId));
    QTRY_COMPARE(chipId->value(), 0x4E);
    mode->setValue(2);
    QCOMPARE(deviceRegister(window, "0x0040") & 0x03, 2);
    QCOMPARE(sameMode->value(), 2);

    // Closing the window takes the map out: the channel closes.
    registers->close();
    QVERIFY(!registers->registerSet());
    QVERIFY(!window.controlLogic().registerCommunication()->registerSet());
    QTRY_VERIFY_WITH_TIMEOUT(icState(window) != 2, ConnectTimeoutMs);
    QVERIFY(!connected(sameMode));

    // Opened again from the menu: the map is back, and so is the channel.
    QVERIFY(KelGui::Intents::IntentManager::instance()->executeIntent(QStringLiteral("intShowRegisters")));
    QVERIFY(registers->registerSet());
    QTRY_VERIFY_WITH_TIMEOUT(registers->isConnected(), ConnectTimeoutMs);
    QTRY_COMPARE(qobject_cast<KelSpinBox*>(registers->controlOf("CHIP_ID"))->value(), 0x4E);
}

// Without a module: a file that is no register map leaves the map that was
// there; the window stays closed to the register channel.
void TestRegistersWindow::badMapKeepsTheWindowUsable()
{
    MainWindow window;
    QVERIFY(KelGui::Intents::IntentManager::instance()->executeIntent(QStringLiteral("intShowRegisters")));
    RegistersWindow* registers = window.registersWindow();
    QVERIFY(registers->registerSet());
    QVERIFY(!registers->isConnected());
    QVERIFY(registers->controlOf("CHIP_ID"));

    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.xml");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<register_map><chip_info addressBitWidth=\"16\" valueBitWidth=\"8\"/><registers><reg address=\"0\">");
    file.close();
    QVERIFY(!registers->loadMap(broken));
    QVERIFY2(registers->statusText().contains("broken.xml"), qPrintable(registers->statusText()));
    QCOMPARE(registers->mapFileName(), QString::fromLatin1(RegistersWindow::BuiltInMap));
    QVERIFY(registers->controlOf("CHIP_ID"));
    QVERIFY(!registers->loadMap(dir.filePath("missing.xml")));
    QVERIFY(registers->controlOf("CHIP_ID"));
    registers->close();
}

QTEST_MAIN(TestRegistersWindow)
#include "tst_registerswindow.moc"
