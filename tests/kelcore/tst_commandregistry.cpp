// SPDX-License-Identifier: GPL-3.0-or-later
// The command registry on its own: CommandInfo, CommandSet and the
// conversions of CommandManager, with the library's control and I2C commands
// registered in a registry of the test's own.

#include "Communication/Control/firmwarenumbercomobject.h"
#include "Communication/Control/resetfwcomobject.h"
#include "Communication/I2c/i2cconfigcomobject.h"
#include "Communication/commandinfo.h"
#include "Communication/commandmanager.h"
#include "Communication/commandset.h"

#include "deathtest.h"

#include <QtTest>

#include <memory>

using namespace KelCore::Communication;
using KelCore::Communication::Control::FirmwareNumberComObject;
using KelCore::Communication::Control::ResetFwComObject;
using KelCore::Communication::I2c::I2cConfigComObject;

namespace {

// Substitutes attributes and body into the Telegram root unescaped, so callers must pass text that
// is already valid XML.
QString telegram(const QString& attributes, const QString& body)
{
    return QStringLiteral("<Telegram %1>%2</Telegram>").arg(attributes, body);
}

// These are the four root attributes of a valid request. Several malformed rows are built from
// this text by renaming exactly one of the attributes.
const QString RequestAttributes =
    QStringLiteral("Pid=\"62\" CallingType=\"RequestAndResponse\" TelegramType=\"Request\" Trace=\"08000000\"");
// The I2cConfig command reads these values as hexadecimal. BusID 2 gives module 2, ClockMode ff
// gives 255, and Options 1 gives 1. CustomClockSpeed 61a80 gives 400000, since 6·65536 + 1·4096 +
// 10·256 + 8·16 = 400000.
const QString I2cConfigBody =
    QStringLiteral("<I2cConfig><BusID>2</BusID><ClockMode>ff</ClockMode><CustomClockSpeed>61a80</CustomClockSpeed>"
                   "<Options>1</Options></I2cConfig>");

// Owns what a conversion returns.
template <typename T>
std::unique_ptr<T> own(T* pointer)
{
    // Conversions hand back raw owned pointers, and this wrapper makes sure each one is deleted. A
    // null pointer stays null, so `!own(...)` checks that nothing was made without leaking
    // anything.
    return std::unique_ptr<T>(pointer);
}

// A registry with the control and I2C configuration commands.
class Registry
{
public:
    // The prototypes are stack objects that die when the constructor returns. Later lookups
    // therefore work only because registerCommand keeps its own copies.
    Registry()
    {
        FirmwareNumberComObject firmware(0x40000000);
        manager.registerCommand(QStringLiteral("FirmwareNumber"), &firmware);
        ResetFwComObject reset(0, 0x40000000);
        manager.registerCommand(QStringLiteral("Reset"), &reset);
        // These are the values createCommand reports later for I2cConfig: BusID 0, ClockMode 1,
        // CustomClockSpeed 0, Options 0, and Trace "08000000", which is 0x8000000 padded to eight
        // hex digits.
        I2cConfigComObject config(0, 1, 0, 0, 0x8000000);
        manager.registerCommand(QStringLiteral("I2cConfig"), &config);
    }

    // Each test builds its own Registry, so no test sees commands that another test registered or
    // removed.
    CommandManager manager;
};

} // namespace

// Validates by the value of "Data": only "ok" is accepted.
class Validator : public QObject
{
    Q_OBJECT

public:
    // Counts how often check ran, so a data row can tell a refusal by the validator apart from a
    // refusal that never reached it.
    int calls = 0;

public slots:
    // The parameter list must match the SLOT string that infoTrySetValue passes to validator.set,
    // or the call cannot be made.
    bool check(KelCore::Communication::CommandInfo* commandInfo)
    {
        ++calls;
        return commandInfo->getPropertyValue(QStringLiteral("Data")) == QLatin1String("ok");
    }
    // Takes no CommandInfo, so invoking it as a validator fails. Qt then prints a "No such method"
    // warning, and trySetPropertyValue refuses the value.
    void wrongSignature() {}
};

// Each death case is started by its name from fatalAssertions and is expected to stop on a library
// assertion. The expected message for each case is listed in fatalAssertions_data.
KEL_DEATH_CASE(xmlOfNull)
{
    CommandManager manager;
    manager.convertToXml(nullptr);
}

KEL_DEATH_CASE(objectOfNullInfo)
{
    CommandManager manager;
    manager.convertToComObject(static_cast<CommandInfo*>(nullptr));
}

KEL_DEATH_CASE(updateNullTelegram)
{
    CommandManager manager;
    CommandInfo info(QStringLiteral("Reset"));
    manager.updateTelegram(nullptr, &info);
}

KEL_DEATH_CASE(updateNullInfo)
{
    CommandManager manager;
    QString text;
    manager.updateTelegram(&text, nullptr);
}

KEL_DEATH_CASE(typeOfNullTelegram)
{
    // getTelegramType is static, so this case needs no manager to reach its null check.
    CommandManager::getTelegramType(nullptr);
}

KEL_DEATH_CASE(addNullCommand)
{
    CommandSet set;
    // A null prototype passed to addCommand is a fatal assertion, not an ignored entry.
    set.addCommand(QStringLiteral("Reset"), nullptr);
}

class TestCommandRegistry : public QObject
{
    Q_OBJECT

private slots:
    void infoProperties();
    void infoTrySetValue_data();
    void infoTrySetValue();
    void infoCopyHasNoValidator();
    void infoEquals_data();
    void infoEquals();

    void setCreatesClones();
    void setLookupOrder();
    void setNamesInOrder();
    void setCopyIsDeep();

