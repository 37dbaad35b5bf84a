// SPDX-License-Identifier: GPL-3.0-or-later
#include "Communication/I2c/i2cblockreadregistercomobject.h"
#include "Communication/I2c/i2ccomobjectprovider.h"
#include "Communication/I2c/i2cconfigcomobject.h"
#include "Communication/I2c/i2cmodifyregistercomobject.h"
#include "Communication/I2c/i2creadregistercomobject.h"
#include "Communication/I2c/i2cwriteregistercomobject.h"

#include "deathtest.h"
#include "telegramhelper.h"

#include <QSharedPointer>
#include <QtTest>

#include <functional>

using namespace KelCore::Communication;
using namespace KelCore::Communication::I2c;

namespace {

// Short names for the two byte orders, so the factory rows stay readable.
const IRegisterComObject::Endianess BE = IRegisterComObject::BigEndian;
const IRegisterComObject::Endianess LE = IRegisterComObject::LittleEndian;

// Builds a fresh command for a table row.
using CommandFactory = std::function<SerializableComObject*()>;

// Builds a read command with the fixed trace 0x08000000. Both byte orders default to big-endian.
// The caller owns the result.
SerializableComObject* read(unsigned char slave, unsigned int address, unsigned char addressWidth,
                            unsigned char valueWidth, IRegisterComObject::Endianess addressOrder = BE,
                            IRegisterComObject::Endianess valueOrder = BE)
{
    return new I2cReadRegisterComObject(slave, address, 0x08000000, addressWidth, valueWidth, addressOrder, valueOrder);
}

// One plain command of each kind, for tables that run over all of them.
const CommandFactory readFactory = [] { return read(0x41, 0x10, 1, 2); };
// The arguments are slave, register address, value, trace, address width, value width, address
// order and value order. This order is shown by the telegrams built in telegramText.
const CommandFactory writeFactory = [] { return new I2cWriteRegisterComObject(0x41, 0x10, 1, 0, 1, 1, BE, BE); };
// Same as write, with the mask coming after the value: value 1, mask 1, trace 0.
const CommandFactory modifyFactory = [] { return new I2cModifyRegisterComObject(0x41, 0x10, 1, 1, 0, 1, 1, BE, BE); };
// Slave, start address, address width, value width, count, initial bytes, trace and the two
// orders. Here that is four one-byte values with no data yet.
const CommandFactory blockFactory = [] {
    return new I2cBlockReadRegisterComObject(0x41, 0, 1, 1, 4, nullptr, 0, BE, BE);
};
// Bus 2, clock mode 2, custom speed 0, options 0, trace 0.
const CommandFactory configFactory = [] { return new I2cConfigComObject(2, 2, 0, 0, 0); };

// Commands are held as SerializableComObject. The cast reaches their XML side for TelegramHelper.
QString telegramOf(SerializableComObject* object, unsigned int type)
{
    return TelegramHelper::telegram(dynamic_cast<IXmlSerializable*>(object), type);
}

} // namespace

// Registering the type lets std::function factories be used as QTest data columns.
Q_DECLARE_METATYPE(CommandFactory)

KEL_DEATH_CASE(writeDeserialize)
{
    // Death case: a write has no response, so deserialize asserts.
    I2cWriteRegisterComObject write;
    unsigned char byte = 0;
    write.deserialize(&byte, 0);
}

KEL_DEATH_CASE(modifyDeserialize)
{
    // Death case: a modify has no response either. Its message names the I2C class, not the
    // register base.
    I2cModifyRegisterComObject modify;
    unsigned char byte = 0;
    modify.deserialize(&byte, 0);
}

KEL_DEATH_CASE(blockNullWriter)
{
    // Death case: a block read asserts on a null XML writer. The reset command returns false in
    // the same situation.
    I2cBlockReadRegisterComObject block(0x41, 0, 1, 1, 1, nullptr, 0, BE, BE);
    block.xmlSerialize(nullptr, 0);
}

KEL_DEATH_CASE(blockNullData)
{
    I2cBlockReadRegisterComObject block(0x41, 0, 1, 1, 1, nullptr, 0, BE, BE);
    // Death case: setData with a null source and a non-zero count asserts "buffer is Null!".
    block.setData(nullptr, 1, 1);
}

KEL_DEATH_CASE(readNullBuffer)
{
    // Death case: a read response of 1 byte with a null buffer asserts instead of failing softly.
    I2cReadRegisterComObject readObject(0x41, 0, 0, 1, 1, BE, BE);
    readObject.deserialize(nullptr, 1);
}

KEL_DEATH_CASE(providerRead)
{
    // Death case: each create call on a provider that was never configured asserts. The delete
    // only matters if the call returns.
    I2cComObjectProvider provider;
    delete provider.createReadRegisterObject();
}

KEL_DEATH_CASE(providerWrite)
{
    I2cComObjectProvider provider;
    delete provider.createWriteRegisterObject();
}

KEL_DEATH_CASE(providerModify)
{
    I2cComObjectProvider provider;
    delete provider.createModifyRegisterObject();
}

KEL_DEATH_CASE(providerBlock)
{
    I2cComObjectProvider provider;
    delete provider.createBlockRegisterObject();
}

// Every table test builds fresh commands from factories, so no state leaks between rows.
class TestI2cComObjects : public QObject
{
    Q_OBJECT

private slots:
    void requestPayload_data();
    void requestPayload();
    void unusableWidthsWriteNothing_data();
    void unusableWidthsWriteNothing();
    void sizesFollowWidths();

