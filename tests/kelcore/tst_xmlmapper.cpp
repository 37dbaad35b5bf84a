// SPDX-License-Identifier: GPL-3.0-or-later
#include "Tools/xmlmapper.h"
#include "Tools/xmlmappingentry.h"

#include "deathtest.h"
#include "telegramhelper.h"

#include <QXmlStreamReader>
#include <QtTest>

using KelCore::Tools::XmlMapper;
using KelCore::Tools::XmlMappingEntry;

namespace {

// Stands the reader on the start of <element> inside the document.
bool startOf(QXmlStreamReader& reader, const QString& element)
{
    // The helper's result is handed straight back, and every caller wraps it in QVERIFY, so a
    // document without the element fails the test before any entry is parsed.
    return TelegramHelper::moveTo(reader, element);
}

// Inserts the text verbatim through arg, so entities such as "&lt;" and child tags in the text
// become real markup inside the single Value element.
QString valueDocument(const QString& text)
{
    return QStringLiteral("<Value>%1</Value>").arg(text);
}

// Start value of every integer target. A row that expects it back shows that tryParse wrote
// nothing. It fits in 8 bits, so all four widths start from the same value.
const unsigned char Untouched = 0x5A;

} // namespace

// Each death case calls code whose assertion must abort. fatalAssertions runs the cases by name
// and checks the message. Here tryParse gets no reader at all.
KEL_DEATH_CASE(entryNullReader)
{
    unsigned char value = 0;
    XmlMappingEntry entry(QStringLiteral("A"), &value, 16, false);
    entry.tryParse(nullptr);
}

KEL_DEATH_CASE(mapperNullReader)
{
    XmlMapper mapper;
    mapper.tryParse(nullptr);
}

// The static_cast picks the constructor for that target width, so the null check must fire while
// the entry is being built, before any parsing.
KEL_DEATH_CASE(nullInt8Target)
{
    XmlMappingEntry entry(QStringLiteral("A"), static_cast<unsigned char*>(nullptr), 16, false);
}

KEL_DEATH_CASE(nullInt16Target)
{
    XmlMappingEntry entry(QStringLiteral("A"), static_cast<unsigned short*>(nullptr), 16, false);
}

KEL_DEATH_CASE(nullInt32Target)
{
    XmlMappingEntry entry(QStringLiteral("A"), static_cast<unsigned int*>(nullptr), 16, false);
}

// Each slot ending in _data fills the rows for the slot of the same name without that suffix, as
// QtTest expects.
class TestXmlMapper : public QObject
{
    Q_OBJECT

private slots:
    void integerEntry_data();
    void integerEntry();
    void floatAndStringEntries();
    void fixedBufferEntry_data();
    void fixedBufferEntry();
    void byteArrayEntry_data();
    void byteArrayEntry();
    void entryOutsideStartElementParsesNothing();
    void entryRejectsNestedMarkup();

    void addEntryKeepsTheFirst();
    void mapper_data();
    void mapper();
    void reusedMapperForgetsEarlierDocuments();

    void fatalAssertions_data();
    void fatalAssertions();
};

// When a value fails to parse, the rows show different results by width. A failing 8-bit target
// keeps Untouched, while failing 16-, 32- and 64-bit targets are set to 0. For example, "1ff" in
// base 16 is 511, above 255, so the byte stays 0x5A. But "10000" in base 16 is 65536, one past 16
// bits, so that target becomes 0.
void TestXmlMapper::integerEntry_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<qulonglong>("stored");

    QTest::newRow("8-bit ff") << 8 << 16 << "ff" << true << qulonglong(255);
    QTest::newRow("8-bit 1ff is too wide, nothing stored") << 8 << 16 << "1ff" << false << qulonglong(Untouched);
    QTest::newRow("8-bit not a number, nothing stored") << 8 << 16 << "xyz" << false << qulonglong(Untouched);
    QTest::newRow("8-bit empty text") << 8 << 16 << "" << false << qulonglong(Untouched);
    // "101" in base 2 is 1*4 + 0*2 + 1 = 5.
    QTest::newRow("8-bit base 2") << 8 << 2 << "101" << true << qulonglong(5);
    QTest::newRow("16-bit xyz stores 0") << 16 << 16 << "xyz" << false << qulonglong(0);
    QTest::newRow("16-bit ffff") << 16 << 16 << "ffff" << true << qulonglong(0xFFFF);
    QTest::newRow("16-bit 10000 overflows, stores 0") << 16 << 16 << "10000" << false << qulonglong(0);
    QTest::newRow("32-bit ffffffff") << 32 << 16 << "ffffffff" << true << qulonglong(0xFFFFFFFFu);
    QTest::newRow("32-bit base 10") << 32 << 10 << "400000" << true << qulonglong(400000);
    QTest::newRow("32-bit 100000000 overflows") << 32 << 16 << "100000000" << false << qulonglong(0);
    // All sixteen hex digits fill the 64-bit target exactly.
    QTest::newRow("64-bit full width") << 64 << 16 << "123456789abcdef0" << true << qulonglong(0x123456789ABCDEF0ull);
    // 'a' is not a decimal digit, so the whole value fails and the target is set to 0.
    QTest::newRow("64-bit bad digit") << 64 << 10 << "12a" << false << qulonglong(0);
}

