// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandtesthelpers.h"
#include "getcalibrationdatacommand.h"
#include "getserialnumbercommand.h"
#include "getstatisticdatacommand.h"
#include "setinterruptconfigurationcommand.h"
#include "settargetconfigurationcommand.h"
#include "telegramdump.h"

#include <QtTest>

#include <memory>
#include <vector>

using KelCore::Communication::IComObject;
using KelCore::Communication::SerializableComObject;

namespace {

// Turns hex text such as "070aff" into the bytes 0x07, 0x0a, 0xff.
std::vector<unsigned char> bytesOf(const QByteArray& hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return std::vector<unsigned char>(raw.begin(), raw.end());
}

// Takes the vector by value so the command gets a writable buffer even when the caller's data is
// const.
bool receive(KelCore::Communication::ISerializable& command, std::vector<unsigned char> bytes)
{
    return command.deserialize(bytes.data(), unsigned(bytes.size()));
}

QByteArray sent(KelCore::Communication::ISerializable& command, unsigned int capacity, bool* ok = nullptr)
{
    // One guard byte past the capacity, and every byte starts as 0xAA, so bytes the command leaves
    // alone stay 0xAA: a serialize that writes nothing shows as all 0xAA.
    std::vector<unsigned char> buffer(capacity + 1, 0xAA);
    const bool result = command.serialize(buffer.data(), capacity);
    if (ok)
        *ok = result;
    // Nothing may be written past the capacity offered.
    if (buffer[capacity] != 0xAA)
        return QByteArrayLiteral("overrun");
    // Returns exactly capacity bytes, written or not, so comparisons also catch a byte left
    // unwritten.
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), int(capacity));
}

// Every argument but the iteration count and the de-scattering flag is fixed, so tests can vary
// just those two.
SetTargetConfigurationCommand target(uint32_t iterations, bool descattering = false)
{
    return SetTargetConfigurationCommand(true, 2, iterations, 0x1C, 3, 6, 0x0B, descattering, true);
}

} // namespace

// Lets a shared pointer to the base class travel through a QTest data column, so one test body
// serves all five commands.
Q_DECLARE_METATYPE(std::shared_ptr<SerializableComObject>)

class TestSensorCommands : public QObject
{
    Q_OBJECT

private slots:
    void baseParameters_data()
    {
        QTest::addColumn<std::shared_ptr<SerializableComObject>>("command");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("serializeSize");
        QTest::addColumn<int>("deserializeSize");
        QTest::addColumn<int>("trace");
        // Sizes are in bytes: the calibration request sends one byte and takes up to 753 back, the
        // two set commands send 13 and 9 and take nothing, the other two get commands send
        // nothing. In every row the trace pattern equals the protocol number.
        QTest::newRow("calibration") << std::shared_ptr<SerializableComObject>(new GetCalibrationDataCommand) << 0x09
                                     << 1 << 753 << 9;
        QTest::newRow("serial number") << std::shared_ptr<SerializableComObject>(new GetSerialNumberCommand) << 0x08
                                       << 0 << 128 << 8;
        QTest::newRow("statistics") << std::shared_ptr<SerializableComObject>(new GetStatisticDataCommand) << 0x0B << 0
                                    << 115 << 11;
        QTest::newRow("target") << std::shared_ptr<SerializableComObject>(new SetTargetConfigurationCommand(target(1)))
                                << 0x07 << 13 << 0 << 7;
        QTest::newRow("interrupt") << std::shared_ptr<SerializableComObject>(
            new SetInterruptConfigurationCommand(0, 0, 0, 0))
                                   << 0x05 << 9 << 0 << 5;
    }
    void baseParameters()
    {
        QFETCH(std::shared_ptr<SerializableComObject>, command);
        QFETCH(int, protocol);
        QFETCH(int, serializeSize);
        QFETCH(int, deserializeSize);
        QFETCH(int, trace);
        QCOMPARE(int(command->protocol()), protocol);
        QCOMPARE(int(command->serializeSize()), serializeSize);
        QCOMPARE(int(command->deserializeSize()), deserializeSize);
        // All five are request-and-response exchanges, even the set commands whose answers carry
        // no data.
        QCOMPARE(command->callingType(), IComObject::RequestAndResponse);
        QCOMPARE(int(command->tracePattern()), trace);
    }

