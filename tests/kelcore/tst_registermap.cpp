// SPDX-License-Identifier: GPL-3.0-or-later
// Register map descriptions: the XML reader, the register set and its
// loader, with the shipped map of the simulated sensor and a table of
// malformed map files (tests/kelcore/registermaps/).

#include "Communication/registerinfostd.h"
#include "Communication/virtualregisterinfo.h"
#include "Register/registerbitdescription.h"
#include "Register/registerbusdescription.h"
#include "Register/registerdescription.h"
#include "Register/registerinfoxmlformatter.h"
#include "Register/registerset.h"

#include "deathtest.h"

#include <QDir>
#include <QDomDocument>
#include <QtTest>

using namespace KelCore::Register;
using KelCore::Communication::IRegisterInfo;
using KelCore::Communication::RegisterInfoStd;
using KelCore::Communication::VirtualRegisterInfo;

namespace {

// Head declares 8-bit addresses in chip_info and opens the register list; parse puts the given
// register elements between Head and Tail.
const char* const Head = "<?xml version=\"1.0\"?><map><chip_info addressBitWidth=\"8\"/><registers>";
const char* const Tail = "</registers></map>";

// Produces one bit element per position from from to to, inclusive, each with extra appended as
// attributes; bits(0, 6) gives seven elements numbered 0 to 6.
QString bits(int from, int to, const QString& extra = QString())
{
    QString text;
    for (int i = from; i <= to; ++i)
        text += QStringLiteral("<bit no=\"%1\"%2/>").arg(i).arg(extra);
    return text;
}

// Parses a map made of the given registers; the descriptions are owned by the caller.
struct Parsed
{
    // Parsed holds the descriptions and deletes them in its destructor, so a test must not keep
    // pointers past its Parsed.
    QList<RegisterDescription*> descriptions;
    bool ok = false;
    KelError error;
    ~Parsed() { qDeleteAll(descriptions); }

