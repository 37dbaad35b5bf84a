// SPDX-License-Identifier: GPL-3.0-or-later
// The EVM control commands without a device: payloads, answers, telegrams,
// the cutting of an upload into packets and the packet check.

#include "Commands/configuremodulecomobject.h"
#include "Commands/getactivemodulescomobject.h"
#include "Commands/updatecommanagercomobject.h"
#include "Commands/uploadfilecomobject.h"

#include "deathtest.h"
#include "telegramhelper.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace KelCore::Communication;
using namespace KelRasPi::Commands;

// These registrations let the data tables hold shared pointers. Each command in a row is then
// freed together with its row.
Q_DECLARE_METATYPE(QSharedPointer<KelCore::Communication::SerializableComObject>)
Q_DECLARE_METATYPE(QSharedPointer<KelCore::Communication::IXmlSerializable>)

namespace {

// The 25 characters matter for packet sizes: a first packet's header takes 25 + 11 = 36 bytes,
// which leaves 1024 - 36 = 988 bytes of content.
const QString Install = QStringLiteral("/home/kel/KEL_INSTALL.zip"); // 25 characters

// CRC-16 of ISO 3309 (reflected polynomial 0x8408, start 0xFFFF, inverted),
// bit by bit: independent of the table the library uses.
quint16 referenceCrc(const QByteArray& bytes)
{
    // Each byte is XORed into the low bits and then shifted out bit by bit. The final inversion
    // gives the value that the upload packets append.
    quint16 crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0x8408) : quint16(crc >> 1);
    }
    return quint16(~crc);
}

// A file of `size` bytes whose contents depend on the position.
QByteArray pattern(int size)
{
    // Each byte is taken from bits 16 to 23 of a linear congruential state. Neighbouring bytes
    // therefore differ, and a packet joined at the wrong offset shows up as a mismatch.
    QByteArray bytes(size, '\0');
    quint32 x = 12345;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 16);
    }
    return bytes;
}

// Returns an empty path if the file cannot be opened or is written short. Callers check the path
// with QVERIFY.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

// Counts destructions, to see that checkObjects frees what it is given.
int destroyedPackets = 0;
// This packet is a first-and-last packet with one byte of content, and its only addition is
// counting its own destruction.
class CountedPacket : public UploadFileComObject
{
public:
    CountedPacket()
        : UploadFileComObject(QByteArray("x"), 3, QStringLiteral("/t"), 3, 1024)
    {
    }
    ~CountedPacket() override { ++destroyedPackets; }
};

} // namespace

// Each death case is run by name from fatalAssertions and must crash with an assertion message. In
// this case the 11-byte content is larger than the maximum of 10.
KEL_DEATH_CASE(uploadContentTooLarge)
{
    UploadFileComObject packet(QByteArray(11, 'x'), 2, QString(), 11, 10);
}
KEL_DEATH_CASE(uploadSetContentTooLarge)
{
    // Construction passes, because 10 bytes fit the maximum of 10. The setContent call with 11
    // bytes is what must assert.
    UploadFileComObject packet(QByteArray(10, 'x'), 2, QString(), 11, 10);
    packet.setContent(QByteArray(11, 'x'));
}
KEL_DEATH_CASE(uploadNullBuffer)
{
    UploadFileComObject packet(QByteArray("x"), 2, QString(), 1, 10);
    packet.serialize(nullptr, 100);
}
// A last packet with two content bytes needs 2 + 2 + 2 = 6 bytes, one more than the buffer holds.
KEL_DEATH_CASE(uploadSmallBuffer)
{
    UploadFileComObject packet(QByteArray("xy"), 2, QString(), 2, 10);
    unsigned char buffer[5];
    packet.serialize(buffer, 5);
}
KEL_DEATH_CASE(createObjectsNullList)
{
    UploadFileComObject::createObjects(QStringLiteral("/etc/hostname"), QStringLiteral("/t"), nullptr);
}
KEL_DEATH_CASE(checkObjectsNullList)
{
    UploadFileComObject::checkObjects(nullptr);
}
KEL_DEATH_CASE(uploadNullReader)
{
    UploadFileComObject packet(QByteArray(), 3, QStringLiteral("/t"), 2, 1024);
    packet.xmlDeserialize(nullptr);
}
// The com manager command expects no answer, so any call to deserialize must assert, even one of
// length zero.
KEL_DEATH_CASE(comManagerDeserialize)
{
    UpdateComManagerComObject command(QStringLiteral("abc"));
    unsigned char byte = 0;
    command.deserialize(&byte, 0);
}
// The name "abc" plus its terminating zero needs 4 bytes, but the buffer has 3.
KEL_DEATH_CASE(comManagerSmallBuffer)
{
    UpdateComManagerComObject command(QStringLiteral("abc"));
    unsigned char buffer[3];
    command.serialize(buffer, 3);
}
KEL_DEATH_CASE(configureSmallBuffer)
{
    // The action byte, the type byte, "abc" and a zero need 6 bytes, but the buffer has 5.
    ConfigureModuleComObject command(QStringLiteral("abc"), 1, 2);
    unsigned char buffer[5];
    command.serialize(buffer, 5);
}

class TestEvmControlComObjects : public QObject
{
    Q_OBJECT

private slots:
    void commandFrames_data();
    void commandFrames();
    void requestPayloads_data();
    void requestPayloads();

