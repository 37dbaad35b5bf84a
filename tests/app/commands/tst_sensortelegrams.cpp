// SPDX-License-Identifier: GPL-3.0-or-later
// The sensor commands' telegrams: what a trace of the module stream holds,
// and that a command rebuilt from its request telegram by the command
// registry sends the same bytes (a replay sends the same commands).

#include "Communication/commandinfo.h"
#include "Communication/commandmanager.h"
#include "getcalibrationdatacommand.h"
#include "gethistogramcommand.h"
#include "getresultscommand.h"
#include "getserialnumbercommand.h"
#include "getstatisticdatacommand.h"
#include "sensorcommandset.h"
#include "setinterruptconfigurationcommand.h"
#include "settargetconfigurationcommand.h"

#include "telegramhelper.h"

#include <QtTest>

#include <memory>

using KelCore::Communication::CommandInfo;
using KelCore::Communication::CommandManager;
using KelCore::Communication::IComObject;
using KelCore::Communication::ISerializable;
using KelCore::Communication::IXmlSerializable;

namespace {

// Commands with settings that differ from the prototypes'.
std::unique_ptr<IComObject> command(const QString& name)
{
    // Maps a registry command name to a freshly built command. The commands without settings come
    // with their defaults, the others with the settings the data rows expect, and an unknown name
    // yields nullptr.
    if (name == "GetResults")
        return std::make_unique<GetResultsCommand>();
    if (name == "GetHistogram") {
        auto histogram = std::make_unique<GetHistogramCommand>();
        // Traced to the data row: the telegram shows Kind 2, Channel a (hex) and Tag 0, and the
        // payload is 02 0a followed by four zero bytes.
        histogram->setup(GetHistogramCommand::Reference, 1, 8); // wire kind 2, channel 10
        return histogram;
    }
    if (name == "GetCalibrationData") {
        auto calibration = std::make_unique<GetCalibrationDataCommand>();
        // ClearCalibration appears as Operation 1 in the telegram and as the single payload byte
        // 01.
        calibration->setOperation(GetCalibrationDataCommand::ClearCalibration);
        return calibration;
    }
    if (name == "GetSerialNumber")
        return std::make_unique<GetSerialNumberCommand>();
    if (name == "GetStatisticData")
        return std::make_unique<GetStatisticDataCommand>();
    if (name == "SetTargetConfiguration")
        return std::make_unique<SetTargetConfigurationCommand>(true, 1, 300, 20, 8, 8, 3, false, true, 0x5A);
    if (name == "SetInterruptConfiguration")
        return std::make_unique<SetInterruptConfigurationCommand>(0x81FF01, 500, 1200, 3);
    return nullptr;
}

// Reaches the request bytes through the object's ISerializable side; dynamic_cast yields null for
// an object without that interface.
QByteArray payload(IComObject* object)
{
    return TelegramHelper::requestPayload(dynamic_cast<ISerializable*>(object));
}

// Renders the XML telegram. With 0 the result is a Request telegram, while the response test
// passes 1 and gets TelegramType Response.
QString requestTelegram(IComObject* object)
{
    return TelegramHelper::telegram(dynamic_cast<IXmlSerializable*>(object), 0);
}

} // namespace

