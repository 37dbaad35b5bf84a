// SPDX-License-Identifier: GPL-3.0-or-later
// Drives every sensor command through the simulated sensor in-process, the
// way the command stream would: serialize, hand the request to the device,
// pass the status, decode the answer.

#include "commandtesthelpers.h"
#include "getcalibrationdatacommand.h"
#include "gethistogramcommand.h"
#include "getresultscommand.h"
#include "getserialnumbercommand.h"
#include "getstatisticdatacommand.h"
#include "setinterruptconfigurationcommand.h"
#include "settargetconfigurationcommand.h"

#include "sensor/simulatedsensor.h"

#include <QtTest>

#include <numeric>
#include <vector>

using KelCore::Communication::SerializableComObject;

namespace {

// The scene: a wall about 2 m away, slightly tilted, and a person walking
// across at roughly 0.8 to 1.3 m.
constexpr int NearestPlausibleMm = 500;
// Every object-0 distance a confident zone reports must lie between NearestPlausibleMm and this
// bound, 500..3000 mm; a second object must also end by here.
constexpr int FarthestPlausibleMm = 3000;
// Splits object 0 into two cases: nearer than 1700 mm counts as the person, at or beyond counts as
// the wall. A second object must be at least this far.
constexpr int WallNearestMm = 1700;

// One exchange as the stream performs it; false when any step fails.
bool execute(EvmSim::SimulatedSensor& sensor, SerializableComObject& command)
{
    // Holds one zeroed byte more than the request needs, but serialize and the bytes handed to the
    // sensor both use exactly serializeSize() bytes.
    std::vector<unsigned char> request(command.serializeSize() + 1, 0);
    if (!command.serialize(request.data(), command.serializeSize()))
        return false;
    QByteArray response;
    // The sensor gets the protocol, the request bytes and the largest answer the command accepts;
    // it fills `response` and returns the status byte.
    const unsigned char status = sensor.handle(
        command.protocol(), QByteArray(reinterpret_cast<const char*>(request.data()), int(command.serializeSize())),
        command.deserializeSize(), false, response);
    // The status goes to the command before anything is decoded, so its error cache can reject the
    // exchange. An answer longer than deserializeSize() is refused here, so deserialize never sees
    // more bytes than it accepts.
    command.setStatus(char(status));
    if (command.errorCache()->hasError() || unsigned(response.size()) > command.deserializeSize())
        return false;
    // Otherwise the exchange succeeds exactly when decoding does.
    return command.deserialize(reinterpret_cast<unsigned char*>(response.data()), unsigned(response.size()));
}

// One zone mode: columns and rows as given to the commands, and the SPAD map number sent with the
// target configuration.
struct Mode
{
    int columns;
    int rows;
    int spadMap;
};

} // namespace

// Needed so QTest::addColumn<Mode> and QFETCH can carry the struct.
Q_DECLARE_METATYPE(Mode)

class TestCommandsAgainstSim : public QObject
{
    Q_OBJECT

public:
    // Members are built in declaration order, so itsSimMs and the FakeClock exist before the
    // sensor and the clock lambda below.
    TestCommandsAgainstSim()
    {
        // A fixed seed makes the simulated scene, and therefore every distance checked below,
        // repeat from run to run.
        itsSensor.setSeed(42);
        // The sensor reads its time from itsSimMs, so simulated time moves only through advance().
        itsSensor.setClock([this]() { return itsSimMs; });
    }

private:
    // Moves the sensor's clock and the commands' wall clock together.
    void advance(qint64 ms)
    {
        itsSimMs += ms;
        itsClock.advance(ms);
    }

    // Starts at 0 while the FakeClock starts at its own default; both move by the same amount, so
    // they keep a constant offset.
    qint64 itsSimMs = 0;
    FakeClock itsClock;
    // The serial string given here is the one identification() expects back.
    EvmSim::SimulatedSensor itsSensor{'c', QStringLiteral("01-02-0a-ff")};

private slots:
    void identification()
    {
        GetSerialNumberCommand command;
        command.reset();
        QVERIFY(execute(itsSensor, command));
        QCOMPARE(command.deviceType(), 3);
        QVERIFY(command.has8x8Capability());
        QVERIFY(command.hasShortRangeCapability());
        QCOMPARE(command.serialNumber(), QStringLiteral("01-02-0a-ff"));
        QVERIFY(!command.evmVersion().isEmpty());
        // A serial-number record has 8 ';'-separated fields.
        QCOMPARE(fieldsOf(command.record()).size(), 8);
    }