    void activeModuleAnswers_data();
    void activeModuleAnswers();
    void statusOnlyCommandsRefusePayloads();

    void telegrams_data();
    void telegrams();
    void configureModuleReadBack_data();
    void configureModuleReadBack();
    void activeModuleReadBack_data();
    void activeModuleReadBack();
    void comManagerReadBack();
    void uploadReadBack_data();
    void uploadReadBack();
    void refusedTelegramLeavesPacketSendable();
    void oversizePacketIsRefusedNotFatal();
    void cloneCopiesEveryField();

    void cutting_data();
    void cutting();
    void spansOnePacketExactly();
    void createObjectsRefuses_data();
    void createObjectsRefuses();
    void checkObjects();

    void fatalAssertions_data();
    void fatalAssertions();
};

// Upload with 10 bytes and options 2: 2 + 2 + 10 = 14 bytes out and no answer. Configure "abc"
// sends 6 bytes. The active-module query sends 1 byte and takes an answer of up to 1088 bytes. The
// com manager sends "abc" plus a zero without waiting for an answer.
void TestEvmControlComObjects::commandFrames_data()
{
    QTest::addColumn<QSharedPointer<SerializableComObject>>("command");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("callingType");
    QTest::addColumn<uint>("serializeSize");
    QTest::addColumn<uint>("deserializeSize");

    using Ptr = QSharedPointer<SerializableComObject>;
    QTest::newRow("upload") << Ptr(new UploadFileComObject(QByteArray(10, 'x'), 2, QString(), 10, 1024)) << 0x40
                            << int(IComObject::RequestAndResponse) << 14u << 0u;
    QTest::newRow("configure") << Ptr(new ConfigureModuleComObject(QStringLiteral("abc"), 1, 2)) << 0x41
                               << int(IComObject::RequestAndResponse) << 6u << 0u;
    QTest::newRow("active module") << Ptr(new GetActiveModulesComObject(1)) << 0x42
                                   << int(IComObject::RequestAndResponse) << 1u << 1088u;
    QTest::newRow("com manager") << Ptr(new UpdateComManagerComObject(QStringLiteral("abc"))) << 0x43
                                 << int(IComObject::FireAndForget) << 4u << 0u;
}

void TestEvmControlComObjects::commandFrames()
{
    QFETCH(QSharedPointer<SerializableComObject>, command);
    QFETCH(int, protocol);
    QFETCH(int, callingType);
    QFETCH(uint, serializeSize);
    QFETCH(uint, deserializeSize);
    QCOMPARE(int(command->protocol()), protocol);
    QCOMPARE(int(command->callingType()), callingType);
    QCOMPARE(command->serializeSize(), serializeSize);
    QCOMPARE(command->deserializeSize(), deserializeSize);
    // All four EVM control commands share the same trace pattern, which the telegrams show as
    // "02000000".
    QCOMPARE(command->tracePattern(), 0x2000000u);
}

// Configure writes the action byte, the type byte, the name in UTF-8 and a terminating zero. Only
// the low byte of the action and the type is kept, so 0x1FF gives ff and 0x105 gives 05.
void TestEvmControlComObjects::requestPayloads_data()
{
    QTest::addColumn<QSharedPointer<SerializableComObject>>("command");
    QTest::addColumn<QByteArray>("payload");

    using Ptr = QSharedPointer<SerializableComObject>;
    QTest::newRow("configure abc") << Ptr(new ConfigureModuleComObject(QStringLiteral("abc"), 1, 2))
                                   << QByteArray("010261626300");
    QTest::newRow("configure, low bits only")
        << Ptr(new ConfigureModuleComObject(QStringLiteral("m"), 0x1FF, 0x102)) << QByteArray("ff026d00");
    QTest::newRow("configure, no name") << Ptr(new ConfigureModuleComObject(QString(), 0, 7)) << QByteArray("000700");
    QTest::newRow("configure, UTF-8 name")
        << Ptr(new ConfigureModuleComObject(QString::fromUtf8("\xc3\xbc"), 1, 1)) << QByteArray("0101c3bc00");
    QTest::newRow("active module, type 5") << Ptr(new GetActiveModulesComObject(0x105)) << QByteArray("05");
    QTest::newRow("com manager abc") << Ptr(new UpdateComManagerComObject(QStringLiteral("abc")))
                                     << QByteArray("61626300");
    QTest::newRow("com manager, no name") << Ptr(new UpdateComManagerComObject(QString())) << QByteArray("00");
    // Header size 19 (8 name bytes + 11), options, file size, name field 9, name, 0, content.
    QTest::newRow("upload, first and last")
        << Ptr(new UploadFileComObject(QByteArray::fromHex("0102"), 3, QStringLiteral("/a/b.zip"), 2, 1024))
        << QByteArray("0013"
                      "0003"
                      "00000002"
                      "0009"
                      "2f612f622e7a697000"
                      "0102");
    // The header size is 11 plus the name length, so "n" gives 12, or 000c. The size counts only
    // the header and not the content.
    QTest::newRow("upload, first of several")
        << Ptr(new UploadFileComObject(QByteArray("zz"), 1, QStringLiteral("n"), 0x12345678, 1024))
        << QByteArray("000c"
                      "0001"
                      "12345678"
                      "0002"
                      "6e00"
                      "7a7a");
    // Middle and last packets carry only the 4-byte size-and-options header, so their first field
    // is 0004.
    QTest::newRow("upload, middle") << Ptr(
        new UploadFileComObject(QByteArray::fromHex("ff"), 0, QStringLiteral("n"), 0x12345678, 1024))
                                    << QByteArray("0004"
                                                  "0000"
                                                  "ff");
    QTest::newRow("upload, last") << Ptr(new UploadFileComObject(QByteArray("abc"), 2, QStringLiteral("n"), 7, 1024))
                                  << QByteArray("0004"
                                                "0002"
                                                "616263");
    // The name is counted in UTF-8 bytes. "/ä" takes 3 bytes, so the header is 11 + 3 = 14 (000e)
    // and the name field is 4, which includes the zero.
    QTest::newRow("upload, UTF-8 name counts bytes")
        << Ptr(new UploadFileComObject(QByteArray(), 3, QString::fromUtf8("/\xc3\xa4"), 2, 1024))
        << QByteArray("000e"
                      "0003"
                      "00000002"
                      "0004"
                      "2fc3a400");
}

