// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandtesthelpers.h"
#include "getcalibrationdatacommand.h"
#include "gethistogramcommand.h"
#include "getresultscommand.h"
#include "getserialnumbercommand.h"
#include "getstatisticdatacommand.h"
#include "logformat.h"

#include <QtTest>

#include <vector>

namespace {

// Fixed clock value in milliseconds; with FakeClock(Stamp) active, every record's Timestamp field
// must read exactly "1700000000777", so expected lines can be spelled out whole.
const qint64 Stamp = 1700000000777;

// Returns the text before the first ';', which is the record tag such as "#OBJ"; the hint line
// "sep=;" yields "sep=", and a line without ';' comes back whole.
QString tagOf(const QString& line)
{
    return line.section(QLatin1Char(';'), 0, 0);
}

// A results frame in the given zone mode, decoded at time Stamp.
void decode(GetResultsCommand& command, ResultPayload& payload, int columns)
{
    command.setZoneColumns(uint8_t(columns));
    // Rows follow columns except for 6 columns, which get 3 rows: 3, 4 and 8 give square grids,
    // while 6 gives 6 columns by 3 rows, the case whose record swaps the two counts.
    command.setZoneRows(uint8_t(columns == 6 ? 3 : columns));
    // QVERIFY in a helper returns only from the helper; the failure is still recorded, but the
    // calling test carries on and its later checks run against whatever the command holds.
    QVERIFY(command.deserialize(payload.data(), payload.size()));
}

} // namespace

// Checks the text records produced by LogFormat and the commands against the header block: tags,
// field counts, column names and exact field values, all ';'-separated and ended by "\r\n".
class TestLogFormat : public QObject
{
    Q_OBJECT

private slots:
    // The block opens with a line naming ';' as the separator, read by spreadsheet programs,
    // followed at once by the #VER header line.
    void headerBlockStartsWithSeparatorHint()
    {
        const QString block = LogFormat::headerBlock();
        QVERIFY(block.startsWith(QLatin1String("sep=;\r\n#VER;ToF Serial Number;")));
    }

    void headerBlockLinesAndOrder()
    {
        const QString block = LogFormat::headerBlock();
        // Every line ends in "\r\n" and nothing else breaks a line.
        QVERIFY(block.endsWith(QLatin1String("\r\n")));
        // Equal counts of '\n' and "\r\n" rule out a bare line feed; the next line does the same
        // for a bare carriage return.
        QCOMPARE(block.count(QLatin1Char('\n')), block.count(QLatin1String("\r\n")));
        QCOMPARE(block.count(QLatin1Char('\r')), block.count(QLatin1String("\r\n")));

        // Order: hint, #VER, #CAL, then for each channel 0..4 a #HECAL and #HOCAL pair, then
        // #HLONG01..#HLONG18, then the six measurement records, 37 lines in all (3 + 10 + 18 + 6).
        QStringList expected = {"sep=", "#VER", "#CAL"};
        for (int c = 0; c < 5; ++c)
            expected << QStringLiteral("#HECAL%1").arg(c) << QStringLiteral("#HOCAL%1").arg(c);
        // Two-digit zero padding: n = 1 gives "#HLONG01", n = 18 gives "#HLONG18".
        for (int n = 1; n <= 18; ++n)
            expected << QStringLiteral("#HLONG%1").arg(n, 2, 10, QLatin1Char('0'));
        expected << "#STATISTIC"
                 << "#OBJ"
                 << "#LIGHT"
                 << "#TMP"
                 << "#RES"
                 << "#ITT";
        // Comparing the whole list checks order as well as presence, so an extra, missing or moved
        // line fails.
        QStringList tags;
        for (const QString& line : linesOf(block))
            tags << tagOf(line);
        QCOMPARE(tags, expected);
    }