    void readResponse_data();
    void readResponse();
    void blockResponse();
    void blockDataOperations();
    void configRejectsResponseData();
    void clockModeTexts_data();
    void clockModeTexts();

    void firmwareStatus_data();
    void firmwareStatus();

    void telegramText_data();
    void telegramText();
    void telegramRoundTrip_data();
    void telegramRoundTrip();
    void rejectedTelegramChangesNothing_data();
    void rejectedTelegramChangesNothing();
    void blockTelegramReplacesData();

    void providerMakesConfiguredCommands();

    void fatalAssertions_data();
    void fatalAssertions();
};

// For each command, the rows give protocol id, calling type, response size and the exact request
// bytes. Spaces inside the fromHex strings are skipped, so they only group fields.
void TestI2cComObjects::requestPayload_data()
{
    QTest::addColumn<CommandFactory>("factory");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("callingType");
    QTest::addColumn<uint>("responseSize");
    QTest::addColumn<QByteArray>("payload");

    const int rr = IComObject::RequestAndResponse;
    const int ff = IComObject::FireAndForget;

    // Read frames start with the slave shifted left once (0x41 -> 0x82) and the address, and end
    // with the shifted slave plus one (0x83) before reading 2 bytes.
    QTest::newRow("read, 1-byte address, 2-byte value")
        << CommandFactory([] { return read(0x41, 0x10, 1, 2); }) << 0x61 << rr << 2u << QByteArray::fromHex("821083");
    // The little-endian 2-byte address 0x0102 goes out as 02 01.
    QTest::newRow("read, 2-byte little-endian address") << CommandFactory([] { return read(0x41, 0x0102, 2, 1, LE); })
                                                        << 0x61 << rr << 1u << QByteArray::fromHex("82020183");
    // For slave 0x7F the shifted bytes are 0xfe and 0xff. The 4-byte address goes out most
    // significant byte first.
    QTest::newRow("read, 4-byte big-endian address") << CommandFactory([] { return read(0x7F, 0x01020304, 4, 4); })
                                                     << 0x61 << rr << 4u << QByteArray::fromHex("fe01020304ff");
    // A write frame has no trailing read byte. After the shifted slave and address comes the
    // single value byte a5.
    QTest::newRow("write, little-endian address")
        << CommandFactory([] { return new I2cWriteRegisterComObject(0x41, 0x0102, 0xA5, 0, 2, 1, LE, BE); }) << 0x61
        << ff << 0u << QByteArray::fromHex("820201a5");
    // The value 0x1234 in little-endian order becomes 34 12.
    QTest::newRow("write, little-endian value")
        << CommandFactory([] { return new I2cWriteRegisterComObject(0x41, 0x10, 0x1234, 0, 1, 2, BE, LE); }) << 0x61
        << ff << 0u << QByteArray::fromHex("821034 12");
    // A modify frame starts with the address and value widths and then the unshifted slave 0x41,
    // followed by address, value 80 and mask c0.
    QTest::newRow("modify, 1-byte widths")
        << CommandFactory([] { return new I2cModifyRegisterComObject(0x41, 0x10, 0x80, 0xC0, 0, 1, 1, BE, BE); })
        << 0x6C << ff << 0u << QByteArray::fromHex("01014110 80c0");
    // The mask follows the value byte order: 0xFF00 little-endian is 00 ff, just as 0x1234 becomes
    // 34 12.
    QTest::newRow("modify, 2-byte widths, little-endian value")
        << CommandFactory([] { return new I2cModifyRegisterComObject(0x41, 0x0010, 0x1234, 0xFF00, 0, 2, 2, BE, LE); })
        << 0x6C << ff << 0u << QByteArray::fromHex("0202410010 3412 00ff");
    // A block read sends the same frame as a read. The response size is count times width: 3 * 2 =
    // 6.
    QTest::newRow("block read of 3 x 2 bytes")
        << CommandFactory([] { return new I2cBlockReadRegisterComObject(0x41, 0x20, 1, 2, 3, nullptr, 0, BE, BE); })
        << 0x61 << rr << 6u << QByteArray::fromHex("822083");
    // Bus 2 and clock mode 2 are the first and third bytes. The custom speed and options that
    // follow are all zero.
    QTest::newRow("config, module 2, 400 kHz")
        << CommandFactory([] { return new I2cConfigComObject(2, 2, 0, 0, 0x08000000); }) << 0x62 << rr << 0u
        << QByteArray::fromHex("0201020000000000");
    // After set(2, 400000) the frame shows bus 2, clock mode 0xff, speed 400000 = 0x00061a80
    // big-endian, and the constructor's options 5.
    QTest::newRow("config, custom speed 400000") << CommandFactory([] {
        auto* config = new I2cConfigComObject(1, 1, 0, 0x5, 0);
        config->set(2, 400000);
        return config;
    }) << 0x62 << rr << 0u << QByteArray::fromHex("0201ff00061a8005");
}

void TestI2cComObjects::requestPayload()
{
    QFETCH(CommandFactory, factory);
    QFETCH(int, protocol);
    QFETCH(int, callingType);
    QFETCH(uint, responseSize);
    QFETCH(QByteArray, payload);

    // Each row owns its own command, freed by the scoped pointer.
    QScopedPointer<SerializableComObject> command(factory());
    QCOMPARE(int(command->protocol()), protocol);
    QCOMPARE(int(command->callingType()), callingType);
    // The declared request size must equal the byte count the frame really uses.
    QCOMPARE(command->serializeSize(), uint(payload.size()));
    QCOMPARE(command->deserializeSize(), responseSize);

    bool ok = false;
    QCOMPARE(TelegramHelper::requestPayload(command.data(), &ok).toHex(' '), payload.toHex(' '));
    QVERIFY(ok);

    // One byte too little room: refused, nothing written.
    QByteArray small(payload.size() - 1, char(0xEE));
    // The buffer is one byte short of the payload and filled with 0xEE, so any partial write would
    // show.
    small.reserve(1);
    QVERIFY(!command->serialize(reinterpret_cast<unsigned char*>(small.data()), uint(small.size())));
    QCOMPARE(small, QByteArray(payload.size() - 1, char(0xEE)));
}

