// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement log reader against small hand-written logs (good, cut
// short, salted with garbage, files of other kinds) and against logs written
// by the program's own record writers, read back equal.

#include "commandclock.h"
#include "gethistogramcommand.h"
#include "getresultscommand.h"
#include "logformat.h"
#include "measurementlogreader.h"
#include "zonemode.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Slot s of every frame here holds: object 0 at 1000 + s mm with confidence
// 100 + s, object 1 at 2000 + s mm with confidence s.
QByteArray objects(qint64 time, int transactionId, int rows, int columns, int slotCount)
{
    // Builds an "#OBJ" record with the tag, time, transaction ID, rows and columns, followed by
    // four fields per slot. That makes 5 + 4 × slotCount fields: 18 slots give 77, and 17 give 73.
    // Slot 4 reads ";1004;104;2004;4", and its object 0 distance is field 6 + 4 × 4 = 22.
    QByteArray line = "#OBJ;" + QByteArray::number(time) + ';' + QByteArray::number(transactionId) + ';'
                      + QByteArray::number(rows) + ';' + QByteArray::number(columns);
    for (int s = 0; s < slotCount; ++s)
        line += ';' + QByteArray::number(1000 + s) + ';' + QByteArray::number(100 + s) + ';'
                + QByteArray::number(2000 + s) + ';' + QByteArray::number(s);
    return line + "\r\n";
}

// 128 raw bytes: the transaction ID, then 1, 2, 3 ...
QByteArray raw(qint64 time, int transactionId)
{
    // Fields 1 to 3 are the tag, time and ID. They are followed by 128 bytes in two-digit
    // lower-case hex, so byte 127 ("7f") is field 4 + 127 = 131. For ID 40, the first byte reads
    // "28".
    QByteArray line = "#RES;" + QByteArray::number(time) + ';' + QByteArray::number(transactionId) + ';'
                      + QByteArray::number(transactionId, 16).rightJustified(2, '0');
    for (int i = 1; i < 128; ++i)
        line += ';' + QByteArray::number(i, 16).rightJustified(2, '0');
    return line + "\r\n";
}

// One 3 x 3 frame: temperature -10, photons 4000000000, reference 3084, background 123456.
QByteArray frame3x3(qint64 time, int transactionId)
{
    const QByteArray t = QByteArray::number(time) + ';' + QByteArray::number(transactionId);
    // Writes the four lines of one frame in this order: objects, temperature, light, raw. Each
    // line carries the same time and transaction ID.
    return objects(time, transactionId, 3, 3, 18) + "#TMP;" + t + ";-10\r\n" + "#LIGHT;" + t
           + ";4000000000;3084;123456\r\n" + raw(time, transactionId);
}

// Writes bin i as i × step. For a "#HLONG01" line with step 2, bin 127 is 254. For "#HOCAL1" with
// step 5, bin 3 is 15.
QByteArray histogramLine(const QByteArray& tag, int bins, int step)
{
    QByteArray line = tag;
    for (int i = 0; i < bins; ++i)
        line += ';' + QByteArray::number(i * step);
    return line + "\r\n";
}

QByteArray header()
{
    // Takes the header from LogFormat, so these hand-written logs start exactly as the program's
    // own logs do.
    return LogFormat::headerBlock().toLatin1();
}

QByteArray settings(qint64 time)
{
    // The padded-number row replaces this line with one that has "0550" in field 3.
    return "#ITT;" + QByteArray::number(time) + ";550;12;3;Long;3 x 3;1;0\r\n";
}

