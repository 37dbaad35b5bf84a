// SPDX-License-Identifier: GPL-3.0-or-later
// The register-linked controls end to end, against the simulated module
// (NIMBUS_EVM_SIM_PATH): controls made from the simulated sensor's map are
// connected to the module stack's register cache while the register node is
// open, show the sensor's registers, write what the user sets into the
// simulator's register file, are released when the module is unplugged and
// connected again when it comes back.

#include "Communication/I2c/i2cconfigcomobject.h"
#include "Communication/communicationstackelement.h"
#include "Communication/iccomcore.h"
#include "Communication/nodestatemanager.h"
#include "Communication/registervalue.h"
#include "Register/registercache.h"
#include "Register/registerdescription.h"
#include "Register/registerset.h"
#include "controls/controlmanager.h"
#include "controls/fieldcontrolfactory.h"
#include "controls/kelcheckbox.h"
#include "controls/kelled.h"
#include "controls/kelspinbox.h"
#include "raspistreamcommunicationstack.h"

#include "evmsimprocess.h"

#include <QtTest>

using namespace KelCore::Communication;
using KelCore::Register::RegisterCache;
using KelCore::Register::RegisterDescription;
using KelCore::Register::RegisterSet;
using KelGui::Controls::ControlManager;
using KelGui::Controls::FieldControlFactory;
using KelGui::Controls::IKelControl;
using KelGui::Controls::KelCheckBox;
using KelGui::Controls::KelLed;
using KelGui::Controls::KelSpinBox;
using KelRasPi::RasPiStreamCommunicationStack;

namespace {

const QString SimPath = QStringLiteral(NIMBUS_EVM_SIM_PATH);
const QString SimulatorMap = QStringLiteral(KEL_SOURCE_DIR "/data/registermaps/nimbus-sim.xml");
const int Open = 2;

int state(RasPiStreamCommunicationStack& stack, const char* name)
{
    NodeStateManager* manager = nullptr;
    return stack.tryGetStateManager(QString::fromLatin1(name), &manager) ? manager->lastState() : -1;
}

const RegisterDescription* description(const RegisterSet& set, const QString& address)
{
    for (RegisterDescription* d : set.descriptions(RegisterDescription::AllTypes)) {
        if (d->address() == address)
            return d;
    }
    return nullptr;
}

// What the device holds now: a fresh read through the register node,
// past the cache.
int deviceRegister(RasPiStreamCommunicationStack& stack, RegisterSet& set, const char* id)
{
    RegisterValue value;
    if (!stack.icCom()->readRegister(set.findRegisterInfo(QString::fromLatin1(id)), &value, false))
        return -1;
    return int(value.value());
}

bool connected(QWidget* control)
{
    auto* kelControl = dynamic_cast<IKelControl*>(control);
    return kelControl && kelControl->widgetLinker()->hasRegisterCommunication();
}

} // namespace

