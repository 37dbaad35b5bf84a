// SPDX-License-Identifier: GPL-3.0-or-later
#include "Communication/Control/firmwarenumbercomobject.h"
#include "Communication/Control/resetfwcomobject.h"

#include "deathtest.h"
#include "telegramhelper.h"

#include <QtTest>

using namespace KelCore::Communication;
using namespace KelCore::Communication::Control;

// Death case: a reset command has no response, so deserializing it, even with a length of 0, must
// stop on an assertion. fatalAssertions runs it by this name.
KEL_DEATH_CASE(resetDeserialize)
{
    ResetFwComObject reset(1, 0);
    unsigned char byte = 0;
    reset.deserialize(&byte, 0);
}

// Death case: a firmware number response of the full 3 bytes but a null buffer must assert "buffer
// is Null!" rather than return false.
KEL_DEATH_CASE(firmwareNullBuffer)
{
    FirmwareNumberComObject firmware(0);
    firmware.deserialize(nullptr, 3);
}

// Death case: reading a reset command from a null XML reader asserts. Writing through a null
// writer only returns false (see resetTelegram).
KEL_DEATH_CASE(resetNullReader)
{
    ResetFwComObject reset(1, 0);
    reset.xmlDeserialize(nullptr);
}

class TestControlComObjects : public QObject
{
    Q_OBJECT

private slots:
    void resetRequest();
    void resetTelegram();
    void resetReadBack_data();
    void resetReadBack();

    void firmwareNumberFrame();
    void firmwareNumberResponse_data();
    void firmwareNumberResponse();
    void firmwareNumberStatusUsesGeneralTable();
    void firmwareNumberTelegrams();
    void firmwareNumberReadBack_data();
    void firmwareNumberReadBack();
    void cloneKeepsState();

    void fatalAssertions_data();
    void fatalAssertions();
};

// A reset is fire-and-forget. Its request is the one byte of objects to reset, and it expects no
// response bytes. The trace pattern is kept exactly as given to the constructor.
void TestControlComObjects::resetRequest()
{
    ResetFwComObject reset(0x2A, 0x40000000);
    QCOMPARE(int(reset.protocol()), 0x65);
    QCOMPARE(reset.callingType(), IComObject::FireAndForget);
    QCOMPARE(reset.serializeSize(), 1u);
    QCOMPARE(reset.deserializeSize(), 0u);
    QCOMPARE(reset.tracePattern(), 0x40000000u);
    QCOMPARE(int(reset.objectsToReset()), 0x2A);

    bool ok = false;
    // The payload is only the objects byte: 0x2A gives "2a", with no slave or length bytes around
    // it.
    QCOMPARE(TelegramHelper::requestPayload(&reset, &ok).toHex(), QByteArray("2a"));
    QVERIFY(ok);

    unsigned char byte = 0xEE;
    // With no room in the buffer, serialize refuses and leaves the sentinel 0xEE unwritten.
    QVERIFY(!reset.serialize(&byte, 0));
    QCOMPARE(int(byte), 0xEE);
}

void TestControlComObjects::resetTelegram()
{
    ResetFwComObject reset(0x2A, 0x40000000);
    const QString request =
        QStringLiteral("<Telegram Pid=\"65\" CallingType=\"FireAndForget\" TelegramType=\"Request\" "
                       "Trace=\"40000000\"><Reset><Objects>2a</Objects></Reset></Telegram>");
    // Type 0 gives the request telegram and type 1 the response. The objects value is written as
    // lowercase hex with no leading zeros.
    QCOMPARE(TelegramHelper::telegram(&reset, 0), request);
    // No output properties: the response differs only in its type.
    QString response = request;
    response.replace(QStringLiteral("\"Request\""), QStringLiteral("\"Response\""));
    QCOMPARE(TelegramHelper::telegram(&reset, 1), response);

    QXmlStreamWriter* noWriter = nullptr;
    // A null writer is refused with false here. The I2C block command asserts in the same
    // situation instead.
    QVERIFY(!reset.xmlSerialize(noWriter, 0));
}

// Each row parses the children of a Reset element into a command that starts with 7 objects, so a
// value of 7 shows the read did not store anything.
void TestControlComObjects::resetReadBack_data()
{
    QTest::addColumn<QString>("children");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("objects");

    QTest::newRow("objects") << "<Objects>1f</Objects>" << true << 0x1f;
    QTest::newRow("indented") << "\n  <Objects>ff</Objects>\n" << true << 0xff;
    QTest::newRow("not hexadecimal") << "<Objects>zz</Objects>" << false << 7;
    // "1ff" is 511 as hex, which does not fit the one-byte objects field, so it is rejected.
    QTest::newRow("more than a byte") << "<Objects>1ff</Objects>" << false << 7;
    QTest::newRow("negative") << "<Objects>-1</Objects>" << false << 7;
    QTest::newRow("no children") << "" << false << 7;
    // The result follows the last child read, but Objects has already been stored by then. So this
    // row fails and still leaves 3.
    QTest::newRow("last child decides") << "<Objects>3</Objects><Note>xyz</Note>" << false << 3;
    QTest::newRow("other child before objects") << "<Note>5</Note><Objects>4</Objects>" << true << 4;
}