void TestEvmControlComObjects::requestPayloads()
{
    QFETCH(QSharedPointer<SerializableComObject>, command);
    QFETCH(QByteArray, payload);
    bool ok = false;
    QCOMPARE(TelegramHelper::requestPayload(command.data(), &ok).toHex(), payload);
    QVERIFY(ok);
    // serializeSize must agree with the payload actually written, which is half the number of hex
    // digits.
    QCOMPARE(int(command->serializeSize()), payload.size() / 2);
}

// A valid answer is 1 to 1088 bytes long and holds a zero. Text after the first zero is ignored.
// Each 8-bit byte becomes the character with the same code, so 0xe9 gives é.
void TestEvmControlComObjects::activeModuleAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");

    const QString general = QStringLiteral(" [General error during comobject processing]");
    QTest::newRow("three letters") << QByteArray("abc\0", 4) << true << "abc" << QString();
    QTest::newRow("stops at the first zero") << QByteArray("ab\0cd\0", 6) << true << "ab" << QString();
    QTest::newRow("no module") << QByteArray(1, '\0') << true << "" << QString();
    QTest::newRow("8-bit text") << QByteArray("\xe9t\xe9\0", 4) << true << QString::fromUtf8("\xc3\xa9t\xc3\xa9")
                                << QString();
    // The longest answer is 1087 characters plus the zero, which makes 1088 bytes.
    QTest::newRow("longest") << QByteArray(1087, 'm') + QByteArray(1, '\0') << true << QString(1087, QLatin1Char('m'))
                             << QString();
    QTest::newRow("not terminated") << QByteArray("abc") << false << ""
                                    << "The string is not terminated" + general;
    QTest::newRow("empty") << QByteArray() << false << ""
                           << "The rx len does not match the expected len" + general;
    QTest::newRow("too long") << QByteArray(1089, '\0') << false << ""
                              << "The rx len does not match the expected len" + general;
}

void TestEvmControlComObjects::activeModuleAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, ok);
    QFETCH(QString, name);
    QFETCH(QString, message);

    // A good answer "old" is stored first. The failing rows expect an empty name afterwards, so a
    // bad answer must clear the earlier name.
    GetActiveModulesComObject command(1);
    // A name from an earlier answer must not survive a bad one.
    QVERIFY(TelegramHelper::deserializeBytes(&command, QByteArray("old\0", 4)));
    QCOMPARE(TelegramHelper::deserializeBytes(&command, answer), ok);
    QCOMPARE(command.moduleName(), name);
    QCOMPARE(command.error().localMessage(), message);
    // Every refused answer in these rows reports error code 1 along with its message.
    if (!ok)
        QCOMPARE(command.error().errorCode(), 1);
}

// Upload and configure answer with a status only. An empty answer is accepted, while a single byte
// is refused with the same message for both.
void TestEvmControlComObjects::statusOnlyCommandsRefusePayloads()
{
    const QString refused = QStringLiteral("Should not receive any data [General error during comobject processing]");
    UploadFileComObject upload(QByteArray("x"), 3, QStringLiteral("/t"), 3, 1024);
    ConfigureModuleComObject configure(QStringLiteral("m"), 1, 1);
    for (SerializableComObject* command : QList<SerializableComObject*>{&upload, &configure}) {
        QVERIFY(TelegramHelper::deserializeBytes(command, QByteArray()));
        QVERIFY(!command->error().isError());
        QVERIFY(!TelegramHelper::deserializeBytes(command, QByteArray(1, '\0')));
        QCOMPARE(command->error().localMessage(), refused);
    }
}