    // Counts include the tag. #OBJ: 5 leading fields plus 72 pixels × 2 objects × distance and
    // confidence, 5 + 288 = 293. #STATISTIC: tag, Timestamp, transaction ID, then two blocks of a
    // configuration ID and 14 counters, 3 + 2 × 15 = 33. #RES: 3 leading fields plus byte columns
    // 0x24..0xdf, 0xdf − 0x24 + 1 = 188. Histogram lines hold only the tag and the bins: 256 for
    // the calibration pairs, 128 for #HLONG.
    void headerColumns_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("fields");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("last");
        QTest::newRow("#VER") << "#VER" << 8 << "ToF Serial Number"
                              << "EVM Version";
        QTest::newRow("#CAL") << "#CAL" << 5 << "Timestamp"
                              << "Calibration Data";
        QTest::newRow("#HECAL0") << "#HECAL0" << 257 << "Bin0"
                                 << "Bin255";
        QTest::newRow("#HOCAL4") << "#HOCAL4" << 257 << "Bin0"
                                 << "Bin255";
        QTest::newRow("#HLONG01") << "#HLONG01" << 129 << "Bin0"
                                  << "Bin127";
        QTest::newRow("#HLONG18") << "#HLONG18" << 129 << "Bin0"
                                  << "Bin127";
        QTest::newRow("#STATISTIC") << "#STATISTIC" << 33 << "Timestamp"
                                    << "NIMBUSX_COM_SATURATION_CNT_TDC4";
        QTest::newRow("#OBJ") << "#OBJ" << 293 << "Timestamp"
                              << "Pixel 72 Object1 Confidence";
        QTest::newRow("#LIGHT") << "#LIGHT" << 6 << "Timestamp"
                                << "Background Light";
        QTest::newRow("#TMP") << "#TMP" << 4 << "Timestamp"
                              << "Temperature Measurement SPAD Celsius";
        QTest::newRow("#RES") << "#RES" << 3 + 188 << "Timestamp"
                              << "0xdf";
        QTest::newRow("#ITT") << "#ITT" << 9 << "Timestamp"
                              << "Short Range Mode Enabled";
    }
    void headerColumns()
    {
        QFETCH(QString, tag);
        QFETCH(int, fields);
        QFETCH(QString, second);
        QFETCH(QString, last);
        QStringList line;
        // If several lines carried the tag the last would win; if none does, line stays empty and
        // the size comparison fails first, so line[1] is never read.
        for (const QString& l : linesOf(LogFormat::headerBlock()))
            if (tagOf(l) == tag)
                line = fieldsOf(l);
        QCOMPARE(line.size(), fields);
        QCOMPARE(line[1], second);
        QCOMPARE(line.last(), last);
    }

    void headerColumnNames()
    {
        const QStringList lines = linesOf(LogFormat::headerBlock());
        // Gives the fields of the first line with the tag, or an empty list when no line has it.
        auto fieldsFor = [&](const QString& tag) {
            for (const QString& l : lines)
                if (tagOf(l) == tag)
                    return fieldsOf(l);
            return QStringList();
        };
        QCOMPARE(fieldsFor("#VER"),
                 (QStringList{"#VER", "ToF Serial Number", "App0 Version Number", "GUI Version Number",
                              "Host Driver Version Number", "Chip ID", "Chip Revision", "EVM Version"}));
        // Within a pixel the order is Object0 distance, Object0 confidence, Object1 distance,
        // Object1 confidence, four fields per pixel after the five leading ones.
        QCOMPARE(fieldsFor("#OBJ").mid(0, 9),
                 (QStringList{"#OBJ", "Timestamp", "Transaction ID", "Number of Columns", "Number of Rows",
                              "Pixel 1 Object0 Distance", "Pixel 1 Object0 Confidence", "Pixel 1 Object1 Distance",
                              "Pixel 1 Object1 Confidence"}));
        // Only the first byte column carries the "Result Payload" prefix; the rest are bare hex
        // offsets.
        QCOMPARE(fieldsFor("#RES").mid(0, 5),
                 (QStringList{"#RES", "Timestamp", "Transaction ID", "Result Payload 0x24", "0x25"}));
        const QStringList statistic = fieldsFor("#STATISTIC");
        QCOMPARE(statistic[3], QStringLiteral("Configuration ID"));
        QCOMPARE(statistic[4], QStringLiteral("NIMBUSX_COM_TDCIF_STATUS"));
        // Index 18 opens the second block, right after the first block's last counter at 4 + 13 =
        // 17.
        QCOMPARE(statistic[18], QStringLiteral("Configuration ID"));
        // The second block's names must equal the command's own list, which therefore holds 33 −
        // 19 = 14 names.
        QCOMPARE(statistic.mid(19), GetStatisticDataCommand::counterNames());
        QCOMPARE(fieldsFor("#ITT"),
                 (QStringList{"#ITT", "Timestamp", "Iterations", "Object Detection Threshold", "SPAD Map ID", "Range",
                              "Mode", "De-Scattering Enabled", "Short Range Mode Enabled"}));
    }

    // Grids of 3 × 3, 4 × 4 and 3 × 6 all give 77 fields, 5 leading fields plus 18 pixels × 4,
    // whatever the zone count; only 8 × 8 grows to 5 + 72 × 4 = 293.
    void objectRecordFieldCount_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("fields");
        QTest::addColumn<QString>("columnsField");
        QTest::addColumn<QString>("rowsField");
        QTest::newRow("3 x 3") << 3 << 77 << "3"
                               << "3";
        QTest::newRow("4 x 4") << 4 << 77 << "4"
                               << "4";
        // "Number of Columns" carries the rows value and vice versa.
        QTest::newRow("3 x 6") << 6 << 77 << "3"
                               << "6";
        QTest::newRow("8 x 8") << 8 << 293 << "8"
                               << "8";
    }
    void objectRecordFieldCount()
    {
        QFETCH(int, columns);
        QFETCH(int, fields);
        QFETCH(QString, columnsField);
        QFETCH(QString, rowsField);
        FakeClock clock(Stamp);
        // 8 × 8 frames take 753 bytes, one byte plus four sub-frames of 188, matching the 752
        // bytes #RES lists later; the other modes take 129, one plus 128.
        ResultPayload payload(columns == 8 ? 753 : 129);
        payload.identity(1);
        GetResultsCommand command;
        decode(command, payload, columns);
        // The #OBJ line comes first among the lines resultRecords() returns.
        const QStringList lines = linesOf(command.resultRecords());
        const QStringList object = fieldsOf(lines.first());
        QCOMPARE(object.first(), QStringLiteral("#OBJ"));
        QCOMPARE(object.size(), fields);
        QCOMPARE(object[3], columnsField);
        QCOMPARE(object[4], rowsField);
    }

    // Pixel N of the record is storage slot N - 1, not zone N.
    void objectRecordHoldsStorageSlots()
    {
        FakeClock clock(Stamp);
        ResultPayload payload(129);
        // Transaction 0x2A shows as "42" in field 2. Entries 9 and 27 land in the same pixel, 27
        // as its Object1, 18 places on, matching the 18 pixels of a 77-field record; result()
        // takes the confidence before the distance, while the line shows the distance first.
        payload.header(0, 0x2A, 0, 0, 0, 0).result(0, 9, 55, 1999).result(0, 27, 66, 2999).identity(1);
        GetResultsCommand command;
        decode(command, payload, 4);
        QCOMPARE(int(command.object0Distance(8)), 1999); // zone 8 of 4 x 4 is slot 9
        const QStringList object = fieldsOf(linesOf(command.resultRecords()).first());
        QCOMPARE(object.mid(0, 5), (QStringList{"#OBJ", QString::number(Stamp), "42", "4", "4"}));
        // 5 leading fields plus 9 earlier pixels of 4 fields each: pixel 10 starts at field 41.
        const int pixel10 = 5 + 9 * 4;
        QCOMPARE(object.mid(pixel10, 4), (QStringList{"1999", "55", "2999", "66"}));
        // Pixel 9, slot 8, stays zero, so the value is not placed by zone number.
        QCOMPARE(object.mid(pixel10 - 4, 4), (QStringList{"0", "0", "0", "0"}));
    }

    void singleSubFrameRecords()
    {
        FakeClock clock(Stamp);
        ResultPayload payload(129);
        // Transaction 0x81 appears as 129; the temperature byte 0xF6 is read as signed, 246 − 256
        // = −10; 123456 and 4000000000 land in the #LIGHT line, the larger one first.
        payload.header(0, 0x81, 0xF6, 123456, 4000000000u, 0);
        // Bytes from 20 on hold their own index, so the last #RES field must be hex 80, index 128.
        for (int i = 20; i < 129; ++i)
            payload[i] = uchar(i);
        payload.identity(0x14131211);
        GetResultsCommand command;
        decode(command, payload, 3);
        const QString records = command.resultRecords();
        QVERIFY(records.endsWith(QLatin1String("\r\n")));
        const QStringList lines = linesOf(records);
        // One sub-frame yields exactly four lines: #OBJ, #TMP, #LIGHT and #RES.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(tagOf(lines[0]), QStringLiteral("#OBJ"));
        QCOMPARE(lines[1], QStringLiteral("#TMP;1700000000777;129;-10"));
        // The third value is whatever referencePhotonCount() reports after decoding, not a
        // header() argument taken as is.
        QCOMPARE(lines[2],
                 QStringLiteral("#LIGHT;1700000000777;129;4000000000;%1;123456").arg(command.referencePhotonCount()));
        // "#RES": transaction ID in decimal, then every payload byte after the first, in hex.
        const QStringList res = fieldsOf(lines[3]);
        // Tag, Timestamp and transaction ID, then 128 bytes: the whole 129-byte payload except its
        // first byte.
        QCOMPARE(res.size(), 3 + 128);
        QCOMPARE(res.mid(0, 4), (QStringList{"#RES", "1700000000777", "129", "81"}));
        QCOMPARE(res[4], QStringLiteral("f6"));
        QCOMPARE(res.last(), QStringLiteral("80"));
        // Bytes are two-digit lower-case hex; this checks the whole tail at once against Qt's hex
        // encoding of the payload from index 1.
        QCOMPARE(res.mid(3).join(QLatin1Char(';')), QString::fromLatin1(payload.toByteArray().mid(1).toHex(';')));
    }

    void fourSubFrameRecords()
    {
        FakeClock clock(Stamp);
        ResultPayload payload(753);
        // Sub-frames arrive out of slot order; their lines follow slots 0..3.
        const int transaction[4] = {0x12, 0x13, 0x10, 0x11};
        for (int sub = 0; sub < 4; ++sub)
            payload.header(sub, uchar(transaction[sub]), uchar(-sub), 10u + sub, 20u + sub, 30u + sub);
        payload.identity(99);
        GetResultsCommand command;
        decode(command, payload, 8);
        const QStringList lines = linesOf(command.resultRecords());
        // One #OBJ, four #TMP, four #LIGHT and one #RES: per-sub-frame values get a line each,
        // grouped by record type.
        QCOMPARE(lines.size(), 1 + 4 + 4 + 1);
        QStringList tags;
        for (const QString& line : lines)
            tags << tagOf(line);
        QCOMPARE(tags,
                 (QStringList{"#OBJ", "#TMP", "#TMP", "#TMP", "#TMP", "#LIGHT", "#LIGHT", "#LIGHT", "#LIGHT", "#RES"}));
        QCOMPARE(fieldsOf(lines[0])[2], QStringLiteral("16")); // slot 0 holds transaction 0x10
        // Slot 0 is sub-frame 2 with temperature −2; slot 2 is sub-frame 0 with 0.
        QCOMPARE(lines[1], QStringLiteral("#TMP;1700000000777;16;-2"));
        QCOMPARE(lines[2], QStringLiteral("#TMP;1700000000777;17;-3"));
        QCOMPARE(lines[3], QStringLiteral("#TMP;1700000000777;18;0"));
        QCOMPARE(lines[4], QStringLiteral("#TMP;1700000000777;19;-1"));
        // Sub-frame 3 passed 13, 23 and 33 to header(); the line lists them as 23;33;13, fifth
        // argument first and fourth last, as the single-frame #LIGHT line does with 4000000000 and
        // 123456.
        QCOMPARE(lines[6], QStringLiteral("#LIGHT;1700000000777;17;23;33;13"));
        // All 752 payload bytes, beyond the 188 named columns.
        QCOMPARE(fieldsOf(lines[9]).size(), 3 + 752);
        // #RES carries 18, the transaction of sub-frame 0 (0x12), which sits first in the payload,
        // not slot 0's 16.
        QCOMPARE(fieldsOf(lines[9])[2], QStringLiteral("18"));
    }

    void repeatedFrameWritesNothing()
    {
        FakeClock clock(Stamp);
        ResultPayload payload(129);
        payload.identity(5);
        GetResultsCommand command;
        decode(command, payload, 3);
        QVERIFY(!command.resultRecords().isEmpty());
        // Decoding the same payload again, 33 ms later, yields an empty string, so one frame is
        // written only once.
        clock.advance(33);
        decode(command, payload, 3);
        QCOMPARE(command.resultRecords(), QString());
    }

    void calibrationRecord()
    {
        FakeClock clock(Stamp);
        GetCalibrationDataCommand command;
        // Byte 0 is the transaction ID (7); the rest is calibration data, written as upper-case
        // hex, unlike the lower-case #RES bytes.
        const std::vector<unsigned char> answer = {0x07, 0x0a, 0xff};
        QVERIFY(command.deserialize(const_cast<unsigned char*>(answer.data()), 3));
        // The field after the transaction ID is 2, the operation a new command holds by default,
        // as the sensor-command tests show.
        QCOMPARE(command.record(), QStringLiteral("#CAL;1700000000777;7;2;0A;FF\r\n"));
        const std::vector<unsigned char> bare = {0x08};
        // A one-byte answer gives a record without data fields.
        QVERIFY(command.deserialize(const_cast<unsigned char*>(bare.data()), 1));
        QCOMPARE(command.record(), QStringLiteral("#CAL;1700000000777;8;2\r\n"));
    }

    void versionRecord()
    {
        GetSerialNumberCommand command;
        // Bytes 0..3 form the serial number as dash-joined hex, 4..7 and 8..11 become dotted
        // decimal versions, 12 and 13 the chip ID and revision in decimal (0x0a gives 10), and the
        // NUL-ended text after them becomes "EVM v3.2".
        QByteArray answer = QByteArray::fromHex("01020aff"
                                                "01020304"
                                                "05060708"
                                                "09"
                                                "0a");
        answer += QByteArray("v3.2\0", 5);
        QVERIFY(command.deserialize(reinterpret_cast<unsigned char*>(answer.data()), unsigned(answer.size())));
        // The fourth field, the GUI version, is taken from no byte of the answer.
        QCOMPARE(command.record(), QStringLiteral("#VER;01-02-0a-ff;1.2.3.4;4.7.3.0;5.6.7.8;9;10;EVM v3.2\r\n"));
    }

    void statisticRecord()
    {
        FakeClock clock(Stamp);
        // 115 bytes: transaction ID at 0, configuration ID at 1, 14 little-endian 32-bit counters
        // at 2..57, the second configuration ID at 58, 14 more counters at 59..114 (1 + 1 + 56 + 1
        // + 56).
        std::vector<unsigned char> answer(115, 0);
        answer[0] = 200;
        answer[1] = 1;
        answer[58] = 2;
        for (int i = 0; i < 14; ++i) {
            ResultPayload::putLe32(answer.data() + 2 + 4 * i, quint32(100 + i));
            ResultPayload::putLe32(answer.data() + 59 + 4 * i, quint32(200 + i));
        }
        GetStatisticDataCommand command;
        QVERIFY(command.deserialize(answer.data(), 115));
        const QString record = command.record();
        QVERIFY(record.endsWith(QLatin1String("\r\n")));
        const QStringList fields = fieldsOf(record);
        QCOMPARE(fields.size(), 33);
        QCOMPARE(fields.mid(0, 5), (QStringList{"#STATISTIC", "1700000000777", "200", "1", "100"}));
        // Field 17 is the first block's last counter: index 4 + 13, value 100 + 13.
        QCOMPARE(fields[17], QStringLiteral("113"));
        QCOMPARE(fields.mid(18, 2), (QStringList{"2", "200"}));
        QCOMPARE(fields.last(), QStringLiteral("213"));
    }

    void settingsRecord()
    {
        FakeClock clock(Stamp);
        // Booleans print as 1 and 0 and numbers in decimal; in the second record each ';' or
        // control character becomes one '_', so "\r\n" turns into "__".
        QCOMPARE(LogFormat::settingsRecord(550, 12, 3, QStringLiteral("Long"), QStringLiteral("3 x 3"), true, false),
                 QStringLiteral("#ITT;1700000000777;550;12;3;Long;3 x 3;1;0\r\n"));
        // Widget texts never split the record.
        QCOMPARE(LogFormat::settingsRecord(1, 2, 255, QStringLiteral("a;b"), QStringLiteral("c\r\nd"), false, true),
                 QStringLiteral("#ITT;1700000000777;1;2;255;a_b;c__d;0;1\r\n"));
    }

    void histogramRecordsMatchTheirHeaders_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("bins");
        QTest::addColumn<int>("headerBins");
        // Kinds 0, 2 and 4 give #HECAL, #HLONG and #HOCAL; the record's own tag picks the header
        // line compared.
        QTest::newRow("#HLONG") << 2 << 3 << 128 << 128;
        QTest::newRow("#HECAL") << 0 << 1 << 256 << 256;
        // Reference histograms have 128 bins under a header naming 256.
        QTest::newRow("#HOCAL") << 4 << 0 << 128 << 256;
    }
    void histogramRecordsMatchTheirHeaders()
    {
        QFETCH(int, kind);
        QFETCH(int, channel);
        QFETCH(int, bins);
        QFETCH(int, headerBins);
        // An answer of four bytes plus four per bin, each byte 1; the record must hold exactly one
        // field per bin after its tag.
        std::vector<unsigned char> answer(size_t(4 + 4 * bins), 1);
        GetHistogramCommand command;
        command.setup(uint8_t(kind), uint8_t(channel), 3);
        QVERIFY(command.deserialize(answer.data(), unsigned(answer.size())));
        const QStringList record = fieldsOf(command.record());
        QStringList header;
        // The header line is found by the tag the record starts with, so a wrong tag leaves header
        // empty and fails the size check.
        for (const QString& line : linesOf(GetHistogramCommand::header()))
            if (tagOf(line) == record.first())
                header = fieldsOf(line);
        QCOMPARE(record.size(), 1 + bins);
        QCOMPARE(header.size(), 1 + headerBins);
    }

    void sanitizedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Replacement works per character: ';', CR, LF, tab, DEL and the C1 control each become
        // one '_', while a printable Latin-1 letter stays.
        QTest::newRow("plain") << "EVM 1.2.3"
                               << "EVM 1.2.3";
        QTest::newRow("separator") << "a;b"
                                   << "a_b";
        QTest::newRow("line breaks and tab") << "a\r\nb\tc"
                                             << "a__b_c";
        QTest::newRow("delete and C1 controls") << QString::fromUtf8("x\x7f\xc2\x85y") << "x__y";
        QTest::newRow("printable Latin-1 kept") << QString::fromUtf8("\xc3\xa9") << QString::fromUtf8("\xc3\xa9");
    }
    void sanitizedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(LogFormat::sanitizedText(text), expected);
    }
};

// Runs the slots without creating a Qt application object.
QTEST_APPLESS_MAIN(TestLogFormat)
#include "tst_logformat.moc"
