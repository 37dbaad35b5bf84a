// SPDX-License-Identifier: GPL-3.0-or-later
// The widget linker and its value mappers on the real register layer: the
// simulated sensor's register map, the register node (IcComCore) and the
// register cache over an in-memory device that logs every command, so that
// what reaches the device, and what does not, can be read off the log.

#include "Communication/registerinfostd.h"
#include "Communication/registervalue.h"
#include "controls/keldoublespinbox.h"
#include "controls/kelspinbox.h"
#include "kelerror.h"
#include "widgetlinking/checkboxvaluemapper.h"
#include "widgetlinking/doublespinboxvaluemapper.h"
#include "widgetlinking/linearvaluerange.h"
#include "widgetlinking/linkinfo.h"
#include "widgetlinking/slidervaluemapper.h"
#include "widgetlinking/spinboxvaluemapper.h"
#include "widgetlinking/widgetlinker.h"

#include "deathtest.h"
#include "registerfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include <climits>

using KelCore::Communication::IRegisterInfo;
using KelCore::Communication::IRegisterValue;
using KelCore::Communication::RegisterInfoStd;
using KelCore::Communication::RegisterValue;
using KelGui::Controls::KelDoubleSpinBox;
using KelGui::Controls::KelSpinBox;
using KelGui::WidgetLinking::DoubleSpinBoxValueMapper;
using KelGui::WidgetLinking::LinearValueRange;
using KelGui::WidgetLinking::LinkInfo;
using KelGui::WidgetLinking::WidgetLinker;

namespace {

// MODE_CONTROL (0x0040): bits 1..0 measurement mode, bit 2 short range,
// bit 3 continuous; bits 7..4 unused.
const uint MeasurementMode = 0x03;
const uint ShortRange = 0x04;
const uint Continuous = 0x08;

// Builds a fresh LinkInfo for the register with the given id (MODE_CONTROL by default) and a field
// mask; each call allocates a new one, and the tests pass it straight to setRegisterCommunication
// without deleting it themselves.
LinkInfo* field(RegisterFixture& f, uint mask, const char* id = "0x0040")
{
    return new LinkInfo(f.info(id), uint32_t(mask));
}

// Tells the node's observers of a device value, as a read would.
void deviceReports(RegisterFixture& f, uint value, const char* id = "0x0040")
{
    // The value lives on the stack only for the call, so observers see it during raiseValueChanged
    // and no device access is logged.
    RegisterValue v(value);
    f.core.raiseValueChanged(f.info(id), &v);
}

// Keeps only the log lines that are neither reads nor block transfers, so what remains are the
// writes, e.g. "modify 0x40 0x2/0x3" with the value before the slash and the field mask after it.
QStringList writes(const FakeRegisterBus& bus)
{
    QStringList result;
    for (const QString& line : bus.log) {
        // Both prefixes are dropped so a read-back that follows a write does not count as a write.
        if (!line.startsWith(QLatin1String("read")) && !line.startsWith(QLatin1String("block")))
            result << line;
    }
    return result;
}

// One function-local static linker shared by the death cases; it is built on first use, inside a
// case, after main has already created the QApplication.
WidgetLinker* deathLinker()
{
    static WidgetLinker linker;
    return &linker;
}

} // namespace

// Each death case calls one linker or mapper entry point with a null argument and is expected to
// abort; fatalAssertions maps each case name to the source and message its assertion must print.
KEL_DEATH_CASE(linkNullSlider)
{
    deathLinker()->link(static_cast<QSlider*>(nullptr));
}
KEL_DEATH_CASE(linkNullSpinBox)
{
    deathLinker()->link(static_cast<QSpinBox*>(nullptr));
}
KEL_DEATH_CASE(linkNullComboBox)
{
    deathLinker()->link(static_cast<QComboBox*>(nullptr));
}
KEL_DEATH_CASE(linkNullCheckBox)
{
    deathLinker()->link(static_cast<QCheckBox*>(nullptr), false);
}
KEL_DEATH_CASE(linkNullDoubleSpinBox)
{
    deathLinker()->link(static_cast<QDoubleSpinBox*>(nullptr));
}
KEL_DEATH_CASE(linkNullControl)
{
    deathLinker()->link(static_cast<KelGui::Controls::IKelControl*>(nullptr));
}
KEL_DEATH_CASE(unlinkNullWidget)
{
    deathLinker()->unlink(static_cast<QWidget*>(nullptr));
}
KEL_DEATH_CASE(unlinkNullControl)
{
    deathLinker()->unlink(static_cast<KelGui::Controls::IKelControl*>(nullptr));
}
KEL_DEATH_CASE(isLinkedNull)
{
    deathLinker()->isLinked(nullptr);
}
KEL_DEATH_CASE(nullCommunication)
{
    RegisterFixture f;
    // field(f, 1) is a valid link info, so only the null communication can trip the assertion.
    deathLinker()->setRegisterCommunication(nullptr, field(f, 1));
}
KEL_DEATH_CASE(nullLinkInfo)
{
    RegisterFixture f;
    // The node is valid here, so the assertion can only come from the missing link info.
    deathLinker()->setRegisterCommunication(&f.core, nullptr);
}
KEL_DEATH_CASE(valueForNullRegister)
{
    RegisterValue value(1);
    // A real value with no register, the mirror of the nullValue case below.
    deathLinker()->onValueChanged(nullptr, &value);
}
KEL_DEATH_CASE(nullValue)
{
    RegisterFixture f;
    deathLinker()->onValueChanged(f.info("0x0040"), nullptr);
}
KEL_DEATH_CASE(checkBoxShowsWithRanges)
{
    QCheckBox box;
    // Any range at all is enough; check boxes are expected to refuse value ranges.
    LinearValueRange range(0, 2, 0, 1, 0.0, 1.0);
    deathLinker()->link(&box, false);
    deathLinker()->valueRanges()->addValueRange(&range);
    // Showing a value through ranges reaches the check box mapper's display path, which asserts.
    deathLinker()->distributeValue(1, false, nullptr);
}
KEL_DEATH_CASE(checkBoxClickedWithRanges)
{
    QCheckBox box;
    LinearValueRange range(0, 2, 0, 1, 0.0, 1.0);
    deathLinker()->link(&box, false);
    deathLinker()->valueRanges()->addValueRange(&range);
    // setChecked goes through the same handler as a user's click, so the write path with ranges
    // asserts too.
    box.setChecked(true);
}
KEL_DEATH_CASE(spinBoxMapperWithoutWidget)
{
    // A temporary mapper; the assertion fires in its constructor, before anything else runs.
    KelGui::WidgetLinking::SpinBoxValueMapper(nullptr, deathLinker());
}
KEL_DEATH_CASE(spinBoxMapperWithoutLinker)
{
    QSpinBox box;
    KelGui::WidgetLinking::SpinBoxValueMapper(&box, nullptr);
}
KEL_DEATH_CASE(sliderMapperWithoutLinker)
{
    QSlider slider;
    KelGui::WidgetLinking::SliderValueMapper(&slider, nullptr);
}
KEL_DEATH_CASE(doubleSpinBoxMapperWithoutWidget)
{
    // The cast picks the QDoubleSpinBox constructor among the mapper's overloads.
    DoubleSpinBoxValueMapper(static_cast<QDoubleSpinBox*>(nullptr), deathLinker());
}