// Each row has a width outside the 1 to 4 bytes that other rows accept, so no request can be
// built.
void TestI2cComObjects::unusableWidthsWriteNothing_data()
{
    QTest::addColumn<CommandFactory>("factory");

    QTest::newRow("read, address width 0") << CommandFactory([] { return read(0x41, 0x10, 0, 1); });
    QTest::newRow("read, address width 5") << CommandFactory([] { return read(0x41, 0x10, 5, 1); });
    QTest::newRow("read, value width 5") << CommandFactory([] { return read(0x41, 0x10, 1, 5); });
    QTest::newRow("read, value width 0") << CommandFactory([] { return read(0x41, 0x10, 1, 0); });
    QTest::newRow("write, value width 0")
        << CommandFactory([] { return new I2cWriteRegisterComObject(0x41, 0x10, 1, 0, 1, 0, BE, BE); });
    QTest::newRow("write, address width 5")
        << CommandFactory([] { return new I2cWriteRegisterComObject(0x41, 0x10, 1, 0, 5, 1, BE, BE); });
    QTest::newRow("modify, value width 5")
        << CommandFactory([] { return new I2cModifyRegisterComObject(0x41, 0x10, 1, 1, 0, 1, 5, BE, BE); });
    QTest::newRow("modify, address width 0")
        << CommandFactory([] { return new I2cModifyRegisterComObject(0x41, 0x10, 1, 1, 0, 0, 1, BE, BE); });
    QTest::newRow("block, address width 0")
        << CommandFactory([] { return new I2cBlockReadRegisterComObject(0x41, 0, 0, 1, 1, nullptr, 0, BE, BE); });
}

void TestI2cComObjects::unusableWidthsWriteNothing()
{
    QFETCH(CommandFactory, factory);
    QScopedPointer<SerializableComObject> command(factory());
    // A generous 64-byte buffer shows the refusal comes from the widths, not from lack of room.
    QByteArray buffer(64, char(0xEE));
    QVERIFY(!command->serialize(reinterpret_cast<unsigned char*>(buffer.data()), uint(buffer.size())));
    QCOMPARE(buffer, QByteArray(64, char(0xEE)));
}

void TestI2cComObjects::sizesFollowWidths()
{
    I2cReadRegisterComObject readObject(0x41, 0x10, 0, 1, 1, BE, BE);
    readObject.setAddressWidth(3);
    readObject.setValueWidth(4);
    // A read frame is 1 shifted-slave byte, the address bytes and 1 read byte: 1 + 3 + 1 = 5. The
    // response is the 4 value bytes.
    QCOMPARE(readObject.serializeSize(), 5u);
    QCOMPARE(readObject.deserializeSize(), 4u);

    I2cWriteRegisterComObject write(0x41, 0x10, 0, 0, 1, 1, BE, BE);
    write.setValueWidth(3);
    // A write frame is slave, address and value: 1 + 1 + 3 = 5.
    QCOMPARE(write.serializeSize(), 5u);

    I2cModifyRegisterComObject modify(0x41, 0x10, 0, 0, 0, 1, 1, BE, BE);
    modify.setAddressWidth(2);
    modify.setValueWidth(4);
    // Two width bytes and the slave, the 2 address bytes, and 4 value plus 4 mask bytes.
    QCOMPARE(modify.serializeSize(), 2u + 8u + 3u);

    I2cBlockReadRegisterComObject block(0x41, 0, 1, 1, 1, nullptr, 0, BE, BE);
    block.setBlockParameters(10, 4);
    block.setAddressWidth(2);
    QCOMPARE(block.serializeSize(), 4u);
    // The request is 1 + 2 + 1 = 4 bytes, and the response is 10 values of 4 bytes each = 40.
    QCOMPARE(block.deserializeSize(), 40u);
    // A block too large to count in 32 bits is never accepted as small.
    block.setBlockParameters(0x40000001u, 4);
    // 0x40000001 * 4 is 0x100000004, which does not fit 32 bits. The size saturates at 0xFFFFFFFF
    // instead of wrapping to 4.
    QCOMPARE(block.deserializeSize(), 0xFFFFFFFFu);
}

void TestI2cComObjects::readResponse_data()
{
    QTest::addColumn<int>("valueWidth");
    QTest::addColumn<bool>("littleEndian");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("value");
    QTest::addColumn<QString>("message");

    const QString general = QStringLiteral(" [General error during comobject processing]");
    QTest::newRow("big-endian") << 2 << false << QByteArray::fromHex("1234") << true << 0x1234u << QString();
    QTest::newRow("little-endian") << 2 << true << QByteArray::fromHex("1234") << true << 0x3412u << QString();
    QTest::newRow("four bytes") << 4 << false << QByteArray::fromHex("89abcdef") << true << 0x89ABCDEFu << QString();
    // Answers that are too short or too long are both rejected, and the 0xBEEF set before reading
    // stays in place.
    QTest::newRow("short answer") << 2 << false << QByteArray::fromHex("12") << false << 0xBEEFu
                                  << "The rx len does not match the expected len" + general;
    QTest::newRow("long answer") << 1 << false << QByteArray::fromHex("1234") << false << 0xBEEFu
                                 << "The rx len does not match the expected len" + general;
    // A value width of 5 is refused even when exactly 5 bytes arrive, and with a different message
    // than a length error.
    QTest::newRow("value width 5") << 5 << false << QByteArray::fromHex("0102030405") << false << 0xBEEFu
                                   << "Could not deserialize the value" + general;
}