class TestRegisterControlsAgainstSim : public QObject
{
    Q_OBJECT

private slots:
    void editReachesTheSensorAndSurvivesAReplug()
    {
        const QString serial = EvmSimProcess::uniqueSerial("controls");
        EvmSimProcess sim(SimPath);
        QVERIFY(sim.start({"--packet-interval-us", "0", "--serial", serial}));

        I2c::I2cConfigComObject config(2, 2, 0, 0, 0x08000000);
        RasPiStreamCommunicationStack stack;
        stack.initialize(0x0C08, 0x40, &config, nullptr, nullptr, true);
        RegisterSet set;
        QVERIFY2(set.loadDescriptions(SimulatorMap, true), qPrintable(set.error().message()));
        stack.setIcCheck(0x90, 0x8E, 0xFFFFFFFF);
        stack.setRegisterSet(&set);
        auto* cache = dynamic_cast<RegisterCache*>(stack.findElement("RegisterCache")->node());
        QVERIFY(cache);

        // A registers window: one control per bus of MODE_CONTROL, a second
        // control for the measurement mode, the chip identity and the
        // 12-bit threshold as whole registers, an LED on MEASURING.
        QWidget window;
        const RegisterDescription* mode = description(set, "0x0040");
        QList<QWidget*> modeControls;
        for (auto* bus : mode->busDescriptions()) {
            if (QWidget* control = FieldControlFactory::createControl(mode, bus, &window))
                modeControls << control;
        }
        QCOMPARE(modeControls.size(), 3);
        auto* measurementMode = qobject_cast<KelSpinBox*>(modeControls.at(0));
        auto* continuous = qobject_cast<KelCheckBox*>(modeControls.at(2));
        QVERIFY(measurementMode && continuous);
        auto* sameMode = qobject_cast<KelSpinBox*>(
            FieldControlFactory::createControl(mode, mode->busDescriptions().first(), &window));
        auto* chipId =
            qobject_cast<KelSpinBox*>(FieldControlFactory::createRegisterControl(description(set, "0x0000"), &window));
        auto* threshold = qobject_cast<KelSpinBox*>(
            FieldControlFactory::createRegisterControl(description(set, "THRESHOLD"), &window));
        auto* measuring = new KelLed(&window);
        measuring->setRegisterAddress("0x0050");
        measuring->setRegisterMask("02");
        QVERIFY(sameMode && chipId && threshold);

        // What the program's register channel supervision does: connect the
        // window's controls while the register node is open, release them
        // when it leaves.
        NodeStateManager* icState = nullptr;
        QVERIFY(stack.tryGetStateManager(QStringLiteral("IcComCore"), &icState));
        int connections = 0;
        QObject::connect(icState, &NodeStateManager::stateChanged, &window, [&](NodeStateContext, int, int current) {
            if (current == Open) {
                ControlManager::instance()->setRegisterCommunication(cache, &window);
                ControlManager::instance()->refreshControls(&window);
                ++connections;
            } else {
                ControlManager::instance()->releaseRegisterCommunication();
            }
        });

        stack.setActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(state(stack, "IcComCore"), Open, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(connected(measurementMode), 5000);
        QVERIFY(connected(chipId) && connected(threshold) && connected(measuring) && connected(sameMode));
        QCOMPARE(chipId->value(), 0x4E);
        QCOMPARE(measurementMode->value(), 0);
        QVERIFY(!continuous->isChecked());

        // An edit reaches the sensor's register file; the other control of
        // the field follows.
        measurementMode->setValue(2);
        QCOMPARE(deviceRegister(stack, set, "0x0040") & 0x03, 2);
        QCOMPARE(sameMode->value(), 2);
        sameMode->setValue(3);
        QCOMPARE(deviceRegister(stack, set, "0x0040") & 0x03, 3);
        QCOMPARE(measurementMode->value(), 3);

        // The sensor's status follows CONTINUOUS, and the LED the status.
        continuous->setChecked(true);
        QCOMPARE(deviceRegister(stack, set, "0x0040"), 0x0B);
        QVERIFY(ControlManager::instance()->refreshControls(&window));
        QVERIFY(measuring->isChecked());

        // The virtual register writes both real registers.
        threshold->setValue(0xABC);
        QCOMPARE(deviceRegister(stack, set, "0x0042"), 0xBC);
        QCOMPARE(deviceRegister(stack, set, "0x0043"), 0x0A);

        // Unplugged: the controls are released.
        sim.stop();
        QTRY_VERIFY_WITH_TIMEOUT(state(stack, "IcComCore") != Open, 10000);
        QVERIFY(!connected(measurementMode));
        QVERIFY(!connected(measuring));
        QVERIFY(!connected(threshold));
        measurementMode->setValue(1); // goes nowhere, and must not fail

        // Plugged in again (a fresh module): connected again, showing the
        // new module's registers, and edits reach it.
        QVERIFY(sim.start({"--packet-interval-us", "0", "--serial", serial}));
        QTRY_COMPARE_WITH_TIMEOUT(state(stack, "IcComCore"), Open, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(connected(measurementMode), 5000);
        // Connected once per opening (a busy machine may make the node flap).
        QVERIFY(connections >= 2);
        QCOMPARE(measurementMode->value(), 0);
        QCOMPARE(threshold->value(), 0);
        QVERIFY(!measuring->isChecked());
        measurementMode->setValue(1);
        QCOMPARE(deviceRegister(stack, set, "0x0040") & 0x03, 1);
        QCOMPARE(sameMode->value(), 1);

        ControlManager::instance()->releaseRegisterCommunication();
        QObject::disconnect(icState, nullptr, &window, nullptr);
        stack.setActive(false);
        stack.deinitialize();
    }
};

QTEST_MAIN(TestRegisterControlsAgainstSim)
#include "tst_registercontrolsagainstsim.moc"
