// SPDX-License-Identifier: GPL-3.0-or-later
// A link info: the bit field a linked widget stands for, taken from and
// written into a register of the simulated sensor's map through the real
// register node (IcComCore over an in-memory device).

#include "Communication/registervalue.h"
#include "widgetlinking/linkinfo.h"

#include "deathtest.h"
#include "registerfixture.h"

#include <QtTest>

using KelCore::Communication::RegisterValue;
using KelGui::WidgetLinking::ILinkInfo;
using KelGui::WidgetLinking::LinkInfo;

namespace {

// The fixture is static, so it is built once and lives until the process ends. Each call returns
// the same register info for "0x0042", so pointer comparisons hold.
KelCore::Communication::IRegisterInfo* anyRegister()
{
    static RegisterFixture fixture;
    return fixture.info("0x0042");
}

} // namespace

// Each death case runs on its own in a child process, started by name from fatalAssertions, and is
// expected to abort on an assertion.
KEL_DEATH_CASE(widthNullRegister)
{
    // The uint8_t arguments select the start-and-width constructor; the uint32_t cases below
    // select the mask constructor.
    LinkInfo(nullptr, uint8_t(0), uint8_t(8));
}
KEL_DEATH_CASE(widthZero)
{
    LinkInfo(anyRegister(), uint8_t(3), uint8_t(0));
}
KEL_DEATH_CASE(widthBeyondBit31)
{
    // Start 28 plus width 5 reaches bit 32, one bit past a 32-bit register.
    LinkInfo(anyRegister(), uint8_t(28), uint8_t(5));
}
KEL_DEATH_CASE(maskNullRegister)
{
    LinkInfo(nullptr, uint32_t(0x0C));
}
KEL_DEATH_CASE(maskZero)
{
    LinkInfo(anyRegister(), uint32_t(0));
}
KEL_DEATH_CASE(maskWithGap)
{
    // 0x0A is binary 1010: the zero at bit 2 breaks the run of ones.
    LinkInfo(anyRegister(), uint32_t(0x0A));
}
KEL_DEATH_CASE(extractNullValue)
{
    // A valid field is built first, so only the null register value triggers the assertion.
    LinkInfo info(anyRegister(), uint32_t(0x0C));
    uint32_t raw = 0;
    info.extractValue(nullptr, &raw);
}
KEL_DEATH_CASE(readNullCommunication)
{
    LinkInfo info(anyRegister(), uint32_t(0x0C));
    uint32_t raw = 0;
    info.read(nullptr, &raw);
}
KEL_DEATH_CASE(writeNullCommunication)
{
    LinkInfo(anyRegister(), uint32_t(0x0C)).write(nullptr, 1);
}