void TestI2cComObjects::readResponse()
{
    QFETCH(int, valueWidth);
    QFETCH(bool, littleEndian);
    QFETCH(QByteArray, payload);
    QFETCH(bool, ok);
    QFETCH(uint, value);
    QFETCH(QString, message);

    I2cReadRegisterComObject readObject(0x41, 0x10, 0, 1, static_cast<unsigned char>(valueWidth), BE,
                                        littleEndian ? LE : BE);
    // The 0xBEEF sentinel shows whether a failed read touched the stored value.
    readObject.setRegisterValue(0xBEEF);
    QCOMPARE(TelegramHelper::deserializeBytes(&readObject, payload), ok);
    QCOMPARE(readObject.registerValue(), value);
    QCOMPARE(readObject.error().localMessage(), message);
    QCOMPARE(readObject.error().errorCode(), ok ? 0 : 1);
}

void TestI2cComObjects::blockResponse()
{
    I2cBlockReadRegisterComObject block(0x41, 0x20, 1, 2, 3, nullptr, 0, BE, LE);
    const QByteArray answer = QByteArray::fromHex("010203040506");
    QVERIFY(TelegramHelper::deserializeBytes(&block, answer));
    // 3 values of 2 bytes each give 6 stored bytes.
    QCOMPARE(block.dataSize(), 6u);
    // Kept as received: the value byte order is the consumer's business.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(block.data()), 6), answer);

    // A 5-byte answer to a 6-byte block fails and keeps the previously received bytes.
    QVERIFY(!TelegramHelper::deserializeBytes(&block, QByteArray::fromHex("0102030405")));
    QCOMPARE(block.error().localMessage(),
             QStringLiteral("The rx len does not match the expected len [General error during comobject processing]"));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(block.data()), int(block.dataSize())), answer);
}

void TestI2cComObjects::blockDataOperations()
{
    unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    I2cBlockReadRegisterComObject block(0x41, 0x20, 1, 2, 3, bytes, 0, BE, BE);
    // The constructor copies only count * width = 6 of the 8 bytes given.
    QCOMPARE(block.dataSize(), 6u);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(block.data()), 6), QByteArray::fromHex("010203040506"));

    // Changing the block shape drops the stored data, leaving a null pointer and size 0.
    block.setBlockParameters(2, 1);
    QVERIFY(block.data() == nullptr);
    QCOMPARE(block.dataSize(), 0u);
    QCOMPARE(block.valueCount(), 2u);
    QCOMPARE(int(block.valueWidth()), 1);

    // This stores bytes 5 to 8 as four one-byte values. The expected response size follows the new
    // shape: 4 bytes.
    block.setData(bytes + 4, 4, 1);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(block.data()), int(block.dataSize())),
             QByteArray::fromHex("05060708"));
    QCOMPARE(block.deserializeSize(), 4u);

    // Without initial bytes the block has no data buffer at all.
    I2cBlockReadRegisterComObject empty(0x41, 0x20, 1, 2, 3, nullptr, 0, BE, BE);
    QVERIFY(empty.data() == nullptr);
}

void TestI2cComObjects::configRejectsResponseData()
{
    I2cConfigComObject config(2, 2, 0, 0, 0);
    // An empty answer is the only valid response to a config. A single byte is already an error
    // with code 1.
    QVERIFY(TelegramHelper::deserializeBytes(&config, QByteArray()));
    QVERIFY(!config.error().isError());
    QVERIFY(!TelegramHelper::deserializeBytes(&config, QByteArray::fromHex("00")));
    QCOMPARE(config.error().localMessage(),
             QStringLiteral("Should not receive any data [General error during comobject processing]"));
    QCOMPARE(config.error().errorCode(), 1);
}

void TestI2cComObjects::clockModeTexts_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1 << "100KHz";
    QTest::newRow("2") << 2 << "400KHz";
    QTest::newRow("3") << 3 << "1MHz";
    QTest::newRow("4") << 4 << "3.4MHz";
    QTest::newRow("255") << 255 << "custom speed";
    // Modes outside 1 to 4 and 255 are reported as unknown.
    QTest::newRow("0") << 0 << "unknown";
    QTest::newRow("5") << 5 << "unknown";
}

void TestI2cComObjects::clockModeTexts()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QCOMPARE(I2cConfigComObject::clockModeToFrequency(static_cast<unsigned char>(mode)), text);
}