void TestXmlMapper::integerEntry()
{
    QFETCH(int, bits);
    QFETCH(int, base);
    QFETCH(QString, text);
    QFETCH(bool, parsed);
    QFETCH(qulonglong, stored);

    unsigned char v8 = Untouched;
    unsigned short v16 = Untouched;
    unsigned int v32 = Untouched;
    unsigned long long v64 = Untouched;
    const QString name = QStringLiteral("Value");
    // Every branch yields a temporary of the same type, and the entry is initialised from
    // whichever one is chosen. Only the variable of that width is bound, so the other three keep
    // Untouched.
    XmlMappingEntry entry = bits == 8    ? XmlMappingEntry(name, &v8, base, false)
                            : bits == 16 ? XmlMappingEntry(name, &v16, base, false)
                            : bits == 32 ? XmlMappingEntry(name, &v32, base, false)
                                         : XmlMappingEntry(name, &v64, base, false);

    QXmlStreamReader reader(valueDocument(text));
    QVERIFY(startOf(reader, name));
    QCOMPARE(entry.tryParse(&reader), parsed);
    QCOMPARE(entry.isParsed(), parsed);
    // The byte count is the target's width (8 bits gives 1, 64 gives 8). Rows that fail to parse
    // still report it.
    QCOMPARE(entry.bytesActuallyRead(), bits / 8);
    // Reads back only the variable the entry was bound to, widened so every width compares against
    // the same stored column.
    const qulonglong actual = bits == 8 ? v8 : bits == 16 ? v16 : bits == 32 ? v32 : v64;
    QCOMPARE(actual, stored);
    // The reader is left on the end of the parsed element.
    QVERIFY(reader.isEndElement());
    QCOMPARE(reader.name().toString(), name);
}

void TestXmlMapper::floatAndStringEntries()
{
    float number = -1.0f;
    // A float entry takes no base argument.
    XmlMappingEntry floatEntry(QStringLiteral("Value"), &number, false);
    {
        QXmlStreamReader reader(valueDocument(QStringLiteral("2.5")));
        QVERIFY(startOf(reader, QStringLiteral("Value")));
        QVERIFY(floatEntry.tryParse(&reader));
        QCOMPARE(number, 2.5f);
        // Float and string entries report 0 bytes read. In these tests, only integer and byte
        // targets report a count.
        QCOMPARE(floatEntry.bytesActuallyRead(), 0);
    }
    {
        // The comma and the trailing letter make the text invalid. The same entry is reused with a
        // new reader, so it keeps its target between documents.
        QXmlStreamReader reader(valueDocument(QStringLiteral("2,5x")));
        QVERIFY(startOf(reader, QStringLiteral("Value")));
        QVERIFY(!floatEntry.tryParse(&reader));
        // A failed float parse overwrites the target with 0 instead of leaving the 2.5 from
        // before.
        QCOMPARE(number, 0.0f);
    }

    QString text = QStringLiteral("old");
    XmlMappingEntry stringEntry(QStringLiteral("Value"), &text, false);
    // QXmlStreamReader resolves the entity, so the string entry stores the character content "a <
    // b", not the escaped form.
    QXmlStreamReader reader(valueDocument(QStringLiteral("a &lt; b")));
    QVERIFY(startOf(reader, QStringLiteral("Value")));
    QVERIFY(stringEntry.tryParse(&reader));
    QCOMPARE(text, QStringLiteral("a < b"));
    QCOMPARE(stringEntry.bytesActuallyRead(), 0);
}