    void telegramLine_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("line");
        // Lines hold "#DTX" or "#DRX", the name, the clock in milliseconds, then each byte as
        // two-digit lower-case hex, all ';'-separated.
        QTest::newRow("request without data")
            << int(TelegramDump::Transmit) << QByteArray() << 0 << "#DTX;NAME;1700000000042\r\n";
        QTest::newRow("response bytes in lower case") << int(TelegramDump::Receive) << QByteArray::fromHex("0aff00")
                                                      << 3 << "#DRX;NAME;1700000000042;0a;ff;00\r\n";
        QTest::newRow("zero length means no data")
            << int(TelegramDump::Receive) << QByteArray::fromHex("0a") << 0 << "#DRX;NAME;1700000000042\r\n";
    }
    void telegramLine()
    {
        QFETCH(int, direction);
        QFETCH(QByteArray, data);
        QFETCH(int, length);
        QFETCH(QString, line);
        FakeClock clock(1700000000042);
        // An empty QByteArray is passed as a null pointer, as a command without data would call
        // it.
        const auto* bytes = data.isEmpty() ? nullptr : reinterpret_cast<const unsigned char*>(data.constData());
        QCOMPARE(TelegramDump::telegramLine(TelegramDump::Direction(direction), QStringLiteral("NAME"), bytes,
                                            unsigned(length)),
                 line);
        // A null pointer with non-zero length must give the bare line: the expected text is cut
        // right after the timestamp's last digits, the only place "042" occurs.
        QCOMPARE(TelegramDump::telegramLine(TelegramDump::Direction(direction), QStringLiteral("NAME"), nullptr, 5),
                 line.left(line.indexOf(QLatin1String("042")) + 3) + QLatin1String("\r\n"));
    }

    // --- calibration -----------------------------------------------------

    void calibrationAnswer()
    {
        FakeClock clock(1700000000100);
        GetCalibrationDataCommand command;
        // A new command holds operation 2 and sends it as its single request byte.
        QCOMPARE(int(command.operation()), 2);
        QCOMPARE(sent(command, 1), QByteArray::fromHex("02"));
        QVERIFY(receive(command, bytesOf("070aff")));
        QCOMPARE(int(command.transactionId()), 7);
        // The text starts with ';' and ends with "\r\n" so it can follow a record's leading fields
        // directly; bytes are upper-case here but lower-case in the telegram log.
        QCOMPARE(command.calibrationText(), QStringLiteral(";0A;FF\r\n"));
        QCOMPARE(int(command.calibrationData()[0]), 0x0A);
        QCOMPARE(int(command.calibrationData()[1]), 0xFF);
        // Both telegrams share one timestamp since the fake clock never advances.
        QCOMPARE(command.telegramLog(), QStringLiteral("#DTX;GET_CALIBRATION_DATA;1700000000100;02\r\n"
                                                       "#DRX;GET_CALIBRATION_DATA;1700000000100;07;0a;ff\r\n"));
    }

    void calibrationOneByteAnswerKeepsData()
    {
        GetCalibrationDataCommand command;
        // The five-byte answer fills data bytes 0..3; the following one-byte answer updates only
        // the transaction ID and the text.
        QVERIFY(receive(command, bytesOf("0011223344")));
        QVERIFY(receive(command, bytesOf("05")));
        QCOMPARE(int(command.transactionId()), 5);
        // With no data bytes the text is just the line end, yet calibrationData() and validity
        // still reflect the earlier answer.
        QCOMPARE(command.calibrationText(), QStringLiteral("\r\n"));
        QCOMPARE(int(command.calibrationData()[3]), 0x44);
        QVERIFY(command.isCalibrationValid());

        // Switching to NewCalibration clears data, validity, transaction ID, text and record, and
        // the next request byte becomes 0.
        command.setOperation(GetCalibrationDataCommand::NewCalibration);
        QCOMPARE(int(command.calibrationData()[3]), 0);
        QVERIFY(!command.isCalibrationValid());
        QCOMPARE(int(command.transactionId()), 0);
        QVERIFY(command.calibrationText().isEmpty());
        QVERIFY(command.record().isEmpty());
        QCOMPARE(sent(command, 1), QByteArray::fromHex("00"));
    }

    void calibrationRejectsEmptyAnswerAndBuffer()
    {
        GetCalibrationDataCommand command;
        unsigned char byte = 0;
        // A zero-length answer is refused, and so is zero capacity, since the request needs its
        // operation byte.
        QVERIFY(!command.deserialize(&byte, 0));
        bool ok = true;
        sent(command, 0, &ok);
        QVERIFY(!ok);
    }

    void calibrationValidity_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("all zero") << 0 << 0 << false;
        QTest::newRow("some data, status clear") << 0 << 1 << true;
        QTest::newRow("last byte set") << 751 << 9 << true;
        QTest::newRow("status byte set") << 184 << 1 << false;
    }
    void calibrationValidity()
    {
        QFETCH(int, index);
        QFETCH(int, value);
        QFETCH(bool, valid);
        // Byte 0 is the transaction ID and 752 data bytes follow, so data index i sits at answer[i
        // + 1]. All zero is invalid, non-zero data at 0 or at the last index 751 is valid, but
        // non-zero data byte 184 alone makes it invalid.
        std::vector<unsigned char> answer(753, 0);
        answer[size_t(index + 1)] = uchar(value);
        GetCalibrationDataCommand command;
        QVERIFY(receive(command, answer));
        QCOMPARE(command.isCalibrationValid(), valid);
    }

    void calibrationUsesAtMost753Bytes()
    {
        // Of 800 bytes only 753 are used: the text holds 1 + 752 fields, the #DRX line tag, name
        // and timestamp plus 753 bytes, so the other 47 bytes appear nowhere.
        std::vector<unsigned char> answer(800, 0x11);
        GetCalibrationDataCommand command;
        QVERIFY(receive(command, answer));
        QCOMPARE(fieldsOf(command.calibrationText()).size(), 1 + 752);
        QCOMPARE(fieldsOf(linesOf(command.telegramLog()).last()).size(), 3 + 753);
    }

    void calibrationCopy()
    {
        GetCalibrationDataCommand command;
        command.setOperation(GetCalibrationDataCommand::ClearCalibration);
        QVERIFY(receive(command, bytesOf("09abcd")));
        // The copy keeps operation 1, text, log and data but starts with transaction ID 0.
        std::unique_ptr<GetCalibrationDataCommand> copy(dynamic_cast<GetCalibrationDataCommand*>(command.clone()));
        QVERIFY(copy);
        QCOMPARE(int(copy->operation()), 1);
        QCOMPARE(int(copy->transactionId()), 0);
        QCOMPARE(copy->calibrationText(), command.calibrationText());
        QCOMPARE(copy->telegramLog(), command.telegramLog());
        QCOMPARE(int(copy->calibrationData()[1]), 0xCD);
    }

    // --- serial number ---------------------------------------------------

    void serialNumberTexts()
    {
        GetSerialNumberCommand command;
        // Before any answer the EVM text is "EVM SW unknown." and the device type 1.
        QCOMPARE(command.evmVersion(), QStringLiteral("EVM SW unknown."));
        QCOMPARE(command.deviceType(), 1);
        // 14 bytes with no text after them: serial number, two four-byte versions, chip ID, chip
        // revision.
        QVERIFY(receive(command, bytesOf("01020aff"
                                         "01020304"
                                         "05060708"
                                         "09"
                                         "0a")));
        QCOMPARE(command.serialNumber(), QStringLiteral("01-02-0a-ff"));
        QCOMPARE(command.applicationVersion(), QStringLiteral("1.2.3.4"));
        QCOMPARE(command.hostDriverVersion(), QStringLiteral("5.6.7.8"));
        // Chip ID and revision print in decimal, so 0x0a becomes "10".
        QCOMPARE(command.chipId(), QStringLiteral("9"));
        QCOMPARE(command.chipRevision(), QStringLiteral("10"));
        QCOMPARE(command.deviceType(), 1);
        // No text in the answer: the previous one stays.
        QCOMPARE(command.evmVersion(), QStringLiteral("EVM SW unknown."));
    }

    void deviceTypeAndCapabilities_data()
    {
        QTest::addColumn<int>("byte5");
        QTest::addColumn<int>("byte7");
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<bool>("fullGrid");
        QTest::addColumn<bool>("shortRange");
        // Byte 5 picks the type by range, probed at both ends: 0x00..0x3F is 1, 0x40..0x7F is 2,
        // 0x80 up is 3. Byte 7 bit 0x08 grants 8 × 8 only on type 3, bit 0x10 grants short range
        // on any type; 0xE7 clears just those two bits.
        QTest::newRow("C with both") << 0x80 << 0x18 << 3 << true << true;
        QTest::newRow("C with 8 x 8 only") << 0xFF << 0x08 << 3 << true << false;
        QTest::newRow("C with short range only") << 0x80 << 0x10 << 3 << false << true;
        QTest::newRow("C with neither") << 0x80 << 0xE7 << 3 << false << false;
        QTest::newRow("B never 8 x 8") << 0x40 << 0x18 << 2 << false << true;
        QTest::newRow("B upper end") << 0x7F << 0x08 << 2 << false << false;
        QTest::newRow("A upper end") << 0x3F << 0x18 << 1 << false << true;
        QTest::newRow("A") << 0x00 << 0x00 << 1 << false << false;
    }
    void deviceTypeAndCapabilities()
    {
        QFETCH(int, byte5);
        QFETCH(int, byte7);
        QFETCH(int, deviceType);
        QFETCH(bool, fullGrid);
        QFETCH(bool, shortRange);
        // Only bytes 5 and 7 are non-zero in the 14-byte answer, so each row isolates those two.
        std::vector<unsigned char> answer(14, 0);
        answer[5] = uchar(byte5);
        answer[7] = uchar(byte7);
        GetSerialNumberCommand command;
        QVERIFY(receive(command, answer));
        QCOMPARE(command.deviceType(), deviceType);
        QCOMPARE(command.has8x8Capability(), fullGrid);
        QCOMPARE(command.hasShortRangeCapability(), shortRange);
    }

    void evmVersionText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected");
        // Text after byte 13 is read up to the first NUL or the end, and ';' and control
        // characters each become '_'.
        QTest::newRow("up to the end") << QByteArray("v2.14") << "v2.14";
        QTest::newRow("up to the first NUL") << QByteArray("v2.15\0junk", 10) << "v2.15";
        QTest::newRow("empty text") << QByteArray("\0", 1) << "";
        QTest::newRow("separators and control characters replaced") << QByteArray("v1;2\r\n\t3\x7f") << "v1_2___3_";
    }
    void evmVersionText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        std::vector<unsigned char> answer(14, 0);
        answer.insert(answer.end(), text.begin(), text.end());
        GetSerialNumberCommand command;
        QVERIFY(receive(command, answer));
        QCOMPARE(command.evmVersion(), expected);
        const QString record = command.record();
        // Whatever the text holds, the record stays one line of 8 fields, the last being "EVM "
        // plus the cleaned text.
        QCOMPARE(record.count(QLatin1String("\r\n")), 1);
        QVERIFY(record.endsWith(QLatin1String("\r\n")));
        QCOMPARE(fieldsOf(record).size(), 8);
        QCOMPARE(fieldsOf(record).last(), QLatin1String("EVM ") + expected);
    }

    void serialNumberShortAnswerChangesNothing()
    {
        GetSerialNumberCommand command;
        // 13 bytes, one short of the 14 fixed ones: deserialize fails and the defaults stay, with
        // no telegram line.
        std::vector<unsigned char> answer(13, 0xFF);
        QVERIFY(!receive(command, answer));
        QCOMPARE(command.serialNumber(), QStringLiteral("00-00-00-00"));
        QCOMPARE(command.deviceType(), 1);
        QVERIFY(command.telegramLog().isEmpty());
    }

    // A module whose identification fails must not keep the previous
    // module's capabilities.
    void resetForgetsThePreviousModule()
    {
        GetSerialNumberCommand command;
        // Byte 5 is 0x80 (type 3) and byte 7 is 0x18, so both capabilities are on before reset().
        QVERIFY(receive(command, bytesOf("11223344"
                                         "0080"
                                         "0018"
                                         "00000000"
                                         "01"
                                         "02"
                                         "76322e3100")));
        QVERIFY(command.has8x8Capability());
        QVERIFY(command.hasShortRangeCapability());
        // reset() sets its own values, not the constructor's: device type 0 instead of 1 and an
        // empty EVM text instead of "EVM SW unknown.", and it clears both capabilities and the
        // telegram log.
        command.reset();
        QCOMPARE(command.serialNumber(), QStringLiteral("00-00-00-00"));
        QCOMPARE(command.applicationVersion(), QStringLiteral("11.11.11.11"));
        QCOMPARE(command.hostDriverVersion(), QStringLiteral("22.22.22.22"));
        QCOMPARE(command.chipId(), QStringLiteral("1"));
        QCOMPARE(command.chipRevision(), QStringLiteral("1"));
        QCOMPARE(command.deviceType(), 0);
        QCOMPARE(command.evmVersion(), QString());
        QVERIFY(command.telegramLog().isEmpty());
        QVERIFY(!command.has8x8Capability());
        QVERIFY(!command.hasShortRangeCapability());
    }

    void serialNumberTelegrams()
    {
        FakeClock clock(1700000000200);
        GetSerialNumberCommand command;
        // Nothing needs sending, so a null buffer with zero capacity still succeeds and logs a
        // #DTX line without bytes.
        QVERIFY(command.serialize(nullptr, 0));
        // The #DRX line lists every received byte, the text byte after the fixed 14 included.
        QVERIFY(receive(command, bytesOf("0102030405060708090a0b0c0d0e41")));
        QCOMPARE(
            command.telegramLog(),
            QStringLiteral("#DTX;GET_SERIAL_NUMBER;1700000000200\r\n"
                           "#DRX;GET_SERIAL_NUMBER;1700000000200;01;02;03;04;05;06;07;08;09;0a;0b;0c;0d;0e;41\r\n"));
    }

    // --- statistics --------------------------------------------------------

    void statistics()
    {
        // Same layout as the #STATISTIC record test: transaction ID at 0, configuration IDs at 1
        // and 58, little-endian counters from 2 and from 59.
        std::vector<unsigned char> answer(115, 0);
        answer[0] = 0x21;
        answer[1] = 3;
        answer[58] = 4;
        for (int i = 0; i < 14; ++i) {
            ResultPayload::putLe32(answer.data() + 2 + 4 * i, 0x01000000u + quint32(i));
            ResultPayload::putLe32(answer.data() + 59 + 4 * i, 0xF0000000u + quint32(i));
        }
        GetStatisticDataCommand command;
        QVERIFY(receive(command, answer));
        QCOMPARE(int(command.transactionId()), 0x21);
        QCOMPARE(int(command.configurationId(0)), 3);
        QCOMPARE(int(command.configurationId(1)), 4);
        QCOMPARE(command.counter(0, 0), 0x01000000u);
        QCOMPARE(command.counter(0, 13), 0x0100000Du);
        QCOMPARE(command.counter(1, 0), 0xF0000000u);
        QCOMPARE(command.counter(1, 13), 0xF000000Du);
        // A block index past 1 or a counter index past 13 reads as 0.
        QCOMPARE(command.counter(2, 0), 0u);
        QCOMPARE(command.counter(0, 14), 0u);

        // reset() zeroes counters and IDs and drops the telegram log.
        command.reset();
        QCOMPARE(command.counter(1, 13), 0u);
        QCOMPARE(int(command.configurationId(1)), 0);
        QVERIFY(command.telegramLog().isEmpty());
    }

    void statisticsRejects114Bytes()
    {
        // One byte short of 115: rejected, with nothing taken over.
        std::vector<unsigned char> answer(114, 0x55);
        GetStatisticDataCommand command;
        QVERIFY(!receive(command, answer));
        QCOMPARE(int(command.transactionId()), 0);
        QCOMPARE(command.counter(0, 0), 0u);
        QVERIFY(command.telegramLog().isEmpty());
    }

    // --- target configuration --------------------------------------------

    void targetPayload()
    {
        SetTargetConfigurationCommand command = target(550);
        bool ok = false;
        // 13 bytes: first flag, 2, iteration count, 0x1C, 3, 6, 0x0B, a zero byte, last flag, a
        // zero byte. The count goes out as 32-bit little-endian times 1024: 550 × 1024 = 563200 =
        // 0x00089800, bytes 00 98 08 00.
        QCOMPARE(sent(command, 13, &ok), QByteArray::fromHex("01"
                                                             "02"
                                                             "00980800"
                                                             "1c"
                                                             "03"
                                                             "06"
                                                             "0b"
                                                             "00"
                                                             "01"
                                                             "00"));
        QVERIFY(ok);
    }

    void targetIgnoresDescatteringFlag()
    {
        SetTargetConfigurationCommand on = target(550, true);
        SetTargetConfigurationCommand off = target(550, false);
        // Byte 10 stays zero with de-scattering on, and the whole frame equals the one with it
        // off.
        QCOMPARE(sent(on, 13).at(10), '\0');
        QCOMPARE(sent(on, 13), sent(off, 13));
    }

    void targetFlagsOff()
    {
        // One iteration gives 1024 = 0x400, bytes 00 04 00 00; false flags send 0.
        SetTargetConfigurationCommand command(false, 0, 1, 0xFF, 8, 8, 0xFE, false, false);
        QCOMPARE(sent(command, 13), QByteArray::fromHex("00"
                                                        "00"
                                                        "00040000"
                                                        "ff"
                                                        "08"
                                                        "08"
                                                        "fe"
                                                        "00"
                                                        "00"
                                                        "00"));
    }

    void targetNeedsThirteenBytes()
    {
        SetTargetConfigurationCommand command = target(550);
        bool ok = true;
        // With 12 bytes offered the command writes nothing, so all 0xAA remain, returns false and
        // logs no telegram.
        QCOMPARE(sent(command, 12, &ok), QByteArray(12, char(0xAA)));
        QVERIFY(!ok);
        QVERIFY(command.telegramLog().isEmpty());
    }

    void targetTelegramsAndCopy()
    {
        FakeClock clock(1700000000300);
        SetTargetConfigurationCommand command = target(550);
        sent(command, 13);
        // The set command expects no answer data, so a null, zero-length answer succeeds and logs
        // a bare #DRX line.
        QVERIFY(command.deserialize(nullptr, 0));
        QCOMPARE(command.telegramLog(),
                 QStringLiteral("#DTX;SET_TARGET_CONFIGURATION;1700000000300;01;02;00;98;08;00;1c;03;06;0b;00;01;00\r\n"
                                "#DRX;SET_TARGET_CONFIGURATION;1700000000300\r\n"));
        // The copy starts with an empty telegram log but sends the same 13 bytes.
        std::unique_ptr<SetTargetConfigurationCommand> copy(
            dynamic_cast<SetTargetConfigurationCommand*>(command.clone()));
        QVERIFY(copy);
        QVERIFY(copy->telegramLog().isEmpty());
        QCOMPARE(sent(*copy, 13), sent(command, 13));
    }

    // --- interrupt configuration -----------------------------------------

    void interruptPayload_data()
    {
        QTest::addColumn<quint32>("mask");
        QTest::addColumn<QByteArray>("payload");
        // Nine bytes: the three 16-bit values little-endian (100 = 0x0064, 2000 = 0x07D0, 3 =
        // 0x0003), then the low 24 bits of the mask, little-endian; mask bits 24..31 are dropped.
        QTest::newRow("slots 0..23") << 0x00ABCDEFu
                                     << QByteArray("6400"
                                                   "d007"
                                                   "0300"
                                                   "efcdab");
        QTest::newRow("bits from 24 up are not sent") << 0xFF123456u
                                                      << QByteArray("6400"
                                                                    "d007"
                                                                    "0300"
                                                                    "563412");
        QTest::newRow("all ones outside the interrupt tab") << 0xFFFFFFFFu
                                                            << QByteArray("6400"
                                                                          "d007"
                                                                          "0300"
                                                                          "ffffff");
    }
    void interruptPayload()
    {
        QFETCH(quint32, mask);
        QFETCH(QByteArray, payload);
        SetInterruptConfigurationCommand command(mask, 100, 2000, 3);
        bool ok = false;
        // The expected payload is kept as hex text and decoded only here.
        QCOMPARE(sent(command, 9, &ok), QByteArray::fromHex(payload));
        QVERIFY(ok);
    }

    void interruptNeedsNineBytesAndCopies()
    {
        FakeClock clock(1700000000400);
        SetInterruptConfigurationCommand command(0x10, 0xFFFF, 0x0102, 0x8000);
        bool ok = true;
        // 0xFFFF, 0x0102 and 0x8000 go out as ff ff, 02 01, 00 80, and mask 0x10 as 10 00 00; with
        // only 8 bytes offered nothing is written.
        QCOMPARE(sent(command, 8, &ok), QByteArray(8, char(0xAA)));
        QVERIFY(!ok);
        QVERIFY(command.telegramLog().isEmpty());
        QCOMPARE(sent(command, 9), QByteArray::fromHex("ffff"
                                                       "0201"
                                                       "0080"
                                                       "100000"));
        // A successful empty answer adds a bare #DRX line after the #DTX line.
        QVERIFY(command.deserialize(nullptr, 0));
        QVERIFY(command.telegramLog().endsWith(QLatin1String("#DRX;SET_INTERRUPT_CONFIGURATION;1700000000400\r\n")));
        // The copy keeps the parameters but not the telegram log.
        std::unique_ptr<SetInterruptConfigurationCommand> copy(
            dynamic_cast<SetInterruptConfigurationCommand*>(command.clone()));
        QVERIFY(copy);
        QVERIFY(copy->telegramLog().isEmpty());
        QCOMPARE(sent(*copy, 9), sent(command, 9));
    }
};

// Runs the slots without creating a Qt application object.
QTEST_APPLESS_MAIN(TestSensorCommands)
#include "tst_sensorcommands.moc"
