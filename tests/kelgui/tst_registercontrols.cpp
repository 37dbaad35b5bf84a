// SPDX-License-Identifier: GPL-3.0-or-later
// Register-linked controls and their manager on the real register layer
// (the simulated sensor's map, the register node and cache over an
// in-memory device that logs every command).

#include "Communication/registervalue.h"
#include "Register/registerbusdescription.h"
#include "Register/registerdescription.h"
#include "controls/controlmanager.h"
#include "controls/fieldcontrolfactory.h"
#include "controls/kelcheckbox.h"
#include "controls/keldoublespinbox.h"
#include "controls/kelled.h"
#include "controls/kelspinbox.h"
#include "widgetlinking/linearvaluerange.h"
#include "widgetlinking/linkinfo.h"

#include "deathtest.h"
#include "registerfixture.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStyle>
#include <QtTest>

using KelCore::Communication::IRegisterCommunication;
using KelCore::Communication::RegisterValue;
using KelCore::Register::RegisterBusDescription;
using KelCore::Register::RegisterDescription;
using namespace KelGui::Controls;
using KelGui::WidgetLinking::ILinkInfo;
using KelGui::WidgetLinking::LinearValueRange;
using KelGui::WidgetLinking::LinkInfo;

namespace {

// Raises the core's value-changed notice for a register as if the device had reported a value.
// Controls linked to that register update without any bus traffic.
void deviceReports(RegisterFixture& f, uint value, const char* id = "0x0040")
{
    RegisterValue v(value);
    f.core.raiseValueChanged(f.info(id), &v);
}

// Keeps only the log lines that change the device, meaning modify and write commands; reads and
// block reads are dropped.
QStringList writes(const FakeRegisterBus& bus)
{
    QStringList result;
    for (const QString& line : bus.log) {
        if (line.startsWith(QLatin1String("modify")) || line.startsWith(QLatin1String("write")))
            result << line;
    }
    return result;
}

LinkInfo* linkOf(IKelControl* control)
{
    // Returns null if the control's link info is not a LinkInfo. Callers use it only on controls
    // that are connected.
    return dynamic_cast<LinkInfo*>(control->widgetLinker()->linkInfo());
}

// Looks up a description by exact address text, so "0x40" does not find "0x0040". Returns null
// when nothing matches.
const RegisterDescription* description(RegisterFixture& f, const QString& address)
{
    for (RegisterDescription* d : f.set.descriptions(RegisterDescription::AllTypes)) {
        if (d->address() == address)
            return d;
    }
    return nullptr;
}

// found stays null when the register has no bus starting at that lsb.
const RegisterBusDescription* bus(const RegisterDescription* reg, int lsb)
{
    RegisterBusDescription* found = nullptr;
    reg->findBusDescription(lsb, &found);
    return found;
}

} // namespace

KEL_DEATH_CASE(registerNullControl)
{
    ControlManager::instance()->registerControl(nullptr);
}
KEL_DEATH_CASE(unregisterNullControl)
{
    ControlManager::instance()->unregisterControl(nullptr);
}
KEL_DEATH_CASE(managerNullCommunication)
{
    ControlManager::instance()->setRegisterCommunication(nullptr);
}
KEL_DEATH_CASE(ledNullCommunication)
{
    KelLed().setRegisterCommunication(nullptr);
}
KEL_DEATH_CASE(ledNullLinker)
{
    KelLed().createValueMapper(nullptr);
}
KEL_DEATH_CASE(spinBoxNullCommunication)
{
    KelDoubleSpinBox().setRegisterCommunication(nullptr);
}
KEL_DEATH_CASE(spinBoxNullLinker)
{
    KelDoubleSpinBox().createValueMapper(nullptr);
}
// A valid core is given, so only the null output pointer triggers the assertion.
KEL_DEATH_CASE(linkInfoNullOut)
{
    RegisterFixture f;
    KelLed().createLinkInfo(nullptr, &f.core);
}
KEL_DEATH_CASE(linkInfoNullCommunication)
{
    ILinkInfo* info = nullptr;
    KelLed().createLinkInfo(&info, nullptr);
}
// The gap in mask 0A is only checked when the connection builds the link info, so the assertion
// comes from linkinfo, not from the control.
KEL_DEATH_CASE(maskWithAGap)
{
    RegisterFixture f;
    KelLed led;
    led.setRegisterAddress("0x0040");
    led.setRegisterMask("0A");
    led.setRegisterCommunication(&f.core);
}

