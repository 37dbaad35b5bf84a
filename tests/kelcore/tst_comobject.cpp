// SPDX-License-Identifier: GPL-3.0-or-later
#include "deathtest.h"

#include "Communication/comobjecthelper.h"
#include "Communication/serializablecomobject.h"
#include "kelerrorsupport.h"

#include <QXmlStreamWriter>
#include <QtTest>

using namespace KelCore::Communication;

namespace {

// A command with one byte of payload each way and its own status value 0x10.
class ProbeCommand : public SerializableComObject
{
public:
    // The defaults give calling type RequestAndResponse and trace pattern 0x80000000.
    // telegramAttributes passes other values to see how they print. copyDropsTheReadListLink reads
    // the protocol 0x62 and serialize size 1 back through ISerializable.
    ProbeCommand(CallingType type = RequestAndResponse, unsigned int trace = 0x80000000u)
        : SerializableComObject(0x62, 1, 1, type, trace)
    {
        // Registers code -5 with the text "Probe status" in this object's own error cache, so
        // onStatusSet can raise it by code through KEL_PREDEFINED_ERROR. The last statusTable row
        // expects exactly this text and code as the inner error.
        errorCache()->defineError(-5, QStringLiteral("Probe status"));
    }
    // Copy-constructs the object. copyDropsTheReadListLink expects the copy to keep comment,
    // finished flag and error, to lose the next link, and to get an error cache of its own.
    IComObject* clone() override { return new ProbeCommand(*this); }
    bool serialize(unsigned char* buffer, unsigned int capacity) override
    {
        // A zero capacity is refused with false, so the fixed byte is written only when it fits
        // the serialize size of 1.
        if (capacity < 1)
            return false;
        buffer[0] = 0xAB;
        return true;
    }
    // Any answer is accepted without reading it, so these tests see only the effects of the
    // status.
    bool deserialize(unsigned char*, unsigned int) override { return true; }

protected:
    // statusTable expects this hook to claim only status 0x10, by setting the predefined error -5
    // and returning true. Any other status returns false and leaves the error to the default
    // table, whose texts the other rows list.
    bool onStatusSet(char status) override
    {
        if (status != 0x10)
            return false;
        errorCache()->setError(KEL_PREDEFINED_ERROR(errorCache(), -5));
        return true;
    }
};

// Produces the XML of one telegram by writing only the opening and closing tags into a string.
// When the object has a comment, the opening tag also carries a Comment child, as the third
// telegramAttributes row shows. In the table, types 1 and 3 both print as Response.
QString telegram(IComObject* object, unsigned char type)
{
    QString text;
    QXmlStreamWriter xml(&text);
    ComObjectHelper::writeOpeningTag(object, &xml, type);
    ComObjectHelper::writeClosingTag(&xml);
    return text;
}

} // namespace

// Each death case is run by name from fatalAssertions, which expects it to crash with the
// assertion text listed there.
KEL_DEATH_CASE(serializeNullBuffer)
{
    // The count of 2 is valid, so only the null buffer can trigger the assertion.
    ComObjectHelper::serialize(nullptr, 2, 1, false);
}
KEL_DEATH_CASE(deserializeNullBuffer)
{
    unsigned int v = 0;
    // The value is a valid reference, so the assertion is reached only through the null buffer.
    ComObjectHelper::deserialize(nullptr, 2, v, false);
}
KEL_DEATH_CASE(writeValueNullWriter)
{
    // The null writer is the only invalid argument, which separates this assertion from the silent
    // null handling in telegramWithNullWriterWritesNothing.
    ComObjectHelper::writeValue(nullptr, "a", "b", "c", false);
}