// A log of three 3 x 3 frames 33 ms apart starting at 1700000000000, each
// followed by its histograms and settings; the first with the identification
// before it. Line numbers: the header block takes 37 lines, the
// identification is line 38, each frame 4 lines plus 2 histograms and 1
// settings line, so the frames' "#OBJ" lines are 39, 46 and 53.
QByteArray goodLog()
{
    QByteArray log = header() + "#VER;01-02-0a-ff;1.2.3.4;4.7.3.0;5.6.7.8;9;10;EVM v3.2\r\n";
    for (int i = 0; i < 3; ++i) {
        // Frame i has time 1700000000000 + 33i and transaction ID 40 + i. So the last frame's time
        // is 1700000000066, and frame 1 has ID 41.
        const qint64 time = 1700000000000 + 33 * i;
        log += frame3x3(time, 40 + i) + histogramLine("#HLONG01", 128, 1 + i) + histogramLine("#HOCAL1", 128, 5)
               + settings(time);
    }
    return log;
}

// Keeps the bytes, the buffer over them and the reader together for the whole test. readFrame and
// readHistogram are called long after read(), and they may go back to the device.
struct Read
{
    QBuffer buffer;
    QByteArray bytes;
    MeasurementLogReader reader;
    bool accepted = false;

    explicit Read(const QByteArray& log)
        : bytes(log)
    {
        // The buffer points at the member bytes. A Read therefore stays where it was built and is
        // never copied.
        buffer.setBuffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // The result is kept for the test to check, together with errorString().
        accepted = reader.read(&buffer);
    }

    // Returns the line numbers in the order the reader reported them. reportsBadLines sorts both
    // lists before comparing.
    QList<qint64> badLines() const
    {
        QList<qint64> lines;
        for (const MeasurementLogReader::Issue& issue : reader.issues())
            lines << issue.line;
        return lines;
    }
};

// Splits on '\n', so each piece keeps its '\r' and join() adds the '\n' back. Callers therefore
// pass a line without its '\n', as chopped(1) leaves it. Lines are counted from 1.
QByteArray replaceLine(const QByteArray& log, int number, const QByteArray& line)
{
    QList<QByteArray> lines = log.split('\n');
    lines[number - 1] = line;
    return lines.join('\n');
}

// The new text becomes line `before`, and every later line moves down by one. For example, an
// insert at 46 moves frame 1's "#OBJ" line to 47 and frame 2's to 54.
QByteArray insertLine(const QByteArray& log, int before, const QByteArray& line)
{
    QList<QByteArray> lines = log.split('\n');
    lines.insert(before - 1, line);
    return lines.join('\n');
}

qint64 fixedTime()
{
    // Used as the command clock. Every record written during the round trip then carries the time
    // 1700000000777, and a second write gives the same text.
    return 1700000000777;
}

} // namespace

class TestMeasurementLogReader : public QObject
{
    Q_OBJECT

private slots:
    void readsAGoodLog();
    void reportsBadLines_data();
    void reportsBadLines();
    void refusesOtherFiles_data();
    void refusesOtherFiles();
    void refusesAMissingFile();
    void readsBackWhatTheProgramWrote_data();
    void readsBackWhatTheProgramWrote();
    void frameOfAChangedFileIsNotRead();
};