    void telegramToInfo();
    void malformedTelegramGivesNoInfo_data();
    void malformedTelegramGivesNoInfo();
    void telegramToObject_data();
    void telegramToObject();
    void updateTelegram_data();
    void updateTelegram();
    void telegramType_data();
    void telegramType();
    void createCommand();
    void infoToObjectGoesThroughTheTelegram();
    void objectWithoutXmlGivesNothing();

    void fatalAssertions_data();
    void fatalAssertions();
};

// The last argument of addProperty marks an out-property, as outPropertyNames shows below. Value
// and type are kept in separate maps keyed by name.
void TestCommandRegistry::infoProperties()
{
    CommandInfo info(QStringLiteral("GetActiveModule"));
    QCOMPARE(info.name, QStringLiteral("GetActiveModule"));
    QVERIFY(info.comment.isEmpty());
    QVERIFY(!info.validator.isSet());

    info.addProperty(QStringLiteral("ModuleType"), QStringLiteral("2"), QStringLiteral("hex"), false);
    info.addProperty(QStringLiteral("ModuleName"), QStringLiteral("tof"), QStringLiteral("text"), true);
    QVERIFY(info.containsProperty(QStringLiteral("ModuleType")));
    QCOMPARE(info.getPropertyValue(QStringLiteral("ModuleName")), QStringLiteral("tof"));
    QCOMPARE(info.getPropertyType(QStringLiteral("ModuleName")), QStringLiteral("text"));
    QCOMPARE(info.outPropertyNames(), QStringList{QStringLiteral("ModuleName")});
    QVERIFY(!info.containsProperty(QStringLiteral("Missing")));
    // Unknown names give empty strings instead of failing, so an empty value cannot be told apart
    // from a missing property by value alone.
    QVERIFY(info.getPropertyValue(QStringLiteral("Missing")).isEmpty());
    QVERIFY(info.getPropertyType(QStringLiteral("Missing")).isEmpty());

    // Replacing keeps one entry per map, but lists the out-property again.
    info.addProperty(QStringLiteral("ModuleName"), QStringLiteral("cam"), QStringLiteral("text"), true);
    // Both maps still hold exactly two entries after the replacement, because the second
    // ModuleName overwrote the first.
    QCOMPARE(info.properties().size(), 2);
    QCOMPARE(info.getPropertyValue(QStringLiteral("ModuleName")), QStringLiteral("cam"));
    QCOMPARE(info.outPropertyNames(), (QStringList{QStringLiteral("ModuleName"), QStringLiteral("ModuleName")}));

    // Removal takes the name out of the out-property list completely.
    info.removeProperty(QStringLiteral("ModuleName"));
    QVERIFY(!info.containsProperty(QStringLiteral("ModuleName")));
    QVERIFY(info.outPropertyNames().isEmpty());
    QCOMPARE(info.properties().keys(), QStringList{QStringLiteral("ModuleType")});
    QCOMPARE(info.propertyTypes().keys(), QStringList{QStringLiteral("ModuleType")});
    // Removing a name that was never added changes nothing and does not fail.
    info.removeProperty(QStringLiteral("Missing"));
    QCOMPARE(info.properties().size(), 1);
}

void TestCommandRegistry::infoTrySetValue_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("validate");
    QTest::addColumn<QString>("validatorSlot"); // empty: no validator
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("valueAfter");
    QTest::addColumn<int>("validatorCalls");

    // SLOT produces the signature string that QObject uses. It is held as a QString so it fits in
    // a data column, and it is turned back to Latin-1 before validator.set.
    const QString check = QString::fromLatin1(SLOT(check(KelCore::Communication::CommandInfo*)));
    // With validate false, the value is stored unchecked even though "bad" would be refused, and
    // the validator never runs.
    QTest::newRow("without validation") << "Data"
                                        << "bad" << false << QString() << true << "bad" << 0;
    // A name the info lacks is refused whether or not validation is asked for. In neither case
    // does the validator run.
    QTest::newRow("not a property") << "Nope"
                                    << "ok" << false << QString() << false << "old" << 0;
    QTest::newRow("not a property, validated") << "Nope"
                                               << "ok" << true << check << false << "old" << 0;
    // Asking for validation with no validator set refuses the value; it is not taken as accepted.
    QTest::newRow("validation without validator") << "Data"
                                                  << "ok" << true << QString() << false << "old" << 0;
    QTest::newRow("validator accepts") << "Data"
                                       << "ok" << true << check << true << "ok" << 1;
    QTest::newRow("validator refuses") << "Data"
                                       << "bad" << true << check << false << "old" << 1;
    // The slot can be set, as the QVERIFY in the test shows, but invoking it fails, so the value
    // stays "old" and calls stays 0.
    QTest::newRow("validator cannot be called")
        << "Data"
        << "ok" << true << QString::fromLatin1(SLOT(wrongSignature())) << false << "old" << 0;
}

void TestCommandRegistry::infoTrySetValue()
{
    QFETCH(QString, property);
    QFETCH(QString, value);
    QFETCH(bool, validate);
    QFETCH(QString, validatorSlot);
    QFETCH(bool, result);
    QFETCH(QString, valueAfter);
    QFETCH(int, validatorCalls);

    Validator validator;
    CommandInfo info(QStringLiteral("I2cWriteRegister"));
    info.addProperty(QStringLiteral("Data"), QStringLiteral("old"), QStringLiteral("hex"), false);
    // The validator is set only for rows that name a slot. Setting must succeed even for the
    // unsuitable wrongSignature slot.
    if (!validatorSlot.isEmpty())
        QVERIFY(info.validator.set(&validator, validatorSlot.toLatin1().constData()));
    // Declares the warning that the failed invocation prints; QtTest fails the row if that warning
    // does not appear.
    if (validatorSlot.contains(QLatin1String("wrongSignature")))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No such method")));

    QCOMPARE(info.trySetPropertyValue(property, value, validate), result);
    QCOMPARE(info.getPropertyValue(QStringLiteral("Data")), valueAfter);
    // A refused unknown name must not have been added as a side effect.
    QVERIFY(!info.containsProperty(QStringLiteral("Nope")));
    QCOMPARE(validator.calls, validatorCalls);
}