void TestEvmControlComObjects::telegrams_data()
{
    QTest::addColumn<QSharedPointer<IXmlSerializable>>("command");
    QTest::addColumn<uint>("telegramType");
    QTest::addColumn<QString>("xml");

    using Ptr = QSharedPointer<IXmlSerializable>;
    const QString open =
        QStringLiteral("<Telegram Pid=\"%1\" CallingType=\"%2\" TelegramType=\"%3\" Trace=\"02000000\">");
    const QString rr = QStringLiteral("RequestAndResponse");

    // The name "a<b" must be escaped as &lt;. The arguments map as name, action and type, so 0x1A
    // is written as ModuleAction "1a".
    QTest::newRow("configure") << Ptr(new ConfigureModuleComObject(QStringLiteral("a<b"), 0x1A, 2)) << 0u
                               << open.arg("41", rr, "Request")
                                      + "<ConfigureModule><ModuleAction>1a</ModuleAction><ModuleType>2</ModuleType>"
                                        "<ModuleName type=\"text\">a&lt;b</ModuleName></ConfigureModule></Telegram>";
    auto* active = new GetActiveModulesComObject(0x1F);
    active->setModuleName(QStringLiteral("NimbusB"));
    // A request telegram leaves out ModuleName even though a name is set. Only the response form
    // writes it, marked as an OutProperty.
    QTest::newRow("active module request") << Ptr(active) << 0u
                                           << open.arg("42", rr, "Request")
                                                  + "<GetActiveModule><ModuleType>1f</ModuleType></GetActiveModule>"
                                                    "</Telegram>";
    auto* answered = new GetActiveModulesComObject(0x1F);
    answered->setModuleName(QStringLiteral("NimbusB"));
    QTest::newRow("active module response")
        << Ptr(answered) << 1u
        << open.arg("42", rr, "Response")
               + "<GetActiveModule><ModuleType>1f</ModuleType>"
                 "<ModuleName type=\"text\" OutProperty=\"True\">NimbusB</ModuleName></GetActiveModule></Telegram>";
    QTest::newRow("com manager") << Ptr(new UpdateComManagerComObject(QStringLiteral("usb"))) << 0u
                                 << open.arg("43", "FireAndForget", "Request")
                                        + "<UpdateComManger><FileName type=\"text\">usb</FileName></UpdateComManger>"
                                          "</Telegram>";
    // Serialized as a response, the upload still writes all of its request fields and marks none
    // of them as out-properties.
    QTest::newRow("upload")
        << Ptr(new UploadFileComObject(QByteArray::fromHex("01ab"), 3, QStringLiteral("/a/b.zip"), 0x2C, 1024)) << 1u
        << open.arg("40", rr, "Response")
               + "<UploadFile><FileName type=\"text\">/a/b.zip</FileName><PacketOptions>3</PacketOptions>"
                 "<FileSize>2c</FileSize><DataSize>2</DataSize><MaxDataSize>400</MaxDataSize><Data>01ab</Data>"
                 "</UploadFile></Telegram>";
}

void TestEvmControlComObjects::telegrams()
{
    QFETCH(QSharedPointer<IXmlSerializable>, command);
    QFETCH(uint, telegramType);
    QFETCH(QString, xml);
    QCOMPARE(TelegramHelper::telegram(command.data(), telegramType), xml);
    // Serializing with a null writer must return false instead of writing anything.
    QXmlStreamWriter* noWriter = nullptr;
    QVERIFY(!command->xmlSerialize(noWriter, 0));
}

// Reads are all or nothing. Every refused row expects the original "7 8 old", and the hex "ff"
// reads as 255 while "100" is 256, which does not fit the action byte.
void TestEvmControlComObjects::configureModuleReadBack_data()
{
    QTest::addColumn<QString>("children");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("fields"); // action type name after the read

    QTest::newRow("all three") << "<ModuleAction>1</ModuleAction><ModuleType>ff</ModuleType>"
                                  "<ModuleName type=\"text\">cam</ModuleName>"
                               << true << "1 255 cam";
    QTest::newRow("action beyond a byte") << "<ModuleAction>100</ModuleAction><ModuleType>1</ModuleType>"
                                             "<ModuleName>cam</ModuleName>"
                                          << false << "7 8 old";
    QTest::newRow("name missing") << "<ModuleAction>1</ModuleAction><ModuleType>1</ModuleType>" << false << "7 8 old";
    QTest::newRow("broken markup") << "<ModuleAction>1</ModuleAction><ModuleType>1<x></ModuleType>" << false
                                   << "7 8 old";
}

void TestEvmControlComObjects::configureModuleReadBack()
{
    QFETCH(QString, children);
    QFETCH(bool, result);
    QFETCH(QString, fields);

    ConfigureModuleComObject command(QStringLiteral("old"), 7, 8);
    const QString xml = QStringLiteral("<Telegram><ConfigureModule>%1</ConfigureModule></Telegram>").arg(children);
    QCOMPARE(TelegramHelper::readBack(&command, xml, QStringLiteral("ConfigureModule")), result);
    QCOMPARE(QStringLiteral("%1 %2 %3").arg(command.moduleAction()).arg(command.moduleType()).arg(command.moduleName()),
             fields);
    // The size follows the name that was read: name length + 3 for the action, the type and the
    // zero, so "cam" gives 6.
    QCOMPARE(command.serializeSize(), unsigned(command.moduleName().size()) + 3);
}

void TestEvmControlComObjects::activeModuleReadBack_data()
{
    QTest::addColumn<QString>("children");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("fields"); // type name after the read

    // A request telegram without ModuleName keeps the name already held. A response sets it.
    QTest::newRow("request keeps the name") << "<ModuleType>2</ModuleType>" << true << "2 old";
    QTest::newRow("response") << "<ModuleType>2</ModuleType><ModuleName OutProperty=\"True\">cam</ModuleName>" << true
                              << "2 cam";
    QTest::newRow("type missing") << "<ModuleName>cam</ModuleName>" << false << "9 old";
    QTest::newRow("type not hexadecimal") << "<ModuleType>xy</ModuleType>" << false << "9 old";
}