    // Matches the formatted address, such as "0x1a", not the "26" written in the XML; returns null
    // when no description has it.
    RegisterDescription* find(const QString& address) const
    {
        for (RegisterDescription* d : descriptions)
            if (d->address() == address)
                return d;
        return nullptr;
    }
};

// With busRegisters set, the reader also makes a register of its own for each named bus, as
// busReferenceBecomesRegisterReference expects.
void parse(const QString& registers, Parsed* result, bool busRegisters = false)
{
    QDomDocument document;
    QVERIFY(document.setContent(QString::fromLatin1(Head) + registers + QString::fromLatin1(Tail)));
    RegisterInfoXmlFormatter formatter;
    formatter.setCreateBusRegisters(busRegisters);
    // The error is kept even on success, so tests can print it through QVERIFY2.
    result->ok = formatter.getDescriptions(&document, &result->descriptions);
    result->error = formatter.error();
}

QStringList chain(const KelError& error)
{
    // The outermost message comes first, and collection stops at the first entry that reports no
    // error.
    QStringList messages;
    for (KelError e = error; e.isError(); e = e.innerError())
        messages << e.localMessage();
    return messages;
}

QString mapFile(const QString& name)
{
    // KEL_SOURCE_DIR is joined with the literal at compile time, so the folder does not depend on
    // the working directory.
    return QStringLiteral(KEL_SOURCE_DIR "/tests/kelcore/registermaps/") + name;
}

// Malformed map files and a text their error chain must contain.
QList<QPair<const char*, const char*>> malformedMapRows()
{
    // Both malformedMaps_data and everyMalformedMapHasARow read this list, so each file in the
    // folder needs exactly one row. The second string is a text searched for in the joined error
    // chain, not the whole message.
    return {
        {"not-xml.xml", "is not well-formed XML"},
        {"empty.xml", "is not well-formed XML"},
        {"unclosed-element.xml", "is not well-formed XML"},
        {"address-width-7.xml", "Addresses are 7 bits wide"},
        {"address-width-40.xml", "Invalid addressBitWidth 40 in 'chip_info'."},
        {"address-width-negative.xml", "Invalid addressBitWidth -8 in 'chip_info'."},
        {"value-width-33.xml", "Invalid valueBitWidth 33 in 'chip_info'."},
        {"value-width-12.xml", "The registers are 12 bits wide"},
        {"registers-4-bits-wide.xml", "The registers are 4 bits wide"},
        {"reference-lsb-40.xml", "Error parsing lsb value."},
        {"reference-width-past-32-bits.xml", "Error parsing width value."},
        {"reference-width-zero.xml", "Error parsing width value."},
        {"reference-reflsb-40.xml", "Error parsing refLsb value."},
        {"bus-reference-past-32-bits.xml", "does not fit into a 32-bit register."},
        {"bit-32.xml", "Invalid bit position."},
        {"bit-negative.xml", "Invalid bit position."},
        {"bit-not-a-number.xml", "Error parsing value of attribute 'no'."},
        {"bit-without-number.xml", "Attribute 'no' not found."},
        {"duplicate-bit.xml", "Duplicate bit description."},
        {"duplicate-address.xml", "Duplicate register address: 0x1a"},
        {"missing-address.xml", "No 'address' attribute found."},
        {"address-not-decimal.xml", "Error parsing value of attribute 'address'."},
        {"register-without-bits.xml", "Register '26' has no bits."},
        {"bus-without-bits.xml", "Bus without bits and without reference."},
        {"overlapping-buses.xml", "Bus descriptions overlap in register '26'."},
        {"buses-at-same-lsb.xml", "Two or more buses start at the same lsb in register 'GAIN'."},
        {"real-and-reference-buses.xml", "Register '27' contains both real and reference buses."},
        {"both-references.xml", "Bus cannot be referenced to a bus AND a register."},
        {"reference-without-lsb.xml", "Mandatory attribute 'lsb' is missing."},
        {"unknown-register.xml", "Could not find referenced register: 0x55."},
        {"unknown-bus.xml", "Could not find target bus: NOPE."},
        {"ambiguous-bus.xml", "Found multiple buses: MODE. Cannot resolve because of ambiguous targets."},
        {"missing-target-bit.xml", "Could not find target bit description."},
    };
}

QString simulatorMap()
{
    return QStringLiteral(KEL_SOURCE_DIR "/data/registermaps/nimbus-sim.xml");
}

} // namespace

// setValueBitWidth must assert on a width that is not a multiple of 8.
KEL_DEATH_CASE(valueWidthNotWholeBytes)
{
    RegisterSet set;
    set.setValueBitWidth(7);
}
// setAddressBitWidth must assert on more than 32 bits.
KEL_DEATH_CASE(addressWidthAbove32)
{
    RegisterSet set;
    set.setAddressBitWidth(40);
}

class TestRegisterMap : public QObject
{
    Q_OBJECT

private slots:
    // Address "26" is decimal and comes back as "0x1a". Marking bit 7 ro clears it from the write
    // mask only: read 0xFF, write 0x7F. Unnamed bits get "Bit" and the number padded to two
    // places, hence the two spaces in "Bit  5".
    void realRegisterWithReadOnlyBit()
    {
        Parsed p;
        parse(
            QStringLiteral(
                "<reg address=\"26\"><name>CTRL</name><tooltip>Control</tooltip><bits>%1<bit no=\"7\" ro=\"1\"/></bits></reg>")
                .arg(bits(0, 6)),
            &p);
        QVERIFY2(p.ok, qPrintable(p.error.message()));
        QCOMPARE(p.descriptions.size(), 1);
        RegisterDescription* d = p.descriptions.first();
        QCOMPARE(d->registerType(), int(RegisterDescription::RealRegister));
        QCOMPARE(d->address(), QStringLiteral("0x1a"));
        QCOMPARE(d->name(), QStringLiteral("CTRL"));
        QCOMPARE(d->toString(), QStringLiteral("reg addr: 0x1a, CTRL (Control)"));
        auto* info = dynamic_cast<RegisterInfoStd*>(d->regInfo());
        QVERIFY(info);
        QCOMPARE(info->readMask(), 0xFFu);
        QCOMPARE(info->writeMask(), 0x7Fu);
        QCOMPARE(info->valueBitWidth(), 8);
        QCOMPARE(d->numberOfBits(), 8);
        RegisterBitDescription* bit = nullptr;
        QVERIFY(d->findBitDescription(5, &bit));
        QCOMPARE(bit->name(), QStringLiteral("Bit  5"));
        QVERIFY(!bit->isReadOnly());
    }