void TestMeasurementLogReader::readsAGoodLog()
{
    Read read(goodLog());
    QVERIFY2(read.accepted, qPrintable(read.reader.errorString()));
    QCOMPARE(read.reader.badLineCount(), 0);
    QCOMPARE(read.reader.frameCount(), 3);
    QCOMPARE(read.reader.frameTime(0), 1700000000000);
    QCOMPARE(read.reader.frameTime(2), 1700000000066);
    QCOMPARE(read.reader.frameLine(1), 46);
    QCOMPARE(read.reader.frameLines(1), (QVector<qint64>{46, 47, 48, 49, 50, 51}));
    QCOMPARE(read.reader.frameZoneMode(0).text, "3 x 3");

    GetResultsCommand results;
    QVERIFY(read.reader.readFrame(1, &results));
    QVERIFY(results.isNewResult());
    QVERIFY(results.isResultValid());
    QCOMPARE(results.zoneColumns(), uint8_t(3));
    QCOMPARE(results.zoneRows(), uint8_t(3));
    QCOMPARE(results.object0Distance(4), uint16_t(1004));
    QCOMPARE(results.object0Confidence(4), uint8_t(104));
    QCOMPARE(results.object1Distance(8), uint16_t(2008));
    QCOMPARE(results.object1Confidence(8), uint8_t(8));
    QCOMPARE(results.temperature(), int8_t(-10));
    QCOMPARE(results.photonCount(), 4000000000u);
    QCOMPARE(results.referencePhotonCount(), 3084u);
    QCOMPARE(results.backgroundLight(), 123456u);
    // Frame 1 was written with transaction ID 41. The raw payload's first byte holds that same ID.
    QCOMPARE(results.transactionId(), uint8_t(41));
    QCOMPARE(results.subFrameCount(), 1u);
    QCOMPARE(results.rawLength(), 128u);
    QCOMPARE(results.rawPayload()[0], uint8_t(41));
    QCOMPARE(results.rawPayload()[127], uint8_t(127));

    QCOMPARE(read.reader.histogramCount(1), 2);
    GetHistogramCommand histogram;
    QVERIFY(read.reader.readHistogram(1, 0, &histogram));
    // Going by these checks, "#HLONG01" reads back as long-range channel 0, and "#HOCAL1" as
    // reference channel 1.
    QCOMPARE(histogram.requestedKind(), uint8_t(GetHistogramCommand::LongRange));
    QCOMPARE(histogram.requestedChannel(), uint8_t(0));
    QCOMPARE(histogram.histogramValues().size(), 128);
    QCOMPARE(histogram.histogramValues().at(127), 254.0);
    QVERIFY(read.reader.readHistogram(2, 1, &histogram));
    QCOMPARE(histogram.requestedKind(), uint8_t(GetHistogramCommand::Reference));
    QCOMPARE(histogram.requestedChannel(), uint8_t(1));
    QCOMPARE(histogram.histogramValues().at(3), 15.0);

    // Histograms fetched again in the cycles of a repeated frame: the last of each channel counts.
    Read again(insertLine(goodLog(), 46, histogramLine("#HLONG01", 128, 9).chopped(1)));
    QCOMPARE(again.reader.badLineCount(), 0);
    QCOMPARE(again.reader.histogramCount(0), 2);
    QCOMPARE(again.reader.frameLines(0), (QVector<qint64>{39, 40, 41, 42, 46, 44}));
    QVERIFY(again.reader.readHistogram(0, 0, &histogram));
    QCOMPARE(histogram.histogramValues().at(1), 9.0);

    // Frame index 3 is one past the last frame, and -1 is before the first. Histogram index 2 is
    // one past frame 1's two histograms. All three return false.
    QVERIFY(!read.reader.readFrame(3, &results));
    QVERIFY(!read.reader.readFrame(-1, &results));
    QVERIFY(!read.reader.readHistogram(1, 2, &histogram));
}