// Copying keeps the name, comment, properties and out-property list but not the validator. Because
// equals still holds, the validator is not part of equality.
void TestCommandRegistry::infoCopyHasNoValidator()
{
    Validator validator;
    CommandInfo info(QStringLiteral("Reset"));
    info.comment = QStringLiteral("before the measurement");
    info.addProperty(QStringLiteral("Objects"), QStringLiteral("3"), QStringLiteral("hex"), false);
    info.addProperty(QStringLiteral("State"), QStringLiteral("1"), QStringLiteral("hex"), true);
    QVERIFY(info.validator.set(&validator, SLOT(check(KelCore::Communication::CommandInfo*))));

    const CommandInfo copy(info);
    QVERIFY(!copy.validator.isSet());
    QVERIFY(copy.equals(&info));
    QVERIFY(info.equals(&copy));
    QCOMPARE(copy.comment, QStringLiteral("before the measurement"));
    QCOMPARE(copy.outPropertyNames(), QStringList{QStringLiteral("State")});
}

void TestCommandRegistry::infoEquals_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("equal");

    QTest::newRow("same") << "" << true;
    QTest::newRow("out-properties in another order") << "reorder" << true;
    QTest::newRow("other name") << "name" << false;
    QTest::newRow("other comment") << "comment" << false;
    QTest::newRow("other value") << "value" << false;
    QTest::newRow("other type") << "type" << false;
    QTest::newRow("one property more") << "more" << false;
    QTest::newRow("property is no out-property") << "notOut" << false;
    QTest::newRow("out-property listed twice") << "twice" << false;
}

void TestCommandRegistry::infoEquals()
{
    QFETCH(QString, change);
    QFETCH(bool, equal);

    // Builds a FirmwareNumber info with Major and Minor as out-properties. Each value of change
    // alters one aspect, and an empty change gives the reference info.
    const auto make = [](const QString& change) {
        auto info = std::make_unique<CommandInfo>(change == QLatin1String("name") ? QStringLiteral("Other")
                                                                                  : QStringLiteral("FirmwareNumber"));
        info->comment = change == QLatin1String("comment") ? QStringLiteral("x") : QString();
        const bool reorder = change == QLatin1String("reorder");
        const QString major = change == QLatin1String("value") ? QStringLiteral("9") : QStringLiteral("1");
        const QString type = change == QLatin1String("type") ? QStringLiteral("text") : QStringLiteral("hex");
        // "reorder" adds Minor before Major. Its row expects equality, so the order of the
        // out-property list does not matter.
        if (reorder)
            info->addProperty(QStringLiteral("Minor"), QStringLiteral("2"), QStringLiteral("hex"), true);
        info->addProperty(QStringLiteral("Major"), major, type, change != QLatin1String("notOut"));
        if (!reorder)
            info->addProperty(QStringLiteral("Minor"), QStringLiteral("2"), QStringLiteral("hex"), true);
        if (change == QLatin1String("more"))
            info->addProperty(QStringLiteral("Marker"), QStringLiteral("3"), QStringLiteral("hex"), false);
        // "twice" lists Minor as an out-property a second time while the property maps stay the
        // same. Its row expects inequality, so equals takes repeated out-property names into
        // account.
        if (change == QLatin1String("twice"))
            info->addProperty(QStringLiteral("Minor"), QStringLiteral("2"), QStringLiteral("hex"), true);
        return info;
    };
    const auto reference = make(QString());
    const auto other = make(change);
    // Checking both directions shows that equals gives the same answer whichever side it is called
    // on.
    QCOMPARE(reference->equals(other.get()), equal);
    QCOMPARE(other->equals(reference.get()), equal);
    // Comparing with null gives false rather than crashing.
    QVERIFY(!reference->equals(nullptr));
}

void TestCommandRegistry::setCreatesClones()
{
    CommandSet set;
    // An empty set has nothing to clone and returns null.
    QVERIFY(!own(set.createObject(QStringLiteral("Reset"))));

    ResetFwComObject reset(7, 0x40000000);
    set.addCommand(QStringLiteral("Reset"), &reset);
    // Each createObject call clones the stored prototype. The two results are distinct objects,
    // neither is the caller's original, and both carry its objectsToReset value of 7.
    const auto first = own(dynamic_cast<ResetFwComObject*>(set.createObject(QStringLiteral("Reset"))));
    const auto second = own(dynamic_cast<ResetFwComObject*>(set.createObject(QStringLiteral("Reset"))));
    QVERIFY(first && second);
    QVERIFY(first.get() != second.get());
    QVERIFY(first.get() != &reset);
    QCOMPARE(int(first->objectsToReset()), 7);

    // The caller keeps its object; the entry of the same name is replaced.
    ResetFwComObject other(9, 0x40000000);
    // addCommand stores a copy, so the caller's object stays the caller's. A name already present
    // is replaced, not added a second time.
    set.addCommand(QStringLiteral("Reset"), &other);
    const auto third = own(dynamic_cast<ResetFwComObject*>(set.createObject(QStringLiteral("Reset"))));
    QCOMPARE(int(third->objectsToReset()), 9);
    QCOMPARE(set.commandNames(), QStringList{QStringLiteral("Reset")});
    // Lookup is case-sensitive, so "reset" does not find "Reset".
    QVERIFY(!own(set.createObject(QStringLiteral("reset"))));
}

