// SPDX-License-Identifier: GPL-3.0-or-later
// Whatever a device answers, decoding never reads or writes outside the
// answer and never crashes; the records built afterwards stay well-formed.
// Most useful in the sanitizer build, where an overread fails the run.

#include "getcalibrationdatacommand.h"
#include "gethistogramcommand.h"
#include "getresultscommand.h"
#include "getserialnumbercommand.h"
#include "getstatisticdatacommand.h"

#include <QRandomGenerator>
#include <QtTest>

#include <memory>

namespace {

// Exactly `length` bytes on the heap (a valid pointer even for 0), so a
// sanitizer sees any overread.
std::unique_ptr<unsigned char[]> randomAnswer(QRandomGenerator& random, unsigned int length, int fill)
{
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[length]);
    for (unsigned int i = 0; i < length; ++i)
        bytes[i] = fill >= 0 ? static_cast<unsigned char>(fill) : static_cast<unsigned char>(random.bounded(256));
    return bytes;
}

// Feeds answers of every length up to the accepted size, and a few random
// ones, to a command; `afterDecode` uses what was decoded.
template <typename Command, typename Use>
void feed(Command& command, Use afterDecode)
{
    QRandomGenerator random(20261213);
    const unsigned int largest = command.deserializeSize();
    for (int fill : {-1, 0x00, 0xFF}) {
        for (unsigned int length = 0; length <= largest; ++length) {
            std::unique_ptr<unsigned char[]> answer = randomAnswer(random, length, fill);
            command.deserialize(answer.get(), length);
            afterDecode(command);
        }
    }
}

void checkRecord(const QString& record)
{
    // A record is whole lines; device text never adds a line break inside one.
    if (record.isEmpty())
        return;
    QVERIFY(record.endsWith(QStringLiteral("\r\n")));
    for (const QString& line : record.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        QVERIFY2(line.startsWith(QLatin1Char('#')), qPrintable(line));
}

} // namespace

class TestCommandRobustness : public QObject
{
    Q_OBJECT

private slots:
    void resultsInEveryZoneMode_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::newRow("3 x 3") << 3 << 3;
        QTest::newRow("4 x 4") << 4 << 4;
        QTest::newRow("3 x 6") << 6 << 3;
        QTest::newRow("8 x 8") << 8 << 8;
    }

    void resultsInEveryZoneMode()
    {
        QFETCH(int, columns);
        QFETCH(int, rows);
        GetResultsCommand command;
        command.setZoneColumns(static_cast<uint8_t>(columns));
        command.setZoneRows(static_cast<uint8_t>(rows));
        feed(command, [](GetResultsCommand& c) {
            c.applyDescatteringFilter();
            // Zones beyond the 72 slots, and every zone of a frame that is not
            // (or no longer) valid, read 0.
            for (int zone = 0; zone < 256; ++zone) {
                const auto z = static_cast<uint8_t>(zone);
                if (zone >= GetResultsCommand::SlotCount || !c.isResultValid()) {
                    QCOMPARE(int(c.object0Distance(z)), 0);
                    QCOMPARE(int(c.object1Distance(z)), 0);
                    QCOMPARE(int(c.object0Confidence(z)), 0);
                    QCOMPARE(int(c.object1Confidence(z)), 0);
                }
            }
            checkRecord(c.resultRecords());
            c.resetResults();
        });
    }

    void histogramsOfEveryKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("channel");
        QTest::newRow("electrical calibration") << 0 << 4;
        QTest::newRow("long range") << 2 << 15;
        QTest::newRow("reference") << 4 << 1;
    }

    void histogramsOfEveryKind()
    {
        QFETCH(int, kind);
        QFETCH(int, channel);
        GetHistogramCommand command;
        command.setup(static_cast<uint8_t>(kind), static_cast<uint8_t>(channel), 4);
        feed(command, [](GetHistogramCommand& c) {
            c.histogramValues();
            checkRecord(c.record());
        });
    }

    void identificationCalibrationAndStatistics()
    {
        GetSerialNumberCommand serial;
        feed(serial, [](GetSerialNumberCommand& c) {
            checkRecord(c.record());
            QVERIFY(c.deviceType() <= 3);
        });
        GetCalibrationDataCommand calibration;
        feed(calibration, [](GetCalibrationDataCommand& c) { checkRecord(c.record()); });
        GetStatisticDataCommand statistics;
        feed(statistics, [](GetStatisticDataCommand& c) { checkRecord(c.record()); });
    }
};

QTEST_GUILESS_MAIN(TestCommandRobustness)
#include "tst_commandrobustness.moc"