// Each pair of digits becomes one byte. The capacity check counts a lone last digit as a whole
// byte. For example, "A1B2C" has 5 digits, which needs 3 bytes: capacity 3 accepts it and writes
// a1 b2 (the lone C is dropped), while capacity 2 rejects it and writes nothing at all.
void TestXmlMapper::fixedBufferEntry_data()
{
    QTest::addColumn<uint>("capacity");
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<int>("bytesRead");
    // The whole buffer plus one guard byte behind the capacity.
    QTest::addColumn<QByteArray>("buffer");

    QTest::newRow("odd text fits capacity 3") << 3u << 16 << "A1B2C" << true << 2 << QByteArray::fromHex("a1b2eeee");
    QTest::newRow("odd text exceeds capacity 2") << 2u << 16 << "A1B2C" << false << 0 << QByteArray::fromHex("eeeeee");
    QTest::newRow("exact capacity") << 2u << 16 << "a1b2" << true << 2 << QByteArray::fromHex("a1b2ee");
    // "zz" is not a hex pair, so that byte becomes 00. The next pair is still written and counted,
    // but the entry reports failure.
    QTest::newRow("bad pair is stored as 0, not parsed")
        << 2u << 16 << "zzb2" << false << 2 << QByteArray::fromHex("00b2ee");
    // Unlike the integer entries, empty text succeeds here, with 0 bytes written.
    QTest::newRow("empty text") << 2u << 16 << "" << true << 0 << QByteArray::fromHex("eeeeee");
    // In base 36, "zz" is 35*36 + 35 = 1295, which is above 255. The byte becomes 00 and the entry
    // fails, though the byte is still counted.
    QTest::newRow("pair beyond a byte in base 36") << 1u << 36 << "zz" << false << 1 << QByteArray::fromHex("00ee");
    // Decimal pairs: "12" becomes 0x0c and "99" becomes 0x63.
    QTest::newRow("decimal pairs") << 2u << 10 << "1299" << true << 2 << QByteArray::fromHex("0c63ee");
}

void TestXmlMapper::fixedBufferEntry()
{
    QFETCH(uint, capacity);
    QFETCH(int, base);
    QFETCH(QString, text);
    QFETCH(bool, parsed);
    QFETCH(int, bytesRead);
    QFETCH(QByteArray, buffer);

    // The buffer is one byte larger than the capacity and filled with 0xEE. If that last byte
    // changes, the entry wrote past its capacity.
    QByteArray storage(int(capacity) + 1, char(0xEE));
    unsigned char* bytes = reinterpret_cast<unsigned char*>(storage.data());
    // The entry is given the address of the pointer, not the pointer itself, so bytes must stay
    // alive for as long as the entry is used.
    XmlMappingEntry entry(QStringLiteral("Value"), &bytes, capacity, base, false);

    QXmlStreamReader reader(valueDocument(text));
    QVERIFY(startOf(reader, QStringLiteral("Value")));
    QCOMPARE(entry.tryParse(&reader), parsed);
    QCOMPARE(entry.bytesActuallyRead(), bytesRead);
    // Compared as hex so that a failing row prints readable bytes.
    QCOMPARE(storage.toHex(), buffer.toHex());
}

// A QByteArray target is appended to, not replaced. A lone last digit is dropped, as in "010",
// which appends only 01. A bad pair is appended as 00 and makes the entry fail.
void TestXmlMapper::byteArrayEntry_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("appends to what was there")
        << QByteArray::fromHex("aa") << "0102" << true << QByteArray::fromHex("aa0102");
    QTest::newRow("incomplete last pair is ignored") << QByteArray() << "010" << true << QByteArray::fromHex("01");
    QTest::newRow("bad pair clears parsed") << QByteArray() << "01zz" << false << QByteArray::fromHex("0100");
    QTest::newRow("empty text") << QByteArray::fromHex("aa") << "" << true << QByteArray::fromHex("aa");
}

void TestXmlMapper::byteArrayEntry()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, text);
    QFETCH(bool, parsed);
    QFETCH(QByteArray, after);

    QByteArray target = before;
    XmlMappingEntry entry(QStringLiteral("Value"), &target, 16, false);
    QXmlStreamReader reader(valueDocument(text));
    QVERIFY(startOf(reader, QStringLiteral("Value")));
    QCOMPARE(entry.tryParse(&reader), parsed);
    QCOMPARE(target.toHex(), after.toHex());
    // The count equals the target's whole size, including bytes that were there before: "aa"
    // followed by "0102" gives 3, not 2.
    QCOMPARE(entry.bytesActuallyRead(), after.size());
}

