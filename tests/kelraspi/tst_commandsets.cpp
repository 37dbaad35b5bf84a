// SPDX-License-Identifier: GPL-3.0-or-later
// The command sets of the EVM stack in the command registry: every
// registered command converts object -> telegram -> CommandInfo -> object
// with the values written out by hand, and edits of its info are validated
// through the registry.

#include "Commands/configuremodulecomobject.h"
#include "Commands/evmcommandsets.h"
#include "Commands/getactivemodulescomobject.h"
#include "Commands/raspicontrolcommandset.h"
#include "Commands/updatecommanagercomobject.h"
#include "Commands/uploadfilecomobject.h"

#include "Communication/Control/firmwarenumbercomobject.h"
#include "Communication/Control/resetfwcomobject.h"
#include "Communication/I2c/i2cblockreadregistercomobject.h"
#include "Communication/I2c/i2cconfigcomobject.h"
#include "Communication/I2c/i2cmodifyregistercomobject.h"
#include "Communication/I2c/i2creadregistercomobject.h"
#include "Communication/I2c/i2cregistercommandset.h"
#include "Communication/I2c/i2cwriteregistercomobject.h"
#include "Communication/commandinfo.h"
#include "Communication/commandmanager.h"
#include "Communication/ixmlserializable.h"
#include "Communication/serializablecomobject.h"
#include "Communication/streamflushobject.h"
#include "Tracing/traceprogrammer.h"

#include "telegramhelper.h"

#include <QtTest>

#include <functional>
#include <memory>

using namespace KelCore::Communication;
using namespace KelCore::Communication::I2c;
using namespace KelRasPi::Commands;
using KelCore::Communication::Control::FirmwareNumberComObject;
using KelCore::Communication::Control::ResetFwComObject;

using Properties = QMap<QString, QString>;
using ObjectFactory = std::function<SerializableComObject*()>;
// Registers the factory type with Qt's meta-type system so that roundTrip_data can store an
// ObjectFactory in a QTest column and roundTrip can read it back with QFETCH.
Q_DECLARE_METATYPE(ObjectFactory)

namespace {

// Takes ownership of a raw pointer returned by the registry, so every info or object a test
// creates is freed when the test ends. A null pointer gives an empty unique_ptr, which the QVERIFY
// checks then read as false.
template <typename T>
std::unique_ptr<T> own(T* pointer)
{
    return std::unique_ptr<T>(pointer);
}

// These aliases keep the register constructor calls short. The round-trip rows expect BigEndian to
// be written as "0" and LittleEndian as "1".
const IRegisterComObject::Endianess BE = IRegisterComObject::BigEndian;
const IRegisterComObject::Endianess LE = IRegisterComObject::LittleEndian;

// Serializes an object straight through its own xmlSerialize, without going through the registry,
// so that a test can choose the telegram type. Type 1 gives a telegram whose TelegramType reads
// "Response". A failed serialization gives an empty string, which the registry then has to turn
// down.
QString telegramOf(IComObject* object, unsigned int telegramType)
{
    QString text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    return dynamic_cast<IXmlSerializable*>(object)->xmlSerialize(&writer, telegramType) ? text : QString();
}

} // namespace

// Most slots work on the process-wide CommandManager::instance(). initTestCase fills it once, and
// registrationOfTheEvmStack expects the names of exactly one registration.
class TestCommandSets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void namesOfTheEvmSet();
    void registrationOfTheEvmStack();
    void prototypes_data();
    void prototypes();
    void roundTrip_data();
    void roundTrip();
    void responseTelegramsCarryOutProperties();
    void unknownNames();
    void editsAreValidated_data();
    void editsAreValidated();
};

// Runs before every other slot, so each registry test below finds the whole EVM stack registered
// in the singleton.
void TestCommandSets::initTestCase()
{
    registerEvmCommandSets();
}