void TestCommandRegistry::setLookupOrder()
{
    // The objectsToReset values 1, 2 and 3 show which prototype a clone came from; the trace
    // patterns play no part.
    ResetFwComObject inRoot(1, 0);
    ResetFwComObject inFirst(2, 0);
    ResetFwComObject inSecond(3, 0);
    FirmwareNumberComObject firmware(0);

    CommandSet first;
    first.addCommand(QStringLiteral("Reset"), &inFirst);
    CommandSet second;
    second.addCommand(QStringLiteral("Reset"), &inSecond);
    second.addCommand(QStringLiteral("FirmwareNumber"), &firmware);

    CommandSet root;
    root.addSet(&first);
    root.addSet(&second);
    // The first subset that holds the name wins, so the clone carries 2 and not 3.
    const auto fromSubset = own(dynamic_cast<ResetFwComObject*>(root.createObject(QStringLiteral("Reset"))));
    QCOMPARE(int(fromSubset->objectsToReset()), 2);
    // FirmwareNumber is only in the second subset, so lookup moves on when the first subset has no
    // match.
    QVERIFY(own(dynamic_cast<FirmwareNumberComObject*>(root.createObject(QStringLiteral("FirmwareNumber")))));

    // The root's own commands are searched before its subsets, even when they are added after the
    // subsets.
    root.addCommand(QStringLiteral("Reset"), &inRoot);
    const auto fromRoot = own(dynamic_cast<ResetFwComObject*>(root.createObject(QStringLiteral("Reset"))));
    QCOMPARE(int(fromRoot->objectsToReset()), 1);
}

void TestCommandRegistry::setNamesInOrder()
{
    ResetFwComObject reset(0, 0);
    CommandSet inner;
    inner.addCommand(QStringLiteral("b"), &reset);
    inner.addCommand(QStringLiteral("Reset"), &reset);
    CommandSet set;
    set.addCommand(QStringLiteral("beta"), &reset);
    set.addCommand(QStringLiteral("Alpha"), &reset);
    set.addSet(&inner);
    // Adding the same subset twice is allowed, and it contributes its names twice.
    set.addSet(&inner);
    // Upper case sorts before lower case (UTF-16 code units); the root's own
    // names come first, repeated names stay.
    QCOMPARE(set.commandNames(), (QStringList{"Alpha", "beta", "Reset", "b", "Reset", "b"}));
}

// Checks that addSet copies the subset at the moment it is added and that copy-constructing a set
// copies its subsets too. Clearing either side afterwards leaves the other intact.
void TestCommandRegistry::setCopyIsDeep()
{
    ResetFwComObject reset(5, 0);
    CommandSet subset;
    subset.addCommand(QStringLiteral("Reset"), &reset);
    CommandSet source;
    // The Reset prototype is registered under the name FirmwareNumber. Names are just keys and are
    // not checked against the object's type.
    source.addCommand(QStringLiteral("FirmwareNumber"), &reset);
    source.addSet(&subset);
    // The caller keeps its set: changing it later leaves the stored copy.
    subset.clear();

    // This copy is taken after subset.clear(), yet it still lists Reset, so the source holds its
    // own copy of the subset.
    auto copy = std::make_unique<CommandSet>(source);
    QCOMPARE(copy->commandNames(), (QStringList{"FirmwareNumber", "Reset"}));
    copy->clear();
    QVERIFY(copy->commandNames().isEmpty());
    QVERIFY(!own(copy->createObject(QStringLiteral("Reset"))));

    QCOMPARE(source.commandNames(), (QStringList{"FirmwareNumber", "Reset"}));
    const auto fromSource = own(dynamic_cast<ResetFwComObject*>(source.createObject(QStringLiteral("Reset"))));
    QVERIFY(fromSource);
    QCOMPARE(int(fromSource->objectsToReset()), 5);
    // Destroying the copy leaves the source able to create from both its own entry and its subset.
    copy.reset();
    QVERIFY(own(source.createObject(QStringLiteral("FirmwareNumber"))));
}