void TestXmlMapper::entryOutsideStartElementParsesNothing()
{
    unsigned char value = Untouched;
    XmlMappingEntry entry(QStringLiteral("Value"), &value, 16, false);
    QXmlStreamReader reader(valueDocument(QStringLiteral("ff")));
    QVERIFY(startOf(reader, QStringLiteral("Value")));
    // Moves the reader one token on, from the start element to its text. tryParse then refuses to
    // run and leaves both the parsed flag and the target alone.
    reader.readNext(); // the text
    QVERIFY(!entry.tryParse(&reader));
    QVERIFY(!entry.isParsed());
    QCOMPARE(value, Untouched);
}

void TestXmlMapper::entryRejectsNestedMarkup()
{
    QString text = QStringLiteral("old");
    XmlMappingEntry entry(QStringLiteral("Value"), &text, false);
    // A child element inside the value makes the string entry fail, and the old text stays.
    QXmlStreamReader reader(valueDocument(QStringLiteral("ab<Inner>cd</Inner>ef")));
    QVERIFY(startOf(reader, QStringLiteral("Value")));
    QVERIFY(!entry.tryParse(&reader));
    QCOMPARE(text, QStringLiteral("old"));
}

void TestXmlMapper::addEntryKeepsTheFirst()
{
    unsigned char first = 0;
    unsigned char second = 0;
    XmlMapper mapper;
    QVERIFY(mapper.addEntry(XmlMappingEntry(QStringLiteral("A"), &first, 16, false)));
    // A second entry with the same name is rejected even though its base and optional flag differ.
    // The stored entry below still has the first entry's settings.
    QVERIFY(!mapper.addEntry(XmlMappingEntry(QStringLiteral("A"), &second, 10, true)));
    // An unknown name gives nullptr.
    QVERIFY(mapper.findEntry(QStringLiteral("B")) == nullptr);
    XmlMappingEntry* stored = mapper.findEntry(QStringLiteral("A"));
    QVERIFY(stored != nullptr);
    QCOMPARE(stored->base(), 16);
    QVERIFY(!stored->isOptional());

    QXmlStreamReader reader(QStringLiteral("<Cmd><A>10</A></Cmd>"));
    QVERIFY(startOf(reader, QStringLiteral("Cmd")));
    QVERIFY(mapper.tryParse(&reader));
    // The value "10" is read in the first entry's base 16, giving 0x10. Had the second entry
    // replaced it, the result would have been 10 in the second target.
    QCOMPARE(int(first), 0x10);
    QCOMPARE(int(second), 0);
}

void TestXmlMapper::mapper_data()
{
    QTest::addColumn<QString>("children");
    QTest::addColumn<bool>("bOptional");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("a");
    QTest::addColumn<uint>("b");
    QTest::addColumn<QString>("c");

    // A: 8-bit hex, required. B: 32-bit hex. C: string, optional. Start values: 0, 0xDEAD, "-".
    QTest::newRow("all present") << "<A>7f</A><B>1234</B><C>x</C>" << false << true << 0x7f << 0x1234u << "x";
    QTest::newRow("order does not matter") << "<C>x</C><B>1</B><A>2</A>" << false << true << 2 << 1u << "x";
    // Whitespace between children is ignored, unlike text inside an unknown child.
    QTest::newRow("indented document") << "\n  <A>1</A>\n  <B>2</B>\n" << false << true << 1 << 2u << "-";
    QTest::newRow("required entry missing") << "<A>1</A>" << false << false << 1 << 0xDEADu << "-";
    QTest::newRow("optional entry missing") << "<A>1</A>" << true << true << 1 << 0xDEADu << "-";
    // "1ff" is too wide for A, so A keeps its start value of 0. B is still parsed to 2, which
    // shows the mapper goes on after a failed entry but still reports failure.
    QTest::newRow("required value invalid") << "<A>1ff</A><B>2</B>" << false << false << 0 << 2u << "-";
    // Text inside an unknown child ends the pass. B and C are never reached, and because B is
    // required here, the mapping fails.
    QTest::newRow("unknown child with text stops the mapping")
        << "<A>1</A><Other>text</Other><B>2</B><C>x</C>" << false << false << 1 << 0xDEADu << "-";
    QTest::newRow("stopped early, later entries optional")
        << "<A>1</A><Other>text</Other><B>2</B>" << true << true << 1 << 0xDEADu << "-";
    // A is always required, so an empty Cmd fails even when B is optional.
    QTest::newRow("no children") << "" << true << false << 0 << 0xDEADu << "-";
    // The unclosed Nested tag inside C fails the whole mapping even though C is optional. A and B
    // keep the values they were already given.
    QTest::newRow("broken markup inside a child")
        << "<A>1</A><B>2</B><C>x<Nested></C>" << false << false << 1 << 2u << "-";
}