// Each row sets a firmware status and expects it wrapped in the outer firmware error, with the
// row's inner code and text.
void TestI2cComObjects::firmwareStatus_data()
{
    QTest::addColumn<CommandFactory>("factory");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    const QString io = QStringLiteral("I2C IO-Error occurred.");
    const QString timeout = QStringLiteral("Timeout error occurred.");
    const QString wrongParameter = QStringLiteral("Wrong Parameter error.");

    // Status values are passed as signed chars: -3 is 0xFD, -4 is 0xFC and -7 is 0xF9.
    QTest::newRow("read, io error (0xFD)") << readFactory << -3 << -3 << io;
    QTest::newRow("read, timeout (0xFC)") << readFactory << -4 << -4 << timeout;
    QTest::newRow("write, io error") << writeFactory << -3 << -3 << io;
    QTest::newRow("write, timeout") << writeFactory << -4 << -4 << timeout;
    QTest::newRow("modify, io error") << modifyFactory << -3 << -3 << io;
    QTest::newRow("block, timeout") << blockFactory << -4 << -4 << timeout;
    QTest::newRow("config, io error") << configFactory << -3 << -3 << io;
    QTest::newRow("config, timeout") << configFactory << -4 << -4 << timeout;
    QTest::newRow("config, wrong parameter (0xF9)") << configFactory << -7 << -7 << wrongParameter;
    // Only the configuration knows -7; elsewhere it is a plain firmware error.
    QTest::newRow("read, -7 is general") << readFactory << -7 << -7 << "Firmware error occurred";
    QTest::newRow("block, -7 is general") << blockFactory << -7 << -7 << "Firmware error occurred";
    // Positive statuses come from the general table as well: 3 is the size range error.
    QTest::newRow("read, general status 3") << readFactory << 3 << 3 << "The rx/tx size is out of allowed range.";
}

void TestI2cComObjects::firmwareStatus()
{
    QFETCH(CommandFactory, factory);
    QFETCH(int, status);
    QFETCH(int, code);
    QFETCH(QString, text);

    QScopedPointer<SerializableComObject> command(factory());
    // Only the register commands hold a value. The config has none, so the cast gives null for it.
    auto* registerCommand = dynamic_cast<IRegisterComObject*>(command.data());
    if (registerCommand)
        registerCommand->setRegisterValue(0x77);

    // Setting a status builds the error without touching the register value set to 0x77 above.
    command->setStatus(static_cast<char>(status));
    const KelError error = command->error();
    QCOMPARE(error.localMessage(), QStringLiteral("Firmware error occured"));
    QCOMPARE(error.errorCode(), 2);
    QVERIFY(error.hasInnerError());
    QCOMPARE(error.innerError().localMessage(), text);
    QCOMPARE(error.innerError().errorCode(), code);
    QVERIFY(!error.innerError().hasInnerError());
    if (registerCommand)
        QCOMPARE(registerCommand->registerValue(), 0x77u);

    // A fresh command given status 0 reports no error.
    QScopedPointer<SerializableComObject> fresh(factory());
    fresh->setStatus(0);
    QVERIFY(!fresh->error().isError());
}

void TestI2cComObjects::telegramText_data()
{
    QTest::addColumn<CommandFactory>("factory");
    QTest::addColumn<uint>("type");
    QTest::addColumn<QString>("telegram");

    // Every command here uses trace 0x08000000, so the telegram head varies only in protocol id,
    // calling type and telegram type.
    const auto head = [](const char* pid, const char* callingType, const char* telegramType) {
        return QStringLiteral("<Telegram Pid=\"%1\" CallingType=\"%2\" TelegramType=\"%3\" Trace=\"08000000\">")
            .arg(QLatin1String(pid), QLatin1String(callingType), QLatin1String(telegramType));
    };
    // Address 0x1A0 with a little-endian 2-byte width still prints as "1a0": the byte order only
    // appears as AddressEndianess.
    const CommandFactory readFactory = [] {
        SerializableComObject* object = read(0x41, 0x1A0, 2, 2, LE, BE);
        dynamic_cast<IRegisterComObject*>(object)->setRegisterValue(0xBEEF);
        return object;
    };
    const CommandFactory blockFactory = [] {
        const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
        return new I2cBlockReadRegisterComObject(0x29, 0x10, 1, 2, 2, bytes, 0x08000000, BE, LE);
    };
    const QString registerHead = QStringLiteral(
        "<SlaveAddress>41</SlaveAddress><AddressSize>2</AddressSize><Address>1a0</Address><DataSize>2</DataSize>");
    // Little-endian is written as 1 and big-endian as 0.
    const QString order = QStringLiteral("<AddressEndianess>1</AddressEndianess><DataEndianess>0</DataEndianess>");

    QTest::newRow("read request") << readFactory << 0u
                                  << head("61", "RequestAndResponse", "Request") + "<I2cReadRegister>" + registerHead
                                         + order + "</I2cReadRegister></Telegram>";
    // Only the response carries the read value, marked as an out property.
    QTest::newRow("read response") << readFactory << 1u
                                   << head("61", "RequestAndResponse", "Response") + "<I2cReadRegister>" + registerHead
                                          + "<Data OutProperty=\"True\">beef</Data>" + order
                                          + "</I2cReadRegister></Telegram>";
    // A write carries its value as a plain input Data element, "c" for 0x0C.
    QTest::newRow("write request") << CommandFactory([] {
        return new I2cWriteRegisterComObject(0x41, 0x1A0, 0x0C, 0x08000000, 2, 2, LE, BE);
    }) << 0u
                                   << head("61", "FireAndForget", "Request") + "<I2cWriteRegister>" + registerHead
                                          + "<Data>c</Data>" + order + "</I2cWriteRegister></Telegram>";
    QTest::newRow("modify request") << CommandFactory([] {
        return new I2cModifyRegisterComObject(0x41, 0x1A0, 0x80, 0xC0, 0x08000000, 2, 2, LE, BE);
    }) << 0u
                                    << head("6c", "FireAndForget", "Request") + "<I2cModifyRegister>" + registerHead
                                           + "<Data>80</Data><Mask>c0</Mask>" + order
                                           + "</I2cModifyRegister></Telegram>";
    const QString blockBody = QStringLiteral(
        "<I2cBlockRegister><SlaveAddress>29</SlaveAddress><AddressSize>1</AddressSize><Address>10</Address>"
        "<DataSize>2</DataSize><DataCount>2</DataCount><AddressEndianess>0</AddressEndianess>"
        "<DataEndianess>1</DataEndianess>");
    QTest::newRow("block request") << blockFactory << 0u
                                   << head("61", "RequestAndResponse", "Request") + blockBody
                                          + "</I2cBlockRegister></Telegram>";
    // The block response writes the raw stored bytes as one hex string, without applying the value
    // byte order.
    QTest::newRow("block response") << blockFactory << 1u
                                    << head("61", "RequestAndResponse", "Response") + blockBody
                                           + "<Data OutProperty=\"True\">000fa0ff</Data></I2cBlockRegister></Telegram>";
    // The custom speed 400000 is written as hex 61a80, and options 0x10 as "10".
    QTest::newRow("config request")
        << CommandFactory([] { return new I2cConfigComObject(2, 0xFF, 400000, 0x10, 0x08000000); }) << 0u
        << head("62", "RequestAndResponse", "Request")
               + "<I2cConfig><BusID>2</BusID><ClockMode>ff</ClockMode><CustomClockSpeed>61a80</CustomClockSpeed>"
                 "<Options>10</Options></I2cConfig></Telegram>";
}