// Each row holds a log, the lines expected to be reported, the "#OBJ" lines of the frames that are
// still replayed, and the first reported reason. An empty reason means the reason is not checked.
void TestMeasurementLogReader::reportsBadLines_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QList<qint64>>("badLines");
    // Frames replayed, by their "#OBJ" line.
    QTest::addColumn<QList<qint64>>("frames");
    QTest::addColumn<QString>("firstReason");

    const QByteArray log = goodLog();
    const QList<qint64> all{39, 46, 53};

    QTest::newRow("good") << log << QList<qint64>{} << all << QString();
    // The file ends inside the last frame's raw record: the frame still has what the views show.
    QTest::newRow("cut inside the last raw record")
        << log.left(log.indexOf("#RES;1700000000066") + 100) << QList<qint64>{56} << all
        << QStringLiteral("cut short: the file ends inside this line");
    // Cutting 300 characters into the last "#OBJ" line, which is far longer than that, ends the
    // file inside it. That frame is dropped and no other line is reported.
    QTest::newRow("cut inside the last objects record")
        << log.left(log.indexOf("#OBJ;1700000000066") + 300) << QList<qint64>{53} << QList<qint64>{39, 46}
        << QStringLiteral("cut short: the file ends inside this line");
    QTest::newRow("garbage between frames")
        << insertLine(insertLine(log, 46, "garbage;1;2;3\r"), 39, "\x01\x02\xff") << QList<qint64>{39, 47}
        << QList<qint64>{40, 48, 55} << QStringLiteral("not a record (it does not start with a tag)");
    QTest::newRow("unknown tag") << insertLine(log, 46, "#DTX;GET_RESULTS;1700000000000\r") << QList<qint64>{46}
                                 << QList<qint64>{39, 47, 54}
                                 << QStringLiteral("\"#DTX\" is no record of a measurement log");
    // A frame whose objects line is bad is not replayed, nor are its other lines taken for another frame.
    QTest::newRow("distance out of range")
        << replaceLine(log, 46, objects(1700000000033, 41, 3, 3, 18).replace(";1004;", ";65536;").chopped(1))
        << QList<qint64>{46, 47, 48, 49} << QList<qint64>{39, 53}
        << QStringLiteral("\"#OBJ\" record: field 22 is not a distance from 0 to 65535");
    // With 17 slots the record has 73 fields, while 3 × 3 needs 77.
    QTest::newRow("objects line one pixel short")
        << replaceLine(log, 39, objects(1700000000000, 40, 3, 3, 17).chopped(1)) << QList<qint64>{39, 40, 41, 42}
        << QList<qint64>{46, 53} << QStringLiteral("\"#OBJ\" record: 73 fields where 77 belong");
    QTest::newRow("no zone mode") << replaceLine(log, 39, objects(1700000000000, 40, 3, 5, 18).chopped(1))
                                  << QList<qint64>{39, 40, 41, 42} << QList<qint64>{46, 53}
                                  << QStringLiteral("\"#OBJ\" record: 3 zone rows and 5 zone columns are no zone mode");
    // The temperature's time is 1 ms later than its frame's, so the frame is rejected.
    QTest::newRow("temperature of another time")
        << replaceLine(log, 47, "#TMP;1700000000034;41;-10\r") << QList<qint64>{46, 47, 48, 49} << QList<qint64>{39, 53}
        << QStringLiteral("temperature record whose time is not that of the result frame of line 46");
    QTest::newRow("light missing") << replaceLine(log, 48, "\r") << QList<qint64>{46, 49} << QList<qint64>{39, 53}
                                   << QStringLiteral("raw result record before the light records of the result "
                                                     "frame of line 46");
    // Only lower-case hex is accepted, but the bad raw line alone is reported, and frame 0 is
    // still replayed.
    QTest::newRow("upper-case raw byte")
        << replaceLine(log, 42, raw(1700000000000, 40).replace(";7f", ";7F").chopped(1)) << QList<qint64>{42} << all
        << QStringLiteral("\"#RES\" record: field 131 is not a byte in two lower-case hex digits");
    QTest::newRow("histogram short of bins")
        << replaceLine(log, 43, histogramLine("#HLONG01", 127, 1).chopped(1)) << QList<qint64>{43} << all
        << QStringLiteral("histogram record: 127 bins where 128 belong");
    QTest::newRow("padded number") << replaceLine(log, 45, "#ITT;1700000000000;0550;12;3;Long;3 x 3;1;0\r")
                                   << QList<qint64>{45} << all
                                   << QStringLiteral("\"#ITT\" record: field 3 is not a number");
    // The message shows 65546 characters, which is MaxLineLength + 10, so MaxLineLength is 65536.
    QTest::newRow("line longer than any record")
        << insertLine(log, 46, QByteArray(MeasurementLogReader::MaxLineLength + 10, '7')) << QList<qint64>{46}
        << QList<qint64>{39, 47, 54} << QStringLiteral("longer than any record (65546 characters)");

    // What the format allows.
    const QByteArray report = "#ERR;Get results. Command execution failed.\r\n\r\n\r\n"
                              "******************Error Information **************************\r\n\r\n"
                              "  KelHid::HidComDriver::rxBuffer::212\r\n    -> Read timeout\r\n"
                              "       Code: 7\r\n\r\n*************************************************************"
                              "\r\n\r";
    QTest::newRow("error report between frames")
        << insertLine(log, 46, report) << QList<qint64>{} << QList<qint64>{39, 57, 64} << QString();
    // The 37-line header appears again mid-file without its final line end, which pushes the later
    // frames to 83 and 90.
    QTest::newRow("header block again") << insertLine(log, 46, header().chopped(2)) << QList<qint64>{}
                                        << QList<qint64>{39, 83, 90} << QString();
    QTest::newRow("line feeds alone") << QByteArray(log).replace("\r\n", "\n") << QList<qint64>{} << all << QString();
    QTest::newRow("a log cut from a longer one")
        << log.mid(log.indexOf("#OBJ;1700000000033")) << QList<qint64>{} << QList<qint64>{1, 8} << QString();
}