// Builds a private manager that holds only the EVM control set. The set lives in an inner block,
// so it is destroyed before the names are read. The test therefore checks that the manager still
// reports those names afterwards.
void TestCommandSets::namesOfTheEvmSet()
{
    CommandManager manager;
    {
        RasPiControlCommandSet local;
        manager.registerCommandSet(&local);
    }
    // The names come in ascending order and are spelled as registered. unknownNames relies on
    // "UpdateComManger" being the registered spelling.
    QCOMPARE(manager.commandSet()->commandNames(),
             (QStringList{"ConfigureModule", "GetActiveModule", "UpdateComManger", "UploadFile"}));
}

void TestCommandSets::registrationOfTheEvmStack()
{
    // The stream control set, then the EVM control set (each in ascending
    // order; the root set holds none of its own), then the register set.
    const QStringList expected{"FirmwareNumber",   "I2cConfig",         "Reset",           "StreamFlush",
                               "ConfigureModule",  "GetActiveModule",   "UpdateComManger", "UploadFile",
                               "I2cBlockRegister", "I2cModifyRegister", "I2cReadRegister", "I2cWriteRegister"};
    // The expected list shows how the root set chains its child sets in registration order,
    // without sorting across them.
    QCOMPARE(CommandManager::instance()->commandSet()->commandNames(), expected);
    // A second call (a second control logic) registers nothing again.
    registerEvmCommandSets();
    QCOMPARE(CommandManager::instance()->commandSet()->commandNames(), expected);

    // When a manager is passed in, the same sets go into that manager, and the list matches the
    // singleton's.
    CommandManager own;
    registerEvmCommandSets(&own);
    QCOMPARE(own.commandSet()->commandNames(), expected);
}

// Each row pairs the four root properties of a fresh command with its command-specific defaults.
// All values are hex text without a prefix.
void TestCommandSets::prototypes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Properties>("root");
    QTest::addColumn<Properties>("values");

    // Every prototype is a request, so the helper always sets TelegramType to "Request". Only Pid,
    // CallingType and Trace differ between rows.
    const auto root = [](const char* pid, const char* callingType, const char* trace) {
        return Properties{{"Pid", pid}, {"CallingType", callingType}, {"TelegramType", "Request"}, {"Trace", trace}};
    };
    QTest::newRow("I2cConfig") << "I2cConfig" << root("62", "RequestAndResponse", "08000000")
                               << Properties{
                                      {"BusID", "0"}, {"ClockMode", "1"}, {"CustomClockSpeed", "0"}, {"Options", "0"}};
    QTest::newRow("StreamFlush") << "StreamFlush" << root("7f", "FireAndForget", "80000000") << Properties{};
    QTest::newRow("Reset") << "Reset" << root("65", "FireAndForget", "40000000") << Properties{{"Objects", "0"}};
    QTest::newRow("FirmwareNumber") << "FirmwareNumber" << root("67", "RequestAndResponse", "40000000") << Properties{};
    QTest::newRow("ConfigureModule") << "ConfigureModule" << root("41", "RequestAndResponse", "02000000")
                                     << Properties{{"ModuleAction", "0"}, {"ModuleType", "0"}, {"ModuleName", ""}};
    QTest::newRow("GetActiveModule") << "GetActiveModule" << root("42", "RequestAndResponse", "02000000")
                                     << Properties{{"ModuleType", "0"}};
    QTest::newRow("UpdateComManger") << "UpdateComManger" << root("43", "FireAndForget", "02000000")
                                     << Properties{{"FileName", ""}};
    // MaxDataSize defaults to "400", which is 1024 written in hex, the same maximum the round-trip
    // row passes as 1024.
    QTest::newRow("UploadFile") << "UploadFile" << root("40", "RequestAndResponse", "02000000")
                                << Properties{{"FileName", ""},  {"PacketOptions", "0"}, {"FileSize", "0"},
                                              {"DataSize", "0"}, {"MaxDataSize", "400"}, {"Data", ""}};
    // The four register commands share these six defaults. Each row copies them and adds its own
    // fields: the write adds Data, the modify adds Data and Mask, and the block read adds
    // DataCount.
    const Properties registerHead{{"SlaveAddress", "0"}, {"AddressSize", "1"},      {"Address", "0"},
                                  {"DataSize", "1"},     {"AddressEndianess", "0"}, {"DataEndianess", "0"}};
    QTest::newRow("I2cReadRegister") << "I2cReadRegister" << root("61", "RequestAndResponse", "08000000")
                                     << registerHead;
    Properties write = registerHead;
    write.insert("Data", "0");
    QTest::newRow("I2cWriteRegister") << "I2cWriteRegister" << root("61", "FireAndForget", "08000000") << write;
    Properties modify = write;
    modify.insert("Mask", "0");
    QTest::newRow("I2cModifyRegister") << "I2cModifyRegister" << root("6c", "FireAndForget", "08000000") << modify;
    Properties block = registerHead;
    block.insert("DataCount", "1");
    QTest::newRow("I2cBlockRegister") << "I2cBlockRegister" << root("61", "RequestAndResponse", "08000000") << block;
}