void TestControlComObjects::resetReadBack()
{
    QFETCH(QString, children);
    QFETCH(bool, result);
    QFETCH(int, objects);

    // The starting value of 7 is deliberately not in any successful row, so a failed read is
    // visible.
    ResetFwComObject reset(7, 0);
    const QString xml = QStringLiteral("<Telegram><Reset>%1</Reset></Telegram>").arg(children);
    QCOMPARE(TelegramHelper::readBack(&reset, xml, QStringLiteral("Reset")), result);
    QCOMPARE(int(reset.objectsToReset()), objects);
}

void TestControlComObjects::firmwareNumberFrame()
{
    // The firmware number request carries no bytes and waits for a 3-byte answer. Until an answer
    // arrives, get() is 0.
    FirmwareNumberComObject firmware(0x40000000);
    QCOMPARE(int(firmware.protocol()), 0x67);
    QCOMPARE(firmware.callingType(), IComObject::RequestAndResponse);
    QCOMPARE(firmware.serializeSize(), 0u);
    QCOMPARE(firmware.deserializeSize(), 3u);
    QCOMPARE(firmware.get(), 0u);
    bool ok = false;
    QVERIFY(TelegramHelper::requestPayload(&firmware, &ok).isEmpty());
    QVERIFY(ok);
}

void TestControlComObjects::firmwareNumberResponse_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("number");

    // The three bytes are combined big-endian into 24 bits: 1 * 65536 + 2 * 256 + 3 = 0x010203.
    QTest::newRow("major minor marker") << QByteArray::fromHex("010203") << true << uint(1 * 65536 + 2 * 256 + 3);
    QTest::newRow("all bits") << QByteArray::fromHex("ffffff") << true << 0xFFFFFFu;
    // Two bytes or none are a length mismatch and leave the number at 0.
    QTest::newRow("too short") << QByteArray::fromHex("0102") << false << 0u;
    QTest::newRow("empty") << QByteArray() << false << 0u;
}

void TestControlComObjects::firmwareNumberResponse()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, ok);
    QFETCH(uint, number);

    FirmwareNumberComObject firmware(0);
    // A number from an earlier answer must not survive a bad one.
    QVERIFY(TelegramHelper::deserializeBytes(&firmware, QByteArray::fromHex("070809")));
    // After the 070809 priming, a rejected payload clears the number to 0 instead of keeping
    // 0x070809.
    QCOMPARE(TelegramHelper::deserializeBytes(&firmware, payload), ok);
    QCOMPARE(firmware.get(), number);
    QCOMPARE(firmware.error().isError(), !ok);
    if (!ok) {
        // Length errors use code 1, with the general processing text appended in brackets.
        QCOMPARE(firmware.error().errorCode(), 1);
        QCOMPARE(
            firmware.error().localMessage(),
            QStringLiteral("The rx len does not match the expected len [General error during comobject processing]"));
    }
}

void TestControlComObjects::firmwareNumberStatusUsesGeneralTable()
{
    // The control commands have no status values of their own: the I2C codes
    // are plain firmware errors here.
    FirmwareNumberComObject firmware(0);
    // 0xFD as a signed char is -3. It maps to the outer firmware error with code 2, which wraps
    // the general inner error with code -3.
    firmware.setStatus(char(0xFD));
    const KelError error = firmware.error();
    QCOMPARE(error.localMessage(), QStringLiteral("Firmware error occured"));
    QCOMPARE(error.errorCode(), 2);
    QCOMPARE(error.innerError().localMessage(), QStringLiteral("Firmware error occurred"));
    QCOMPARE(error.innerError().errorCode(), -3);

    FirmwareNumberComObject fresh(0);
    // A status of 0 is not an error.
    fresh.setStatus(0);
    QVERIFY(!fresh.error().isError());
}

void TestControlComObjects::firmwareNumberTelegrams()
{
    FirmwareNumberComObject firmware(0x40000000);
    // The 0a001f answer shows up in the response telegram as Major "a", Minor "0" and Marker "1f",
    // each as unpadded hex. The request telegram has an empty element.
    QVERIFY(TelegramHelper::deserializeBytes(&firmware, QByteArray::fromHex("0a001f")));
    QCOMPARE(TelegramHelper::telegram(&firmware, 0),
             QStringLiteral("<Telegram Pid=\"67\" CallingType=\"RequestAndResponse\" TelegramType=\"Request\" "
                            "Trace=\"40000000\"><FirmwareNumber/></Telegram>"));
    QCOMPARE(TelegramHelper::telegram(&firmware, 1),
             QStringLiteral("<Telegram Pid=\"67\" CallingType=\"RequestAndResponse\" TelegramType=\"Response\" "
                            "Trace=\"40000000\"><FirmwareNumber>"
                            "<Major OutProperty=\"True\">a</Major>"
                            "<Minor OutProperty=\"True\">0</Minor>"
                            "<Marker OutProperty=\"True\">1f</Marker>"
                            "</FirmwareNumber></Telegram>"));
    // A comment is written as its own element, placed just before the command element in the
    // request.
    firmware.setComment(QStringLiteral("check"));
    QVERIFY(
        TelegramHelper::telegram(&firmware, 0).contains(QStringLiteral("<Comment>check</Comment><FirmwareNumber/>")));
}