// Prints every issue if the sorted line lists differ. It then replays each frame and checks slot
// 0's distance, which objects() always makes 1000, so a frame read from the wrong lines fails.
void TestMeasurementLogReader::reportsBadLines()
{
    QFETCH(QByteArray, log);
    QFETCH(QList<qint64>, badLines);
    QFETCH(QList<qint64>, frames);
    QFETCH(QString, firstReason);

    Read read(log);
    QVERIFY2(read.accepted, qPrintable(read.reader.errorString()));
    QList<qint64> found = read.badLines();
    std::sort(found.begin(), found.end());
    std::sort(badLines.begin(), badLines.end());
    QStringList described;
    for (const MeasurementLogReader::Issue& issue : read.reader.issues())
        described << QString::number(issue.line) + QStringLiteral(": ") + issue.reason;
    QVERIFY2(found == badLines, qPrintable(described.join(QLatin1Char('\n'))));
    QCOMPARE(read.reader.badLineCount(), qint64(badLines.size()));
    if (!firstReason.isEmpty())
        QCOMPARE(read.reader.issues().constFirst().reason, firstReason);

    QList<qint64> replayed;
    GetResultsCommand results;
    for (int i = 0; i < read.reader.frameCount(); ++i) {
        replayed << read.reader.frameLine(i);
        QVERIFY(read.reader.readFrame(i, &results));
        QCOMPARE(results.object0Distance(0), uint16_t(1000));
    }
    QCOMPARE(replayed, frames);
}

void TestMeasurementLogReader::refusesOtherFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");

    const QString notALog = QStringLiteral("is not a measurement log: it does not begin with \"sep=;\" and the header "
                                           "lines, nor with one of the log's records");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("is empty");
    QTest::newRow("telegram trace") << QByteArray("<?xml version=\"1.0\"?>\n<Trace>\n</Trace>\n") << notALog;
    QTest::newRow("comma-separated table") << QByteArray("time,distance\n1,2\n") << notALog;
    // The length is given explicitly because the literal contains NUL bytes. A length taken from
    // the text would stop at the first one.
    QTest::newRow("binary") << QByteArray("\x7f"
                                          "ELF\x02\x01\x01\0\0\0\0",
                                          12)
                            << notALog;
    // A file that starts like a log is accepted as a log, but with no frame it is still refused.
    QTest::newRow("header block alone") << header() << QStringLiteral("holds no result frame to replay");
    // "#OBJ;1" is far too short to be a frame, and "x;y" has no tag, so the file has no frame to
    // replay.
    QTest::newRow("nothing but garbage after the header")
        << QByteArray(header() + "x;y\r\n#OBJ;1\r\n") << QStringLiteral("holds no result frame to replay");
    // With no line end in 3 × MaxLineLength bytes, the first line is judged too long before its
    // content is looked at.
    QTest::newRow("one line without end and longer than any record")
        << QByteArray(3 * MeasurementLogReader::MaxLineLength, 'x')
        << QStringLiteral("is not a measurement log: its first line is longer than any record");
}