void TestCommandSets::prototypes()
{
    QFETCH(QString, name);
    QFETCH(Properties, root);
    QFETCH(Properties, values);

    // createCommand hands back a new CommandInfo that the caller owns, or null for a name that is
    // not registered.
    const auto info = own(CommandManager::instance()->createCommand(name));
    QVERIFY(info);
    QCOMPARE(info->name, name);
    // The root properties are merged into the row's values, so a single QMap comparison catches
    // any missing, wrong or extra property.
    Properties expected = values;
    for (auto it = root.constBegin(); it != root.constEnd(); ++it)
        expected.insert(it.key(), it.value());
    QCOMPARE(info->properties(), expected);
    // A fresh prototype carries no answer fields and no comment.
    QVERIFY(info->outPropertyNames().isEmpty());
    QVERIFY(info->comment.isEmpty());
}

// Each row has a factory that builds a new object for every run, the expected property values, and
// the names of the properties that must be typed "text". Every other property is expected to be
// typed "hex".
void TestCommandSets::roundTrip_data()
{
    QTest::addColumn<ObjectFactory>("make");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Properties>("values");
    QTest::addColumn<Properties>("textProperties");

    // Decimal inputs show up as lowercase hex: 0xFF becomes "ff", 400000 becomes "61a80" and 1
    // becomes "1".
    QTest::newRow("I2cConfig")
        << ObjectFactory([] { return new I2cConfigComObject(2, 0xFF, 400000, 1, 0x8000000); }) << "I2cConfig"
        << Properties{{"BusID", "2"}, {"ClockMode", "ff"}, {"CustomClockSpeed", "61a80"}, {"Options", "1"}}
        << Properties{};
    QTest::newRow("StreamFlush") << ObjectFactory([] { return new StreamFlushObject(); }) << "StreamFlush"
                                 << Properties{} << Properties{};
    QTest::newRow("Reset") << ObjectFactory([] { return new ResetFwComObject(0x2A, 0x40000000); }) << "Reset"
                           << Properties{{"Objects", "2a"}} << Properties{};
    QTest::newRow("FirmwareNumber") << ObjectFactory([] { return new FirmwareNumberComObject(0x100); })
                                    << "FirmwareNumber" << Properties{} << Properties{};
    QTest::newRow("ConfigureModule") << ObjectFactory([] { return new ConfigureModuleComObject("tof", 1, 2); })
                                     << "ConfigureModule"
                                     << Properties{{"ModuleAction", "1"}, {"ModuleType", "2"}, {"ModuleName", "tof"}}
                                     << Properties{{"ModuleName", "text"}};
    QTest::newRow("GetActiveModule") << ObjectFactory([] { return new GetActiveModulesComObject(3); })
                                     << "GetActiveModule" << Properties{{"ModuleType", "3"}} << Properties{};
    QTest::newRow("UpdateComManger") << ObjectFactory([] { return new UpdateComManagerComObject("usb"); })
                                     << "UpdateComManger" << Properties{{"FileName", "usb"}}
                                     << Properties{{"FileName", "text"}};
    // The three content bytes make DataSize "3" and Data "0102ff". The maximum of 1024 appears as
    // "400", and the space in the file name survives because the name is typed text.
    QTest::newRow("UploadFile") << ObjectFactory([] {
        return new UploadFileComObject(QByteArray::fromHex("0102ff"), 3, "/home/kel/a b.zip", 5, 1024);
    }) << "UploadFile"
                                << Properties{{"FileName", "/home/kel/a b.zip"},
                                              {"PacketOptions", "3"},
                                              {"FileSize", "5"},
                                              {"DataSize", "3"},
                                              {"MaxDataSize", "400"},
                                              {"Data", "0102ff"}}
                                << Properties{{"FileName", "text"}};
    QTest::newRow("I2cReadRegister") << ObjectFactory([] {
        return new I2cReadRegisterComObject(0x29, 0x10, 0x08000000, 1, 2, BE, LE);
    }) << "I2cReadRegister" << Properties{{"SlaveAddress", "29"}, {"AddressSize", "1"},      {"Address", "10"},
                                          {"DataSize", "2"},      {"AddressEndianess", "0"}, {"DataEndianess", "1"}}
                                     << Properties{};
    QTest::newRow("I2cWriteRegister") << ObjectFactory([] {
        return new I2cWriteRegisterComObject(0x29, 0x102, 0xA5, 0x08000000, 2, 1, LE, BE);
    }) << "I2cWriteRegister" << Properties{{"SlaveAddress", "29"}, {"AddressSize", "2"}, {"Address", "102"},
                                           {"DataSize", "1"},      {"Data", "a5"},       {"AddressEndianess", "1"},
                                           {"DataEndianess", "0"}}
                                      << Properties{};
    QTest::newRow("I2cModifyRegister") << ObjectFactory([] {
        return new I2cModifyRegisterComObject(0x29, 0x10, 0x80, 0xC0, 0x08000000, 1, 1, BE, BE);
    }) << "I2cModifyRegister" << Properties{{"SlaveAddress", "29"},    {"AddressSize", "1"},  {"Address", "10"},
                                            {"DataSize", "1"},         {"Data", "80"},        {"Mask", "c0"},
                                            {"AddressEndianess", "0"}, {"DataEndianess", "0"}}
                                       << Properties{};
    // A block read with no destination buffer still round-trips. Its DataCount of 3 shows up as
    // "3".
    QTest::newRow("I2cBlockRegister") << ObjectFactory([] {
        return new I2cBlockReadRegisterComObject(0x29, 0x20, 1, 2, 3, nullptr, 0x08000000, BE, BE);
    }) << "I2cBlockRegister" << Properties{{"SlaveAddress", "29"}, {"AddressSize", "1"}, {"Address", "20"},
                                           {"DataSize", "2"},      {"DataCount", "3"},   {"AddressEndianess", "0"},
                                           {"DataEndianess", "0"}}
                                      << Properties{};
}