// Root attributes become properties, and the unknown Extra attribute is dropped. Pid and Trace are
// typed hex and the two text attributes text. Elements default to hex unless they carry a type
// attribute. The Comment element sets the comment instead of becoming a property. Entities are
// decoded, and an empty element gives an empty value.
void TestCommandRegistry::telegramToInfo()
{
    Registry registry;
    const QString text =
        telegram(RequestAttributes + QStringLiteral(" Extra=\"1\""),
                 QStringLiteral("<Comment>bus 2 fast</Comment><I2cConfig><BusID>2</BusID>"
                                "<ClockMode type=\"dec\">255</ClockMode><Name type=\"text\">a &amp; b</Name>"
                                "<Speed OutProperty=\"False\">61a80</Speed><Empty/></I2cConfig>"));
    const auto info = own(registry.manager.convertToCommandInfo(text));
    QVERIFY(info);
    QCOMPARE(info->name, QStringLiteral("I2cConfig"));
    QCOMPARE(info->comment, QStringLiteral("bus 2 fast"));

    QMap<QString, QString> values{{"Pid", "62"},
                                  {"CallingType", "RequestAndResponse"},
                                  {"TelegramType", "Request"},
                                  {"Trace", "08000000"},
                                  {"BusID", "2"},
                                  {"ClockMode", "255"},
                                  {"Name", "a & b"},
                                  {"Speed", "61a80"},
                                  {"Empty", ""}};
    QMap<QString, QString> types{{"Pid", "hex"},   {"CallingType", "text"}, {"TelegramType", "text"},
                                 {"Trace", "hex"}, {"BusID", "hex"},        {"ClockMode", "dec"},
                                 {"Name", "text"}, {"Speed", "hex"},        {"Empty", "hex"}};
    QCOMPARE(info->properties(), values);
    QCOMPARE(info->propertyTypes(), types);
    // "OutProperty" marks an out-property whatever its value.
    QCOMPARE(info->outPropertyNames(), QStringList{QStringLiteral("Speed")});

    // The writer's own form (line break first, indentation) reads the same.
    const auto written = own(registry.manager.convertToCommandInfo(
        QStringLiteral("\n<Telegram Pid=\"67\" CallingType=\"RequestAndResponse\" TelegramType=\"Response\" "
                       "Trace=\"40000000\">\n    <FirmwareNumber>\n        <Major OutProperty=\"True\">1</Major>\n"
                       "    </FirmwareNumber>\n</Telegram>\n")));
    QVERIFY(written);
    QCOMPARE(written->name, QStringLiteral("FirmwareNumber"));
    QCOMPARE(written->getPropertyValue(QStringLiteral("Major")), QStringLiteral("1"));
    QCOMPARE(written->outPropertyNames(), QStringList{QStringLiteral("Major")});
    // A telegram without a Comment element leaves the comment empty.
    QVERIFY(written->comment.isEmpty());
}

void TestCommandRegistry::malformedTelegramGivesNoInfo_data()
{
    QTest::addColumn<QString>("text");

    const QString body = QStringLiteral("<Reset><Objects>1</Objects></Reset>");
    QTest::newRow("empty text") << QString();
    // convertToCommandInfo requires the root element to be exactly "Telegram", matched
    // case-sensitively. These rows and the ones below must all give null.
    QTest::newRow("no XML") << QStringLiteral("Telegram Pid=62");
    QTest::newRow("root is no Telegram") << QStringLiteral("<Telegrams %1>%2</Telegrams>").arg(RequestAttributes, body);
    QTest::newRow("root in lower case") << QStringLiteral("<telegram %1>%2</telegram>").arg(RequestAttributes, body);
    // Each pass renames one of the four root attributes to X, so each row lacks exactly one. That
    // all four rows fail shows every attribute is required.
    for (const char* attribute : {"Pid", "CallingType", "TelegramType", "Trace"}) {
        QString attributes = RequestAttributes;
        attributes.replace(QLatin1String(attribute) + QLatin1Char('='), QStringLiteral("X="));
        QTest::newRow(qPrintable(QStringLiteral("without %1").arg(QLatin1String(attribute))))
            << telegram(attributes, body);
    }
    QTest::newRow("no command element") << telegram(RequestAttributes, QString());
    QTest::newRow("only a comment") << telegram(RequestAttributes, QStringLiteral("<Comment>x</Comment>"));
    // The start tag and attributes alone are 91 characters, so cutting at 70 ends the text inside
    // the root's start tag, within the TelegramType attribute.
    QTest::newRow("breaks off") << telegram(RequestAttributes, body).left(70);
    QTest::newRow("mismatched end tag") << telegram(RequestAttributes, QStringLiteral("<Reset><Objects>1</Reset>"));
    // Two Telegram roots make the text not well-formed, so the whole text is refused.
    QTest::newRow("second root") << telegram(RequestAttributes, body) + telegram(RequestAttributes, body);
}

void TestCommandRegistry::malformedTelegramGivesNoInfo()
{
    QFETCH(QString, text);
    Registry registry;
    QVERIFY(!own(registry.manager.convertToCommandInfo(text)));
}