    void zoneModes_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::newRow("3 x 3") << Mode{3, 3, 1};
        QTest::newRow("4 x 4") << Mode{4, 4, 7};
        QTest::newRow("3 x 6") << Mode{6, 3, 10};
        QTest::newRow("8 x 8") << Mode{8, 8, 15};
    }
    void zoneModes()
    {
        QFETCH(Mode, mode);
        // Only the 8 x 8 mode counts as the full grid; its target configuration gets false as the
        // first argument, every other mode gets true.
        const bool fullGrid = mode.columns == 8;
        SetTargetConfigurationCommand target(!fullGrid, 1, 550, 6, uint8_t(mode.rows), uint8_t(mode.columns),
                                             uint8_t(mode.spadMap), true, false);
        QVERIFY(execute(itsSensor, target));
        SetInterruptConfigurationCommand interrupts(0xFFFFFFFF, 100, 5000, 0);
        QVERIFY(execute(itsSensor, interrupts));

        GetResultsCommand results;
        results.setZoneColumns(uint8_t(mode.columns));
        results.setZoneRows(uint8_t(mode.rows));
        // For example 6 x 3 gives 18 zones and 8 x 8 gives 64.
        const int zones = mode.columns * mode.rows;
        int framesWithTarget = 0;
        int zonesSeen = 0;
        // The person crosses the field of view every 8 s.
        for (int second = 0; second < 16; ++second) {
            // One simulated second passes before each read, so the sensor has a fresh measurement
            // and isNewResult() must hold.
            advance(1000);
            results.resetResults();
            QVERIFY(execute(itsSensor, results));
            QVERIFY(results.isNewResult());
            QVERIFY(results.isResultValid());
            // The full grid arrives in 4 sub-frames, every smaller mode in one.
            QCOMPARE(int(results.subFrameCount()), fullGrid ? 4 : 1);
            QVERIFY(results.temperature() > -40 && results.temperature() < 125);

            bool target = false;
            bool wall = false;
            for (int zone = 0; zone < zones; ++zone) {
                const auto z = uint8_t(zone);
                const int d0 = results.object0Distance(z);
                const int d1 = results.object1Distance(z);
                const QString where =
                    QStringLiteral("zone %1 at %2 s: %3 / %4 mm").arg(zone).arg(second).arg(d0).arg(d1);
                // Zones without a confident first object are skipped and not counted in zonesSeen.
                if (results.object0Confidence(z) == 0)
                    continue;
                ++zonesSeen;
                QVERIFY2(d0 >= NearestPlausibleMm && d0 <= FarthestPlausibleMm, qPrintable(where));
                if (results.object1Confidence(z) > 0) {
                    // A zone that sees the person and the wall behind: nearer first.
                    QVERIFY2(d1 >= WallNearestMm && d1 <= FarthestPlausibleMm, qPrintable(where));
                    QVERIFY2(d0 < d1, qPrintable(where));
                    wall = true;
                }
                if (d0 < WallNearestMm)
                    target = true;
                else
                    wall = true;
            }
            framesWithTarget += target ? 1 : 0;
            // Every frame must have at least one zone at wall distance, either as object 0 or
            // behind the person as object 1.
            QVERIFY2(wall, qPrintable(QStringLiteral("no zone sees the wall at %1 s").arg(second)));

            const QStringList lines = linesOf(results.resultRecords());
            // Full-grid records span 10 lines and smaller modes 4; the first line holds 293 or 77
            // fields.
            QCOMPARE(lines.size(), fullGrid ? 10 : 4);
            QCOMPARE(fieldsOf(lines.first()).size(), fullGrid ? 293 : 77);

            // Asked again at once: the same measurement, not new, still shown.
            results.resetResults();
            // No time has passed, so the sensor repeats the same frame; it stays valid but yields
            // no new record lines.
            QVERIFY(execute(itsSensor, results));
            QVERIFY(!results.isNewResult());
            QVERIFY(results.isResultValid());
            QVERIFY(results.resultRecords().isEmpty());
        }
        // Most zones see something, and the person shows up in front of the wall.
        QVERIFY2(zonesSeen > 16 * zones / 2, qPrintable(QString::number(zonesSeen)));
        // At least one of the 16 frames must place the person in front of the wall.
        QVERIFY(framesWithTarget > 0);

        // De-scattering keeps the strong wall and person echoes.
        results.applyDescatteringFilter();
        // Counted on the last frame read, the repeated one, after filtering.
        int kept = 0;
        for (int zone = 0; zone < zones; ++zone)
            kept += results.object0Confidence(uint8_t(zone)) > 0 ? 1 : 0;
        QVERIFY(kept > zones / 2);

        // Histograms are read only below the full grid.
        if (!fullGrid)
            checkHistograms(mode.columns);

        GetStatisticDataCommand statistics;
        QVERIFY(execute(itsSensor, statistics));
        // A statistics record has 33 fields.
        QCOMPARE(fieldsOf(statistics.record()).size(), 33);
    }

    void calibration()
    {
        GetCalibrationDataCommand command;
        command.setOperation(GetCalibrationDataCommand::ReadCalibration);
        QVERIFY(execute(itsSensor, command));
        QVERIFY(command.isCalibrationValid());
        const QStringList fields = fieldsOf(command.record());
        QCOMPARE(fields.first(), QStringLiteral("#CAL"));
        // The fourth field of the calibration record must read "2".
        QCOMPARE(fields[3], QStringLiteral("2"));

        command.setOperation(GetCalibrationDataCommand::ClearCalibration);
        QVERIFY(execute(itsSensor, command));
        // After clearing, the same read reports the calibration as invalid.
        QVERIFY(!command.isCalibrationValid());
    }