class TestRegisterControls : public QObject
{
    Q_OBJECT

private slots:
    // Registers the button enum so QSignalSpy can store its arguments and value<>() can read them
    // back.
    void initTestCase() { qRegisterMetaType<KelDoubleSpinBox::DoubleSpinBoxButtons>(); }

    // The mask text is read as hex, in either case and with or without 0x. An empty mask covers
    // the register's whole width: 0xFF for an 8-bit register, 0xFFF for the 12-bit virtual
    // THRESHOLD, and 0x1 for the one-bit CONTINUOUS bus. A mask of 0, non-hex text, more than 32
    // bits, an empty address, an unknown register or a differently spelled address all leave the
    // control unconnected.
    void linkInfoFromTheProperties_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<uint>("bitMask");
        QTest::newRow("mask 0C: bits 2 and 3") << "0x0040"
                                               << "0C" << true << 0x0Cu;
        QTest::newRow("no mask, 8-bit register") << "0x0040"
                                                 << "" << true << 0xFFu;
        QTest::newRow("lower-case mask") << "0x0042"
                                         << "f0" << true << 0xF0u;
        QTest::newRow("mask with 0x") << "0x0042"
                                      << "0x30" << true << 0x30u;
        QTest::newRow("virtual register, 12 bits") << "THRESHOLD"
                                                   << "" << true << 0xFFFu;
        QTest::newRow("bus register, 1 bit") << "CONTINUOUS"
                                             << "" << true << 0x1u;
        QTest::newRow("mask 0") << "0x0040"
                                << "0" << false << 0u;
        QTest::newRow("mask xyz") << "0x0040"
                                  << "xyz" << false << 0u;
        QTest::newRow("mask beyond 32 bits") << "0x0040"
                                             << "1FFFFFFFF" << false << 0u;
        QTest::newRow("no address") << ""
                                    << "0C" << false << 0u;
        QTest::newRow("unknown register") << "0x0099"
                                          << "01" << false << 0u;
        QTest::newRow("address not as the set writes it") << "0x40"
                                                          << "01" << false << 0u;
    }

    void linkInfoFromTheProperties()
    {
        QFETCH(QString, address);
        QFETCH(QString, mask);
        QFETCH(bool, connected);
        RegisterFixture f;
        QVERIFY(f.loaded);
        KelLed led;
        // setProperty returning true proves that RegisterAddress and RegisterMask are declared Qt
        // properties.
        QVERIFY(led.setProperty("RegisterAddress", address));
        QVERIFY(led.setProperty("RegisterMask", mask));
        QCOMPARE(led.setRegisterCommunication(&f.cache), connected);
        QCOMPARE(led.widgetLinker()->hasRegisterCommunication(), connected);
        if (connected) {
            QTEST(uint(linkOf(&led)->bitMask()), "bitMask");
            // The linked register is the same object the register set finds for that address text.
            QCOMPARE(linkOf(&led)->registerInfo(), f.set.findRegisterInfo(address));
        }
        // Release is called whatever the outcome, and it must leave the linker disconnected in
        // every case.
        led.releaseRegisterCommunication();
        QVERIFY(!led.widgetLinker()->hasRegisterCommunication());
    }

    void withoutRegisterSetNothingConnects()
    {
        FakeRegisterBus bus;
        // The core is built without a register set, so no address can be resolved.
        KelCore::Communication::IcComCore core(&bus, nullptr);
        KelLed led;
        led.setRegisterAddress("0x0040");
        ILinkInfo* info = nullptr;
        QVERIFY(!led.createLinkInfo(&info, &core));
        // On failure createLinkInfo leaves the output pointer null.
        QVERIFY(!info);
        QVERIFY(!led.setRegisterCommunication(&core));
    }

    // Mask 0C picks bits 2 and 3: 0x04 gives raw 1 and 0xF3 gives raw 0. Raw 1 lights the LED, and
    // Invert swaps the result.
    void ledShowsItsField_data()
    {
        QTest::addColumn<bool>("invert");
        QTest::addColumn<uint>("registerValue");
        QTest::addColumn<bool>("on");
        QTest::newRow("raw 1") << false << 0x04u << true;
        QTest::newRow("raw 0") << false << 0xF3u << false;
        QTest::newRow("inverted raw 1") << true << 0x04u << false;
        QTest::newRow("inverted raw 0") << true << 0xF3u << true;
    }

    void ledShowsItsField()
    {
        QFETCH(bool, invert);
        QFETCH(uint, registerValue);
        RegisterFixture f;
        KelLed led;
        led.setRegisterAddress("0x0040");
        led.setRegisterMask("0C");
        led.setInvert(invert);
        QVERIFY(led.setRegisterCommunication(&f.core));
        QCOMPARE(int(linkOf(&led)->shift()), 2);
        deviceReports(f, registerValue);
        QTEST(led.isChecked(), "on");
        // Still only the program switches it.
        led.show();
        QVERIFY(QTest::qWaitForWindowExposed(&led));
        const bool before = led.isChecked();
        QTest::mouseClick(&led, Qt::LeftButton, Qt::NoModifier, QPoint(8, led.height() / 2));
        QCOMPARE(led.isChecked(), before);
        // The click must not reach the device: the log holds no write or modify.
        QVERIFY(writes(f.bus).isEmpty());
        led.releaseRegisterCommunication();
    }

    void controlInfoTexts()
    {
        KelLed led;
        led.setObjectName("ledA");
        led.setRegisterAddress("0x10");
        led.setRegisterMask("0C");
        // QString::number writes base 16 in lower case without leading zeros. That is the form
        // controlInfo must use, and the next check rules out upper-case digits.
        const QString address = QString::number(reinterpret_cast<quintptr>(&led), 16);
        // controlInfo gives the class and object name, the object address, and then the address
        // and mask texts exactly as they were set.
        QCOMPARE(led.controlInfo(), "KelLed (ledA): addr: 0x" + address + "\nRegisterAddr: 0x10, RegisterMask: 0C");
        QVERIFY(!address.contains(QRegularExpression("[A-F]")));

        KelDoubleSpinBox spin;
        spin.setObjectName("gain");
        spin.setRegisterAddress("THRESHOLD");
        QCOMPARE(spin.controlInfo(), "KelDoubleSpinBox (gain): addr: 0x"
                                         + QString::number(reinterpret_cast<quintptr>(&spin), 16)
                                         + "\nRegisterAddr: THRESHOLD, RegisterMask: ");
        // By default DisableAutoRange is off, keyboard tracking is off and there is no context
        // menu.
        QVERIFY(!spin.disableAutoRange());
        QVERIFY(spin.setProperty("DisableAutoRange", true));
        QVERIFY(spin.disableAutoRange());
        QVERIFY(!spin.keyboardTracking());
        QCOMPARE(spin.contextMenuPolicy(), Qt::NoContextMenu);
    }

    void everyControlIsKnownForItsLife()
    {
        // The manager is a shared singleton and may still hold controls from earlier tests, so
        // only the change from this count is checked.
        const int before = ControlManager::instance()->controls().size();
        {
            KelLed led;
            KelDoubleSpinBox spin;
            KelSpinBox box;
            KelCheckBox check;
            QList<IKelControl*> controls = ControlManager::instance()->controls();
            // Each control registers itself on construction. The four new ones are appended in
            // construction order.
            QCOMPARE(controls.size(), before + 4);
            QCOMPARE(controls.mid(before),
                     (QList<IKelControl*>{&led, &spin, &box, &check})); // in order of construction
        }
        // Leaving the scope destroys the four controls, and each one must unregister itself.
        QCOMPARE(ControlManager::instance()->controls().size(), before);
    }

    // A control B with the control link "ledA" mirrors the field of the LED
    // named so.
    void controlLinkMirrorsAnotherControl()
    {
        RegisterFixture f;
        QWidget window;
        auto* ledA = new KelLed(&window);
        ledA->setObjectName("ledA");
        ledA->setRegisterAddress("0x0040");
        // Mask 08 picks bit 3 of register 0x40; b and the check box name ledA as their link and
        // have no address of their own.
        ledA->setRegisterMask("08");
        auto* b = new KelLed(&window);
        b->setControlLink("ledA");
        auto* box = new KelCheckBox(&window);
        box->setProperty("ControlLink", "ledA");

        // The manager connects every control inside window. Controls that carry a ControlLink are
        // attached to the linker of the control with that object name.
        ControlManager::instance()->setRegisterCommunication(&f.core, &window);
        QVERIFY(ledA->widgetLinker()->hasRegisterCommunication());
        QVERIFY(!b->widgetLinker()->hasRegisterCommunication()); // no address of its own
        QVERIFY(ledA->widgetLinker()->isLinked(b));
        // 0x08 gives raw 1, which must show on ledA and on both mirrors.
        deviceReports(f, 0x08);
        QVERIFY(ledA->isChecked());
        QVERIFY(b->isChecked());
        QVERIFY(box->isChecked());
        // The check box writes ledA's field.
        box->setChecked(false);
        // Unchecking the mirror writes 0 into ledA's bit 3, and the owner and the other mirror
        // follow.
        QCOMPARE(writes(f.bus), QStringList{"modify 0x40 0x0/0x8"});
        QVERIFY(!ledA->isChecked());
        QVERIFY(!b->isChecked());

        ControlManager::instance()->releaseRegisterCommunication();
        QVERIFY(!ledA->widgetLinker()->isLinked(b));
        QVERIFY(!ledA->widgetLinker()->isLinked(box));
        QVERIFY(!ledA->widgetLinker()->hasRegisterCommunication());
        deviceReports(f, 0x08);
        // ledA was last switched off. A report of 0x08 would switch it on again if it were still
        // connected, so staying off proves the release.
        QVERIFY(!ledA->isChecked());
        QVERIFY(!b->isChecked());
    }

    // A mirror that goes while linked must not be shown values afterwards.
    void mirrorDestroyedWhileLinked()
    {
        RegisterFixture f;
        QWidget window;
        auto* ledA = new KelLed(&window);
        ledA->setObjectName("ledA");
        ledA->setRegisterAddress("0x0040");
        ledA->setRegisterMask("08");
        auto* b = new KelLed(&window);
        b->setControlLink("ledA");
        ControlManager::instance()->setRegisterCommunication(&f.core, &window);
        QVERIFY(ledA->widgetLinker()->isLinked(b));
        delete b;
        // Deleting the mirror removes it from the linker's list, which then holds only ledA
        // itself.
        QCOMPARE(ledA->widgetLinker()->linkedWidgets(), QList<QWidget*>{ledA});
        deviceReports(f, 0x08);
        QVERIFY(ledA->isChecked());
        ControlManager::instance()->releaseRegisterCommunication();
    }

    // Only the controls inside the given widget are connected.
    void parentLimitsTheConnection()
    {
        RegisterFixture f;
        QWidget first;
        QWidget second;
        auto* inner = new QWidget(&first);
        auto* deep = new KelSpinBox(inner);
        deep->setRegisterAddress("0x0042");
        auto* other = new KelSpinBox(&second);
        other->setRegisterAddress("0x0042");
        KelSpinBox loose;
        loose.setRegisterAddress("0x0042");

        ControlManager::instance()->setRegisterCommunication(&f.core, &first);
        QVERIFY(deep->widgetLinker()->hasRegisterCommunication());
        QVERIFY(!other->widgetLinker()->hasRegisterCommunication());
        QVERIFY(!loose.widgetLinker()->hasRegisterCommunication());
        deviceReports(f, 77, "0x0042");
        QCOMPARE(deep->value(), 77);
        // The spin box in second was never connected, so it keeps its starting value 0.
        QCOMPARE(other->value(), 0);

        // Without a parent: all of them; connecting twice changes nothing.
        ControlManager::instance()->setRegisterCommunication(&f.core);
        ControlManager::instance()->setRegisterCommunication(&f.core);
        deviceReports(f, 78, "0x0042");
        QCOMPARE(deep->value(), 78);
        QCOMPARE(other->value(), 78);
        QCOMPARE(loose.value(), 78);
        ControlManager::instance()->releaseRegisterCommunication();
        // Releasing disconnects every control the manager connected, whichever call connected it.
        QVERIFY(!deep->widgetLinker()->hasRegisterCommunication());
    }

    // A control destroyed while connected leaves the communication.
    void destroyedControlLeavesTheCommunication()
    {
        RegisterFixture f;
        auto* box = new KelSpinBox;
        box->setRegisterAddress("0x0042");
        KelSpinBox stays;
        stays.setRegisterAddress("0x0042");
        QVERIFY(box->setRegisterCommunication(&f.core));
        QVERIFY(stays.setRegisterCommunication(&f.core));
        delete box;
        // The deleted spin box must have left the core's observers, so this report reaches only
        // the remaining one.
        deviceReports(f, 5, "0x0042");
        QCOMPARE(stays.value(), 5);
        stays.releaseRegisterCommunication();
    }

    void refreshReadsEachRegisterOnce()
    {
        RegisterFixture f;
        f.bus.memory[0x40] = 0x0B; // continuous, mode 3
        f.bus.memory[0x41] = 0x05; // interrupt enabled, latched
        QWidget window;
        const RegisterDescription* mode = description(f, "0x0040");
        const RegisterDescription* interrupt = description(f, "0x0041");
        QVERIFY(mode && interrupt);
        QList<QWidget*> controls;
        // The factory makes one control per bus that gets a control. For these two registers that
        // gives six, named by address and lsb.
        for (const RegisterDescription* reg : {mode, interrupt}) {
            for (const RegisterBusDescription* b : reg->busDescriptions()) {
                if (QWidget* control = FieldControlFactory::createControl(reg, b, &window))
                    controls << control;
            }
        }
        QCOMPARE(controls.size(), 6);
        ControlManager::instance()->setRegisterCommunication(&f.cache, &window);
        // Connecting through the cache must cause no bus traffic at all.
        QVERIFY(f.bus.log.isEmpty()); // connecting reads and writes nothing
        QVERIFY(ControlManager::instance()->refreshControls(&window));
        // The two adjacent registers 0x40 and 0x41 are read as a single block of two, once each.
        QCOMPARE(f.bus.log, QStringList{"block 0x40 x2"});
        // 0x0B has bits 0 and 1 set, giving mode 3, bit 2 clear and bit 3 set. 0x05 sets bits 0
        // and 2 and clears bit 1.
        QCOMPARE(window.findChild<KelSpinBox*>("0x0040_0")->value(), 3);
        QVERIFY(!window.findChild<KelCheckBox*>("0x0040_2")->isChecked());
        QVERIFY(window.findChild<KelCheckBox*>("0x0040_3")->isChecked());
        QVERIFY(window.findChild<KelCheckBox*>("0x0041_0")->isChecked());
        QVERIFY(!window.findChild<KelCheckBox*>("0x0041_1")->isChecked());
        QVERIFY(window.findChild<KelCheckBox*>("0x0041_2")->isChecked());
        QVERIFY(writes(f.bus).isEmpty());

        // A failing read is reported and leaves the controls as they are.
        f.bus.failExecute = true;
        QVERIFY(!ControlManager::instance()->refreshControls(&window));
        QCOMPARE(window.findChild<KelSpinBox*>("0x0040_0")->value(), 3);
        ControlManager::instance()->releaseRegisterCommunication();
        // With nothing connected there is nothing to read, so the refresh reports success.
        QVERIFY(ControlManager::instance()->refreshControls(&window)); // nothing to read
    }

    // The text is width ones shifted left by lsb, in upper-case hex and padded to an even number
    // of digits: 0xFFF becomes "0FFF" and 0xF00 becomes "0F00". The result is empty for zero
    // width, a negative lsb, or bits past 31; lsb 30 with width 4 would need bit 33.
    void maskTexts_data()
    {
        QTest::addColumn<int>("lsb");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("text");
        QTest::newRow("bit 0") << 0 << 1 << "01";
        QTest::newRow("bits 2..3") << 2 << 2 << "0C";
        QTest::newRow("bits 4..7") << 4 << 4 << "F0";
        QTest::newRow("a byte") << 0 << 8 << "FF";
        QTest::newRow("12 bits") << 0 << 12 << "0FFF";
        QTest::newRow("bits 8..11") << 8 << 4 << "0F00";
        QTest::newRow("bit 31") << 31 << 1 << "80000000";
        QTest::newRow("all 32") << 0 << 32 << "FFFFFFFF";
        QTest::newRow("beyond bit 31") << 30 << 4 << "";
        QTest::newRow("no bits") << 3 << 0 << "";
        QTest::newRow("negative lsb") << -1 << 2 << "";
    }

    void maskTexts()
    {
        QFETCH(int, lsb);
        QFETCH(int, width);
        QTEST(FieldControlFactory::maskText(lsb, width), "text");
    }

    // What the factory makes of the buses of the simulated sensor's map.
    void controlsForTheBusesOfTheMap_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("lsb");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<uint>("bitMask");
        QTest::newRow("measurement mode") << "0x0040" << 0 << "KelGui::Controls::KelSpinBox"
                                          << "03" << true << "0 idle, 1 single, 2 continuous, 3 calibration." << 0x03u;
        QTest::newRow("short range: the bit's tool tip") << "0x0040" << 2 << "KelGui::Controls::KelCheckBox"
                                                         << "04" << true << "1: short-range mode." << 0x04u;
        QTest::newRow("padding") << "0x0040" << 4 << ""
                                 << "" << false << "" << 0u;
        QTest::newRow("variant code, read-only") << "0x0001" << 0 << "KelGui::Controls::KelSpinBox"
                                                 << "03" << false << "" << 0x03u;
        QTest::newRow("ready, read-only") << "0x0050" << 0 << "KelGui::Controls::KelCheckBox"
                                          << "01" << false << "1 once the sensor has started." << 0x01u;
        QTest::newRow("threshold, high part") << "THRESHOLD" << 8 << "KelGui::Controls::KelSpinBox"
                                              << "0F00" << true << "" << 0xF00u;
    }

    void controlsForTheBusesOfTheMap()
    {
        QFETCH(QString, address);
        QFETCH(int, lsb);
        QFETCH(QString, kind);
        RegisterFixture f;
        const RegisterDescription* reg = description(f, address);
        QVERIFY(reg);
        const RegisterBusDescription* b = bus(reg, lsb);
        QVERIFY(b);
        QWidget window;
        QWidget* widget = FieldControlFactory::createControl(reg, b, &window);
        // An empty kind means the factory must return null for this bus.
        if (kind.isEmpty()) {
            QVERIFY(!widget);
            return;
        }
        QVERIFY(widget);
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
        QCOMPARE(widget->parent(), &window);
        QCOMPARE(widget->objectName(), QStringLiteral("%1_%2").arg(address).arg(lsb));
        QCOMPARE(widget->property("RegisterAddress").toString(), address);
        QTEST(widget->property("RegisterMask").toString(), "mask");
        QTEST(widget->toolTip(), "toolTip");
        QFETCH(bool, writable);
        // Spin boxes show a read-only register by being read-only, and their maximum is 2^width -
        // 1. Check boxes are disabled instead.
        if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
            QCOMPARE(spin->isReadOnly(), !writable);
            QCOMPARE(spin->maximum(), (1 << b->bitWidth()) - 1);
        } else {
            QCOMPARE(widget->isEnabled(), writable);
        }
        // The field it stands for is the bus's.
        auto* control = dynamic_cast<IKelControl*>(widget);
        // Connecting through the cache must build a link whose mask equals the bus's mask.
        QVERIFY(control->setRegisterCommunication(&f.cache));
        QTEST(uint(linkOf(control)->bitMask()), "bitMask");
        dynamic_cast<IKelControl*>(widget)->releaseRegisterCommunication();
    }

    void wholeRegisterControl()
    {
        RegisterFixture f;
        // THRESHOLD combines bits 3..0 of 0x43 above all of 0x42. With 0x0A and 0xBC that reads as
        // 0xABC.
        f.bus.memory[0x42] = 0xBC;
        f.bus.memory[0x43] = 0x0A;
        QWidget window;
        const RegisterDescription* threshold = description(f, "THRESHOLD");
        auto* spin = qobject_cast<KelSpinBox*>(FieldControlFactory::createRegisterControl(threshold, &window));
        QVERIFY(spin);
        QCOMPARE(spin->objectName(), QStringLiteral("THRESHOLD"));
        // The whole 12-bit register gets mask 0FFF and a maximum of 4095.
        QCOMPARE(spin->registerMask(), QStringLiteral("0FFF"));
        QCOMPARE(spin->maximum(), 4095);
        QCOMPARE(spin->toolTip(), QStringLiteral("THRESHOLD_HIGH bits 3..0 and THRESHOLD_LOW."));
        QVERIFY(!spin->isReadOnly());
        auto* chipId =
            qobject_cast<QSpinBox*>(FieldControlFactory::createRegisterControl(description(f, "0x0000"), &window));
        QVERIFY(chipId && chipId->isReadOnly());

        // Through the cache: the virtual register reads and writes its two
        // real registers.
        ControlManager::instance()->setRegisterCommunication(&f.cache, &window);
        QVERIFY(ControlManager::instance()->refreshControls(&window));
        QCOMPARE(spin->value(), 0xABC);
        f.bus.log.clear();
        // Writing 0x123 splits into 0x23 for 0x42 and 0x1 for the low bits of 0x43.
        spin->setValue(0x123);
        QCOMPARE(f.bus.memory.value(0x42), 0x23u);
        QCOMPARE(f.bus.memory.value(0x43), 0x01u);
        QCOMPARE(spin->value(), 0x123);
        ControlManager::instance()->releaseRegisterCommunication();
    }

    // The zones of the buttons reach 5 pixels beyond them (the up zone only 1
    // downwards); a press there reports the button and does not step the
    // number itself.
    void doubleSpinBoxButtonZones()
    {
        QWidget window;
        auto* spin = new KelDoubleSpinBox(&window);
        spin->setGeometry(20, 20, 120, 30);
        spin->setRange(0, 100);
        spin->setValue(50);
        window.resize(200, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The style's up button, on the right of the spin box.
        const QRect up = spin->upButtonZone().adjusted(5, 5, -5, -1);
        QVERIFY(up.isValid());
        QVERIFY(up.left() > spin->width() / 2);
        // The down button, found 5 pixels inside its zone's top, must start no higher than the up
        // button.
        QCOMPARE(spin->downButtonZone().top() + 5 >= up.top(), true);
        QSignalSpy pressed(spin, &KelDoubleSpinBox::spinBoxButtonPressed);
        QSignalSpy released(spin, &KelDoubleSpinBox::spinBoxButtonReleased);

        // This point lies 3 pixels above the button, inside the zone's 5-pixel margin. A press
        // there must report Up while the value stays at 50.
        const QPoint aboveUp(up.center().x(), up.top() - 3);
        QTest::mousePress(spin, Qt::LeftButton, Qt::NoModifier, aboveUp);
        QTest::mouseRelease(spin, Qt::LeftButton, Qt::NoModifier, aboveUp);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.first().first().value<KelDoubleSpinBox::DoubleSpinBoxButtons>(), KelDoubleSpinBox::Up);
        QCOMPARE(released.count(), 1);
        QCOMPARE(spin->value(), 50.0);

        // 3 pixels below the up button: the down button's zone when it
        // reaches there, else the spin box's own.
        const QPoint belowUp(up.center().x(), up.bottom() + 3);
        QTest::mousePress(spin, Qt::LeftButton, Qt::NoModifier, belowUp);
        QTest::mouseRelease(spin, Qt::LeftButton, Qt::NoModifier, belowUp);
        if (spin->downButtonZone().contains(belowUp)) {
            QCOMPARE(pressed.count(), 2);
            QCOMPARE(pressed.last().first().value<KelDoubleSpinBox::DoubleSpinBoxButtons>(), KelDoubleSpinBox::Down);
        } else {
            QCOMPARE(pressed.count(), 1);
        }
        QCOMPARE(spin->value(), 50.0);

        // In the text: the spin box's own handling.
        QTest::mousePress(spin, Qt::LeftButton, Qt::NoModifier, QPoint(10, spin->height() / 2));
        QTest::mouseRelease(spin, Qt::LeftButton, Qt::NoModifier, QPoint(10, spin->height() / 2));
        QVERIFY(pressed.count() <= 2);
        QCOMPARE(released.count(), 3);
    }

    // The arrow keys emit modifyIndex with +1 or -1 and leave the displayed value alone.
    void doubleSpinBoxKeysAndWheel()
    {
        KelDoubleSpinBox spin;
        spin.setRange(0, 100);
        spin.setValue(50);
        spin.show();
        QVERIFY(QTest::qWaitForWindowExposed(&spin));
        spin.setFocus();
        QSignalSpy modify(&spin, &KelDoubleSpinBox::modifyIndex);
        QTest::keyClick(&spin, Qt::Key_Up);
        QTest::keyClick(&spin, Qt::Key_Down);
        QCOMPARE(modify.count(), 2);
        QCOMPARE(modify.at(0).first().toInt(), 1);
        QCOMPARE(modify.at(1).first().toInt(), -1);
        QCOMPARE(spin.value(), 50.0);

        const QPoint centre = spin.rect().center();
        // The wheel event is accepted and emits one modifyIndex with the sign of its delta. For
        // example, 240 gives a single +1, not two.
        QWheelEvent down(centre, spin.mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(&spin, &down);
        QVERIFY(down.isAccepted());
        QWheelEvent up(centre, spin.mapToGlobal(centre), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(&spin, &up);
        QCOMPARE(modify.count(), 4);
        QCOMPARE(modify.at(2).first().toInt(), -1);
        QCOMPARE(modify.at(3).first().toInt(), 1);
        QCOMPARE(spin.value(), 50.0);
    }

    // A press on the up button of a connected spin box with ranges steps one
    // register value at once.
    void doubleSpinBoxConnectedByTheManager()
    {
        RegisterFixture f;
        QWidget window;
        auto* spin = new KelDoubleSpinBox(&window);
        spin->setRegisterAddress("0x0042");
        spin->setRange(0, 100);
        spin->setGeometry(10, 10, 120, 30);
        // Raw 0..255 as 0.0 to 25.5.
        LinearValueRange range(0, 256, 0, 1, 0.0, 0.1);
        QVERIFY(spin->widgetLinker()->valueRanges()->addValueRange(&range));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ControlManager::instance()->setRegisterCommunication(&f.core, &window);
        // Raw 10 times 0.1 shows as 1.0.
        deviceReports(f, 10, "0x0042");
        QCOMPARE(spin->value(), 1.0);
        const QPoint up = spin->upButtonZone().center();
        QTest::mousePress(spin, Qt::LeftButton, Qt::NoModifier, up);
        QTest::mouseRelease(spin, Qt::LeftButton, Qt::NoModifier, up);
        // One press on the up button writes raw 11 (0xb) through the register's full 8-bit mask,
        // and the display becomes 1.1.
        QCOMPARE(writes(f.bus), QStringList{"modify 0x42 0xb/0xff"});
        QCOMPARE(spin->value(), 1.1);
        ControlManager::instance()->releaseRegisterCommunication();
        spin->widgetLinker()->valueRanges()->clear(false);
    }

    void fatalAssertions_data()
    {
        QTest::addColumn<QByteArray>("deathCase");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("message");
        // Each row names the source file that the assertion text must cite, as well as the message
        // it must end with.
        const QByteArray manager = "controls/controlmanager";
        QTest::newRow("register null") << QByteArray("registerNullControl") << manager
                                       << QByteArray("control is Null!");
        QTest::newRow("unregister null") << QByteArray("unregisterNullControl") << manager
                                         << QByteArray("control is Null!");
        QTest::newRow("connect to null") << QByteArray("managerNullCommunication") << manager
                                         << QByteArray("icCommunication is Null!");
        QTest::newRow("led to null") << QByteArray("ledNullCommunication") << QByteArray("controls/kelled")
                                     << QByteArray("registerCommunication is Null!");
        QTest::newRow("led mapper for null")
            << QByteArray("ledNullLinker") << QByteArray("controls/kelled") << QByteArray("widgetLinker is Null!");
        QTest::newRow("spin box to null")
            << QByteArray("spinBoxNullCommunication") << QByteArray("controls/keldoublespinbox")
            << QByteArray("registerCommunication is Null!");
        QTest::newRow("spin box mapper for null")
            << QByteArray("spinBoxNullLinker") << QByteArray("controls/keldoublespinbox")
            << QByteArray("widgetLinker is Null!");
        QTest::newRow("link info into null")
            << QByteArray("linkInfoNullOut") << QByteArray("controls/kelcontrol") << QByteArray("linkInfo is Null!");
        QTest::newRow("link info from null")
            << QByteArray("linkInfoNullCommunication") << QByteArray("controls/kelcontrol")
            << QByteArray("registerCommunication is Null!");
        QTest::newRow("mask with a gap") << QByteArray("maskWithAGap") << QByteArray("widgetlinking/linkinfo")
                                         << QByteArray("Bit mask contains 0s, must be sequence of 1s only.");
    }

    void fatalAssertions()
    {
        QFETCH(QByteArray, deathCase);
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, message);
        const DeathTest::Result r = DeathTest::run(deathCase.constData());
        QVERIFY(r.crashed);
        // A GUI child may print Qt's own warnings first.
        QVERIFY2(r.standardError.contains("Assert in: " + source + ", line "), r.standardError);
        QVERIFY2(r.standardError.endsWith("Message: " + message + "\n"), r.standardError);
    }
};

int main(int argc, char* argv[])
{
    // The QApplication comes first, so a death case that builds widgets runs inside it.
    QApplication application(argc, argv);
    // Returns a non-negative result only when the arguments ask this process to run one death
    // case. That result then becomes the exit code, and the test slots are skipped.
    const int deathResult = DeathTest::runRequestedCase(argc, argv);
    if (deathResult >= 0)
        return deathResult;
    TestRegisterControls test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registercontrols.moc"