void TestCommandSets::roundTrip()
{
    QFETCH(ObjectFactory, make);
    QFETCH(QString, name);
    QFETCH(Properties, values);
    QFETCH(Properties, textProperties);

    CommandManager* registry = CommandManager::instance();
    // The factory's object is owned here. Its comment is set before serialization, so the test
    // also checks that the comment travels through the telegram into info->comment.
    const std::unique_ptr<SerializableComObject> object(make());
    object->setComment(QStringLiteral("from the test"));
    const QString telegram = registry->convertToXml(object.get());
    QVERIFY(!telegram.isEmpty());

    // Telegram -> info: every property by hand, typed "hex" unless said.
    const auto info = own(registry->convertToCommandInfo(telegram));
    QVERIFY(info);
    QCOMPARE(info->name, name);
    QCOMPARE(info->comment, QStringLiteral("from the test"));
    // The Pid is the protocol number in lowercase hex without padding; for example, 0x40 gives
    // "40".
    QCOMPARE(info->getPropertyValue(QStringLiteral("Pid")), QString::number(object->protocol(), 16));
    QCOMPARE(info->getPropertyValue(QStringLiteral("TelegramType")), QStringLiteral("Request"));
    // The four root properties are stripped, and what remains must equal the row's values exactly.
    Properties requestValues = info->properties();
    for (const char* rootName : {"Pid", "CallingType", "TelegramType", "Trace"})
        requestValues.remove(QLatin1String(rootName));
    QCOMPARE(requestValues, values);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        QCOMPARE(info->getPropertyType(it.key()), textProperties.value(it.key(), QStringLiteral("hex")));

    // Info -> object -> telegram: the same command again.
    const auto rebuilt = own(registry->convertToComObject(info.get()));
    QVERIFY(rebuilt);
    QCOMPARE(registry->convertToXml(rebuilt.get()), telegram);
    // Telegram -> object directly.
    const auto direct = own(registry->convertToComObject(telegram));
    QVERIFY(direct);
    QCOMPARE(registry->convertToXml(direct.get()), telegram);
    QCOMPARE(TelegramHelper::requestPayload(dynamic_cast<ISerializable*>(direct.get())),
             TelegramHelper::requestPayload(object.get()));
}