void TestEvmControlComObjects::activeModuleReadBack()
{
    QFETCH(QString, children);
    QFETCH(bool, result);
    QFETCH(QString, fields);

    GetActiveModulesComObject command(9);
    command.setModuleName(QStringLiteral("old"));
    const QString xml = QStringLiteral("<Telegram><GetActiveModule>%1</GetActiveModule></Telegram>").arg(children);
    QCOMPARE(TelegramHelper::readBack(&command, xml, QStringLiteral("GetActiveModule")), result);
    QCOMPARE(QStringLiteral("%1 %2").arg(command.moduleType()).arg(command.moduleName()), fields);
}

void TestEvmControlComObjects::comManagerReadBack()
{
    UpdateComManagerComObject command(QStringLiteral("old"));
    QVERIFY(TelegramHelper::readBack(&command,
                                     QStringLiteral("<UpdateComManger><FileName>serial</FileName>"
                                                    "</UpdateComManger>"),
                                     QStringLiteral("UpdateComManger")));
    QCOMPARE(command.comManagerName(), QStringLiteral("serial"));
    // "serial" plus its zero gives 7 bytes. A telegram without FileName is refused and leaves the
    // name unchanged.
    QCOMPARE(command.serializeSize(), 7u);
    QVERIFY(!TelegramHelper::readBack(&command, QStringLiteral("<UpdateComManger><Name>x</Name></UpdateComManger>"),
                                      QStringLiteral("UpdateComManger")));
    QCOMPARE(command.comManagerName(), QStringLiteral("serial"));
}

// On any refusal the packet keeps "/old 2 7 1024 aabb". FileSize "2c" reads as 44, and MaxDataSize
// "400" as 1024.
void TestEvmControlComObjects::uploadReadBack_data()
{
    QTest::addColumn<QString>("children");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("fields"); // name options fileSize max content(hex) after the read

    const QString before = QStringLiteral("/old 2 7 1024 aabb");
    // A null name leaves the FileName element out entirely. This row checks that the existing name
    // is kept.
    const auto upload = [](const QString& name, const QString& options, const QString& dataSize,
                           const QString& maxDataSize, const QString& data) {
        return QStringLiteral("%1<PacketOptions>%2</PacketOptions><FileSize>2c</FileSize><DataSize>%3</DataSize>"
                              "<MaxDataSize>%4</MaxDataSize><Data>%5</Data>")
            .arg(name.isNull() ? QString() : QStringLiteral("<FileName type=\"text\">%1</FileName>").arg(name), options,
                 dataSize, maxDataSize, data);
    };
    QTest::newRow("first and last") << upload("/a/b.zip", "3", "2", "400", "01ab") << true << "/a/b.zip 3 44 1024 01ab";
    QTest::newRow("no name keeps the name") << upload(QString(), "0", "1", "400", "ff") << true << "/old 0 44 1024 ff";
    QTest::newRow("empty data") << upload("/a", "3", "0", "400", "") << true << "/a 3 44 1024 ";
    // Header 19 (8 name bytes + 11) and 2 data bytes: 21 bytes at most.
    QTest::newRow("header and data fill the maximum")
        << upload("/a/b.zip", "1", "2", "15", "01ab") << true << "/a/b.zip 1 44 21 01ab";
    QTest::newRow("header and data exceed the maximum")
        << upload("/a/b.zip", "1", "2", "14", "01ab") << false << before;
    // DataSize "401" is 1025 bytes, and 0x802 hex digits make 1025 bytes, so the data is
    // consistent but one byte over the maximum of 1024.
    QTest::newRow("data exceeds the maximum")
        << upload("/a", "2", "401", "400", QString(0x802, QLatin1Char('a'))) << false << before;
    QTest::newRow("data size above the data") << upload("/a", "2", "3", "400", "01ab") << false << before;
    QTest::newRow("data size below the data") << upload("/a", "2", "1", "400", "01ab") << false << before;
    // "01a" yields one byte once the odd digit is dropped, which does not match the DataSize of 2.
    QTest::newRow("odd digit ignored, size mismatch") << upload("/a", "2", "2", "400", "01a") << false << before;
    QTest::newRow("data not hexadecimal") << upload("/a", "2", "1", "400", "zz") << false << before;
    QTest::newRow("options beyond 16 bits") << upload("/a", "10000", "1", "400", "ff") << false << before;
    // A name of 65525 characters gives a header of 65536, which does not fit the 16-bit header
    // field, whatever the maximum.
    QTest::newRow("name beyond the header field")
        << upload(QString(65525, QLatin1Char('n')), "1", "0", "ffffffff", "") << false << before;
    QTest::newRow("options missing") << "<FileSize>1</FileSize><DataSize>0</DataSize><MaxDataSize>400</MaxDataSize>"
                                        "<Data></Data>"
                                     << false << before;
    QTest::newRow("broken markup") << upload("/a", "2", "1", "400", "ff<x>") << false << before;
}