    // Bits 0 and 3 make one bus from lsb 0 of width 4, with bits 1 and 2 filled in as unused and
    // nameless. The read mask covers only the described bits: 0x1 | 0x8 = 0x9.
    void gapsBetweenBitsAreUnused()
    {
        Parsed p;
        parse(QStringLiteral("<reg address=\"26\"><bits><bit no=\"0\"/><bit no=\"3\"/></bits></reg>"
                             "<reg address=\"27\"><bits><bit no=\"12\"/></bits></reg>"),
              &p);
        QVERIFY2(p.ok, qPrintable(p.error.message()));
        RegisterBusDescription* bus = nullptr;
        QVERIFY(p.find("0x1a")->findBusDescription(0, &bus));
        QCOMPARE(bus->lsb(), 0);
        QCOMPARE(bus->bitWidth(), 4);
        QStringList names;
        QList<bool> unused;
        for (RegisterBitDescription* bit : bus->bitDescriptions()) {
            names << bit->name();
            unused << bit->isUnused();
        }
        QCOMPARE(names, (QStringList{"Bit  0", "", "", "Bit  3"}));
        QCOMPARE(unused, (QList<bool>{false, true, true, false}));
        QCOMPARE(dynamic_cast<RegisterInfoStd*>(p.find("0x1a")->regInfo())->readMask(), 0x9u);
        // Bits below the first one of a register are padded too.
        RegisterBitDescription* bit = nullptr;
        QVERIFY(p.find("0x1b")->findBitDescription(12, &bit));
        QCOMPARE(bit->name(), QStringLiteral("Bit 12"));
        QVERIFY(p.find("0x1b")->findBitDescription(0, &bit));
        QVERIFY(bit->isUnused());
    }