// Response telegrams must list the answer fields as out-properties. They must also convert back
// into the command they answer, and TraceProgrammer must be able to turn them into a request
// again.
void TestCommandSets::responseTelegramsCarryOutProperties()
{
    CommandManager* registry = CommandManager::instance();

    FirmwareNumberComObject firmware(0x40000000);
    // The firmware object is fed the three answer bytes 01 02 03. Minor is then expected to read
    // "2".
    QVERIFY(TelegramHelper::deserializeBytes(&firmware, QByteArray::fromHex("010203")));
    const auto firmwareInfo = own(registry->convertToCommandInfo(telegramOf(&firmware, 1)));
    QVERIFY(firmwareInfo);
    QCOMPARE(firmwareInfo->getPropertyValue(QStringLiteral("TelegramType")), QStringLiteral("Response"));
    QCOMPARE(firmwareInfo->outPropertyNames(), (QStringList{"Major", "Minor", "Marker"}));
    QCOMPARE(firmwareInfo->getPropertyValue(QStringLiteral("Minor")), QStringLiteral("2"));
    // The response reads back as the command it answers, with its values.
    const auto firmwareBack =
        own(dynamic_cast<FirmwareNumberComObject*>(registry->convertToComObject(telegramOf(&firmware, 1))));
    QVERIFY(firmwareBack);
    // Read back from the response telegram, the object reports the same answer as the one that
    // produced it, 0x010203.
    QCOMPARE(firmwareBack->get(), 0x010203u);

    GetActiveModulesComObject active(3);
    // The answer is "tof" followed by its terminating zero. It appears as a text out-property.
    QVERIFY(TelegramHelper::deserializeBytes(&active, QByteArray("tof\0", 4)));
    const auto activeInfo = own(registry->convertToCommandInfo(telegramOf(&active, 1)));
    QVERIFY(activeInfo);
    QCOMPARE(activeInfo->outPropertyNames(), QStringList{QStringLiteral("ModuleName")});
    QCOMPARE(activeInfo->getPropertyValue(QStringLiteral("ModuleName")), QStringLiteral("tof"));
    QCOMPARE(activeInfo->getPropertyType(QStringLiteral("ModuleName")), QStringLiteral("text"));

    I2cReadRegisterComObject read(0x29, 0x10, 0x08000000, 1, 2, BE, BE);
    // With a DataSize of 2, the two answer bytes 12 34 come back as the single hex value "1234".
    QVERIFY(TelegramHelper::deserializeBytes(&read, QByteArray::fromHex("1234")));
    const auto readInfo = own(registry->convertToCommandInfo(telegramOf(&read, 1)));
    QVERIFY(readInfo);
    QCOMPARE(readInfo->outPropertyNames(), QStringList{QStringLiteral("Data")});
    QCOMPARE(readInfo->getPropertyValue(QStringLiteral("Data")), QStringLiteral("1234"));

    // Made into a request again (as a program does), the answer is gone and
    // the command is the one that was sent.
    KelCore::Tracing::TraceProgrammer::filterAndTransform(readInfo.get());
    QCOMPARE(readInfo->getPropertyValue(QStringLiteral("TelegramType")), QStringLiteral("Request"));
    QVERIFY(!readInfo->containsProperty(QStringLiteral("Data")));
    const auto request = own(registry->convertToComObject(readInfo.get()));
    QVERIFY(request);
    // The request built from the transformed info must produce these fixed three bytes, which is
    // the payload of the read command that was sent.
    QCOMPARE(TelegramHelper::requestPayload(dynamic_cast<ISerializable*>(request.get())).toHex(), QByteArray("521053"));
}