void TestEvmControlComObjects::uploadReadBack()
{
    QFETCH(QString, children);
    QFETCH(bool, result);
    QFETCH(QString, fields);

    UploadFileComObject packet(QByteArray::fromHex("aabb"), 2, QStringLiteral("/old"), 7, 1024);
    const QString xml = QStringLiteral("<Telegram><UploadFile>%1</UploadFile></Telegram>").arg(children);
    QCOMPARE(TelegramHelper::readBack(&packet, xml, QStringLiteral("UploadFile")), result);
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(packet.fileName())
                 .arg(packet.packetOptions())
                 .arg(packet.fileSize())
                 .arg(packet.maxPackageSize())
                 .arg(QString::fromLatin1(packet.content().toHex())),
             fields);
    // Whatever was read, the packet still goes out.
    bool ok = false;
    // Even after a refused read, the packet must still serialize without error.
    TelegramHelper::requestPayload(&packet, &ok);
    QVERIFY(ok);
}

void TestEvmControlComObjects::refusedTelegramLeavesPacketSendable()
{
    // A refused telegram with a small maximum must not leave the maximum
    // behind under a content that exceeds it.
    UploadFileComObject packet(QByteArray(1000, 'x'), 0, QString(), 2000, 1024);
    const QString xml = QStringLiteral("<UploadFile><PacketOptions>0</PacketOptions><FileSize>1</FileSize>"
                                       "<DataSize>2</DataSize><MaxDataSize>a</MaxDataSize><Data>01</Data>"
                                       "</UploadFile>");
    QVERIFY(!TelegramHelper::readBack(&packet, xml, QStringLiteral("UploadFile")));
    QCOMPARE(packet.maxPackageSize(), 1024u);
    QCOMPARE(packet.fileSize(), 2000u);
    bool ok = false;
    QCOMPARE(TelegramHelper::requestPayload(&packet, &ok).size(), 1004);
    QVERIFY(ok);
}

void TestEvmControlComObjects::oversizePacketIsRefusedNotFatal()
{
    // A full content fits the maximum alone, not with a first packet's header.
    UploadFileComObject packet(QByteArray(1024, 'x'), 0, QStringLiteral("/t"), 2000, 1024);
    bool ok = false;
    QCOMPARE(TelegramHelper::requestPayload(&packet, &ok).size(), 1028);
    QVERIFY(!ok);
    QCOMPARE(packet.error().localMessage(),
             QStringLiteral("The packet exceeds the maximum package size [General error during comobject processing]"));

    // Raising the maximum to 1028 makes the same packet fit, and the error is cleared.
    packet.setMaxPackageSize(1028);
    TelegramHelper::requestPayload(&packet, &ok);
    QVERIFY(ok);
    QVERIFY(!packet.error().isError());

    // As a first packet, the name "/t" adds 13 header bytes instead of 4, which gives 1037 and is
    // over 1028 again.
    packet.setPacketOptions(UploadFileComObject::FirstPacket);
    QCOMPARE(packet.serializeSize(), 1024u + 13u);
    TelegramHelper::requestPayload(&packet, &ok);
    QVERIFY(!ok);
}

// Each clone must be a full command: content, options, name, file size, maximum and comment for
// the upload, and name and type for the others.
void TestEvmControlComObjects::cloneCopiesEveryField()
{
    UploadFileComObject packet(QByteArray("abc"), 1, QStringLiteral("/t/u"), 99, 512);
    packet.setComment(QStringLiteral("first"));
    QScopedPointer<IComObject> copy(packet.clone());
    auto* copied = dynamic_cast<UploadFileComObject*>(copy.data());
    QVERIFY(copied);
    QCOMPARE(copied->content(), QByteArray("abc"));
    QCOMPARE(int(copied->packetOptions()), 1);
    QCOMPARE(copied->fileName(), QStringLiteral("/t/u"));
    QCOMPARE(copied->fileSize(), 99u);
    QCOMPARE(copied->maxPackageSize(), 512u);
    QCOMPARE(copied->getComment(), QStringLiteral("first"));
    QCOMPARE(TelegramHelper::requestPayload(copied), TelegramHelper::requestPayload(&packet));

    ConfigureModuleComObject configure(QStringLiteral("cam"), 1, 2);
    QScopedPointer<IComObject> configureCopy(configure.clone());
    QCOMPARE(TelegramHelper::requestPayload(dynamic_cast<ISerializable*>(configureCopy.data())).toHex(),
             QByteArray("010263616d00"));

    GetActiveModulesComObject active(3);
    active.setModuleName(QStringLiteral("cam"));
    QScopedPointer<IComObject> activeCopy(active.clone());
    QCOMPARE(dynamic_cast<GetActiveModulesComObject*>(activeCopy.data())->moduleName(), QStringLiteral("cam"));
    QCOMPARE(dynamic_cast<GetActiveModulesComObject*>(activeCopy.data())->moduleType(), 3u);

    UpdateComManagerComObject manager(QStringLiteral("usb"));
    QScopedPointer<IComObject> managerCopy(manager.clone());
    QCOMPARE(dynamic_cast<UpdateComManagerComObject*>(managerCopy.data())->comManagerName(), QStringLiteral("usb"));
}