void TestControlComObjects::firmwareNumberReadBack_data()
{
    QTest::addColumn<QString>("children");
    QTest::addColumn<bool>("result");
    QTest::addColumn<uint>("number");

    // Values are read as hex, so "100" is 256. That does not fit a byte, so Major is left at 0
    // while Minor 2 still applies, giving 0x000200 and success. Missing elements count as 0.
    // Broken markup fails and keeps the primed 0x0A0B0C.
    QTest::newRow("all three") << "<Major>1</Major><Minor>2</Minor><Marker>3</Marker>" << true << 0x010203u;
    QTest::newRow("request telegram, none") << "" << true << 0u;
    QTest::newRow("missing minor counts as 0") << "<Major>4</Major><Marker>5</Marker>" << true << 0x040005u;
    QTest::newRow("out of range is left out") << "<Major>100</Major><Minor>2</Minor>" << true << 0x000200u;
    QTest::newRow("broken markup") << "<Major>1</Major><Minor>2<x></Minor>" << false << 0x0A0B0Cu;
}

void TestControlComObjects::firmwareNumberReadBack()
{
    QFETCH(QString, children);
    QFETCH(bool, result);
    QFETCH(uint, number);

    FirmwareNumberComObject firmware(0);
    // Priming with 0a0b0c shows whether a read replaces the whole number or keeps it.
    QVERIFY(TelegramHelper::deserializeBytes(&firmware, QByteArray::fromHex("0a0b0c")));
    const QString xml = QStringLiteral("<Telegram><FirmwareNumber>%1</FirmwareNumber></Telegram>").arg(children);
    QCOMPARE(TelegramHelper::readBack(&firmware, xml, QStringLiteral("FirmwareNumber")), result);
    QCOMPARE(firmware.get(), number);
}

void TestControlComObjects::cloneKeepsState()
{
    FirmwareNumberComObject firmware(0x1234);
    QVERIFY(TelegramHelper::deserializeBytes(&firmware, QByteArray::fromHex("010203")));
    // The clone must carry both the received number and the trace pattern. It is owned by the
    // scoped pointer.
    QScopedPointer<IComObject> copy(firmware.clone());
    auto* firmwareCopy = dynamic_cast<FirmwareNumberComObject*>(copy.data());
    QVERIFY(firmwareCopy);
    QCOMPARE(firmwareCopy->get(), 0x010203u);
    QCOMPARE(firmwareCopy->tracePattern(), 0x1234u);
    // The response telegram of a copy reads back into the same number.
    FirmwareNumberComObject fresh(0x1234);
    QVERIFY(
        TelegramHelper::readBack(&fresh, TelegramHelper::telegram(firmwareCopy, 1), QStringLiteral("FirmwareNumber")));
    QCOMPARE(fresh.get(), 0x010203u);

    // A reset clone keeps its objects byte 9 and its trace 0x55.
    ResetFwComObject reset(9, 0x55);
    QScopedPointer<IComObject> resetCopy(reset.clone());
    QCOMPARE(int(dynamic_cast<ResetFwComObject*>(resetCopy.data())->objectsToReset()), 9);
    QCOMPARE(resetCopy->tracePattern(), 0x55u);
}

void TestControlComObjects::fatalAssertions_data()
{
    QTest::addColumn<QByteArray>("deathCase");
    QTest::addColumn<QByteArray>("message");

    // Each deathCase name must match a KEL_DEATH_CASE above exactly. The message is the assertion
    // text expected on standard error.
    QTest::newRow("reset has no response")
        << QByteArray("resetDeserialize") << QByteArray("ResetFwComObject has no result. Deserialize not supported.");
    QTest::newRow("firmware number without buffer")
        << QByteArray("firmwareNullBuffer") << QByteArray("buffer is Null!");
    QTest::newRow("reset read without reader") << QByteArray("resetNullReader") << QByteArray("xml is Null!");
}

void TestControlComObjects::fatalAssertions()
{
    QFETCH(QByteArray, deathCase);
    QFETCH(QByteArray, message);
    // Runs the named death case and expects a crash. The assertion must report this message and
    // come from the control command sources.
    const DeathTest::Result result = DeathTest::run(deathCase.constData());
    QVERIFY(result.crashed);
    QVERIFY2(result.standardError.contains("Message: " + message), result.standardError.constData());
    QVERIFY(result.standardError.contains("Assert in: Communication/Control/"));
}

KEL_DEATH_TEST_MAIN(TestControlComObjects)
#include "tst_controlcomobjects.moc"