void TestCommandRegistry::telegramToObject_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("made");
    // The calling type is compared as a number. 1 is what this prototype reports for
    // RequestAndResponse, and 255 is what it reports for an unrecognised calling type.
    QTest::addColumn<int>("callingType");
    QTest::addColumn<uint>("tracePattern");
    QTest::addColumn<QString>("comment");

    QTest::newRow("request") << telegram(RequestAttributes, I2cConfigBody) << true << 1 << 0x08000000u << QString();
    QTest::newRow("with comment") << telegram(RequestAttributes,
                                              QStringLiteral("<Comment>fast</Comment>") + I2cConfigBody)
                                  << true << 1 << 0x08000000u << QStringLiteral("fast");
    // Trace "ff" reads as 0xFF, and a Pid of 0 is accepted.
    QTest::newRow("response") << telegram(QStringLiteral("Pid=\"0\" CallingType=\"RequestAndResponse\" "
                                                         "TelegramType=\"Response\" Trace=\"ff\""),
                                          I2cConfigBody)
                              << true << 1 << 0xFFu << QString();
    // The calling type of a telegram never turns a request-and-response
    // prototype into fire-and-forget...
    QTest::newRow("fire-and-forget") << telegram(
        QStringLiteral("Pid=\"62\" CallingType=\"FireAndForget\" TelegramType=\"Request\" Trace=\"1\""), I2cConfigBody)
                                     << true << 1 << 1u << QString();
    // ...but one that is neither marks the object.
    QTest::newRow("unknown calling type") << telegram(
        QStringLiteral("Pid=\"62\" CallingType=\"Unknown\" TelegramType=\"Request\" Trace=\"1\""), I2cConfigBody)
                                          << true << 255 << 1u << QString();
    // Unlike convertToCommandInfo, convertToComObject finds the Telegram element inside another
    // root such as LogData, passing over sibling elements like Other.
    QTest::newRow("inside a trace file")
        << QStringLiteral("<LogData><Other/>%1</LogData>").arg(telegram(RequestAttributes, I2cConfigBody)) << true << 1
        << 0x08000000u << QString();
    QTest::newRow("trace not hexadecimal")
        << telegram(QStringLiteral("Pid=\"62\" CallingType=\"RequestAndResponse\" Trace=\"xyz\""), I2cConfigBody)
        << false << 0 << 0u << QString();
    // Nine hex digits need more than 32 bits, so the trace is refused instead of being truncated.
    QTest::newRow("trace beyond 32 bits")
        << telegram(QStringLiteral("Pid=\"62\" CallingType=\"RequestAndResponse\" Trace=\"100000000\""), I2cConfigBody)
        << false << 0 << 0u << QString();
    QTest::newRow("without calling type")
        << telegram(QStringLiteral("Pid=\"62\" TelegramType=\"Request\" Trace=\"1\""), I2cConfigBody) << false << 0
        << 0u << QString();
    QTest::newRow("without trace") << telegram(QStringLiteral("Pid=\"62\" CallingType=\"RequestAndResponse\""),
                                               I2cConfigBody)
                                   << false << 0 << 0u << QString();
    QTest::newRow("unknown command") << telegram(RequestAttributes,
                                                 QStringLiteral("<I2cConfigs><BusID>2</BusID></I2cConfigs>"))
                                     << false << 0 << 0u << QString();
    // An I2cConfig body with only BusID is refused by the command itself, even though the name is
    // registered.
    QTest::newRow("command refuses its values")
        << telegram(RequestAttributes, QStringLiteral("<I2cConfig><BusID>2</BusID></I2cConfig>")) << false << 0 << 0u
        << QString();
    QTest::newRow("no command element") << telegram(RequestAttributes, QStringLiteral("<Comment>x</Comment>")) << false
                                        << 0 << 0u << QString();
    QTest::newRow("no telegram") << QStringLiteral("<LogData/>") << false << 0 << 0u << QString();
    QTest::newRow("no XML") << QStringLiteral("I2cConfig") << false << 0 << 0u << QString();
}

void TestCommandRegistry::telegramToObject()
{
    QFETCH(QString, text);
    QFETCH(bool, made);
    QFETCH(int, callingType);
    QFETCH(uint, tracePattern);
    QFETCH(QString, comment);

    Registry registry;
    const auto object = own(registry.manager.convertToComObject(text));
    // Rows that make no object stop here. The others must yield an I2cConfigComObject carrying the
    // values decoded from I2cConfigBody.
    QCOMPARE(bool(object), made);
    if (!made)
        return;
    auto* config = dynamic_cast<I2cConfigComObject*>(object.get());
    QVERIFY(config);
    QCOMPARE(int(config->callingType()), callingType);
    QCOMPARE(config->tracePattern(), tracePattern);
    QCOMPARE(config->getComment(), comment);
    QCOMPARE(int(config->module()), 2);
    QCOMPARE(int(config->clockMode()), 0xFF);
    QCOMPARE(config->customClockSpeed(), 400000u);
    QCOMPARE(int(config->options()), 1);
}

void TestCommandRegistry::updateTelegram_data()
{
    QTest::addColumn<QString>("text");
    // Selects what the info lacks or how it is named, so one info builder serves every row.
    QTest::addColumn<QString>("change"); // what is taken from the info
    QTest::addColumn<bool>("updated");

    const QString text = telegram(RequestAttributes, I2cConfigBody);
    QTest::newRow("all values") << text << "" << true;
    // An empty element such as BusID is filled with the info's value just like one that already
    // has text.
    QTest::newRow("empty element gets its value")
        << telegram(RequestAttributes,
                    QStringLiteral("<I2cConfig><BusID/><ClockMode>1</ClockMode><CustomClockSpeed>0</CustomClockSpeed>"
                                   "<Options>0</Options></I2cConfig>"))
        << "" << true;
    // When the info lacks a property the telegram carries, or lacks the Trace root value, the
    // update is refused and the text stays as it was.
    QTest::newRow("info lacks a property") << text << "removeOptions" << false;
    QTest::newRow("info lacks a root value") << text << "removeTrace" << false;
    // The telegram lacks TelegramType, so the update fails even though the info supplies a value
    // for it.
    QTest::newRow("telegram lacks a root attribute")
        << telegram(QStringLiteral("Pid=\"62\" CallingType=\"RequestAndResponse\" Trace=\"1\""), I2cConfigBody) << ""
        << false;
    QTest::newRow("info of another command") << text << "rename" << false;
    QTest::newRow("nameless info") << text << "noName" << false;
    QTest::newRow("root is no Telegram")
        << QStringLiteral("<LogData %1>%2</LogData>").arg(RequestAttributes, I2cConfigBody) << "" << false;
    // Forty characters end inside the root's start tag, so the text is not XML.
    QTest::newRow("no XML") << text.left(40) << "" << false;
}