// Sizes include the 2 CRC bytes added after the file. Options are 3 for a single packet, 1 for the
// first, 0 for a middle packet and 2 for the last, and packets after the first hold 1024 - 4 =
// 1020 bytes.
void TestEvmControlComObjects::cutting_data()
{
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QList<int>>("contents"); // content bytes per packet; -N: N packets of 1020 bytes
    QTest::addColumn<QList<int>>("options");  // the same shape

    // The first packet of an upload to Install holds 1024 - 36 = 988 bytes.
    QTest::newRow("empty file") << 0 << Install << QList<int>{2} << QList<int>{3};
    QTest::newRow("ten bytes, six-letter target") << 10 << "/t/abc" << QList<int>{12} << QList<int>{3};
    // 986 file bytes plus 2 CRC bytes give exactly 988, which fills the first packet. One byte
    // more spills into a second packet.
    QTest::newRow("exactly one packet") << 986 << Install << QList<int>{988} << QList<int>{3};
    QTest::newRow("one byte over") << 987 << Install << QList<int>{988, 1} << QList<int>{1, 2};
    // 2000 + 2 = 2002 bytes, which split into 988 and 1014.
    QTest::newRow("2000 bytes") << 2000 << Install << QList<int>{988, 1014} << QList<int>{1, 2};
    QTest::newRow("two full packets") << 2006 << Install << QList<int>{988, 1020} << QList<int>{1, 2};
    // 2007 + 2 = 2009 bytes, which split into 988, 1020 and 1. The full packet in the middle gets
    // options 0.
    QTest::newRow("two full packets and a byte") << 2007 << Install << QList<int>{988, 1020, 1} << QList<int>{1, 0, 2};
    // 1048578 bytes: 988, then 1027 x 1020 = 1047540, then 50.
    QTest::newRow("1 MiB") << 1048576 << Install << QList<int>{988, -1027, 50} << QList<int>{1, -1027, 2};
    // A target of 1012 characters makes a 1023-byte header, leaving 1 byte per first packet. The 2
    // CRC bytes of the empty file are therefore split 1 and 1.
    QTest::newRow("longest target leaves one byte")
        << 0 << "/" + QString(1011, QLatin1Char('n')) << QList<int>{1, 1} << QList<int>{1, 2};
}

void TestEvmControlComObjects::cutting()
{
    QFETCH(int, fileSize);
    QFETCH(QString, target);
    QFETCH(QList<int>, contents);
    QFETCH(QList<int>, options);

    // A negative entry -N expands to N copies of the repeated value: 1020 for contents and 0 for
    // options.
    const auto expand = [](const QList<int>& shape, int repeated) {
        QList<int> out;
        for (int value : shape) {
            if (value < 0)
                for (int i = 0; i < -value; ++i)
                    out << repeated;
            else
                out << value;
        }
        return out;
    };
    const QList<int> expectedContents = expand(contents, 1020);
    const QList<int> expectedOptions = expand(options, 0);

    QTemporaryDir dir;
    const QByteArray file = pattern(fileSize);
    const QString path = writeFile(dir, QStringLiteral("archive.zip"), file);
    QVERIFY(!path.isEmpty());
    QList<UploadFileComObject*> packets;
    QVERIFY(UploadFileComObject::createObjects(path, target, &packets));

    QList<int> sizes;
    QList<int> optionBits;
    QByteArray joined;
    // Every packet's file size counts the file plus its 2 CRC bytes.
    const quint32 total = quint32(fileSize) + 2;
    for (int i = 0; i < packets.size(); ++i) {
        UploadFileComObject* packet = packets.at(i);
        sizes << packet->content().size();
        optionBits << packet->packetOptions();
        joined += packet->content();
        QCOMPARE(packet->fileSize(), total);
        QCOMPARE(packet->fileName(), target);
        QCOMPARE(packet->maxPackageSize(), 1024u);
        QVERIFY(packet->serializeSize() <= 1024);
        QCOMPARE(int(packet->protocol()), 0x40);
    }
    QCOMPARE(sizes, expectedContents);
    QCOMPARE(optionBits, expectedOptions);
    // The joined contents start with the file bytes unchanged. The rest must be the CRC as four
    // hex digits, high byte first, so a CRC below 0x1000 keeps its leading zero.
    QCOMPARE(joined.left(fileSize), file);
    const quint16 crc = referenceCrc(file);
    QCOMPARE(joined.mid(fileSize).toHex(), QByteArray::number(crc, 16).rightJustified(4, '0'));
    // The packets just created pass the check. checkObjects also frees them and empties the list.
    QVERIFY(UploadFileComObject::checkObjects(&packets));
}

void TestEvmControlComObjects::spansOnePacketExactly()
{
    // The check value of the CRC: "123456789" gives 906e. Header 17 (6 + 11),
    // options 3, file size 11, name field 7.
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("digits"), QByteArray("123456789"));
    QList<UploadFileComObject*> packets;
    QVERIFY(UploadFileComObject::createObjects(path, QStringLiteral("/t/abc"), &packets));
    QCOMPARE(packets.size(), 1);
    QCOMPARE(TelegramHelper::requestPayload(packets.first()).toHex(), QByteArray("0011"
                                                                                 "0003"
                                                                                 "0000000b"
                                                                                 "0007"
                                                                                 "2f742f61626300"
                                                                                 "313233343536373839"
                                                                                 "906e"));
    // 28 bytes are the 17-byte header, the 9 digits and the 2 CRC bytes.
    QCOMPARE(packets.first()->serializeSize(), 28u);
    UploadFileComObject::checkObjects(&packets);
}