void TestXmlMapper::mapper()
{
    QFETCH(QString, children);
    QFETCH(bool, bOptional);
    QFETCH(bool, result);
    QFETCH(int, a);
    QFETCH(uint, b);
    QFETCH(QString, c);

    unsigned char valueA = 0;
    unsigned int valueB = 0xDEAD;
    QString valueC = QStringLiteral("-");
    XmlMapper mapper;
    QVERIFY(mapper.addEntry(XmlMappingEntry(QStringLiteral("A"), &valueA, 16, false)));
    QVERIFY(mapper.addEntry(XmlMappingEntry(QStringLiteral("B"), &valueB, 16, bOptional)));
    QVERIFY(mapper.addEntry(XmlMappingEntry(QStringLiteral("C"), &valueC, true)));

    // Cmd is nested inside Telegram, so the mapper starts from whatever element the reader stands
    // on, not from the document root.
    QXmlStreamReader reader(QStringLiteral("<Telegram><Cmd>%1</Cmd></Telegram>").arg(children));
    QVERIFY(startOf(reader, QStringLiteral("Cmd")));
    QCOMPARE(mapper.tryParse(&reader), result);
    QCOMPARE(int(valueA), a);
    QCOMPARE(valueB, b);
    QCOMPARE(valueC, c);
}

// The second document has no B, and tryParse fails. This shows that B's parsed state from the
// first document is not kept between calls.
void TestXmlMapper::reusedMapperForgetsEarlierDocuments()
{
    unsigned int value = 0;
    XmlMapper mapper;
    mapper.addEntry(XmlMappingEntry(QStringLiteral("B"), &value, 16, false));
    {
        QXmlStreamReader reader(QStringLiteral("<Cmd><B>5</B></Cmd>"));
        QVERIFY(startOf(reader, QStringLiteral("Cmd")));
        QVERIFY(mapper.tryParse(&reader));
    }
    QXmlStreamReader reader(QStringLiteral("<Cmd></Cmd>"));
    QVERIFY(startOf(reader, QStringLiteral("Cmd")));
    QVERIFY(!mapper.tryParse(&reader));
}

void TestXmlMapper::fatalAssertions_data()
{
    QTest::addColumn<QByteArray>("deathCase");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("entry without reader") << QByteArray("entryNullReader") << QByteArray("xml is Null!");
    QTest::newRow("mapper without reader") << QByteArray("mapperNullReader") << QByteArray("xml is Null!");
    QTest::newRow("8-bit target") << QByteArray("nullInt8Target") << QByteArray("valueRefInt8 is Null!");
    QTest::newRow("16-bit target") << QByteArray("nullInt16Target") << QByteArray("valueRefInt16 is Null!");
    QTest::newRow("32-bit target") << QByteArray("nullInt32Target") << QByteArray("valueRefInt32 is Null!");
}

void TestXmlMapper::fatalAssertions()
{
    QFETCH(QByteArray, deathCase);
    QFETCH(QByteArray, message);
    // DeathTest::run reports whether the named case crashed and what it wrote to standard error.
    const DeathTest::Result result = DeathTest::run(deathCase.constData());
    QVERIFY(result.crashed);
    QVERIFY2(result.standardError.contains("Message: " + message), result.standardError.constData());
    // The "Tools/xml" prefix matches the assertion location in both the mapper and the entry
    // sources.
    QVERIFY(result.standardError.contains("Assert in: Tools/xml"));
}

KEL_DEATH_TEST_MAIN(TestXmlMapper)
#include "tst_xmlmapper.moc"