class TestWidgetLinker : public QObject
{
    Q_OBJECT

private slots:
    // A value read from the device is shown on every kind of linked widget, and the read is the
    // only bus traffic.
    void deviceValueReachesEveryWidgetWithoutAWrite()
    {
        RegisterFixture f;
        QVERIFY(f.loaded);
        WidgetLinker linker;
        QSpinBox spin;
        QSlider slider;
        QComboBox combo;
        QDoubleSpinBox doubleSpin;
        linker.setRegisterCommunication(&f.core, field(f, MeasurementMode));
        QVERIFY(linker.hasRegisterCommunication());
        QVERIFY(linker.link(&spin));
        QVERIFY(linker.link(&slider));
        QVERIFY(linker.link(&combo));
        QVERIFY(linker.link(&doubleSpin));
        QSignalSpy shown(&linker, &WidgetLinker::metaValueChanged);
        QSignalSpy reported(&linker, &WidgetLinker::valueChanged);

        // 0xA6 ends in binary 10, so the two-bit mode field is 2 whatever the upper bits hold.
        f.bus.memory[0x40] = 0xA6; // measurement mode 2
        RegisterValue value;
        // The read raises the node's value change, which is what reaches the linker; no test code
        // passes the value on by hand.
        QVERIFY(f.core.readRegister(f.info("0x0040"), &value, true));
        QCOMPARE(spin.value(), 2);
        QCOMPARE(slider.value(), 2);
        QCOMPARE(combo.currentIndex(), 2);
        QCOMPARE(doubleSpin.value(), 2.0);
        // Both signals fire exactly once for the one read, and metaValueChanged carries the field
        // value 2.
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.first().first().toInt(), 2);
        QCOMPARE(reported.count(), 1);
        // Exactly one read and no modify: distributing a device value must not write it back.
        QCOMPARE(f.bus.log, QStringList{"read 0x40"});
        // Every test releases the communication before its widgets and fixture go out of scope.
        linker.releaseRegisterCommunication();
    }

    // Whatever widget the user changes, the field is written (a masked
    // modify) and every other widget shows the value.
    void userChangeIsWrittenAndMirrored_data()
    {
        // raw is the field value set on the changed widget and expected in every write and mirror
        // below.
        QTest::addColumn<QString>("changed");
        QTest::addColumn<int>("raw");
        QTest::newRow("spin box") << "spin" << 3;
        QTest::newRow("combo box") << "combo" << 1;
        QTest::newRow("slider dragged") << "slider" << 2;
        // 2.7 is set and 2 is expected, so the double spin box's value is truncated, not rounded,
        // to the field.
        QTest::newRow("double spin box, truncated") << "double" << 2;
    }

    void userChangeIsWrittenAndMirrored()
    {
        QFETCH(QString, changed);
        QFETCH(int, raw);
        RegisterFixture f;
        // 0xF8 sets bit 3 and bits 7..4 with mode 0, so after a masked write of 3 the register
        // must read 0xFB, proving the other bits survive.
        f.bus.memory[0x40] = 0xF8; // continuous on, mode 0, unused bits set
        WidgetLinker linker;
        QSpinBox spin;
        QSlider slider;
        QComboBox combo;
        QDoubleSpinBox doubleSpin;
        linker.setRegisterCommunication(&f.core, field(f, MeasurementMode));
        // Linking after the communication is set, so each widget takes the field's limits as it is
        // linked.
        linker.link(&spin);
        linker.link(&slider);
        linker.link(&combo);
        linker.link(&doubleSpin);
        QVERIFY(writes(f.bus).isEmpty()); // linking writes nothing

        if (changed == "spin") {
            spin.setValue(raw);
        } else if (changed == "combo") {
            combo.setCurrentIndex(raw);
        } else if (changed == "slider") {
            // Holding the slider down models a drag.
            slider.setSliderDown(true);
            slider.setSliderPosition(raw);
            // Shown while dragging, written on release.
            QCOMPARE(spin.value(), raw);
            QVERIFY(writes(f.bus).isEmpty());
            // Releasing the slider is what causes the single write checked below.
            slider.setSliderDown(false);
        } else {
            doubleSpin.setValue(raw + 0.7);
        }
        // raw stays within 1..3, where hex and decimal digits coincide, so arg(raw) gives the
        // logged hex value.
        QCOMPARE(writes(f.bus), QStringList{QStringLiteral("modify 0x40 0x%1/0x3").arg(raw)});
        QCOMPARE(f.bus.memory.value(0x40), 0xF8u | uint(raw));
        QCOMPARE(spin.value(), raw);
        QCOMPARE(slider.value(), raw);
        QCOMPARE(combo.currentIndex(), raw);
        // Compared as int because the double spin box may keep the fractional part the user typed.
        QCOMPARE(int(doubleSpin.value()), raw);
        linker.releaseRegisterCommunication();
    }

    // Linking an empty combo box to a two-bit field fills it with one item per field value, 0x0
    // through 0x3.
    void comboBoxOfATwoBitField()
    {
        RegisterFixture f;
        WidgetLinker linker;
        QComboBox combo;
        linker.setRegisterCommunication(&f.core, field(f, MeasurementMode));
        linker.link(&combo);
        QCOMPARE(combo.count(), 4);
        QCOMPARE(combo.itemText(0), QStringLiteral("0x0"));
        QCOMPARE(combo.itemText(3), QStringLiteral("0x3"));
        QCOMPARE(combo.currentIndex(), 0);
        QVERIFY(writes(f.bus).isEmpty());

        // 5 does not fit in the two-bit field, so no item matches and the box shows no selection
        // (-1) instead of a wrong one.
        linker.distributeValue(5, false, nullptr);
        QCOMPARE(combo.currentIndex(), -1);
        // Choosing an item from that empty selection still writes its index as the field value.
        combo.setCurrentIndex(2);
        QCOMPARE(writes(f.bus), QStringList{"modify 0x40 0x2/0x3"});

        // A box that has items keeps them.
        QComboBox named;
        named.addItems({"idle", "single"});
        // Linking does not replace or add items when the box already has some; only the empty box
        // above was filled.
        linker.link(&named);
        QCOMPARE(named.count(), 2);
        QCOMPARE(named.itemText(1), QStringLiteral("single"));
        linker.releaseRegisterCommunication();
    }

    // raw 2 is neither on nor off for a one-bit view, so it shows as partially checked whether or
    // not the box is inverted.
    void checkBoxShowsAndWrites_data()
    {
        QTest::addColumn<bool>("invert");
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("state");
        QTest::newRow("raw 0") << false << 0 << int(Qt::Unchecked);
        QTest::newRow("raw 1") << false << 1 << int(Qt::Checked);
        QTest::newRow("raw 2") << false << 2 << int(Qt::PartiallyChecked);
        QTest::newRow("inverted raw 0") << true << 0 << int(Qt::Checked);
        QTest::newRow("inverted raw 1") << true << 1 << int(Qt::Unchecked);
        QTest::newRow("inverted raw 2") << true << 2 << int(Qt::PartiallyChecked);
    }

    void checkBoxShowsAndWrites()
    {
        QFETCH(bool, invert);
        QFETCH(int, raw);
        RegisterFixture f;
        WidgetLinker linker;
        QCheckBox box;
        // ShortRange is bit 2, so a checked box writes 0x4 under mask 0x4, and an inverted one
        // writes 0x0.
        linker.setRegisterCommunication(&f.core, field(f, ShortRange));
        linker.link(&box, invert);
        // distributeValue feeds the mapper directly, without the register node, so nothing can
        // reach the bus.
        linker.distributeValue(raw, false, nullptr);
        QTEST(int(box.checkState()), "state");
        QVERIFY(writes(f.bus).isEmpty());

        // The user's click from a shown state writes the other state; after
        // a partial state the box has two states again.
        linker.distributeValue(invert ? 1 : 0, false, nullptr);
        QCOMPARE(box.checkState(), Qt::Unchecked);
        // The box must be shown and exposed, or the synthetic mouse click is not delivered.
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // x = 8 at mid height targets the indicator at the left edge, so this is a real user
        // click, not a programmatic setChecked.
        QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box.height() / 2));
        QCOMPARE(box.checkState(), Qt::Checked);
        // The written value follows the inversion: checked means field 0 when inverted and field
        // set otherwise.
        QCOMPARE(writes(f.bus), QStringList{invert ? "modify 0x40 0x0/0x4" : "modify 0x40 0x4/0x4"});
        linker.releaseRegisterCommunication();
    }

    // With a hold time, the first device value shows at once and later ones inside the period are
    // folded into the latest, shown when the period ends.
    void holdTimeFoldsDeviceValues()
    {
        RegisterFixture f;
        WidgetLinker linker;
        QSpinBox spin;
        // A whole-byte field of register 0x0042, so reported values pass through unchanged.
        linker.setRegisterCommunication(&f.core, field(f, 0xFF, "0x0042"));
        linker.link(&spin);
        linker.setValueHoldTime(100);
        QCOMPARE(linker.valueHoldTime(), 100);

        deviceReports(f, 1, "0x0042");
        deviceReports(f, 2, "0x0042");
        deviceReports(f, 3, "0x0042");
        // 1 opened the period and shows; 2 and 3 arrived inside it and are held.
        QCOMPARE(spin.value(), 1);
        // Within 2 s the period has ended and the last held value, 3, is shown; 2 is folded away.
        QTRY_COMPARE_WITH_TIMEOUT(spin.value(), 3, 2000);

        // A user change in the period cancels it: the held value never shows.
        deviceReports(f, 4, "0x0042");
        // The earlier period has ended, so 4 shows immediately and starts a new one, in which 5 is
        // held.
        QCOMPARE(spin.value(), 4);
        deviceReports(f, 5, "0x0042");
        QSpinBox other;
        linker.link(&other);
        // The user's change on another linked widget mirrors to spin and cancels the pending 5.
        other.setValue(9);
        QCOMPARE(spin.value(), 9);
        // 250 ms is well past the 100 ms hold, so a surviving held value would have shown by now.
        QTest::qWait(250);
        QCOMPARE(spin.value(), 9);

        // A hold time of 0 turns folding off: every report shows at once, so the second one, 7, is
        // what remains.
        linker.setValueHoldTime(0);
        QCOMPARE(linker.valueHoldTime(), 0);
        deviceReports(f, 6, "0x0042");
        deviceReports(f, 7, "0x0042");
        QCOMPARE(spin.value(), 7);
        linker.releaseRegisterCommunication();
    }

    // While the user holds the slider, device values move the other widgets but not the slider
    // itself.
    void sliderUnderTheUsersHandStays()
    {
        RegisterFixture f;
        WidgetLinker linker;
        QSlider slider;
        QSpinBox spin;
        linker.setRegisterCommunication(&f.core, field(f, 0xFF, "0x0042"));
        linker.link(&slider);
        linker.link(&spin);
        // The slider's maximum comes from the 0xFF mask: 255.
        QCOMPARE(slider.maximum(), 255);
        slider.setSliderDown(true);
        slider.setSliderPosition(40);
        deviceReports(f, 200, "0x0042");
        // The device's 200 is not shown on the held slider, yet spin does show it.
        QCOMPARE(slider.value(), 40);
        QCOMPARE(spin.value(), 200);
        // A long drag writes once per tracking period, and once on release.
        auto* mapper = dynamic_cast<KelGui::WidgetLinking::SliderValueMapper*>(linker.mapperFor(&slider));
        QVERIFY(mapper);
        // The slider mapper's tracking period is 200 ms by default, and during a long drag the
        // position is written once per period.
        QCOMPARE(mapper->trackingTime(), 200);
        // 0x28 is the dragged position 40, written during the drag, before any release.
        QTRY_COMPARE_WITH_TIMEOUT(writes(f.bus), QStringList{"modify 0x42 0x28/0xff"}, 2000);
        slider.setSliderDown(false);
        // Release adds a second write of the same position, and spin returns from the device's 200
        // to the user's 40.
        QCOMPARE(writes(f.bus).size(), 2);
        QCOMPARE(spin.value(), 40);

        // A keyboard step is written after the release time.
        f.bus.log.clear();
        // setValue without a held slider is the keyboard path: spin mirrors at once, and the write
        // comes after a delay.
        slider.setValue(41);
        QCOMPARE(spin.value(), 41);
        // 0x29 is 41; value(0) gives an empty string until the delayed write appears, so the retry
        // keeps polling.
        QTRY_COMPARE_WITH_TIMEOUT(writes(f.bus).value(0), QStringLiteral("modify 0x42 0x29/0xff"), 2000);
        linker.releaseRegisterCommunication();
    }

    // With no register communication, linked widgets still mirror each other, but nothing can be
    // read or written.
    void withoutCommunicationWidgetsStillMirror()
    {
        WidgetLinker linker;
        QSpinBox a;
        QSpinBox b;
        linker.link(&a);
        linker.link(&b);
        // No field yet: the spin boxes keep their own limits.
        QCOMPARE(a.maximum(), 99);
        a.setValue(42);
        QCOMPARE(b.value(), 42);
        QVERIFY(!linker.hasRegisterCommunication());
        // refreshValue reports failure when there is no communication to read from.
        QVERIFY(!linker.refreshValue());
    }

    // Linkers of the same register, through the node or the cache, all
    // hear the value read back after one of them wrote.
    void linkersOfOneRegisterFollowAWrite_data()
    {
        QTest::addColumn<bool>("throughCache");
        QTest::newRow("register node") << false;
        QTest::newRow("register cache") << true;
    }

    void linkersOfOneRegisterFollowAWrite()
    {
        QFETCH(bool, throughCache);
        RegisterFixture f;
        f.bus.memory[0x40] = Continuous;
        // The static_cast gives both branches of the conditional the common interface type; the
        // node and the cache are otherwise unrelated types.
        KelCore::Communication::IRegisterCommunication* com =
            throughCache ? static_cast<KelCore::Communication::IRegisterCommunication*>(&f.cache) : &f.core;
        WidgetLinker mode;
        WidgetLinker sameMode;
        WidgetLinker continuous;
        QSpinBox spin;
        QComboBox combo;
        QCheckBox box;
        // Two linkers share the mode field and a third watches bit 3 of the same register.
        mode.setRegisterCommunication(com, field(f, MeasurementMode));
        sameMode.setRegisterCommunication(com, field(f, MeasurementMode));
        continuous.setRegisterCommunication(com, field(f, Continuous));
        mode.link(&spin);
        sameMode.link(&combo);
        continuous.link(&box, false);

        // Only the spin box's linker writes; the others learn of it from the value read back, not
        // from the spin box.
        spin.setValue(1);
        QCOMPARE(writes(f.bus), QStringList{"modify 0x40 0x1/0x3"});
        // Continuous was preset, so the masked write of 1 leaves 0x09 in memory.
        QCOMPARE(f.bus.memory.value(0x40), Continuous | 1u);
        QCOMPARE(combo.currentIndex(), 1);
        // The check box of the continuous bit shows the read-back register, which still has bit 3
        // set.
        QCOMPARE(box.checkState(), Qt::Checked);

        // A refresh reads once and every linker shows the device's value.
        f.bus.memory[0x40] = 2;
        f.bus.log.clear();
        // The refresh is asked of the continuous linker alone, yet one read updates all three.
        QVERIFY(continuous.refreshValue());
        QCOMPARE(f.bus.log, QStringList{"read 0x40"});
        QCOMPARE(spin.value(), 2);
        QCOMPARE(combo.currentIndex(), 2);
        QCOMPARE(box.checkState(), Qt::Unchecked);
        for (WidgetLinker* linker : {&mode, &sameMode, &continuous})
            linker->releaseRegisterCommunication();
    }

    // Releasing drops the register link but keeps the widgets linked, and connecting again resumes
    // display.
    void releaseEndsObservationAndKeepsTheWidgets()
    {
        RegisterFixture f;
        WidgetLinker linker;
        QSpinBox spin;
        // A widget can be linked before any communication exists; display starts once it is set.
        linker.link(&spin);
        linker.setRegisterCommunication(&f.core, field(f, MeasurementMode));
        deviceReports(f, 1);
        QCOMPARE(spin.value(), 1);

        linker.releaseRegisterCommunication();
        QVERIFY(!linker.hasRegisterCommunication());
        QVERIFY(!linker.linkInfo());
        QVERIFY(!linker.registerCommunication());
        QVERIFY(linker.isLinked(&spin));
        // After release, device values no longer reach the spin box, which keeps 1.
        deviceReports(f, 2);
        QCOMPARE(spin.value(), 1);
        // A user change after release is not written anywhere.
        spin.setValue(3);
        QVERIFY(writes(f.bus).isEmpty());
        linker.releaseRegisterCommunication(); // twice: nothing happens

        // And back.
        linker.setRegisterCommunication(&f.core, field(f, MeasurementMode));
        deviceReports(f, 2);
        QCOMPARE(spin.value(), 2);
        linker.releaseRegisterCommunication();
    }

    // Setting a second communication replaces the first: the first node's values and writes no
    // longer involve this linker.
    void connectingAgainLeavesTheFirstCommunication()
    {
        RegisterFixture first;
        RegisterFixture second;
        WidgetLinker linker;
        QSpinBox spin;
        linker.link(&spin);
        linker.setRegisterCommunication(&first.core, field(first, MeasurementMode));
        linker.setRegisterCommunication(&second.core, field(second, MeasurementMode));
        deviceReports(first, 1);
        // The first node's report is ignored, so spin keeps its initial 0.
        QCOMPARE(spin.value(), 0);
        deviceReports(second, 2);
        QCOMPARE(spin.value(), 2);
        spin.setValue(3);
        QVERIFY(writes(first.bus).isEmpty());
        // The write goes only to the second fixture's bus.
        QCOMPARE(writes(second.bus), QStringList{"modify 0x40 0x3/0x3"});
        linker.releaseRegisterCommunication();
    }

    void destroyedWidgetLeavesTheLinker()
    {
        RegisterFixture f;
        WidgetLinker linker;
        auto* spin = new QSpinBox;
        QComboBox combo;
        linker.setRegisterCommunication(&f.core, field(f, MeasurementMode));
        linker.link(spin);
        linker.link(&combo);
        // Deleting a linked widget removes it from the linker with no unlink call, and the
        // remaining widgets keep working.
        delete spin;
        QCOMPARE(linker.linkedWidgets(), QList<QWidget*>{&combo});
        deviceReports(f, 3);
        QCOMPARE(combo.currentIndex(), 3);
        linker.releaseRegisterCommunication();
    }

    // A value that carries an error is what a failed read left (0), not the
    // device's value.
    void failedReadsAreNotShown()
    {
        RegisterFixture f;
        WidgetLinker linker;
        QSpinBox spin;
        linker.setRegisterCommunication(&f.core, field(f, MeasurementMode));
        linker.link(&spin);
        deviceReports(f, 3);
        QSignalSpy reported(&linker, &WidgetLinker::valueChanged);

        // A negative status at address 0x40 makes the fake bus fail that read.
        f.bus.statusAt[0x40] = -3;
        RegisterValue value(2);
        // The failed read returns false and leaves spin at 3, although the spy counts one
        // valueChanged during it.
        QVERIFY(!f.core.readRegister(f.info("0x0040"), &value, true));
        QCOMPARE(spin.value(), 3);
        QCOMPARE(reported.count(), 1);
        // A refresh that fails the same way reports false and leaves the widget as it was.
        QVERIFY(!linker.refreshValue());
        QCOMPARE(spin.value(), 3);

        RegisterValue withError(1);
        // Even a value that arrives from the node, when its error cache holds an error, is not
        // shown.
        withError.errorCache()->setError(KelError("test", "failedReadsAreNotShown", __LINE__, "lost", -1));
        f.core.raiseValueChanged(f.info("0x0040"), &withError);
        QCOMPARE(spin.value(), 3);
        linker.releaseRegisterCommunication();
    }

    void spinBoxLimits_data()
    {
        // Each row pairs a field mask with the spin box maximum it should produce.
        QTest::addColumn<uint>("mask");
        QTest::addColumn<int>("maximum");
        // 0x0C is two bits wide, so its maximum is 3 regardless of the field's position.
        QTest::newRow("2 bits") << 0x0Cu << 3;
        QTest::newRow("a byte") << 0xFFu << 255;
        QTest::newRow("31 bits") << 0x7FFFFFFFu << INT_MAX;
        // An int cannot count further; the range must not collapse to -1.
        QTest::newRow("32 bits") << 0xFFFFFFFFu << INT_MAX;
    }

    void spinBoxLimits()
    {
        QFETCH(uint, mask);
        RegisterFixture f;
        // A register description built locally and handed to LinkInfo below, not looked up in the
        // fixture's map.
        RegisterInfoStd wide(0x10, 8, 32, 0xFFFFFFFF);
        WidgetLinker linker;
        QSpinBox spin;
        // The preset -5..5 must be replaced by the field's range, starting at 0.
        spin.setRange(-5, 5);
        linker.setRegisterCommunication(&f.core, new LinkInfo(&wide, uint32_t(mask)));
        linker.link(&spin);
        QCOMPARE(spin.minimum(), 0);
        QTEST(spin.maximum(), "maximum");
        linker.releaseRegisterCommunication();
    }

    // Raw values 7 down to 0 at indexes 0..7.
    void spinBoxWithValueRanges()
    {
        RegisterFixture f;
        WidgetLinker linker;
        // Eight indexes starting at raw 7 and stepping by -1, with meta values from 0.0 in steps
        // of 1.0.
        LinearValueRange range(0, 8, 7, -1, 0.0, 1.0);
        QVERIFY(linker.valueRanges()->addValueRange(&range));
        QSpinBox spin;
        spin.setRange(-10, 100);
        linker.setRegisterCommunication(&f.core, field(f, 0x07));
        linker.link(&spin);
        // With ranges, the spin box counts indexes 0..7 rather than raw values.
        QCOMPARE(spin.minimum(), 0);
        QCOMPARE(spin.maximum(), 7);
        deviceReports(f, 5);
        // Raw 5 sits at index 7 - 5 = 2.
        QCOMPARE(spin.value(), 2);
        spin.setValue(0);
        // Index 0 maps back to raw 7, the first raw value of the range.
        QCOMPARE(writes(f.bus), QStringList{"modify 0x40 0x7/0x7"});

        // New ranges reach controls; plain widgets keep their limits.
        KelSpinBox control;
        // Linking through the control interface lets the linker update its limits later.
        linker.link(static_cast<KelGui::Controls::IKelControl*>(&control));
        QCOMPARE(control.maximum(), 7);
        // Four more indexes, 8..11, from raw 100, so the control's maximum grows to 11.
        LinearValueRange more(8, 4, 100, 1, 8.0, 1.0);
        QVERIFY(linker.valueRanges()->addValueRange(&more));
        QCOMPARE(control.maximum(), 11);
        // The plain spin box keeps the limits it got when it was linked.
        QCOMPARE(spin.maximum(), 7);
        // Unlinked before control goes out of scope, since it was declared after the linker.
        linker.unlink(static_cast<QWidget*>(&control));
        linker.releaseRegisterCommunication();
    }

    void comboBoxItemsFromMetaValues()
    {
        RegisterFixture f;
        WidgetLinker linker;
        // Index 2 has no range, so no meta value.
        LinearValueRange first(0, 2, 0, 1, 0.5, 1234566.5);
        LinearValueRange second(3, 1, 3, 1, 7.0, 0.0);
        QVERIFY(linker.valueRanges()->addValueRange(&first));
        QVERIFY(linker.valueRanges()->addValueRange(&second));
        linker.setRegisterCommunication(&f.core, field(f, MeasurementMode));
        QComboBox combo;
        linker.link(&combo);
        QStringList items;
        for (int i = 0; i < combo.count(); ++i)
            items << combo.itemText(i);
        // Items are the meta values as text: 1234567.0 shows as 1.23457e+06 with six significant
        // digits, and the index without a range shows NA.
        QCOMPARE(items, (QStringList{"0.5", "1.23457e+06", "NA", "7"}));
        // Index 2 has no raw value, so selecting it writes nothing.
        combo.setCurrentIndex(2); // nothing to write
        QVERIFY(writes(f.bus).isEmpty());
        combo.setCurrentIndex(3);
        // Index 3's raw value is 3.
        QCOMPARE(writes(f.bus), QStringList{"modify 0x40 0x3/0x3"});
        linker.releaseRegisterCommunication();
    }

    // The button form of the double spin box mapper: indexes 0..9 (raw
    // 0..9, meta 0.0..4.5) and 20..29 (raw 100..109, meta 10..19).
    void doubleSpinBoxStepsThroughRanges()
    {
        RegisterFixture f;
        WidgetLinker linker;
        LinearValueRange low(0, 10, 0, 1, 0.0, 0.5);
        LinearValueRange high(20, 10, 100, 1, 10.0, 1.0);
        linker.valueRanges()->addValueRange(&low);
        linker.valueRanges()->addValueRange(&high);
        linker.setRegisterCommunication(&f.core, field(f, 0xFF, "0x0042"));
        KelDoubleSpinBox box;
        // A range wider than any meta value, so the box's own limits do not clip the values below.
        box.setRange(-100, 100);
        QVERIFY(linker.link(static_cast<KelGui::Controls::IKelControl*>(&box)));
        auto* mapper = dynamic_cast<DoubleSpinBoxValueMapper*>(linker.mapperFor(&box));
        QVERIFY(mapper && mapper->isButtonForm());

        // Raw 9 is index 9, meta 0 + 9 * 0.5 = 4.5.
        deviceReports(f, 9, "0x0042");
        QCOMPARE(mapper->currentIndex(), 9);
        QCOMPARE(box.value(), 4.5);
        // A single Up press and release steps one index; from 9 the next index in a range is 20,
        // so the gap 10..19 is skipped.
        emit box.spinBoxButtonPressed(KelDoubleSpinBox::Up);
        emit box.spinBoxButtonReleased();
        QCOMPARE(mapper->currentIndex(), 20);
        QCOMPARE(box.value(), 10.0);
        // Index 20 is raw 100, 0x64.
        QCOMPARE(writes(f.bus), QStringList{"modify 0x42 0x64/0xff"});
        // modifyIndex(-1) steps back across the gap to index 9 and writes raw 9.
        emit box.modifyIndex(-1);
        QCOMPARE(mapper->currentIndex(), 9);
        QCOMPARE(writes(f.bus).last(), QStringLiteral("modify 0x42 0x9/0xff"));

        // At the top the field is written again with the same value.
        deviceReports(f, 109, "0x0042");
        f.bus.log.clear();
        // A step past the top stays on index 29 but still writes it.
        emit box.modifyIndex(1);
        QCOMPARE(mapper->currentIndex(), 29);
        QCOMPARE(writes(f.bus), QStringList{"modify 0x42 0x6d/0xff"});
        // Only steps of 1 or -1 move the index; 5 is ignored and writes nothing.
        emit box.modifyIndex(5); // not a step
        QCOMPARE(writes(f.bus).size(), 1);

        // A held button repeats every 200 ms until release.
        f.bus.log.clear();
        // From raw 0, index 0, each repeat of the held button adds one index and one write.
        deviceReports(f, 0, "0x0042");
        emit box.spinBoxButtonPressed(KelDoubleSpinBox::Up);
        QTRY_VERIFY_WITH_TIMEOUT(mapper->currentIndex() >= 2, 2000);
        emit box.spinBoxButtonReleased();
        const int reached = mapper->currentIndex();
        // 450 ms covers more than two repeat periods, so a repeat that outlived the release would
        // show up here.
        QTest::qWait(450);
        QCOMPARE(mapper->currentIndex(), reached);
        // One write per step from index 0, so the write count equals the index reached.
        QCOMPARE(writes(f.bus).size(), reached);
        // Unlinked before box goes out of scope, since box was declared after the linker.
        linker.unlink(static_cast<QWidget*>(&box));
        linker.releaseRegisterCommunication();
    }

    void typedValueSnapsToTheNearestMetaValue()
    {
        RegisterFixture f;
        WidgetLinker linker;
        // Meta values 10.0, 10.5, ..., 14.5 at indexes 0..9, raw 0x20..0x29.
        LinearValueRange range(0, 10, 0x20, 1, 10.0, 0.5);
        linker.valueRanges()->addValueRange(&range);
        linker.setRegisterCommunication(&f.core, field(f, 0xFF, "0x0042"));
        KelDoubleSpinBox box;
        box.setRange(0, 100);
        linker.link(static_cast<KelGui::Controls::IKelControl*>(&box));
        auto* mapper = dynamic_cast<DoubleSpinBoxValueMapper*>(linker.mapperFor(&box));

        // setValue goes through the same path as typed input confirmed with Enter.
        box.setValue(12.34); // what typing and Enter do
        // 12.34 lies 0.34 from 12.0 and 0.16 from 12.5, so 12.5 wins: index 5, raw 0x20 + 5 =
        // 0x25.
        QCOMPARE(box.value(), 12.5);
        QCOMPARE(mapper->currentIndex(), 5);
        QCOMPARE(writes(f.bus), QStringList{"modify 0x42 0x25/0xff"});
        // A step from there goes to the next index, 6, which is meta 13.0 and raw 0x26.
        emit box.modifyIndex(1);
        QCOMPARE(box.value(), 13.0);
        QCOMPARE(writes(f.bus).last(), QStringLiteral("modify 0x42 0x26/0xff"));
        linker.unlink(static_cast<QWidget*>(&box));
        linker.releaseRegisterCommunication();
    }

    // The linker as a register observer: a name, a filter, and register-set changes.
    void observerFace()
    {
        RegisterFixture f;
        WidgetLinker linker;
        QCOMPARE(linker.toString(), QStringLiteral("WidgetLinker"));
        QVERIFY(linker.useFilter());
        // The filter is empty until a link info names a register.
        QVERIFY(linker.getFilter().isEmpty());
        linker.setRegisterCommunication(&f.core, field(f, Continuous));
        // The filter holds exactly the linked register.
        QCOMPARE(linker.getFilter(), QList<IRegisterInfo*>{f.info("0x0040")});
        // A null register set is accepted without the fatal assertion the other null arguments
        // raise.
        linker.onRegisterSetChanged(nullptr);
        // Another register's value does not reach it (the filter).
        QSpinBox spin;
        linker.link(&spin);
        // Register 0x0041's value is filtered out, so spin stays at 0 even though 0xFF would fit
        // in its range.
        deviceReports(f, 0xFF, "0x0041");
        QCOMPARE(spin.value(), 0);
        linker.releaseRegisterCommunication();
    }

    void fatalAssertions_data()
    {
        QTest::addColumn<QByteArray>("deathCase");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("message");
        // Path fragment the assertion prints for failures raised in the linker itself.
        const QByteArray linker = "widgetlinking/widgetlinker";
        QTest::newRow("link null slider") << QByteArray("linkNullSlider") << linker << QByteArray("widget is Null!");
        QTest::newRow("link null spin box") << QByteArray("linkNullSpinBox") << linker << QByteArray("widget is Null!");
        QTest::newRow("link null combo box")
            << QByteArray("linkNullComboBox") << linker << QByteArray("widget is Null!");
        QTest::newRow("link null check box")
            << QByteArray("linkNullCheckBox") << linker << QByteArray("widget is Null!");
        QTest::newRow("link null double spin box")
            << QByteArray("linkNullDoubleSpinBox") << linker << QByteArray("widget is Null!");
        QTest::newRow("link null control") << QByteArray("linkNullControl") << linker << QByteArray("control is Null!");
        QTest::newRow("unlink null widget")
            << QByteArray("unlinkNullWidget") << linker << QByteArray("widget is Null!");
        QTest::newRow("unlink null control")
            << QByteArray("unlinkNullControl") << linker << QByteArray("control is Null!");
        QTest::newRow("isLinked null") << QByteArray("isLinkedNull") << linker << QByteArray("widget is Null!");
        QTest::newRow("null communication") << QByteArray("nullCommunication") << linker << QByteArray("com is Null!");
        QTest::newRow("null link info") << QByteArray("nullLinkInfo") << linker << QByteArray("linkInfo is Null!");
        QTest::newRow("value of no register")
            << QByteArray("valueForNullRegister") << linker << QByteArray("regInfo is Null!");
        QTest::newRow("no value") << QByteArray("nullValue") << linker << QByteArray("value is Null!");
        const QByteArray checkBox = "widgetlinking/checkboxvaluemapper";
        // Both check box cases must print this exact message.
        const QByteArray noRanges = "Don't use value ranges for checkboxes";
        QTest::newRow("check box shows with ranges") << QByteArray("checkBoxShowsWithRanges") << checkBox << noRanges;
        QTest::newRow("check box clicked with ranges")
            << QByteArray("checkBoxClickedWithRanges") << checkBox << noRanges;
        QTest::newRow("spin box mapper without widget")
            << QByteArray("spinBoxMapperWithoutWidget") << QByteArray("widgetlinking/spinboxvaluemapper")
            << QByteArray("widget is Null!");
        QTest::newRow("spin box mapper without linker")
            << QByteArray("spinBoxMapperWithoutLinker") << QByteArray("widgetlinking/spinboxvaluemapper")
            << QByteArray("widgetLinker is Null!");
        QTest::newRow("slider mapper without linker")
            << QByteArray("sliderMapperWithoutLinker") << QByteArray("widgetlinking/slidervaluemapper")
            << QByteArray("widgetLinker is Null!");
        QTest::newRow("double spin box mapper without widget")
            << QByteArray("doubleSpinBoxMapperWithoutWidget") << QByteArray("widgetlinking/doublespinboxvaluemapper")
            << QByteArray("widget is Null!");
    }

    void fatalAssertions()
    {
        QFETCH(QByteArray, deathCase);
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, message);
        // Runs the named death case in a separate process and collects its crash flag and standard
        // error.
        const DeathTest::Result r = DeathTest::run(deathCase.constData());
        QVERIFY(r.crashed);
        // A GUI child may print Qt's own warnings first.
        QVERIFY2(r.standardError.contains("Assert in: " + source + ", line "), r.standardError);
        // The message must be the very last output, so a second failure after the assertion would
        // fail the check.
        QVERIFY2(r.standardError.endsWith("Message: " + message + "\n"), r.standardError);
    }
};

int main(int argc, char* argv[])
{
    // The application exists before any death case runs, so widget cases in a child process also
    // have one.
    QApplication application(argc, argv);
    // A non-negative result means this process ran one death case and ends with its result; a
    // negative one falls through to the normal test run.
    const int deathResult = DeathTest::runRequestedCase(argc, argv);
    if (deathResult >= 0)
        return deathResult;
    TestWidgetLinker test;
    // Records this source's path so QtTest can find test data next to it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_widgetlinker.moc"