void TestI2cComObjects::telegramText()
{
    QFETCH(CommandFactory, factory);
    QFETCH(uint, type);
    QFETCH(QString, telegram);

    QScopedPointer<SerializableComObject> command(factory());
    QCOMPARE(telegramOf(command.data(), type), telegram);
}

// Each source is paired with a blank whose fields all differ, so a round trip that skips any field
// shows up as a difference.
void TestI2cComObjects::telegramRoundTrip_data()
{
    QTest::addColumn<CommandFactory>("source");
    QTest::addColumn<CommandFactory>("blank");
    QTest::addColumn<uint>("type");

    const CommandFactory readSource = [] {
        SerializableComObject* object = read(0x29, 0x12345678, 4, 3, LE, LE);
        dynamic_cast<IRegisterComObject*>(object)->setRegisterValue(0xABCDEF);
        return object;
    };
    const CommandFactory readBlank = [] { return read(0, 0, 1, 1); };
    const CommandFactory writeSource = [] {
        // Address 0xFFFFFFFF tests that the full 4-byte range survives the text form.
        return new I2cWriteRegisterComObject(0x7F, 0xFFFFFFFF, 0x1, 0x08000000, 4, 4, BE, LE);
    };
    const CommandFactory writeBlank = [] { return new I2cWriteRegisterComObject(0, 0, 0, 0x08000000, 0, 0, BE, BE); };
    const CommandFactory modifySource = [] {
        return new I2cModifyRegisterComObject(0x41, 0x0100, 0xA5A5, 0xF0F0, 0x08000000, 2, 2, LE, BE);
    };
    const CommandFactory modifyBlank = [] {
        return new I2cModifyRegisterComObject(0, 0, 0, 0, 0x08000000, 0, 0, BE, BE);
    };
    const CommandFactory blockSource = [] {
        const unsigned char bytes[] = {1, 2, 3, 4, 5, 6};
        return new I2cBlockReadRegisterComObject(0x29, 0x80, 2, 3, 2, bytes, 0x08000000, LE, LE);
    };
    const CommandFactory blockBlank = [] {
        return new I2cBlockReadRegisterComObject(0, 0, 1, 1, 0, nullptr, 0x08000000, BE, BE);
    };
    const CommandFactory configSource = [] { return new I2cConfigComObject(3, 0xFF, 3400000, 0x81, 0x08000000); };
    const CommandFactory configBlank = [] { return new I2cConfigComObject(0, 0, 0, 0, 0x08000000); };

    QTest::newRow("read request") << readSource << readBlank << 0u;
    QTest::newRow("read response") << readSource << readBlank << 1u;
    QTest::newRow("write") << writeSource << writeBlank << 0u;
    QTest::newRow("modify") << modifySource << modifyBlank << 0u;
    QTest::newRow("block request") << blockSource << blockBlank << 0u;
    QTest::newRow("block response") << blockSource << blockBlank << 1u;
    // Write and modify have no response telegram, so only requests are round-tripped for them.
    QTest::newRow("config") << configSource << configBlank << 0u;
}

void TestI2cComObjects::telegramRoundTrip()
{
    QFETCH(CommandFactory, source);
    QFETCH(CommandFactory, blank);
    QFETCH(uint, type);

    QScopedPointer<SerializableComObject> original(source());
    QScopedPointer<SerializableComObject> copy(blank());
    const QString telegram = telegramOf(original.data(), type);
    QVERIFY(!telegram.isEmpty());
    // moveTo reaches the Telegram element. readNextStartElement then steps onto the command
    // element, which is where xmlDeserialize expects to start.
    QXmlStreamReader reader(telegram);
    QVERIFY(TelegramHelper::moveTo(reader, QStringLiteral("Telegram")));
    reader.readNextStartElement();
    QVERIFY(dynamic_cast<IXmlSerializable*>(copy.data())->xmlDeserialize(&reader));
    // Every property is in the telegram, so equal telegrams mean equal objects.
    QCOMPARE(telegramOf(copy.data(), type), telegram);
    // And the wire form follows.
    QCOMPARE(TelegramHelper::requestPayload(copy.data()).toHex(),
             TelegramHelper::requestPayload(original.data()).toHex());
}