// The error must match in full, and a refused file leaves no frames behind.
void TestMeasurementLogReader::refusesOtherFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);

    Read read(file);
    QVERIFY(!read.accepted);
    QCOMPARE(read.reader.errorString(), error);
    QCOMPARE(read.reader.frameCount(), 0);
}

void TestMeasurementLogReader::refusesAMissingFile()
{
    QTemporaryDir dir;
    MeasurementLogReader reader;
    // The message quotes only the file name, not the directory path.
    QVERIFY(!reader.open(dir.filePath(QStringLiteral("none.csv"))));
    QVERIFY2(reader.errorString().startsWith(QStringLiteral("\"none.csv\" cannot be opened: ")),
             qPrintable(reader.errorString()));

    QFile file(dir.filePath(QStringLiteral("trace.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?>\n");
    file.close();
    QVERIFY(!reader.open(file.fileName()));
    QVERIFY2(reader.errorString().startsWith(QStringLiteral("\"trace.xml\" is not a measurement log")),
             qPrintable(reader.errorString()));
}

// The payload is 1 + 128 bytes for the 3 × 3 and 4 × 4 modes, 512 for 3 × 6, and 513 or 753 for 8
// × 8. The test splits these lengths into sub-frames itself.
void TestMeasurementLogReader::readsBackWhatTheProgramWrote_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("payloadLength");
    QTest::addColumn<bool>("descattering");

    QTest::newRow("3 x 3") << 3 << 129 << false;
    QTest::newRow("4 x 4, de-scattered") << 4 << 129 << true;
    QTest::newRow("3 x 6, long sub-frame") << 6 << 512 << false;
    QTest::newRow("8 x 8") << 8 << 513 << false;
    QTest::newRow("8 x 8, longest answer, de-scattered") << 8 << 753 << true;
}

void TestMeasurementLogReader::readsBackWhatTheProgramWrote()
{
    QFETCH(int, columns);
    QFETCH(int, payloadLength);
    QFETCH(bool, descattering);

    // The records carry the clock's time. A fixed source makes the read-back time and the
    // rewritten text predictable, and it is reset afterwards so other tests use the real clock.
    CommandClock::setSource(&fixedTime);
    const ZoneMode& mode = ZoneMode::fromColumns(columns);
    GetResultsCommand written;
    written.setZoneColumns(mode.columns);
    written.setZoneRows(mode.rows);
    // Sub-frames 0..3 in the transaction IDs' low bits; every byte differs
    // from its neighbours, so a misplaced value shows.
    QByteArray payload(payloadLength, '\0');
    // Example: 512 bytes give 511 after the first byte, so one sub-frame of 511 bytes. 753 bytes
    // give 752, so four sub-frames of 188 bytes each.
    const int subFrames = payloadLength - 1 <= 511 ? 1 : 4;
    const int subFrameLength = (payloadLength - 1) / subFrames;
    for (int i = 1; i < payloadLength; ++i)
        payload[i] = char((i * 37 + 11) & 0xff);
    for (int s = 0; s < subFrames; ++s) {
        // Each sub-frame's first byte gets 0x80 plus its index, so the four IDs differ in their
        // low bits.
        payload[1 + s * subFrameLength] = char(0x80 | s);
        payload[2 + s * subFrameLength] = char(0xF6 + s); // -10 °C and up
    }
    QVERIFY(written.deserialize(reinterpret_cast<unsigned char*>(payload.data()), unsigned(payloadLength)));
    if (descattering)
        written.applyDescatteringFilter();

    GetHistogramCommand histogram;
    // Channel 2 is later checked on the histogram read back.
    histogram.setup(GetHistogramCommand::LongRange, 2, mode.columns);
    // 4 leading bytes followed by 4 × 128 bytes. The leading four stay zero, and the rest are
    // filled with i × 13 truncated to a byte.
    QByteArray answer(4 + 4 * 128, '\0');
    for (int i = 4; i < answer.size(); ++i)
        answer[i] = char(i * 13);
    QVERIFY(histogram.deserialize(reinterpret_cast<unsigned char*>(answer.data()), unsigned(answer.size())));

    const QString records = written.resultRecords();
    // The same order as in a recorded log: the header block, the frame's records, the histogram,
    // then the settings line.
    const QString log = LogFormat::headerBlock() + records + histogram.record()
                        + LogFormat::settingsRecord(550, 12, 3, QStringLiteral("Long"), QString::fromLatin1(mode.text),
                                                    descattering, false);
    CommandClock::setSource(nullptr);

    Read read(log.toLatin1());
    QVERIFY2(read.accepted, qPrintable(read.reader.errorString()));
    QCOMPARE(read.reader.badLineCount(), 0);
    QCOMPARE(read.reader.frameCount(), 1);
    QCOMPARE(read.reader.frameTime(0), fixedTime());

    GetResultsCommand replayed;
    QVERIFY(read.reader.readFrame(0, &replayed));
    QCOMPARE(replayed.zoneColumns(), written.zoneColumns());
    QCOMPARE(replayed.zoneRows(), written.zoneRows());
    QCOMPARE(replayed.subFrameCount(), written.subFrameCount());
    // All 72 zones and 4 sub-frames are compared, whatever the mode, so values beyond the mode
    // must also agree between the written and the replayed frame.
    for (int zone = 0; zone < 72; ++zone) {
        QCOMPARE(replayed.object0Distance(uint8_t(zone)), written.object0Distance(uint8_t(zone)));
        QCOMPARE(replayed.object0Confidence(uint8_t(zone)), written.object0Confidence(uint8_t(zone)));
        QCOMPARE(replayed.object1Distance(uint8_t(zone)), written.object1Distance(uint8_t(zone)));
        QCOMPARE(replayed.object1Confidence(uint8_t(zone)), written.object1Confidence(uint8_t(zone)));
    }
    for (int s = 0; s < 4; ++s) {
        QCOMPARE(replayed.transactionId(s), written.transactionId(s));
        QCOMPARE(replayed.temperature(s), written.temperature(s));
        QCOMPARE(replayed.photonCount(s), written.photonCount(s));
        QCOMPARE(replayed.referencePhotonCount(s), written.referencePhotonCount(s));
        QCOMPARE(replayed.backgroundLight(s), written.backgroundLight(s));
    }
    QCOMPARE(replayed.frameIdentity(), written.frameIdentity());
    // The stored raw payload is the written payload without its first byte.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(replayed.rawPayload()), int(replayed.rawLength())),
             payload.mid(1));
    // Written again, the frame gives the very same lines.
    CommandClock::setSource(&fixedTime);
    // With the same clock, writing the replayed frame gives the same text as the original.
    QCOMPARE(replayed.resultRecords(), records);
    CommandClock::setSource(nullptr);

    GetHistogramCommand replayedHistogram;
    QCOMPARE(read.reader.histogramCount(0), 1);
    QVERIFY(read.reader.readHistogram(0, 0, &replayedHistogram));
    QCOMPARE(replayedHistogram.requestedChannel(), uint8_t(2));
    QCOMPARE(replayedHistogram.histogramValues(), histogram.histogramValues());
    QCOMPARE(replayedHistogram.record(), histogram.record());
}

void TestMeasurementLogReader::frameOfAChangedFileIsNotRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(goodLog());
    file.close();

    MeasurementLogReader reader;
    QVERIFY(reader.open(path));
    QCOMPARE(reader.frameCount(), 3);
    // Another program cuts the file back behind the reader's back.
    QVERIFY(file.resize(goodLog().indexOf("#OBJ;1700000000033") + 20));
    GetResultsCommand results;
    QVERIFY(reader.readFrame(0, &results));
    QVERIFY(!reader.readFrame(1, &results));
    QVERIFY(!reader.readFrame(2, &results));
}

QTEST_GUILESS_MAIN(TestMeasurementLogReader)
#include "tst_measurementlogreader.moc"