class TestSensorTelegrams : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any slot. The command manager is a single shared instance, so this
    // registration carries over to every later slot.
    void initTestCase() { registerSensorCommandSet(); }

    void setKnowsEveryCommand()
    {
        // The names come back in alphabetical order, not in the order used by the command()
        // helper.
        QCOMPARE(CommandManager::instance()->commandSet()->commandNames(),
                 (QStringList{"GetCalibrationData", "GetHistogram", "GetResults", "GetSerialNumber", "GetStatisticData",
                              "SetInterruptConfiguration", "SetTargetConfiguration"}));
        // A second registration adds nothing.
        registerSensorCommandSet();
        QCOMPARE(CommandManager::instance()->commandSet()->commandNames().size(), 7);
        // Every trace pattern lies inside the sensor commands' mask.
        for (const QString& name : CommandManager::instance()->commandSet()->commandNames()) {
            // createObject hands back a new prototype, which unique_ptr deletes at the end of each
            // iteration.
            std::unique_ptr<IComObject> prototype(CommandManager::instance()->commandSet()->createObject(name));
            QVERIFY(prototype);
            // Any bit outside TraceMask fails with the command's name as the message; the next
            // check rules out an empty pattern.
            QVERIFY2((prototype->tracePattern() & ~SensorCommandSet::TraceMask) == 0, qPrintable(name));
            QVERIFY(prototype->tracePattern() != 0);
        }
    }

    // Each row holds a registry name, the exact request telegram and the payload bytes. Numbers in
    // the XML are hex without a prefix, so Iterations 12c is 300 and Threshold 14 is 20. Pid
    // repeats the value that Trace writes as eight digits.
    void requestTelegramsAndReplay_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("telegram");
        QTest::addColumn<QByteArray>("request");

        // Attributes shared by every request telegram, spliced between Pid and Trace.
        const QString rr = QStringLiteral("CallingType=\"RequestAndResponse\" TelegramType=\"Request\"");
        // A command without settings serialises to a self-closing element and an empty payload.
        QTest::newRow("results") << "GetResults"
                                 << "<Telegram Pid=\"f\" " + rr + " Trace=\"0000000f\"><GetResults/></Telegram>"
                                 << QByteArray();
        QTest::newRow("reference histogram")
            << "GetHistogram"
            << "<Telegram Pid=\"1\" " + rr
                   + " Trace=\"00000001\"><GetHistogram><Kind>2</Kind><Channel>a</Channel><Tag>0</Tag>"
                     "</GetHistogram></Telegram>"
            << QByteArray::fromHex("020a00000000");
        QTest::newRow("clear calibration")
            << "GetCalibrationData"
            << "<Telegram Pid=\"9\" " + rr
                   + " Trace=\"00000009\"><GetCalibrationData><Operation>1</Operation></GetCalibrationData></Telegram>"
            << QByteArray::fromHex("01");
        QTest::newRow("serial number") << "GetSerialNumber"
                                       << "<Telegram Pid=\"8\" " + rr
                                              + " Trace=\"00000008\"><GetSerialNumber/></Telegram>"
                                       << QByteArray();
        QTest::newRow("statistics") << "GetStatisticData"
                                    << "<Telegram Pid=\"b\" " + rr
                                           + " Trace=\"0000000b\"><GetStatisticData/></Telegram>"
                                    << QByteArray();
        // 300 iterations go out as 300 * 1024 = 0x4B000, little-endian.
        QTest::newRow("target configuration")
            << "SetTargetConfiguration"
            << "<Telegram Pid=\"7\" " + rr
                   + " Trace=\"00000007\"><SetTargetConfiguration><HistogramsEnabled>1</HistogramsEnabled>"
                     "<Range>1</Range><Iterations>12c</Iterations><Threshold>14</Threshold><ZoneRows>8</ZoneRows>"
                     "<ZoneColumns>8</ZoneColumns><SpadMapId>3</SpadMapId><ShortRangeMode>1</ShortRangeMode>"
                     "<LastByte>5a</LastByte></SetTargetConfiguration></Telegram>"
            << QByteArray::fromHex("010100b0040014080803"
                                   "00015a");
        // Zone mask 81ff01, thresholds 1f4 = 500 and 4b0 = 1200.
        QTest::newRow("interrupt configuration")
            << "SetInterruptConfiguration"
            << "<Telegram Pid=\"5\" " + rr
                   + " Trace=\"00000005\"><SetInterruptConfiguration><ZoneMask>81ff01</ZoneMask>"
                     "<LowerThreshold>1f4</LowerThreshold><UpperThreshold>4b0</UpperThreshold>"
                     "<Persistence>3</Persistence></SetInterruptConfiguration></Telegram>"
            << QByteArray::fromHex("f401b004030001ff81");
    }

    // Checks both directions. The built command must render the expected telegram and bytes, and
    // the command the registry rebuilds from that telegram must match on both counts.
    void requestTelegramsAndReplay()
    {
        QFETCH(QString, name);
        QFETCH(QString, telegram);
        QFETCH(QByteArray, request);

        std::unique_ptr<IComObject> original = command(name);
        QCOMPARE(requestTelegram(original.get()), telegram);
        QCOMPARE(payload(original.get()), request);

        // What the player does with a recorded request.
        std::unique_ptr<IComObject> rebuilt(CommandManager::instance()->convertToComObject(telegram));
        QVERIFY(rebuilt);
        // Compared against the row's bytes, so a setting dropped while parsing fails here.
        QCOMPARE(payload(rebuilt.get()), request);
        QCOMPARE(rebuilt->callingType(), IComObject::RequestAndResponse);
        // Re-rendering the rebuilt command must reproduce the recorded text character for
        // character, attribute order included.
        QCOMPARE(requestTelegram(rebuilt.get()), telegram);

        // The telegram as the viewer and the programmer see it.
        std::unique_ptr<CommandInfo> info(CommandManager::instance()->convertToCommandInfo(telegram));
        QVERIFY(info);
        // The info's name is the element nested in Telegram, which equals the registry name.
        QCOMPARE(info->name, name);
    }

    // Response telegrams: output properties filled from deserialised sensor bytes, and their
    // conversion back.
    void responsesCarryWhatTheSensorReturned()
    {
        GetResultsCommand results;
        // Status byte, then the frame; a frame too short to decode still
        // shows the bytes that came.
        unsigned char answer[129] = {};
        answer[0] = 0;
        // A nonzero first frame byte, so the frame holds something other than zeros.
        answer[1] = 0xAB;
        results.deserialize(answer, sizeof answer);
        // The second argument 1 renders the response form.
        const QString response = TelegramHelper::telegram(&results, 1);
        QVERIFY2(response.contains("<FrameIdentity OutProperty=\"True\">"), qPrintable(response));
        QVERIFY(response.contains("TelegramType=\"Response\""));
        std::unique_ptr<CommandInfo> info(CommandManager::instance()->convertToCommandInfo(response));
        QVERIFY(info);
        // The output properties in the order the response lists them, with Data last.
        QCOMPARE(info->outPropertyNames(), (QStringList{"FrameIdentity", "SubFrames", "Data"}));
        QCOMPARE(info->getPropertyType("Data"), QStringLiteral("bytes"));
        // A response rebuilt into a command takes nothing over; it still converts.
        std::unique_ptr<IComObject> rebuilt(CommandManager::instance()->convertToComObject(response));
        // Only the conversion's success is asserted; no values are compared.
        QVERIFY(rebuilt);

        GetSerialNumberCommand identification;
        const QString identity = TelegramHelper::telegram(&identification, 1);
        // A serial-number command that never deserialised anything still renders its output, as
        // four zero groups.
        QVERIFY2(identity.contains("<SerialNumber type=\"text\" OutProperty=\"True\">00-00-00-00</SerialNumber>"),
                 qPrintable(identity));
        std::unique_ptr<IComObject> rebuiltIdentity(CommandManager::instance()->convertToComObject(identity));
        QVERIFY(rebuiltIdentity);
    }

    // Values that the request could not carry as they stand are refused
    // rather than sent as a different setting.
    void unsendableTelegramsAreRefused_data()
    {
        // Each row is one telegram that convertToComObject must reject.
        QTest::addColumn<QString>("telegram");
        const QString head = QStringLiteral(
            "<Telegram Pid=\"%1\" CallingType=\"RequestAndResponse\" TelegramType=\"Request\" Trace=\"%2\">");
        // head.arg runs before the concatenation, so only head's placeholders are filled here. The
        // body's %1 (HistogramsEnabled) and %2 (Iterations) stay open for the rows to fill.
        const QString target =
            head.arg("7", "00000007")
            + "<SetTargetConfiguration><HistogramsEnabled>%1</HistogramsEnabled><Range>0</Range>"
              "<Iterations>%2</Iterations><Threshold>0</Threshold><ZoneRows>3</ZoneRows><ZoneColumns>3</ZoneColumns>"
              "<SpadMapId>0</SpadMapId><ShortRangeMode>0</ShortRangeMode><LastByte>0</LastByte>"
              "</SetTargetConfiguration></Telegram>";
        QTest::newRow("flag 2") << target.arg("2", "1");
        // 0x400000 * 1024 = 2^22 * 2^10 = 2^32, one past the largest 32-bit value.
        QTest::newRow("iterations beyond 32 bits once scaled") << target.arg("0", "400000");
        QTest::newRow("iterations not hex") << target.arg("0", "12x");
        // 0x1000000 is 2^24, one past the largest 24-bit mask.
        QTest::newRow("interrupt mask beyond 24 bits")
            << head.arg("5", "00000005")
                   + "<SetInterruptConfiguration><ZoneMask>1000000</ZoneMask><LowerThreshold>0</LowerThreshold>"
                     "<UpperThreshold>0</UpperThreshold><Persistence>0</Persistence></SetInterruptConfiguration>"
                     "</Telegram>";
        // 0x10000 = 65536, one past the largest 16-bit value.
        QTest::newRow("threshold beyond 16 bits")
            << head.arg("5", "00000005")
                   + "<SetInterruptConfiguration><ZoneMask>1</ZoneMask><LowerThreshold>10000</LowerThreshold>"
                     "<UpperThreshold>0</UpperThreshold><Persistence>0</Persistence></SetInterruptConfiguration>"
                     "</Telegram>";
        // Only Tag is left out and the other fields are valid, so the missing element alone causes
        // the refusal.
        QTest::newRow("histogram without tag")
            << head.arg("1", "00000001") + "<GetHistogram><Kind>2</Kind><Channel>0</Channel></GetHistogram></Telegram>";
        QTest::newRow("calibration without operation")
            << head.arg("9", "00000009") + "<GetCalibrationData></GetCalibrationData></Telegram>";
    }

    void unsendableTelegramsAreRefused()
    {
        QFETCH(QString, telegram);
        std::unique_ptr<IComObject> rebuilt(CommandManager::instance()->convertToComObject(telegram));
        QVERIFY(!rebuilt);
    }

    void iterationsAtTheLimitAreAccepted()
    {
        // 0x3FFFFF * 1024 still fits the request's 32 bits.
        const QString telegram = QStringLiteral(
            "<Telegram Pid=\"7\" CallingType=\"RequestAndResponse\" TelegramType=\"Request\" Trace=\"00000007\">"
            "<SetTargetConfiguration><HistogramsEnabled>0</HistogramsEnabled><Range>0</Range>"
            "<Iterations>3fffff</Iterations><Threshold>0</Threshold><ZoneRows>3</ZoneRows><ZoneColumns>3</ZoneColumns>"
            "<SpadMapId>0</SpadMapId><ShortRangeMode>0</ShortRangeMode><LastByte>0</LastByte>"
            "</SetTargetConfiguration></Telegram>");
        std::unique_ptr<IComObject> rebuilt(CommandManager::instance()->convertToComObject(telegram));
        QVERIFY(rebuilt);
        // 0x3FFFFF * 1024 = 0xFFFFFC00, sent as 00 fc ff ff after the two zero flag bytes. Then
        // come threshold 0, rows 3, columns 3 and four zero bytes.
        QCOMPARE(payload(rebuilt.get()), QByteArray::fromHex("000000fcffff00030300000000"));
    }
};

// Builds main around a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestSensorTelegrams)
#include "tst_sensortelegrams.moc"