// Rows give children for one command element. A rejected telegram must leave the command exactly
// as it was, judged by its full response telegram.
void TestI2cComObjects::rejectedTelegramChangesNothing_data()
{
    QTest::addColumn<CommandFactory>("factory");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("children");
    QTest::addColumn<bool>("result");

    const QString common = QStringLiteral(
        "<SlaveAddress>29</SlaveAddress><AddressSize>2</AddressSize><Address>100</Address><DataSize>1</DataSize>"
        "<AddressEndianess>1</AddressEndianess><DataEndianess>1</DataEndianess>");

    // Data is optional for a read, since a request telegram has none. Since readFactory uses slave
    // 0x41, success must change the telegram.
    QTest::newRow("read without data is a request") << readFactory << "I2cReadRegister" << common << true;
    // 0x1ff does not fit the byte-wide slave address.
    QTest::newRow("read, slave address 1ff")
        << readFactory << "I2cReadRegister" << QString(common).replace(">29<", ">1ff<") << false;
    QTest::newRow("read, address missing")
        << readFactory << "I2cReadRegister" << QString(common).remove("<Address>100</Address>") << false;
    // A write's value is required input, so a telegram without Data is refused.
    QTest::newRow("write without data") << writeFactory << "I2cWriteRegister" << common << false;
    QTest::newRow("write, data not hex") << writeFactory << "I2cWriteRegister" << common + "<Data>xyz</Data>" << false;
    QTest::newRow("modify without mask") << modifyFactory << "I2cModifyRegister" << common + "<Data>1</Data>" << false;
    QTest::newRow("block without count") << blockFactory << "I2cBlockRegister" << common << false;
    // Two values of width 1 need 2 bytes, but "010203" holds 3.
    QTest::newRow("block data of the wrong size")
        << blockFactory << "I2cBlockRegister" << common + "<DataCount>2</DataCount><Data>010203</Data>" << false;
    QTest::newRow("block data not hex") << blockFactory << "I2cBlockRegister"
                                        << common + "<DataCount>2</DataCount><Data>01zz</Data>" << false;
    QTest::newRow("config without options") << configFactory << "I2cConfig"
                                            << "<BusID>1</BusID><ClockMode>1</ClockMode>"
                                               "<CustomClockSpeed>0</CustomClockSpeed>"
                                            << false;
    // "100000000" is 0x100000000, one more than 32 bits can hold.
    QTest::newRow("config, speed beyond 32 bits") << configFactory << "I2cConfig"
                                                  << "<BusID>1</BusID><ClockMode>1</ClockMode>"
                                                     "<CustomClockSpeed>100000000</CustomClockSpeed>"
                                                     "<Options>0</Options>"
                                                  << false;
}

void TestI2cComObjects::rejectedTelegramChangesNothing()
{
    QFETCH(CommandFactory, factory);
    QFETCH(QString, element);
    QFETCH(QString, children);
    QFETCH(bool, result);

    QScopedPointer<SerializableComObject> command(factory());
    auto* xml = dynamic_cast<IXmlSerializable*>(command.data());
    // The response form (type 1) is used as a snapshot because it includes the most properties.
    const QString before = telegramOf(command.data(), 1);
    const QString document = QStringLiteral("<Telegram><%1>%2</%1></Telegram>").arg(element, children);
    QCOMPARE(TelegramHelper::readBack(xml, document, element), result);
    // On failure nothing may change, including fields read before the bad one.
    if (!result)
        QCOMPARE(telegramOf(command.data(), 1), before);
    else
        QVERIFY(telegramOf(command.data(), 1) != before);
}

void TestI2cComObjects::blockTelegramReplacesData()
{
    // The telegram describes the whole block; bytes of an earlier answer do not remain.
    const unsigned char old[] = {9, 9};
    I2cBlockReadRegisterComObject block(0x41, 0, 1, 1, 2, old, 0, BE, BE);
    const QString common = QStringLiteral(
        "<SlaveAddress>29</SlaveAddress><AddressSize>1</AddressSize><Address>10</Address><DataSize>1</DataSize>"
        "<DataCount>2</DataCount><AddressEndianess>0</AddressEndianess><DataEndianess>0</DataEndianess>");
    const QString withData =
        "<Telegram><I2cBlockRegister>" + common + "<Data>0102</Data></I2cBlockRegister></Telegram>";
    // The old bytes 09 09 are replaced by 01 02 from the telegram.
    QVERIFY(TelegramHelper::readBack(&block, withData, QStringLiteral("I2cBlockRegister")));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(block.data()), int(block.dataSize())),
             QByteArray::fromHex("0102"));

    const QString withoutData = "<Telegram><I2cBlockRegister>" + common + "</I2cBlockRegister></Telegram>";
    // Without a Data element the block drops its bytes, while the other fields are still taken
    // from the telegram.
    QVERIFY(TelegramHelper::readBack(&block, withoutData, QStringLiteral("I2cBlockRegister")));
    QVERIFY(block.data() == nullptr);
    QCOMPARE(int(block.i2cSlaveAddress()), 0x29);
    QCOMPARE(block.startAddress(), 0x10u);
}