void TestCommandRegistry::updateTelegram()
{
    QFETCH(QString, text);
    QFETCH(QString, change);
    QFETCH(bool, updated);

    Registry registry;
    CommandInfo info(change == QLatin1String("rename")   ? QStringLiteral("Reset")
                     : change == QLatin1String("noName") ? QString()
                                                         : QStringLiteral("I2cConfig"));
    info.addProperty(QStringLiteral("Pid"), QStringLiteral("62"), QStringLiteral("hex"), false);
    // CallingType and Trace differ from the telegram's own values, so reading the result back
    // proves that root attributes were overwritten as well as body elements.
    info.addProperty(QStringLiteral("CallingType"), QStringLiteral("FireAndForget"), QStringLiteral("text"), false);
    info.addProperty(QStringLiteral("TelegramType"), QStringLiteral("Request"), QStringLiteral("text"), false);
    info.addProperty(QStringLiteral("Trace"), QStringLiteral("00000100"), QStringLiteral("hex"), false);
    info.addProperty(QStringLiteral("BusID"), QStringLiteral("3"), QStringLiteral("hex"), false);
    info.addProperty(QStringLiteral("ClockMode"), QStringLiteral("2"), QStringLiteral("hex"), false);
    info.addProperty(QStringLiteral("CustomClockSpeed"), QStringLiteral("0"), QStringLiteral("hex"), false);
    // "<&>" is not hexadecimal, yet it is written back and read unchanged. The update copies
    // values as text, escaping them on the way, without checking them against their type.
    info.addProperty(QStringLiteral("Options"), QStringLiteral("<&>"), QStringLiteral("hex"), false);
    if (change == QLatin1String("removeOptions"))
        info.removeProperty(QStringLiteral("Options"));
    if (change == QLatin1String("removeTrace"))
        info.removeProperty(QStringLiteral("Trace"));

    QString result = text;
    QCOMPARE(registry.manager.updateTelegram(&result, &info), updated);
    // A refused update must leave the caller's text exactly as it was, not partly rewritten.
    if (!updated) {
        QCOMPARE(result, text);
        return;
    }
    // Written back with an indentation of one space (the order of the root's
    // attributes is the DOM's).
    QVERIFY2(result.contains(QStringLiteral("\n <I2cConfig>\n  <BusID>3</BusID>\n  <ClockMode>2</ClockMode>\n"
                                            "  <CustomClockSpeed>0</CustomClockSpeed>\n")),
             qPrintable(result));
    // Reads the rewritten text back through convertToCommandInfo so that the values, including the
    // escaped Options, are checked after a round trip.
    const auto back = own(registry.manager.convertToCommandInfo(result));
    QVERIFY(back);
    QCOMPARE(back->getPropertyValue(QStringLiteral("CallingType")), QStringLiteral("FireAndForget"));
    QCOMPARE(back->getPropertyValue(QStringLiteral("Trace")), QStringLiteral("00000100"));
    QCOMPARE(back->getPropertyValue(QStringLiteral("BusID")), QStringLiteral("3"));
    QCOMPARE(back->getPropertyValue(QStringLiteral("Options")), QStringLiteral("<&>"));
}

void TestCommandRegistry::telegramType_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");

    // Only the exact texts "Request" and "Response" map to 0 and 1. Any other case, missing
    // attribute, other root or unparsable text gives 255.
    QTest::newRow("request") << telegram(QStringLiteral("TelegramType=\"Request\""), QString()) << 0;
    QTest::newRow("response") << telegram(QStringLiteral("TelegramType=\"Response\""), QString()) << 1;
    QTest::newRow("lower case") << telegram(QStringLiteral("TelegramType=\"request\""), QString()) << 255;
    QTest::newRow("other text") << telegram(QStringLiteral("TelegramType=\"Unknown\""), QString()) << 255;
    QTest::newRow("no attribute") << telegram(QStringLiteral("Pid=\"1\""), QString()) << 255;
    QTest::newRow("root is no Telegram") << QStringLiteral("<LogData TelegramType=\"Request\"/>") << 255;
    QTest::newRow("no XML") << QStringLiteral("TelegramType=Request") << 255;
    QTest::newRow("empty") << QString() << 255;
}

void TestCommandRegistry::telegramType()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    QCOMPARE(int(CommandManager::getTelegramType(&text)), type);
}

// createCommand builds an info from the registered prototype: the four root attributes plus the
// request's body elements, carrying the prototype's values as hex text. An unknown name gives
// null.
void TestCommandRegistry::createCommand()
{
    Registry registry;
    QVERIFY(!own(registry.manager.createCommand(QStringLiteral("I2cConfigs"))));

    const auto info = own(registry.manager.createCommand(QStringLiteral("I2cConfig")));
    QVERIFY(info);
    QCOMPARE(info->name, QStringLiteral("I2cConfig"));
    const QMap<QString, QString> values{{"Pid", "62"},
                                        {"CallingType", "RequestAndResponse"},
                                        {"TelegramType", "Request"},
                                        {"Trace", "08000000"},
                                        {"BusID", "0"},
                                        {"ClockMode", "1"},
                                        {"CustomClockSpeed", "0"},
                                        {"Options", "0"}};
    QCOMPARE(info->properties(), values);
    QVERIFY(info->outPropertyNames().isEmpty());
    QVERIFY(!info->validator.isSet());

    // A command whose request has no properties still has the root's.
    const auto firmware = own(registry.manager.createCommand(QStringLiteral("FirmwareNumber")));
    QVERIFY(firmware);
    // FirmwareNumber's request has no body elements, so only the four root attributes are present.
    QCOMPARE(firmware->properties().size(), 4);
}