// Name lookup is exact and case-sensitive. The correctly spelled "UpdateComManager", an empty
// name, the lowercase "uploadfile", a telegram with an unregistered element and an info with an
// unregistered name all give null.
void TestCommandSets::unknownNames()
{
    CommandManager* registry = CommandManager::instance();
    QVERIFY(!own(registry->createCommand(QStringLiteral("UpdateComManager"))));
    QVERIFY(!own(registry->createCommand(QString())));
    QVERIFY(!own(registry->commandSet()->createObject(QStringLiteral("uploadfile"))));
    QVERIFY(!own(registry->convertToComObject(
        QStringLiteral("<Telegram Pid=\"44\" CallingType=\"FireAndForget\" TelegramType=\"Request\" Trace=\"02000000\">"
                       "<ShutdownEvm/></Telegram>"))));
    CommandInfo info(QStringLiteral("ShutdownEvm"));
    QVERIFY(!own(registry->convertToComObject(&info)));
}

// Values are hex text. The module type accepts "7" but refuses "100", which is 256 and does not
// fit a byte. Upload data of "" matches the default DataSize of 0, while "00" is one byte more
// than that. An empty ClockMode is refused.
void TestCommandSets::editsAreValidated_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("module type") << "GetActiveModule"
                                 << "ModuleType"
                                 << "7" << true;
    QTest::newRow("module type beyond a byte") << "GetActiveModule"
                                               << "ModuleType"
                                               << "100" << false;
    QTest::newRow("module type not hexadecimal") << "GetActiveModule"
                                                 << "ModuleType"
                                                 << "x1" << false;
    QTest::newRow("module name") << "ConfigureModule"
                                 << "ModuleName"
                                 << "camera" << true;
    QTest::newRow("trace pattern") << "Reset"
                                   << "Trace"
                                   << "1" << true;
    QTest::newRow("trace pattern not hexadecimal") << "Reset"
                                                   << "Trace"
                                                   << "zz" << false;
    QTest::newRow("upload data matching its size") << "UploadFile"
                                                   << "Data"
                                                   << "" << true;
    QTest::newRow("upload data beyond its size") << "UploadFile"
                                                 << "Data"
                                                 << "00" << false;
    QTest::newRow("register data width") << "I2cWriteRegister"
                                         << "DataSize"
                                         << "2" << true;
    QTest::newRow("clock mode") << "I2cConfig"
                                << "ClockMode"
                                << "ff" << true;
    QTest::newRow("clock mode empty") << "I2cConfig"
                                      << "ClockMode"
                                      << "" << false;
}

void TestCommandSets::editsAreValidated()
{
    QFETCH(QString, name);
    QFETCH(QString, property);
    QFETCH(QString, value);
    QFETCH(bool, accepted);

    // Commands created through a TraceProgrammer carry a validator; the isSet check makes sure one
    // is attached.
    KelCore::Tracing::TraceProgrammer programmer;
    const auto info = own(programmer.createCommand(name));
    QVERIFY(info);
    QVERIFY(info->validator.isSet());
    const QString before = info->getPropertyValue(property);
    QCOMPARE(info->trySetPropertyValue(property, value, true), accepted);
    // An accepted edit stores the new value. A refused edit must leave the previous value
    // untouched.
    QCOMPARE(info->getPropertyValue(property), accepted ? value : before);
    // Whether the edit was accepted or refused, the command as a whole must still validate
    // afterwards.
    QVERIFY(programmer.validateCommand(info.get()));
}

QTEST_GUILESS_MAIN(TestCommandSets)
#include "tst_commandsets.moc"