void TestI2cComObjects::providerMakesConfiguredCommands()
{
    I2cComObjectProvider provider;
    QVERIFY(!provider.isInitialized());
    // The arguments are slave, value width, address width, address order and value order, as the
    // checks below show.
    provider.setConfiguration(0x29, 2, 1, LE, BE);
    QVERIFY(provider.isInitialized());

    QScopedPointer<IRegisterComObject> readObject(provider.createReadRegisterObject());
    auto* i2cRead = dynamic_cast<I2cReadRegisterComObject*>(readObject.data());
    QVERIFY(i2cRead);
    QCOMPARE(int(i2cRead->i2cSlaveAddress()), 0x29);
    QCOMPARE(int(readObject->valueWidth()), 2);
    QCOMPARE(int(readObject->addressWidth()), 1);
    QCOMPARE(readObject->addressEndianess(), LE);
    QCOMPARE(readObject->valueEndianess(), BE);
    QCOMPARE(readObject->registerAddress(), 0u);
    QCOMPARE(readObject->registerValue(), 0u);
    // Commands from the provider always carry trace 0x08000000.
    QCOMPARE(readObject->tracePattern(), 0x08000000u);
    QCOMPARE(readObject->callingType(), IComObject::RequestAndResponse);

    QScopedPointer<IRegisterComObject> writeObject(provider.createWriteRegisterObject());
    auto* i2cWrite = dynamic_cast<I2cWriteRegisterComObject*>(writeObject.data());
    QVERIFY(i2cWrite);
    QCOMPARE(int(i2cWrite->i2cSlaveAddress()), 0x29);
    QCOMPARE(writeObject->tracePattern(), 0x08000000u);
    // The register layer fills in address and value, then the frame follows them.
    writeObject->setRegisterAddress(0x10);
    writeObject->setRegisterValue(0x1234);
    // 0x29 shifted left once is 0x52, followed by address 10 and value 0x1234 big-endian in the
    // configured 2 bytes.
    QCOMPARE(TelegramHelper::requestPayload(i2cWrite).toHex(), QByteArray("52101234"));

    QScopedPointer<IModifyRegisterComObject> modifyObject(provider.createModifyRegisterObject());
    QVERIFY(dynamic_cast<I2cModifyRegisterComObject*>(modifyObject.data()));
    // A new modify command starts with mask 0.
    QCOMPARE(modifyObject->mask(), 0u);
    QCOMPARE(int(modifyObject->valueWidth()), 2);
    QCOMPARE(modifyObject->tracePattern(), 0x08000000u);

    QScopedPointer<IBlockRegisterComObject> blockObject(provider.createBlockRegisterObject());
    auto* i2cBlock = dynamic_cast<I2cBlockReadRegisterComObject*>(blockObject.data());
    QVERIFY(i2cBlock);
    // A provider block starts with no data and a count of 0, but takes its width and byte orders
    // from the configuration.
    QVERIFY(blockObject->data() == nullptr);
    QCOMPARE(blockObject->valueCount(), 0u);
    QCOMPARE(int(blockObject->valueWidth()), 2);
    QCOMPARE(blockObject->addressEndianess(), LE);
    QCOMPARE(blockObject->tracePattern(), 0x08000000u);

    // Reconfiguring affects only commands made afterwards.
    provider.setConfiguration(0x30, 1, 2, BE, LE);
    QScopedPointer<IRegisterComObject> second(provider.createReadRegisterObject());
    QCOMPARE(int(dynamic_cast<I2cReadRegisterComObject*>(second.data())->i2cSlaveAddress()), 0x30);
    QCOMPARE(int(second->addressWidth()), 2);
    // An object made earlier keeps the slave it was built with.
    QCOMPARE(int(i2cRead->i2cSlaveAddress()), 0x29);
}

void TestI2cComObjects::fatalAssertions_data()
{
    QTest::addColumn<QByteArray>("deathCase");
    QTest::addColumn<QByteArray>("message");

    // All four provider create calls share the same assertion for a missing configuration.
    const QByteArray notInitialized("ComObjectProvider is not initialized.");
    QTest::newRow("write has no response")
        << QByteArray("writeDeserialize") << QByteArray("WriteRegister has no result. Deserialize not supported.");
    QTest::newRow("modify has no response")
        << QByteArray("modifyDeserialize")
        << QByteArray("I2cModifyRegisterComObject has no result. Deserialize not supported.");
    QTest::newRow("block telegram without writer") << QByteArray("blockNullWriter") << QByteArray("xml is Null!");
    QTest::newRow("block data from nowhere") << QByteArray("blockNullData") << QByteArray("buffer is Null!");
    QTest::newRow("read response without buffer") << QByteArray("readNullBuffer") << QByteArray("buffer is Null!");
    QTest::newRow("provider read unconfigured") << QByteArray("providerRead") << notInitialized;
    QTest::newRow("provider write unconfigured") << QByteArray("providerWrite") << notInitialized;
    QTest::newRow("provider modify unconfigured") << QByteArray("providerModify") << notInitialized;
    QTest::newRow("provider block unconfigured") << QByteArray("providerBlock") << notInitialized;
}

void TestI2cComObjects::fatalAssertions()
{
    QFETCH(QByteArray, deathCase);
    QFETCH(QByteArray, message);
    // Each death case is run by name and must crash. The message must appear after "Message: ",
    // and the source path confirms the assertion came from the I2C command sources.
    const DeathTest::Result result = DeathTest::run(deathCase.constData());
    QVERIFY(result.crashed);
    QVERIFY2(result.standardError.contains("Message: " + message), result.standardError.constData());
    QVERIFY(result.standardError.contains("Assert in: Communication/I2c/"));
}

KEL_DEATH_TEST_MAIN(TestI2cComObjects)
#include "tst_i2ccomobjects.moc"