// Converting an info to an object goes by way of telegram text, so the info's comment and edited
// values reach the object and can be written out again. Trace "5" becomes the pattern 5.
void TestCommandRegistry::infoToObjectGoesThroughTheTelegram()
{
    Registry registry;
    const auto info = own(registry.manager.createCommand(QStringLiteral("I2cConfig")));
    QVERIFY(info->trySetPropertyValue(QStringLiteral("BusID"), QStringLiteral("2"), false));
    QVERIFY(info->trySetPropertyValue(QStringLiteral("ClockMode"), QStringLiteral("ff"), false));
    QVERIFY(info->trySetPropertyValue(QStringLiteral("CustomClockSpeed"), QStringLiteral("61a80"), false));
    QVERIFY(info->trySetPropertyValue(QStringLiteral("Trace"), QStringLiteral("5"), false));
    info->comment = QStringLiteral("fast bus");
    // Out-properties the request does not carry are not used.
    info->addProperty(QStringLiteral("Answer"), QStringLiteral("zz"), QStringLiteral("hex"), true);

    const auto object = own(dynamic_cast<I2cConfigComObject*>(registry.manager.convertToComObject(info.get())));
    QVERIFY(object);
    QCOMPARE(int(object->module()), 2);
    QCOMPARE(int(object->clockMode()), 0xFF);
    QCOMPARE(object->customClockSpeed(), 400000u);
    QCOMPARE(object->tracePattern(), 5u);
    QCOMPARE(object->getComment(), QStringLiteral("fast bus"));
    // convertToXml starts with a line break, indents by four spaces, and pads Trace to eight hex
    // digits ("5" becomes "00000005"). It leaves out the Answer out-property, which the request
    // does not have.
    QCOMPARE(registry.manager.convertToXml(object.get()),
             QStringLiteral("\n<Telegram Pid=\"62\" CallingType=\"RequestAndResponse\" TelegramType=\"Request\" "
                            "Trace=\"00000005\">\n    <Comment>fast bus</Comment>\n    <I2cConfig>\n"
                            "        <BusID>2</BusID>\n        <ClockMode>ff</ClockMode>\n"
                            "        <CustomClockSpeed>61a80</CustomClockSpeed>\n        <Options>0</Options>\n"
                            "    </I2cConfig>\n</Telegram>"));

    // A value the command cannot read makes no object; neither does a name
    // the registry does not know.
    QVERIFY(info->trySetPropertyValue(QStringLiteral("BusID"), QStringLiteral("1ff"), false));
    QVERIFY(!own(registry.manager.convertToComObject(info.get())));
    info->name = QStringLiteral("I2cConfigs");
    QVERIFY(!own(registry.manager.convertToComObject(info.get())));
    // Nor one that lacks a property of the request.
    const auto partial = own(registry.manager.createCommand(QStringLiteral("I2cConfig")));
    partial->removeProperty(QStringLiteral("Options"));
    QVERIFY(!own(registry.manager.convertToComObject(partial.get())));
}

// A command without XML form.
class PlainCommand : public SerializableComObject
{
public:
    // The serialize and deserialize overrides below accept any buffer, so the only thing this
    // command lacks compared with the registered ones is an XML form.
    PlainCommand()
        : SerializableComObject(0x0F, 0, 0, RequestAndResponse, 0)
    {
    }
    // clone must return a full copy, because the set stores and hands out clones rather than the
    // registered object.
    IComObject* clone() override { return new PlainCommand(*this); }
    bool serialize(unsigned char*, unsigned int) override { return true; }
    bool deserialize(unsigned char*, unsigned int) override { return true; }
};

void TestCommandRegistry::objectWithoutXmlGivesNothing()
{
    Registry registry;
    PlainCommand plain;
    registry.manager.registerCommand(QStringLiteral("Plain"), &plain);
    // Without an XML form, convertToXml gives empty text, createCommand gives null, and a telegram
    // naming the command makes no object, even though the command is registered.
    QVERIFY(registry.manager.convertToXml(&plain).isEmpty());
    QVERIFY(!own(registry.manager.createCommand(QStringLiteral("Plain"))));
    QVERIFY(!own(registry.manager.convertToComObject(telegram(RequestAttributes, QStringLiteral("<Plain/>")))));

    // unregisterCommands removes everything, including the commands that Registry added in its
    // constructor, so I2cConfig can no longer be created.
    registry.manager.unregisterCommands();
    QVERIFY(registry.manager.commandSet()->commandNames().isEmpty());
    QVERIFY(!own(registry.manager.createCommand(QStringLiteral("I2cConfig"))));
}

void TestCommandRegistry::fatalAssertions_data()
{
    QTest::addColumn<QByteArray>("deathCase");
    QTest::addColumn<QByteArray>("message");

    // Each row pairs a death case name with the assertion message the library must print on stderr
    // before stopping.
    QTest::newRow("telegram of null") << QByteArray("xmlOfNull") << QByteArray("comObject is Null!");
    QTest::newRow("object of null info") << QByteArray("objectOfNullInfo") << QByteArray("commandInfo is Null!");
    QTest::newRow("update null telegram") << QByteArray("updateNullTelegram") << QByteArray("telegram is Null!");
    QTest::newRow("update with null info") << QByteArray("updateNullInfo") << QByteArray("commandInfo is Null!");
    QTest::newRow("type of null telegram") << QByteArray("typeOfNullTelegram") << QByteArray("telegram is Null!");
    QTest::newRow("null prototype") << QByteArray("addNullCommand") << QByteArray("command is Null!");
}

void TestCommandRegistry::fatalAssertions()
{
    QFETCH(QByteArray, deathCase);
    QFETCH(QByteArray, message);
    // run starts the named death case and reports whether it crashed, along with its standard
    // error output.
    const DeathTest::Result result = DeathTest::run(deathCase.constData());
    QVERIFY(result.crashed);
    QVERIFY2(result.standardError.contains("Message: " + message), result.standardError.constData());
    // The assertion must come from the library's Communication/command sources, not from elsewhere
    // in the library.
    QVERIFY(result.standardError.contains("Assert in: Communication/command"));
}

KEL_DEATH_TEST_MAIN(TestCommandRegistry)
#include "tst_commandregistry.moc"