class TestComObject : public QObject
{
    Q_OBJECT

private slots:
    // Maps a raw status to the inner error it should produce. Status 0 gives no error, and 1 to 4
    // each have a fixed text with a code equal to the status. 0x85, 0xFF and 5 share one text.
    // Their codes come from the cast to char in statusTable: on platforms where char is signed,
    // 0x85 becomes -123 and 0xFF becomes -1, while 5 stays 5.
    void statusTable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("innerText");
        QTest::addColumn<int>("innerCode");
        QTest::newRow("0") << 0 << QString() << 0;
        QTest::newRow("1") << 1 << "No function implemented to handle this protocol." << 1;
        QTest::newRow("2") << 2 << "The protocol caused an error." << 2;
        QTest::newRow("3") << 3 << "The rx/tx size is out of allowed range." << 3;
        QTest::newRow("4") << 4 << "The command was handled, but the function encountered and error during execution."
                           << 4;
        QTest::newRow("0x85") << 0x85 << "Firmware error occurred" << -123;
        QTest::newRow("0xFF") << 0xFF << "Firmware error occurred" << -1;
        QTest::newRow("5") << 5 << "Firmware error occurred" << 5;
        QTest::newRow("own status 0x10") << 0x10 << "Probe status" << -5;
    }

    // For every failing status the outer error has code 2 and records the class, the setStatus
    // function and a line. The status-specific error sits exactly one level below it, with nothing
    // deeper.
    void statusTable()
    {
        QFETCH(int, status);
        QFETCH(QString, innerText);
        QFETCH(int, innerCode);
        ProbeCommand command;
        command.setStatus(static_cast<char>(status));
        const KelError e = command.error();
        // An empty innerText marks the row where the status must leave no error at all.
        if (innerText.isEmpty()) {
            QVERIFY(!e.isError());
            return;
        }
        // The outer wrapper is identical for every failing status, including the object's own
        // 0x10.
        QCOMPARE(e.localMessage(), QStringLiteral("Firmware error occured"));
        QCOMPARE(e.errorCode(), 2);
        QVERIFY(e.className().endsWith(QStringLiteral("ProbeCommand")));
        QVERIFY(e.functionName().contains(QStringLiteral("setStatus")));
        QVERIFY(e.lineNumber() > 0);
        const KelError inner = e.innerError();
        QCOMPARE(inner.localMessage(), innerText);
        QCOMPARE(inner.errorCode(), innerCode);
        QVERIFY(!inner.hasInnerError());
    }

    // An error already in the cache is not lost when a status arrives. Even status 0 then yields
    // outer code 2, with the earlier error as the inner one and a bracketed text appended to its
    // message.
    void statusWrapsAnEarlierErrorOfTheExchange()
    {
        ProbeCommand command;
        command.errorCache()->setError(KEL_PREDEFINED_ERROR(command.errorCache(), 1, QStringLiteral("bad payload")));
        command.setStatus(0);
        QCOMPARE(command.error().errorCode(), 2);
        QCOMPARE(command.error().innerError().localMessage(),
                 QStringLiteral("bad payload [General error during comobject processing]"));
    }

    // The trace prints as eight lowercase hex digits, zero-padded, so 5 becomes 00000005. Calling
    // type 7 matches no known value and prints Unknown. A nonempty comment turns the self-closing
    // tag into an element whose Comment child escapes '&' as "&amp;". Pid prints in hex.
    void telegramAttributes_data()
    {
        QTest::addColumn<int>("callingType");
        QTest::addColumn<uint>("trace");
        QTest::addColumn<int>("telegramType");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("expected");
        QTest::newRow("request") << 1 << 0x80000000u << 0 << ""
                                 << "<Telegram Pid=\"62\" CallingType=\"RequestAndResponse\" TelegramType=\"Request\" "
                                    "Trace=\"80000000\"/>";
        QTest::newRow("response, padded trace") << 0 << 5u << 1 << ""
                                                << "<Telegram Pid=\"62\" CallingType=\"FireAndForget\" "
                                                   "TelegramType=\"Response\" Trace=\"00000005\"/>";
        QTest::newRow("unknown calling type, comment") << 7 << 0xABCDEF12u << 3 << "hi & bye"
                                                       << "<Telegram Pid=\"62\" CallingType=\"Unknown\" "
                                                          "TelegramType=\"Response\" Trace=\"abcdef12\">"
                                                          "<Comment>hi &amp; bye</Comment></Telegram>";
    }

    void telegramAttributes()
    {
        QFETCH(int, callingType);
        QFETCH(uint, trace);
        QFETCH(int, telegramType);
        QFETCH(QString, comment);
        QFETCH(QString, expected);
        // The int is cast straight to the enum so that the out-of-range value 7 reaches the
        // Unknown branch.
        ProbeCommand command(static_cast<IComObject::CallingType>(callingType), trace);
        command.setComment(comment);
        QCOMPARE(telegram(&command, static_cast<unsigned char>(telegramType)), expected);
    }

    // All three helpers must return quietly on a null writer. writeValue, by contrast, asserts on
    // null (see writeValueNullWriter).
    void telegramWithNullWriterWritesNothing()
    {
        ProbeCommand command;
        ComObjectHelper::writeOpeningTag(&command, nullptr, 0);
        ComObjectHelper::writeClosingTag(nullptr);
        ComObjectHelper::writeTextElementWithType(nullptr, "a", "b", "c");
    }

    // writeTextElementWithType always adds a type attribute. writeValue leaves out an empty type
    // and adds OutProperty="True" when its last argument is true. With false and a type, it gives
    // the same output as writeTextElementWithType.
    void valueElements()
    {
        QString text;
        QXmlStreamWriter xml(&text);
        ComObjectHelper::writeTextElementWithType(&xml, QStringLiteral("Address"), QStringLiteral("1f"),
                                                  QStringLiteral("uint8"));
        ComObjectHelper::writeValue(&xml, QStringLiteral("Value"), QStringLiteral("7"), QString(), true);
        ComObjectHelper::writeValue(&xml, QStringLiteral("Mask"), QStringLiteral("3"), QStringLiteral("uint8"), false);
        QCOMPARE(text, QStringLiteral("<Address type=\"uint8\">1f</Address><Value OutProperty=\"True\">7</Value>"
                                      "<Mask type=\"uint8\">3</Mask>"));
    }

    // serialize writes the low count bytes of 0x12345678 in the chosen byte order, so 3 big-endian
    // gives 34 56 78. Counts 0 and 5 are refused with false and write nothing.
    void serializeBytes_data()
    {
        QTest::addColumn<uint>("count");
        QTest::addColumn<bool>("littleEndian");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("4 big") << 4u << false << QByteArray::fromHex("12345678");
        QTest::newRow("4 little") << 4u << true << QByteArray::fromHex("78563412");
        QTest::newRow("2 big") << 2u << false << QByteArray::fromHex("5678");
        QTest::newRow("2 little") << 2u << true << QByteArray::fromHex("7856");
        QTest::newRow("3 big") << 3u << false << QByteArray::fromHex("345678");
        QTest::newRow("1") << 1u << true << QByteArray::fromHex("78");
        QTest::newRow("0 refused") << 0u << false << QByteArray();
        QTest::newRow("5 refused") << 5u << true << QByteArray();
    }

    void serializeBytes()
    {
        QFETCH(uint, count);
        QFETCH(bool, littleEndian);
        QFETCH(QByteArray, expected);
        unsigned char buffer[8];
        // The 0xEE fill makes any byte written past the expected length visible.
        memset(buffer, 0xEE, sizeof buffer);
        const bool ok = ComObjectHelper::serialize(buffer, count, 0x12345678u, littleEndian);
        QCOMPARE(ok, !expected.isEmpty());
        QCOMPARE(QByteArray(reinterpret_cast<char*>(buffer), expected.size()), expected);
        // For refused rows the expected size is 0, so this checks that buffer[0] is untouched.
        QCOMPARE(buffer[expected.size()], static_cast<unsigned char>(0xEE)); // nothing beyond
    }

    // deserialize assembles count bytes: 01 02 is 0x0102 = 258 big-endian and 0x0201 = 513
    // little-endian. Refused counts must leave the prior value 77 in place.
    void deserializeBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("littleEndian");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<uint>("expected");
        QTest::newRow("2 big") << QByteArray::fromHex("0102") << false << true << 258u;
        QTest::newRow("2 little") << QByteArray::fromHex("0102") << true << true << 513u;
        QTest::newRow("4 big") << QByteArray::fromHex("fffffffe") << false << true << 0xFFFFFFFEu;
        QTest::newRow("0 refused") << QByteArray() << false << false << 77u;
        QTest::newRow("5 refused") << QByteArray::fromHex("0102030405") << true << false << 77u;
    }

    void deserializeBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, littleEndian);
        QFETCH(bool, ok);
        QFETCH(uint, expected);
        unsigned int value = 77;
        // Appending one byte keeps the buffer non-empty and writable even for the empty row. Only
        // bytes.size() is passed as the count.
        QByteArray copy = bytes + QByteArray(1, '\0');
        QCOMPARE(ComObjectHelper::deserialize(reinterpret_cast<unsigned char*>(copy.data()),
                                              static_cast<unsigned>(bytes.size()), value, littleEndian),
                 ok);
        QCOMPARE(value, expected);
    }

    // clone carries over the comment, finished flag, error and protocol data, but sets next to
    // null. Clearing the source's cache afterwards must not clear the copy's error, which shows
    // the two caches are separate.
    void copyDropsTheReadListLink()
    {
        ProbeCommand command;
        ProbeCommand other;
        command.setNext(&other);
        command.setFinished(false);
        command.setComment(QStringLiteral("c"));
        // Status 1 produces the outer code 2 (see statusTable), which is the value the copy must
        // still report.
        command.setStatus(1);
        QScopedPointer<IComObject> copy(command.clone());
        QCOMPARE(copy->next(), static_cast<IComObject*>(nullptr));
        QVERIFY(!copy->finished());
        QCOMPARE(copy->getComment(), QStringLiteral("c"));
        QCOMPARE(copy->error().errorCode(), 2);
        auto* serializable = dynamic_cast<ISerializable*>(copy.data());
        QVERIFY(serializable);
        QCOMPARE(serializable->protocol(), static_cast<unsigned char>(0x62));
        QCOMPARE(serializable->serializeSize(), 1u);
        // The copy has its own error cache.
        command.errorCache()->clear();
        QVERIFY(copy->error().isError());
    }

    // Each row pairs a death case with the text its assertion must print after "Message: ".
    void fatalAssertions_data()
    {
        QTest::addColumn<QByteArray>("deathCase");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("serialize") << QByteArray("serializeNullBuffer") << QByteArray("buffer is Null!");
        QTest::newRow("deserialize") << QByteArray("deserializeNullBuffer") << QByteArray("buffer is Null!");
        QTest::newRow("writeValue") << QByteArray("writeValueNullWriter") << QByteArray("xml is Null!");
    }

    void fatalAssertions()
    {
        QFETCH(QByteArray, deathCase);
        QFETCH(QByteArray, message);
        // Runs the named KEL_DEATH_CASE and collects whether it crashed and what it wrote to
        // standard error.
        const DeathTest::Result r = DeathTest::run(deathCase.constData());
        QVERIFY(r.crashed);
        // The assertion output must begin with the helper's source path and a line number, and end
        // with the message and a newline.
        QVERIFY2(r.standardError.startsWith("Assert in: Communication/comobjecthelper, line "), r.standardError);
        QVERIFY(r.standardError.endsWith("Message: " + message + "\n"));
    }
};

KEL_DEATH_TEST_MAIN(TestComObject)
#include "tst_comobject.moc"