// "FILE" is replaced by a freshly written 10-byte file. A target of 1013 characters makes a
// 1024-byte header, leaving no room for content.
void TestEvmControlComObjects::createObjectsRefuses_data()
{
    QTest::addColumn<QString>("source"); // "FILE": a readable file of 10 bytes
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason"); // the start of the reason

    QTest::newRow("empty target") << "FILE"
                                  << ""
                                  << "The target name is empty.";
    QTest::newRow("zero in the target") << "FILE" << QString("/a") + QChar(0) + "b"
                                        << "The target name contains a zero";
    QTest::newRow("target leaves no room") << "FILE"
                                           << "/" + QString(1012, QLatin1Char('n')) << "The target name is too long";
    QTest::newRow("missing file") << "/nonexistent/archive.zip" << Install
                                  << "/nonexistent/archive.zip is not a regular";
    QTest::newRow("directory") << "/tmp" << Install << "/tmp is not a regular file.";
    QTest::newRow("device") << "/dev/zero" << Install << "/dev/zero is not a regular file.";
}

void TestEvmControlComObjects::createObjectsRefuses()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    if (source == QLatin1String("FILE"))
        source = writeFile(dir, QStringLiteral("ten"), QByteArray(10, 't'));
    // The list already holds a packet that lives on the stack. A refusal must leave the list
    // unchanged, with that one entry and nothing added.
    UploadFileComObject kept(QByteArray(), 3, QStringLiteral("/k"), 2, 1024);
    QList<UploadFileComObject*> packets{&kept};
    QString why;
    QVERIFY(!UploadFileComObject::createObjects(source, target, &packets, &why));
    QCOMPARE(packets.size(), 1);
    QVERIFY2(why.startsWith(reason), qPrintable(why));
}

// checkObjects returns true for an empty list. For any other list it frees every packet and
// empties the list. A packet with status 4 or one marked unfinished makes the result false, but
// all packets are still freed.
void TestEvmControlComObjects::checkObjects()
{
    destroyedPackets = 0;
    QList<UploadFileComObject*> none;
    QVERIFY(UploadFileComObject::checkObjects(&none));

    QList<UploadFileComObject*> good{new CountedPacket, new CountedPacket};
    QVERIFY(UploadFileComObject::checkObjects(&good));
    QVERIFY(good.isEmpty());
    QCOMPARE(destroyedPackets, 2);

    QList<UploadFileComObject*> oneFailed{new CountedPacket, new CountedPacket, new CountedPacket};
    oneFailed.at(1)->setStatus(4);
    QVERIFY(!UploadFileComObject::checkObjects(&oneFailed));
    QVERIFY(oneFailed.isEmpty());
    QCOMPARE(destroyedPackets, 5);

    QList<UploadFileComObject*> unfinished{new CountedPacket, new CountedPacket};
    unfinished.at(0)->setFinished(false);
    QVERIFY(!UploadFileComObject::checkObjects(&unfinished));
    QVERIFY(unfinished.isEmpty());
    QCOMPARE(destroyedPackets, 7);
}

void TestEvmControlComObjects::fatalAssertions_data()
{
    QTest::addColumn<QByteArray>("deathCase");
    QTest::addColumn<QByteArray>("message");

    // Each message only has to appear after "Message: " in the crash output, so this is the text
    // the assertion is expected to print.
    const QByteArray tooLarge("The contents size is bigger than the maximum package size");
    QTest::newRow("content above the maximum") << QByteArray("uploadContentTooLarge") << tooLarge;
    QTest::newRow("content set above the maximum") << QByteArray("uploadSetContentTooLarge") << tooLarge;
    QTest::newRow("upload without buffer") << QByteArray("uploadNullBuffer") << QByteArray("buffer is Null!");
    QTest::newRow("upload into a small buffer") << QByteArray("uploadSmallBuffer") << QByteArray("Buffer overflow");
    QTest::newRow("create without list") << QByteArray("createObjectsNullList") << QByteArray("objects is Null!");
    QTest::newRow("check without list") << QByteArray("checkObjectsNullList") << QByteArray("objects is Null!");
    QTest::newRow("upload read without reader") << QByteArray("uploadNullReader") << QByteArray("xml is Null!");
    QTest::newRow("com manager has no answer")
        << QByteArray("comManagerDeserialize")
        << QByteArray("UpdateComManagerComObject has no result. Deserialize not supported.");
    QTest::newRow("com manager into a small buffer")
        << QByteArray("comManagerSmallBuffer") << QByteArray("Serialize Size does not match.");
    QTest::newRow("configure into a small buffer")
        << QByteArray("configureSmallBuffer") << QByteArray("Buffer overflow");
}

void TestEvmControlComObjects::fatalAssertions()
{
    QFETCH(QByteArray, deathCase);
    QFETCH(QByteArray, message);
    // Runs the named death case and reports whether it crashed and what it wrote to standard
    // error.
    const DeathTest::Result result = DeathTest::run(deathCase.constData());
    QVERIFY(result.crashed);
    QVERIFY2(result.standardError.contains("Message: " + message), result.standardError.constData());
    // Every expected assertion comes from the command sources, so the output starts with a
    // location under Commands/.
    QVERIFY2(result.standardError.startsWith("Assert in: Commands/"), result.standardError.constData());
}

KEL_DEATH_TEST_MAIN(TestEvmControlComObjects)
#include "tst_evmcontrolcomobjects.moc"