private:
    void checkHistograms(int columns)
    {
        GetHistogramCommand histogram;
        // Long-range channel count per mode: 4 x 4 has 16, 3 x 3 has 9, and 3 x 6 (6 columns) has
        // 18.
        const int channels = columns == 4 ? 16 : columns * 3;
        for (int channel = 0; channel < channels; ++channel) {
            histogram.setup(GetHistogramCommand::LongRange, uint8_t(channel), uint8_t(columns));
            QVERIFY(execute(itsSensor, histogram));
            // Tag field plus 128 bins.
            QCOMPARE(fieldsOf(histogram.record()).size(), 129);
            const QVector<double> bins = histogram.histogramValues();
            QCOMPARE(bins.size(), 128);
            QVERIFY(std::accumulate(bins.begin(), bins.end(), 0.0) > 0.0);
        }
        // Nothing newer yet: the tag alone comes back, the bins stay.
        histogram.setup(GetHistogramCommand::LongRange, 0, uint8_t(columns));
        // Taken after setup(), so it holds the bins already stored for channel 0.
        const QVector<double> before = histogram.histogramValues();
        QVERIFY(execute(itsSensor, histogram));
        QVERIFY(histogram.record().isEmpty());
        QCOMPARE(histogram.histogramValues(), before);

        for (int channel = 0; channel < 5; ++channel) {
            histogram.setup(GetHistogramCommand::ElectricalCalibration, uint8_t(channel), uint8_t(columns));
            QVERIFY(execute(itsSensor, histogram));
            // Electrical calibration histograms carry 256 bins, so 257 fields.
            QCOMPARE(fieldsOf(histogram.record()).size(), 257);
        }
        for (int channel = 0; channel < 2; ++channel) {
            histogram.setup(GetHistogramCommand::Reference, uint8_t(channel), uint8_t(columns));
            QVERIFY(execute(itsSensor, histogram));
            // The record is named after the reference channel asked for, 0 or 1.
            QCOMPARE(fieldsOf(histogram.record()).first(), QStringLiteral("#HOCAL%1").arg(channel));
        }
    }
};

// Runs the tests without creating any application object.
QTEST_APPLESS_MAIN(TestCommandsAgainstSim)
#include "tst_commandsagainstsim.moc"