class TestLinkInfo : public QObject
{
    Q_OBJECT

private slots:
    // The mask is width ones shifted left by start, and maxValue is width ones unshifted. For
    // example, start 2 and width 2 give 0b11 << 2 = 0xC, shift 2 and maximum 3.
    void fieldFromStartAndWidth_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("width");
        QTest::addColumn<uint>("mask");
        QTest::addColumn<int>("shift");
        QTest::addColumn<uint>("maxValue");
        QTest::newRow("bit 0") << 0 << 1 << 0x1u << 0 << 0x1u;
        QTest::newRow("bits 2..3") << 2 << 2 << 0xCu << 2 << 0x3u;
        QTest::newRow("a byte") << 0 << 8 << 0xFFu << 0 << 0xFFu;
        // The full 32-bit width is the edge case: building the mask must not overflow when width
        // reaches 32.
        QTest::newRow("all 32 bits") << 0 << 32 << 0xFFFFFFFFu << 0 << 0xFFFFFFFFu;
        QTest::newRow("bit 31") << 31 << 1 << 0x80000000u << 31 << 0x1u;
        QTest::newRow("upper nibble of 32") << 28 << 4 << 0xF0000000u << 28 << 0xFu;
    }

    void fieldFromStartAndWidth()
    {
        QFETCH(int, start);
        QFETCH(int, width);
        LinkInfo info(anyRegister(), uint8_t(start), uint8_t(width));
        QTEST(uint(info.bitMask()), "mask");
        QTEST(int(info.shift()), "shift");
        QTEST(uint(info.maxValue()), "maxValue");
        QCOMPARE(info.registerInfo(), anyRegister());
        // A single-register field reports exactly that one register in its list.
        QCOMPARE(info.registerInfos(), QList<KelCore::Communication::IRegisterInfo*>{anyRegister()});
    }

    // The shift is the position of the lowest set bit, and maxValue is the mask shifted down by
    // it. For example, 0x7FFFFFFE has shift 1 and maximum 0x3FFFFFFF.
    void fieldFromMask_data()
    {
        QTest::addColumn<uint>("mask");
        QTest::addColumn<int>("shift");
        QTest::addColumn<uint>("maxValue");
        QTest::newRow("0x0C") << 0x0Cu << 2 << 3u;
        QTest::newRow("0x01") << 0x01u << 0 << 1u;
        QTest::newRow("0x80") << 0x80u << 7 << 1u;
        QTest::newRow("0xFFFFFFFF") << 0xFFFFFFFFu << 0 << 0xFFFFFFFFu;
        QTest::newRow("0x7FFFFFFE") << 0x7FFFFFFEu << 1 << 0x3FFFFFFFu;
    }

    void fieldFromMask()
    {
        QFETCH(uint, mask);
        LinkInfo info(anyRegister(), uint32_t(mask));
        QCOMPARE(uint(info.bitMask()), mask);
        QTEST(int(info.shift()), "shift");
        QTEST(uint(info.maxValue()), "maxValue");

        // A clone is the same field of the same register.
        ILinkInfo* copy = info.clone();
        auto* linkCopy = dynamic_cast<LinkInfo*>(copy);
        QVERIFY(linkCopy);
        QCOMPARE(uint(linkCopy->bitMask()), mask);
        QCOMPARE(linkCopy->registerInfo(), anyRegister());
        delete copy;
    }

    // Extraction is (value & mask) >> shift. For example, 0xAD & 0x0C = 0x0C, which gives 3; 0xF3
    // has bits 2 and 3 clear, which gives 0; 0x12345678 under the upper half mask gives 0x1234.
    void extractsTheFieldFromARegisterValue_data()
    {
        QTest::addColumn<uint>("mask");
        QTest::addColumn<uint>("registerValue");
        QTest::addColumn<uint>("raw");
        QTest::newRow("bits 2..3 of 0xAD") << 0x0Cu << 0xADu << 3u;
        QTest::newRow("bits 2..3 of 0xF3") << 0x0Cu << 0xF3u << 0u;
        QTest::newRow("bit 7 of 0x80") << 0x80u << 0x80u << 1u;
        QTest::newRow("upper half word") << 0xFFFF0000u << 0x12345678u << 0x1234u;
        QTest::newRow("all bits") << 0xFFFFFFFFu << 0xDEADBEEFu << 0xDEADBEEFu;
    }

    void extractsTheFieldFromARegisterValue()
    {
        QFETCH(uint, mask);
        QFETCH(uint, registerValue);
        LinkInfo info(anyRegister(), uint32_t(mask));
        RegisterValue value(registerValue);
        // raw starts as 0xFFFF, so a call that left it untouched would fail the comparison.
        uint32_t raw = 0xFFFF;
        QVERIFY(info.extractValue(&value, &raw));
        QTEST(uint(raw), "raw");
    }

    // A masked modify: the device's other bits stay, bits of the raw value
    // beyond the field are cut.
    void writesOnlyTheField_data()
    {
        QTest::addColumn<uint>("raw");
        QTest::addColumn<QString>("command");
        QTest::addColumn<uint>("registerAfter");
        // The value is cut to the field's maximum and then shifted by 2. Raw 2 becomes 0x8, and
        // 0xAD with bits 2 and 3 cleared (0xA1) becomes 0xA9. Raw 7 is cut to 3, giving 0xC and
        // 0xAD. Raw 0 leaves 0xA1.
        QTest::newRow("raw 2") << 2u << "modify 0x42 0x8/0xc" << 0xA9u;
        QTest::newRow("raw 7 is cut to 3") << 7u << "modify 0x42 0xc/0xc" << 0xADu;
        QTest::newRow("raw 0") << 0u << "modify 0x42 0x0/0xc" << 0xA1u;
    }

    void writesOnlyTheField()
    {
        QFETCH(uint, raw);
        RegisterFixture f;
        QVERIFY(f.loaded);
        // The other bits are preset, so the test can see that they survive the masked modify.
        f.bus.memory[0x42] = 0xAD;
        LinkInfo info(f.info("0x0042"), uint32_t(0x0C));
        QCOMPARE(info.write(&f.core, raw), 0);
        QVERIFY(!f.bus.log.isEmpty());
        // The first bus command must be the masked modify itself, with no whole-register write
        // before it.
        QTEST(f.bus.log.first(), "command");
        QTEST(f.bus.memory.value(0x42), "registerAfter");
        // The register node verified the write by reading it back.
        QCOMPARE(f.bus.log.last(), QStringLiteral("read 0x42"));
    }

    // Reading 0xAD under mask 0x0C gives 3. The bus must see exactly one read and nothing else.
    void readsWithoutTellingObservers()
    {
        RegisterFixture f;
        f.bus.memory[0x40] = 0xAD;
        LinkInfo info(f.info("0x0040"), uint32_t(0x0C));
        uint32_t raw = 0;
        QCOMPARE(info.read(&f.core, &raw), 0);
        QCOMPARE(raw, 3u);
        QCOMPARE(f.bus.log, QStringList{"read 0x40"});
    }

    void failuresAreMinusOne()
    {
        RegisterFixture f;
        f.bus.memory[0x42] = 0x55;
        // Makes the in-memory device answer requests for this address with an error status.
        f.bus.statusAt[0x42] = -3; // the device answers with an I2C error
        LinkInfo info(f.info("0x0042"), uint32_t(0x0F));
        uint32_t raw = 77;
        QCOMPARE(info.read(&f.core, &raw), -1);
        // On failure read() returns -1 and leaves the caller's raw value as it was.
        QCOMPARE(raw, 77u);
        QCOMPARE(info.write(&f.core, 1), -1);
        QVERIFY(f.core.error().isError());
        // The failed write leaves the device memory unchanged and puts the core into an error
        // state.
        QCOMPARE(f.bus.memory.value(0x42), 0x55u);

        // Read-only registers are refused before anything is sent.
        LinkInfo chipId(f.info("0x0000"), uint8_t(0), uint8_t(8));
        // The log is cleared first, so only this write's traffic is checked.
        f.bus.log.clear();
        QCOMPARE(chipId.write(&f.core, 1), -1);
        QVERIFY(f.bus.log.isEmpty());
    }

    void fatalAssertions_data()
    {
        QTest::addColumn<QByteArray>("deathCase");
        QTest::addColumn<QByteArray>("expression");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("width: null register")
            << QByteArray("widthNullRegister") << QByteArray("(regInfo) != nullptr") << QByteArray("regInfo is Null!");
        QTest::newRow("width 0") << QByteArray("widthZero") << QByteArray("bitWidth > 0")
                                 << QByteArray("Bit mask width must not be 0.");
        QTest::newRow("start 28, width 5")
            << QByteArray("widthBeyondBit31") << QByteArray("startBitPos + bitWidth <= 32")
            << QByteArray("Bit mask exceeds max. width of 32 bits.");
        QTest::newRow("mask: null register")
            << QByteArray("maskNullRegister") << QByteArray("(regInfo) != nullptr") << QByteArray("regInfo is Null!");
        QTest::newRow("mask 0") << QByteArray("maskZero") << QByteArray("bitMask != 0")
                                << QByteArray("Bit mask must not be 0.");
        QTest::newRow("mask 0x0A") << QByteArray("maskWithGap") << QByteArray("tmpMask == bitMask")
                                   << QByteArray("Bit mask contains 0s, must be sequence of 1s only.");
        QTest::newRow("extract from null")
            << QByteArray("extractNullValue") << QByteArray("(regValue) != nullptr") << QByteArray("regValue is Null!");
        QTest::newRow("read through null")
            << QByteArray("readNullCommunication") << QByteArray("(com) != nullptr") << QByteArray("com is Null!");
        QTest::newRow("write through null")
            << QByteArray("writeNullCommunication") << QByteArray("(com) != nullptr") << QByteArray("com is Null!");
    }

    void fatalAssertions()
    {
        QFETCH(QByteArray, deathCase);
        QFETCH(QByteArray, expression);
        QFETCH(QByteArray, message);
        // Starts the named death case in a child process and returns whether it crashed, together
        // with its standard error.
        const DeathTest::Result r = DeathTest::run(deathCase.constData());
        QVERIFY(r.crashed);
        // The assertion text is checked in three parts: the source prefix, the expression after
        // two spaces, and the message at the very end.
        QVERIFY2(r.standardError.startsWith("Assert in: widgetlinking/linkinfo, line "), r.standardError);
        QVERIFY2(r.standardError.contains("Assert expression:  " + expression + "\n"), r.standardError);
        QVERIFY2(r.standardError.endsWith("Message: " + message + "\n"), r.standardError);
    }
};

KEL_DEATH_TEST_MAIN(TestLinkInfo)
#include "tst_linkinfo.moc"