    // wo takes precedence: with wo="1" the register is write-only whatever ro says, and wo="0"
    // makes it neither.
    void accessAttributes_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("writeOnly");
        QTest::newRow("plain") << "" << false << false;
        QTest::newRow("ro") << " ro=\"1\"" << true << false;
        QTest::newRow("wo") << " wo=\"1\"" << false << true;
        QTest::newRow("wo wins over ro") << " wo=\"1\" ro=\"1\"" << false << true;
        QTest::newRow("wo 0 ignores ro") << " wo=\"0\" ro=\"1\"" << false << false;
    }

    void accessAttributes()
    {
        QFETCH(QString, attributes);
        Parsed p;
        parse(QStringLiteral("<reg address=\"26\"%1><bits>%2</bits></reg>").arg(attributes, bits(0, 7)), &p);
        QVERIFY2(p.ok, qPrintable(p.error.message()));
        IRegisterInfo* info = p.descriptions.first()->regInfo();
        QTEST(info->isReadOnly(), "readOnly");
        QTEST(info->isWriteOnly(), "writeOnly");
    }

    // GAIN takes 4 bits starting at refLsb 4 of 0x1a, so its bits 0 to 3 are bits 4 to 7 there.
    // Its bit 3 is bit 7, with that bit's name, tooltip and read-only flag, and its value width is
    // the 4 copied bits.
    void virtualRegisterCopiesReferencedBits()
    {
        Parsed p;
        parse(
            QStringLiteral(
                "<reg address=\"26\"><bits>%1<bit no=\"7\" ro=\"1\"><tooltip>sticky</tooltip></bit></bits></reg>"
                "<reg address=\"GAIN\"><name>Gain</name><bits refReg=\"0x1a\" lsb=\"0\" width=\"4\" refLsb=\"4\"/></reg>")
                .arg(bits(0, 6)),
            &p);
        QVERIFY2(p.ok, qPrintable(p.error.message()));
        RegisterDescription* gain = p.find("GAIN");
        QVERIFY(gain);
        QCOMPARE(gain->registerType(), int(RegisterDescription::VirtualRegister));
        QVERIFY(dynamic_cast<VirtualRegisterInfo*>(gain->regInfo()));
        QVERIFY(gain->isVirtual());
        QCOMPARE(gain->regInfo()->valueBitWidth(), 4);
        RegisterBusDescription* bus = nullptr;
        QVERIFY(gain->findBusDescription(0, &bus));
        QCOMPARE(bus->refRegisterAddress(), QStringLiteral("0x1a"));
        QCOMPARE(bus->refRegisterLsb(), 4);
        QCOMPARE(bus->bitDescriptions().size(), 4);
        RegisterBitDescription* bit = nullptr;
        QVERIFY(gain->findBitDescription(3, &bit));
        QCOMPARE(bit->name(), QStringLiteral("Bit  7"));
        QCOMPARE(bit->toolTip(), QStringLiteral("sticky"));
        QVERIFY(bit->isReadOnly());
    }

    // MODE covers bits 4 to 7 of 0x1a. SEL refers to MODE from refLsb 1, so the reference is
    // rewritten to register 0x1a at 4 + 1 = 5; with no width given, it takes the remaining 3 bits
    // of MODE.
    void busReferenceBecomesRegisterReference()
    {
        Parsed p;
        parse(
            QStringLiteral("<reg address=\"26\"><bits>%1</bits><bits address=\"MODE\"><name>Mode</name>%2</bits></reg>"
                           "<reg address=\"SEL\"><bits refBus=\"MODE\" lsb=\"0\" refLsb=\"1\"/></reg>")
                .arg(bits(0, 3), bits(4, 7)),
            &p, true);
        QVERIFY2(p.ok, qPrintable(p.error.message()));
        RegisterBusDescription* bus = nullptr;
        QVERIFY(p.find("SEL")->findBusDescription(0, &bus));
        QVERIFY(bus->isRegisterReference());
        QVERIFY(!bus->isBusReference());
        QCOMPARE(bus->refRegisterAddress(), QStringLiteral("0x1a"));
        QCOMPARE(bus->refRegisterLsb(), 5);
        QCOMPARE(bus->bitWidth(), 3);
        // The named bus is a register of its own: bits renumbered from 0.
        RegisterDescription* mode = p.find("MODE");
        // MODE itself refers to 0x1a from bit 4 with width 4, and its bit 0 is bit 4 of the real
        // register.
        QVERIFY(mode);
        QCOMPARE(mode->registerType(), int(RegisterDescription::BusRegister));
        QCOMPARE(mode->name(), QStringLiteral("Mode"));
        QVERIFY(mode->findBusDescription(0, &bus));
        QCOMPARE(bus->refRegisterAddress(), QStringLiteral("0x1a"));
        QCOMPARE(bus->refRegisterLsb(), 4);
        QCOMPARE(bus->bitWidth(), 4);
        RegisterBitDescription* bit = nullptr;
        QVERIFY(mode->findBitDescription(0, &bit));
        QCOMPARE(bit->name(), QStringLiteral("Bit  4"));
    }

    // The simulator map is 16-bit addressed with 8-bit values. Real registers are compared in the
    // order the set returns them, while bus registers are sorted first.
    void simulatorMapLoads()
    {
        const QString path = simulatorMap();
        RegisterSet set;
        QVERIFY2(set.loadDescriptions(path, true), qPrintable(set.error().message()));
        QCOMPARE(set.addressBitWidth(), 16);
        QCOMPARE(set.valueBitWidth(), 8);

        QStringList real;
        for (RegisterDescription* d : set.descriptions(RegisterDescription::RealRegister))
            real << d->address() + QLatin1Char(' ') + d->name();
        QCOMPARE(real, (QStringList{"0x0000 CHIP_ID", "0x0001 VARIANT", "0x0002 REVISION", "0x0040 MODE_CONTROL",
                                    "0x0041 INTERRUPT_CONFIG", "0x0042 THRESHOLD_LOW", "0x0043 THRESHOLD_HIGH",
                                    "0x0050 STATUS", "0x0090 IC_ID"}));
        QStringList busRegisters;
        for (RegisterDescription* d : set.descriptions(RegisterDescription::BusRegister))
            busRegisters << d->address();
        busRegisters.sort();
        QCOMPARE(busRegisters, (QStringList{"CONTINUOUS", "INT_ACTIVE_HIGH", "INT_ENABLE", "INT_LATCHED",
                                            "MEASUREMENT_MODE", "MEASURING", "READY", "SHORT_RANGE", "VARIANT_CODE"}));
        QCOMPARE(set.descriptions(RegisterDescription::VirtualRegister).size(), 1);

        // What the sensor's read-only and reserved bits look like in the map.
        struct Expected
        {
            const char* id;
            unsigned int read;
            unsigned int write;
        };
        // Ids use the 16-bit form with four hex digits; each row gives the expected read and write
        // masks of that register.
        const Expected expected[] = {{"0x0000", 0xFF, 0x00}, {"0x0001", 0x03, 0x00}, {"0x0040", 0x0F, 0x0F},
                                     {"0x0041", 0x07, 0x07}, {"0x0042", 0xFF, 0xFF}, {"0x0043", 0x0F, 0x0F},
                                     {"0x0050", 0x03, 0x00}, {"0x0090", 0xFF, 0x00}};
        for (const Expected& e : expected) {
            auto* info = dynamic_cast<RegisterInfoStd*>(set.findRegisterInfo(QString::fromLatin1(e.id)));
            QVERIFY2(info, e.id);
            QCOMPARE(info->readMask(), e.read);
            QCOMPARE(info->writeMask(), e.write);
            QCOMPARE(info->addressBitWidth(), static_cast<unsigned char>(16));
        }
        // A virtual register and a bus register are found by name, with widths 12 and 2; the 8-bit
        // form "0x40" is not an id in this set.
        IRegisterInfo* threshold = set.findRegisterInfo(QStringLiteral("THRESHOLD"));
        QVERIFY(threshold);
        QCOMPARE(threshold->valueBitWidth(), 12);
        IRegisterInfo* mode = set.findRegisterInfo(QStringLiteral("MEASUREMENT_MODE"));
        QVERIFY(mode);
        QCOMPARE(mode->valueBitWidth(), 2);
        QVERIFY(!set.findRegisterInfo(QStringLiteral("0x40")));
        // The set holds one register info per description of any type.
        QCOMPARE(set.registerInfos().size(), set.descriptions(RegisterDescription::AllTypes).size());
    }

    void busRegistersAppearOnce_data()
    {
        QTest::addColumn<bool>("readerMakesThem");
        QTest::newRow("by the reader and the loader") << true;
        QTest::newRow("by the loader only") << false;
    }

    // Whether the reader or only the loader creates bus registers, each id appears once;
    // removeDuplicates returning 0 shows that no id occurs twice.
    void busRegistersAppearOnce()
    {
        QFETCH(bool, readerMakesThem);
        RegisterSet set;
        QVERIFY(set.loadDescriptions(simulatorMap(), readerMakesThem));
        QStringList ids;
        for (RegisterDescription* d : set.descriptions(RegisterDescription::AllTypes))
            ids << d->address();
        QCOMPARE(ids.count(QStringLiteral("SHORT_RANGE")), 1);
        QCOMPARE(ids.removeDuplicates(), 0);
        // Every bus register is resolved onto its real register.
        for (RegisterDescription* d : set.descriptions(RegisterDescription::BusRegister)) {
            // Only the first bus of each bus register is checked for a reference the set can
            // resolve.
            RegisterBusDescription* bus = d->busDescriptions().first();
            QVERIFY2(set.findRegisterInfo(bus->refRegisterAddress()), qPrintable(d->address()));
        }
    }

    // An empty set reports -1 for both widths. Nine real registers and one virtual give 10, and
    // clearing restores the empty state.
    void setSelectsAndClears()
    {
        RegisterSet set;
        QVERIFY(set.isEmpty());
        QCOMPARE(set.valueBitWidth(), -1);
        QVERIFY(set.loadDescriptions(simulatorMap(), false));
        QVERIFY(!set.isEmpty());
        QCOMPARE(set.descriptions(RegisterDescription::RealRegister | RegisterDescription::VirtualRegister).size(), 10);
        set.clearDescriptions();
        QVERIFY(set.isEmpty());
        QCOMPARE(set.valueBitWidth(), -1);
        QCOMPARE(set.addressBitWidth(), -1);
    }

    // A relative name is resolved against the application directory, and the error quotes that
    // absolute path.
    void missingFileNamesItsAbsolutePath()
    {
        RegisterSet set;
        QVERIFY(!set.loadDescriptions(QStringLiteral("no-such-map.xml"), true));
        QCOMPARE(set.error().errorCode(), -1);
        QCOMPARE(set.error().localMessage(),
                 QStringLiteral("Could not open file '%1'.")
                     .arg(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("no-such-map.xml")));
    }

    // Every file is a map the loader must refuse with a clear error (and
    // never with a fatal assertion); the text names the cause somewhere in
    // the error chain.
    void malformedMaps_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("cause");
        for (const auto& row : malformedMapRows())
            QTest::newRow(row.first) << QString::fromLatin1(row.first) << QString::fromLatin1(row.second);
    }

    void malformedMaps()
    {
        QFETCH(QString, file);
        QFETCH(QString, cause);
        const QString path = mapFile(file);
        // A missing file would fail for an unrelated reason, so its existence is checked first.
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        RegisterSet set;
        QVERIFY(!set.loadDescriptions(path, true));
        // Every malformed file must fail with code -1 and the same outer message; the specific
        // cause only has to appear somewhere in the newline-joined chain.
        QCOMPARE(set.error().errorCode(), -1);
        QCOMPARE(set.error().localMessage(), QStringLiteral("Error parsing registers."));
        const QString reasons = chain(set.error()).join(QLatin1Char('\n'));
        QVERIFY2(reasons.contains(cause), qPrintable(reasons));
        // Nothing of a failed load stays.
        QVERIFY(set.isEmpty());
        // The widths are reset along with the descriptions.
        QCOMPARE(set.valueBitWidth(), -1);
    }

    // A file added to the folder needs a row above.
    void everyMalformedMapHasARow()
    {
        // bit-32.xml only locates the folder. The files are listed sorted by name and compared
        // with the sorted row names, so both an extra file and a missing file fail.
        const QString folder = QFileInfo(mapFile("bit-32.xml")).absolutePath();
        const QStringList files = QDir(folder).entryList({"*.xml"}, QDir::Files, QDir::Name);
        QStringList rows;
        for (const auto& row : malformedMapRows())
            rows << QString::fromLatin1(row.first);
        rows.sort();
        QCOMPARE(files, rows);
    }

    // Rows name a death case, the assertion expression text and the message; the expression line
    // is matched with two spaces after the colon, as the assertion prints it.
    void widthSettersRefuseWhatARegisterCannotBe_data()
    {
        QTest::addColumn<QByteArray>("deathCase");
        QTest::addColumn<QByteArray>("expression");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("7 bits") << QByteArray("valueWidthNotWholeBytes") << QByteArray("result == 0")
                                << QByteArray("Bit width must be devidable by 8");
        QTest::newRow("40 bits") << QByteArray("addressWidthAbove32") << QByteArray("(bitWidth <= 32)")
                                 << QByteArray("Maximum bit width is 32");
    }

    void widthSettersRefuseWhatARegisterCannotBe()
    {
        QFETCH(QByteArray, deathCase);
        QFETCH(QByteArray, expression);
        QFETCH(QByteArray, message);
        const DeathTest::Result r = DeathTest::run(deathCase.constData());
        QVERIFY(r.crashed);
        // Only the source path prefix, the expression line and the message ending are checked, not
        // the line number.
        QVERIFY2(r.standardError.startsWith("Assert in: Register/registerset, line "), r.standardError);
        QVERIFY2(r.standardError.contains("Assert expression:  " + expression + "\n"), r.standardError);
        QVERIFY(r.standardError.endsWith("Message: " + message + "\n"));
    }
};

KEL_DEATH_TEST_MAIN(TestRegisterMap)
#include "tst_registermap.moc"
