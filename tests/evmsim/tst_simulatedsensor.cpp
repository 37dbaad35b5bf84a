// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated sensor, driven the way the host drives it: request payloads
// built byte by byte, answers decoded the way the host decodes them.

#include "sensor/simulatedsensor.h"
#include "sensor/zonelayout.h"
#include "zoneorder.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <QtTest>
#include <algorithm>
#include <cmath>

using namespace EvmSim;

namespace {

// Protocol numbers of the sensor commands; handlesTheSensorCommandsOnly expects exactly these
// seven to be handled.
constexpr unsigned char kResults = 0x0F;
constexpr unsigned char kHistogram = 0x01;
constexpr unsigned char kCalibration = 0x09;
constexpr unsigned char kSerialNumber = 0x08;
constexpr unsigned char kStatistics = 0x0B;
constexpr unsigned char kTarget = 0x07;
constexpr unsigned char kInterrupt = 0x05;

// Largest answers the host accepts.
constexpr unsigned kResultsExpected = 753;
// Worked size: a 4-byte tag plus 256 bins of 4 bytes is 1028, the largest histogram answer.
constexpr unsigned kHistogramExpected = 1028;
// The host allows 753 bytes, but a calibration answer is 189 bytes (see
// everyCommandInEveryZoneMode).
constexpr unsigned kCalibrationExpected = 753;
constexpr unsigned kSerialExpected = 128;
constexpr unsigned kStatisticsExpected = 115;

// Maps a distance to a histogram bin; for example 1500 mm / 37.5 gives bin 40.
constexpr double kBinWidthMm = 37.5;

struct Answer
{
    // Starts at 0xFF so an answer that was never set stands out from the real statuses 0 to 3.
    unsigned char status = 0xFF;
    QByteArray payload;
};

// Reads four little-endian bytes at offset without a bounds check, so the caller must make sure
// offset + 4 fits in the array. le16 has the same rule for two bytes.
quint32 le32(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData()) + offset);
}

quint16 le16(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(bytes.constData()) + offset);
}

// The target configuration request as the host builds it.
struct TargetRequest
{
    // The defaults are the configuration the sensor runs from power-up: 3 x 3 zones, SPAD map 1
    // and 550 k iterations, which is 550 x 1024.
    quint8 histograms = 0;
    quint8 range = 1;
    quint32 kiloIterations = 550;
    quint32 rawIterations = 0; // used instead when not 0
    quint8 threshold = 6;
    quint8 rows = 3;
    quint8 columns = 3;
    quint8 spadMap = 1;
    quint8 shortRange = 0;

    QByteArray bytes() const
    {
        // Byte layout: 0 histograms, 1 range, 2 to 5 iterations in little-endian, 6 threshold, 7
        // rows, 8 columns, 9 SPAD map, 11 short range; bytes 10 and 12 stay 0. Example:
        // zoneMode(4) gives 00 01 00980800 06 04 04 07 00 00 00 00, where 00980800 is 563200 = 550
        // x 1024.
        QByteArray out(13, '\0');
        out[0] = static_cast<char>(histograms);
        out[1] = static_cast<char>(range);
        // A non-zero rawIterations replaces kiloIterations x 1024, which lets a test send counts
        // that are not a multiple of 1024, such as 65535 x 1024 + 1.
        qToLittleEndian<quint32>(rawIterations ? rawIterations : kiloIterations * 1024, out.data() + 2);
        out[6] = static_cast<char>(threshold);
        out[7] = static_cast<char>(rows);
        out[8] = static_cast<char>(columns);
        out[9] = static_cast<char>(spadMap);
        out[11] = static_cast<char>(shortRange);
        return out;
    }
};

// The host's zone modes with the first SPAD map it offers for each.
TargetRequest zoneMode(int columns)
{
    TargetRequest request;
    request.columns = static_cast<quint8>(columns);
    // Rows equal columns, except that 6 columns give the 3 x 6 mode with 3 rows.
    request.rows = static_cast<quint8>(columns == 6 ? 3 : columns);
    switch (columns) {
    case 4:
        request.spadMap = 7;
        break;
    case 6:
        request.spadMap = 10;
        break;
    case 8:
        request.spadMap = 15;
        // The 8 x 8 mode also uses 125 k iterations instead of the default 550 k.
        request.kiloIterations = 125;
        break;
    default:
        request.spadMap = 1;
        break;
    }
    return request;
}

QByteArray histogramRequest(quint8 kind, quint8 channel, quint32 tag)
{
    // Six bytes: kind, channel, then the 4-byte little-endian tag of the histogram the host
    // already holds (0 for none).
    QByteArray out(6, '\0');
    out[0] = static_cast<char>(kind);
    out[1] = static_cast<char>(channel);
    qToLittleEndian<quint32>(tag, out.data() + 2);
    return out;
}

QByteArray interruptRequest(quint16 lower, quint16 upper, quint16 persistence, quint32 mask)
{
    // Three little-endian 16-bit values followed by the 24-bit zone mask, low byte first. Example:
    // 100, 2000, 3, 0xFF00FF gives 6400 d007 0300 ff00ff.
    QByteArray out(9, '\0');
    qToLittleEndian<quint16>(lower, out.data());
    qToLittleEndian<quint16>(upper, out.data() + 2);
    qToLittleEndian<quint16>(persistence, out.data() + 4);
    out[6] = static_cast<char>(mask & 0xFF);
    out[7] = static_cast<char>((mask >> 8) & 0xFF);
    out[8] = static_cast<char>((mask >> 16) & 0xFF);
    return out;
}

// Wire channel of the long-range histogram the host requests for channel i.
int hostWireChannel(int columns, int i)
{
    // The 4 x 4 and 8 x 8 modes use 16 channels, skipping 9, 10 and 19; the other modes use 18,
    // skipping only 10. i must stay below the table's length, and the reference channels 0 and 10
    // are in neither table.
    static const int kFourOrEight[] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18};
    static const int kOther[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    return columns == 4 || columns == 8 ? kFourOrEight[i] : kOther[i];
}

// The host's view of a results answer.
struct DecodedFrame
{
    int subFrames = 0;
    quint32 identity = 0;
    QVector<int> subCaptures;
    qint8 temperature = 0;
    quint32 background = 0;
    quint32 photons = 0;
    quint32 reference = 0;
    quint16 distance[2][72] = {};
    quint8 confidence[2][72] = {};
    int columns = 3;
    int rows = 3;

    static int slotOfZone(int columns, int zone)
    {
        // The 4 x 4 and 8 x 8 layouts store 8 zones in each block of 9 slots. Zone 8 goes to slot
        // 9 and zone 15 to slot 16, so slots 8, 17 and so on stay empty. Other modes store zone n
        // in slot n.
        return columns == 4 || columns == 8 ? 9 * (zone / 8) + zone % 8 : zone;
    }
    int zoneCount() const { return columns * rows; }
    quint16 d(int object, int zone) const { return distance[object][slotOfZone(columns, zone)]; }
    quint8 c(int object, int zone) const { return confidence[object][slotOfZone(columns, zone)]; }
};

// The storage slot a result lands in, from the zone order written out by
// hand; results that measure no zone go to slot 8, which no 8 x 8 zone reads.
int eightByEightSlot(int subCapture, int result)
{
    // ZoneOrder::zoneOf gives a negative zone for a result that measures no zone.
    const int zone = ZoneOrder::zoneOf(subCapture, result);
    return zone < 0 ? 8 : DecodedFrame::slotOfZone(8, zone);
}

DecodedFrame decodeResults(const QByteArray& payload, int columns)
{
    DecodedFrame frame;
    frame.columns = columns;
    frame.rows = columns == 6 ? 3 : columns;
    // A length outside 129 to 753 bytes leaves the frame empty, with subFrames at 0.
    const int length = payload.size();
    if (length < 129 || length > 753)
        return frame;
    // The frame identity sits at payload bytes 16 to 19, inside the first sub-frame, which starts
    // after the leading byte.
    frame.identity = le32(payload, 16);
    // Worked sizes: 189 bytes give one sub-frame of 188 bytes; 753 bytes give four of (753 - 1) /
    // 4 = 188 bytes each.
    const int size = length - 1 <= 511 ? length - 1 : (length - 1) / 4;
    frame.subFrames = length - 1 <= 511 ? 1 : 4;
    for (int i = 0; i < frame.subFrames; ++i) {
        const int start = 1 + i * size;
        // The low two bits of a sub-frame's first byte name its sub-capture, 0 to 3.
        const int subCapture = static_cast<uchar>(payload[start]) & 3;
        frame.subCaptures.append(subCapture);
        // The header fields come from the only sub-frame, or from sub-capture 0 when there are
        // four, so the other sub-captures never overwrite them.
        if (frame.subFrames == 1 || subCapture == 0) {
            frame.temperature = static_cast<qint8>(payload[start + 1]);
            frame.background = le32(payload, start + 4);
            frame.photons = le32(payload, start + 8);
            frame.reference = le32(payload, start + 12);
        }
        // 36 results of 3 bytes each, starting at offset 20: a confidence byte, then a 16-bit
        // distance. Results 0 to 17 belong to object 0 and 18 to 35 to object 1. The last result
        // ends at byte 128, inside the 188-byte sub-frame.
        for (int k = 0; k < 36; ++k) {
            const int r = k % 18;
            // In 8 x 8 mode a result's slot comes from the zone order. In the other modes result r
            // goes straight to slot r, so slotOfZone must match that order.
            const int slot = columns == 8 ? eightByEightSlot(subCapture, r) : r;
            frame.confidence[k / 18][slot] = static_cast<quint8>(payload[start + 20 + 3 * k]);
            frame.distance[k / 18][slot] = le16(payload, start + 21 + 3 * k);
        }
    }
    return frame;
}

QVector<quint32> histogramBins(const QByteArray& payload)
{
    QVector<quint32> bins;
    // Skips the leading 4-byte tag, so a 516-byte answer gives 128 bins and a 1028-byte answer
    // gives 256.
    for (int offset = 4; offset + 4 <= payload.size(); offset += 4)
        bins.append(le32(payload, offset));
    return bins;
}

quint32 median(QVector<quint32> values)
{
    std::sort(values.begin(), values.end());
    // Sorts a copy and returns its upper middle element; an empty list gives 0.
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// A sensor on a hand-driven clock with a fixed seed and instant calibration.
class Rig
{
public:
    explicit Rig(char deviceType = 'c', quint64 seed = 7, const QString& serial = QStringLiteral("01-02-0a-ff"))
        : sensor(deviceType, serial)
    {
        // The sensor reads time only from nowMs, which the tests move by hand, so frame timing is
        // exact and the same on every run.
        sensor.setClock([this] { return nowMs; });
        sensor.setSeed(seed);
        // A duration of 0 makes a new calibration finish at once; newCalibrationTakesItsTime uses
        // a sensor that keeps its default duration.
        sensor.setCalibrationDuration(0);
    }

    Answer call(unsigned char protocol, const QByteArray& request, unsigned expected, bool fireAndForget = false)
    {
        Answer answer;
        // Pre-filled with stale bytes so the checks can see that handle empties the payload of a
        // refused or answerless call.
        answer.payload = QByteArray("stale");
        answer.status = sensor.handle(protocol, request, expected, fireAndForget, answer.payload);
        return answer;
    }
    Answer results() { return call(kResults, QByteArray(), kResultsExpected); }
    Answer histogram(quint8 kind, quint8 channel, quint32 tag)
    {
        return call(kHistogram, histogramRequest(kind, channel, tag), kHistogramExpected);
    }
    // An expected size of 0 tells the sensor the host takes no answer; a target configuration
    // returns an empty payload.
    Answer configure(const TargetRequest& request) { return call(kTarget, request.bytes(), 0); }
    Answer calibration(quint8 operation)
    {
        return call(kCalibration, QByteArray(1, char(operation)), kCalibrationExpected);
    }
    Answer statistics() { return call(kStatistics, QByteArray(), kStatisticsExpected); }

    // Moves the clock in 1 ms steps until the frame identity changes; returns the ms waited.
    int waitForNewFrame(int limitMs = 5000)
    {
        // Compares against the answer before any clock step. It returns the ms waited when the
        // identity changes, a negative count when bytes changed under the same identity, and 0
        // once limitMs passes with no change.
        const QByteArray before = results().payload;
        for (int waited = 1; waited <= limitMs; ++waited) {
            ++nowMs;
            const QByteArray now = results().payload;
            if (le32(now, 16) != le32(before, 16))
                return waited;
            if (now != before)
                return -waited; // changed bytes under the same identity
        }
        return 0;
    }

    // Starts well above zero, so clockSteppingBackRepeatsTheLastFrame can step back 5000 ms
    // without a negative time.
    qint64 nowMs = 100000;
    SimulatedSensor sensor;
};

} // namespace

class TestSimulatedSensor : public QObject
{
    Q_OBJECT

private slots:
    void handlesTheSensorCommandsOnly();
    void everyCommandInEveryZoneMode_data();
    void everyCommandInEveryZoneMode();
    void resultsCoverEveryZoneOfTheMode_data();
    void resultsCoverEveryZoneOfTheMode();
    void frameIdentityFollowsTheIterations_data();
    void frameIdentityFollowsTheIterations();
    void configurationChangeKeepsTheLastResultUntilTheNextMeasurement();
    void eightByEightCyclesTheSubCaptures();
    void eightByEightFollowsTheZoneOrder();
    void targetStandsInFrontOfTheWall();
    void shortRangeModeDropsTheDistantWall();
    void seededSensorsAnswerAlike();
    void histogramTagProtocol();
    void histogramsMatchTheResults_data();
    void histogramsMatchTheResults();
    void calibrationNewClearRead();
    void newCalibrationTakesItsTime();
    void interruptedCalibrationKeepsTheOldOne();
    void reportsWhatItReceived();
    void serialNumberIdentifiesTheVariant_data();
    void serialNumberIdentifiesTheVariant();
    void serialTextsWithoutHexDigitsGiveStableNumbers();
    void longEvmVersionTextIsCut();
    void zoneModesFollowTheVariant_data();
    void zoneModesFollowTheVariant();
    void malformedRequestsAreRefused_data();
    void malformedRequestsAreRefused();
    void refusedConfigurationKeepsTheRunningOne();
    void refusedCalibrationKeepsTheCalibration();
    void histogramTooLargeForTheHostIsRefused();
    void fireAndForgetTakesEffectWithoutAnswer();
    void statisticsCountersGrow();
    void interruptConfigurationIsAccepted();
    void clockSteppingBackRepeatsTheLastFrame();
};

void TestSimulatedSensor::handlesTheSensorCommandsOnly()
{
    Rig rig;
    const QSet<int> sensorCommands = {0x0F, 0x01, 0x09, 0x08, 0x0B, 0x07, 0x05};
    for (int protocol = 0; protocol < 128; ++protocol)
        QCOMPARE(rig.sensor.handles(static_cast<unsigned char>(protocol)), sensorCommands.contains(protocol));

    // An unhandled protocol such as 0x67 returns status 1 and no payload.
    const Answer answer = rig.call(0x67, QByteArray(), 128);
    QCOMPARE(answer.status, 1);
    QVERIFY(answer.payload.isEmpty());
}

void TestSimulatedSensor::everyCommandInEveryZoneMode_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("resultsSize");
    // 189 bytes are one 188-byte sub-frame plus the leading byte; 753 bytes are four sub-frames
    // for 8 x 8.
    QTest::newRow("3 x 3") << 3 << 189;
    QTest::newRow("4 x 4") << 4 << 189;
    QTest::newRow("3 x 6") << 6 << 189;
    QTest::newRow("8 x 8") << 8 << 753;
}

void TestSimulatedSensor::everyCommandInEveryZoneMode()
{
    QFETCH(int, columns);
    QFETCH(int, resultsSize);
    Rig rig('c');
    TargetRequest mode = zoneMode(columns);
    mode.histograms = 1;
    Answer answer = rig.configure(mode);
    QCOMPARE(answer.status, 0);
    QVERIFY(answer.payload.isEmpty());
    // One second on, the new configuration has measured at least once.
    rig.nowMs += 1000;

    answer = rig.results();
    QCOMPARE(answer.status, 0);
    QCOMPARE(answer.payload.size(), resultsSize);

    // Histograms are measured in every mode but 8 x 8.
    const bool histograms = columns != 8;
    // Kind 2 is long range with 128 bins (4 + 512 bytes); kind 0 has 256 bins (4 + 1024 bytes).
    // Channel 0 is a reference channel. In 8 x 8 mode only the 4-byte tag comes back.
    answer = rig.histogram(2, static_cast<quint8>(hostWireChannel(columns, 0)), 0);
    QCOMPARE(answer.status, 0);
    QCOMPARE(answer.payload.size(), histograms ? 4 + 4 * 128 : 4);
    answer = rig.histogram(2, 0, 0);
    QCOMPARE(answer.status, 0);
    QCOMPARE(answer.payload.size(), histograms ? 4 + 4 * 128 : 4);
    answer = rig.histogram(0, 4, 0);
    QCOMPARE(answer.status, 0);
    QCOMPARE(answer.payload.size(), histograms ? 4 + 4 * 256 : 4);

    answer = rig.calibration(2);
    QCOMPARE(answer.status, 0);
    QCOMPARE(answer.payload.size(), 189);
    answer = rig.call(kSerialNumber, QByteArray(), kSerialExpected);
    QCOMPARE(answer.status, 0);
    // A serial-number answer holds at least the 14 fixed bytes before the version text.
    QVERIFY(answer.payload.size() >= 14);
    answer = rig.statistics();
    QCOMPARE(answer.status, 0);
    QCOMPARE(answer.payload.size(), 115);
    answer = rig.call(kInterrupt, interruptRequest(0, 2500, 0, 0xFFFFFF), 0);
    QCOMPARE(answer.status, 0);
    QVERIFY(answer.payload.isEmpty());
}

void TestSimulatedSensor::resultsCoverEveryZoneOfTheMode_data()
{
    QTest::addColumn<int>("columns");
    QTest::newRow("3 x 3") << 3;
    QTest::newRow("4 x 4") << 4;
    QTest::newRow("3 x 6") << 6;
    QTest::newRow("8 x 8") << 8;
}

void TestSimulatedSensor::resultsCoverEveryZoneOfTheMode()
{
    QFETCH(int, columns);
    Rig rig('c');
    QCOMPARE(rig.configure(zoneMode(columns)).status, 0);

    // Twenty frames, 700 ms apart, so every sample is a fresh measurement.
    for (int sample = 0; sample < 20; ++sample) {
        rig.nowMs += 700;
        const Answer answer = rig.results();
        QCOMPARE(answer.status, 0);
        const DecodedFrame frame = decodeResults(answer.payload, columns);
        QCOMPARE(frame.subFrames, columns == 8 ? 4 : 1);

        QSet<int> usedSlots;
        for (int zone = 0; zone < frame.zoneCount(); ++zone) {
            usedSlots.insert(DecodedFrame::slotOfZone(columns, zone));
            QVERIFY2(frame.c(0, zone) > 0, qPrintable(QStringLiteral("zone %1 empty").arg(zone)));
            // The first object must lie between 300 and 3000 mm, and a second object is never
            // nearer than the first.
            QVERIFY(frame.d(0, zone) > 300 && frame.d(0, zone) < 3000);
            if (frame.c(1, zone) > 0)
                QVERIFY(frame.d(1, zone) >= frame.d(0, zone));
        }
        // Positions the mode does not use stay empty, so the host reads nothing there.
        for (int slot = 0; slot < 72; ++slot) {
            if (usedSlots.contains(slot))
                continue;
            for (int object = 0; object < 2; ++object) {
                QCOMPARE(frame.confidence[object][slot], quint8(0));
                QCOMPARE(frame.distance[object][slot], quint16(0));
            }
        }
        // The header values come from the decoded sub-frame; a zero would mean it was not filled.
        QVERIFY(frame.temperature >= 15 && frame.temperature <= 45);
        QVERIFY(frame.background > 0);
        QVERIFY(frame.photons > 0);
        QVERIFY(frame.reference > 0);
    }
}

void TestSimulatedSensor::frameIdentityFollowsTheIterations_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("kiloIterations");
    QTest::addColumn<double>("minimumMs");
    QTest::addColumn<double>("maximumMs");

    // Near the host's 33 ms polling at the default 550 k iterations.
    QTest::newRow("3 x 3, 550 k") << 3 << 550 << 20.0 << 45.0;
    QTest::newRow("3 x 3, 50 k") << 3 << 50 << 2.0 << 15.0;
    QTest::newRow("3 x 3, 4000 k") << 3 << 4000 << 120.0 << 400.0;
    QTest::newRow("4 x 4, 550 k") << 4 << 550 << 20.0 << 45.0;
    QTest::newRow("3 x 6, 550 k") << 6 << 550 << 20.0 << 45.0;
    // 8 x 8: four sub-captures make a frame at the rate the host estimates
    // (15 fps at 125 k, 4 fps at 500 k, 1 fps at 1900 k).
    QTest::newRow("8 x 8, 125 k") << 8 << 125 << 1000.0 / 15 / 4 - 1.5 << 1000.0 / 15 / 4 + 1.5;
    QTest::newRow("8 x 8, 500 k") << 8 << 500 << 1000.0 / 4 / 4 - 1.5 << 1000.0 / 4 / 4 + 1.5;
    QTest::newRow("8 x 8, 1900 k") << 8 << 1900 << 1000.0 / 4 - 1.5 << 1000.0 / 4 + 1.5;
}

void TestSimulatedSensor::frameIdentityFollowsTheIterations()
{
    QFETCH(int, columns);
    QFETCH(int, kiloIterations);
    QFETCH(double, minimumMs);
    QFETCH(double, maximumMs);
    Rig rig('c');
    TargetRequest mode = zoneMode(columns);
    mode.kiloIterations = static_cast<quint32>(kiloIterations);
    QCOMPARE(rig.configure(mode).status, 0);

    // The first interval runs from the configuration to its first measurement.
    QSet<quint32> identities;
    // Six intervals in a row; every identity must be new, not just different from the one before.
    for (int frame = 0; frame < 6; ++frame) {
        const int waited = rig.waitForNewFrame();
        QVERIFY2(waited > 0, "the answer changed without a new frame identity, or never changed");
        QVERIFY2(waited >= minimumMs && waited <= maximumMs, qPrintable(QString::number(waited)));
        const quint32 identity = le32(rig.results().payload, 16);
        QVERIFY(!identities.contains(identity));
        identities.insert(identity);
    }
}

void TestSimulatedSensor::configurationChangeKeepsTheLastResultUntilTheNextMeasurement()
{
    Rig rig('c');
    // 500 ms into the power-up 3 x 3 configuration, so the result comes from it.
    rig.nowMs += 500;
    const QByteArray before = rig.results().payload;
    TargetRequest slow = zoneMode(4);
    slow.kiloIterations = 4000;
    QCOMPARE(rig.configure(slow).status, 0);
    // The module still holds the last result of the old configuration.
    rig.nowMs += 100;
    QCOMPARE(rig.results().payload, before);
    // At 4000 k iterations a frame takes 120 to 400 ms, so 600 ms after the change the first 4 x 4
    // result has replaced the old one.
    rig.nowMs += 500;
    const QByteArray after = rig.results().payload;
    QVERIFY(le32(after, 16) != le32(before, 16));
    const DecodedFrame frame = decodeResults(after, 4);
    // 4 x 4 layout: zone 8 lives at position 9, position 8 stays empty.
    QVERIFY(frame.confidence[0][9] > 0);
    QCOMPARE(frame.confidence[0][8], quint8(0));
}

void TestSimulatedSensor::eightByEightCyclesTheSubCaptures()
{
    Rig rig('c');
    QCOMPARE(rig.configure(zoneMode(8)).status, 0);
    QVector<int> newest;
    // In each of nine frames all four sub-captures appear, and the newest one steps forward by one
    // modulo 4, so 3 is followed by 0.
    for (int measurement = 0; measurement < 9; ++measurement) {
        QVERIFY(rig.waitForNewFrame() > 0);
        const DecodedFrame frame = decodeResults(rig.results().payload, 8);
        QCOMPARE(frame.subFrames, 4);
        QVector<int> captures = frame.subCaptures;
        std::sort(captures.begin(), captures.end());
        QCOMPARE(captures, QVector<int>({0, 1, 2, 3}));
        newest.append(frame.subCaptures.last());
    }
    for (int i = 1; i < newest.size(); ++i)
        QCOMPARE(newest[i], (newest[i - 1] + 1) % 4);
}

void TestSimulatedSensor::eightByEightFollowsTheZoneOrder()
{
    for (int subCapture = 0; subCapture < 4; ++subCapture) {
        for (int result = 0; result < 18; ++result) {
            // The sensor's layout must agree with the hand-written order for every sub-capture and
            // result. Sub-capture 4 does not exist and gives -1.
            QCOMPARE(ZoneLayout::zoneOfResult(8, 8, subCapture, result), ZoneOrder::zoneOf(subCapture, result));
        }
    }
    QCOMPARE(ZoneLayout::zoneOfResult(8, 8, 4, 0), -1);
}

void TestSimulatedSensor::targetStandsInFrontOfTheWall()
{
    Rig rig('c');
    QSet<int> nearestZones;
    int framesWithTargetAndWall = 0;
    int partlyCoveredZones = 0;
    // Two crossings of the field of view.
    for (int step = 0; step < 120; ++step) {
        rig.nowMs += 250;
        const DecodedFrame frame = decodeResults(rig.results().payload, 3);
        int nearest = -1;
        int targetConfidence = 0;
        int wallConfidence = 255;
        bool wallSeen = false;
        for (int zone = 0; zone < 9; ++zone) {
            const quint16 d0 = frame.d(0, zone);
            QVERIFY(frame.c(0, zone) > 0);
            // Tracks the zone whose first object is nearest, to see where the person stands.
            if (nearest < 0 || d0 < frame.d(0, nearest))
                nearest = zone;
            if (frame.c(1, zone) > 0) {
                // A zone the person covers partly: person first, wall behind.
                QVERIFY(d0 < 1500);
                QVERIFY(frame.d(1, zone) > 1800);
                ++partlyCoveredZones;
            } else if (d0 < 1500) {
                targetConfidence = std::max<int>(targetConfidence, frame.c(0, zone));
            } else {
                QVERIFY(d0 > 1800 && d0 < 2600);
                wallConfidence = std::min<int>(wallConfidence, frame.c(0, zone));
                wallSeen = true;
            }
        }
        if (targetConfidence > 0 && wallSeen) {
            ++framesWithTargetAndWall;
            // Nearer returns are stronger.
            QVERIFY(targetConfidence > wallConfidence);
        }
        if (frame.d(0, nearest) < 1500)
            nearestZones.insert(nearest % 3);
    }
    QVERIFY(framesWithTargetAndWall > 10);
    QVERIFY(partlyCoveredZones > 10);
    // The person walks across: every column sees it nearest at some time.
    QCOMPARE(nearestZones.size(), 3);
}

void TestSimulatedSensor::shortRangeModeDropsTheDistantWall()
{
    Rig rig('c');
    TargetRequest shortRange = zoneMode(3);
    shortRange.shortRange = 1;
    QCOMPARE(rig.configure(shortRange).status, 0);
    int emptyZones = 0;
    for (int step = 0; step < 40; ++step) {
        rig.nowMs += 300;
        const DecodedFrame frame = decodeResults(rig.results().payload, 3);
        for (int zone = 0; zone < 9; ++zone) {
            // In short-range mode both objects stay under 1500 mm and the wall disappears, so some
            // zones hold no object (confidence 0).
            QVERIFY(frame.d(0, zone) < 1500);
            QVERIFY(frame.d(1, zone) < 1500);
            emptyZones += frame.c(0, zone) == 0 ? 1 : 0;
        }
    }
    QVERIFY(emptyZones > 0);
}

void TestSimulatedSensor::seededSensorsAnswerAlike()
{
    // Every session with the same seed sends the same requests at the same clock times, so equal
    // seeds must give byte-identical answers. Seeds 11 and 12 already differ in the first results
    // payload.
    auto session = [](quint64 seed) {
        Rig rig('c', seed);
        QList<QByteArray> answers;
        TargetRequest mode = zoneMode(4);
        mode.histograms = 1;
        rig.configure(mode);
        for (int step = 0; step < 5; ++step) {
            rig.nowMs += 77;
            answers << rig.results().payload << rig.histogram(2, 11, 0).payload << rig.histogram(0, 2, 0).payload
                    << rig.statistics().payload;
        }
        answers << rig.calibration(0).payload;
        rig.configure(zoneMode(8));
        rig.nowMs += 200;
        answers << rig.results().payload;
        return answers;
    };
    QCOMPARE(session(11), session(11));
    QVERIFY(session(11).first() != session(12).first());
}

void TestSimulatedSensor::histogramTagProtocol()
{
    Rig rig('c');
    // Histograms are off after power-up: nothing to send but a tag.
    Answer answer = rig.histogram(2, 1, 0);
    QCOMPARE(answer.status, 0);
    QCOMPARE(answer.payload.size(), 4);

    TargetRequest mode = zoneMode(3);
    mode.histograms = 1;
    QCOMPARE(rig.configure(mode).status, 0);
    // Waits for a measurement taken with histograms on, so the next request gets real bins.
    QVERIFY(rig.waitForNewFrame() > 0);

    answer = rig.histogram(2, 1, 0);
    QCOMPARE(answer.payload.size(), 4 + 4 * 128);
    const quint32 tag = le32(answer.payload, 0);
    // A measured histogram carries a non-zero tag; 0 is what the host sends when it holds none.
    QVERIFY(tag != 0);
    // Asking again with that tag before the next measurement: the bare tag.
    answer = rig.histogram(2, 1, tag);
    QCOMPARE(answer.status, 0);
    QCOMPARE(answer.payload.size(), 4);
    QCOMPARE(le32(answer.payload, 0), tag);
    // Other channels and kinds belong to the same measurement.
    answer = rig.histogram(2, 5, 0);
    QCOMPARE(answer.payload.size(), 4 + 4 * 128);
    QCOMPARE(le32(answer.payload, 0), tag);
    answer = rig.histogram(0, 3, 0);
    QCOMPARE(answer.payload.size(), 4 + 4 * 256);
    QCOMPARE(le32(answer.payload, 0), tag);
    // A tag the sensor never gave (the host restarted, say) still gets the histogram.
    QCOMPARE(rig.histogram(2, 1, tag + 1000).payload.size(), 4 + 4 * 128);

    // After the next measurement, asking with the old tag brings the full histogram and a new tag.
    QVERIFY(rig.waitForNewFrame() > 0);
    answer = rig.histogram(2, 1, tag);
    QCOMPARE(answer.payload.size(), 4 + 4 * 128);
    const quint32 newer = le32(answer.payload, 0);
    QVERIFY(newer != tag);

    // Switched off, the last histograms stay available but nothing newer comes.
    mode.histograms = 0;
    QCOMPARE(rig.configure(mode).status, 0);
    rig.nowMs += 1000;
    // Asking with the newest tag gives the bare tag, since nothing newer is measured. Tag 0 still
    // gets the stored histogram under that same tag.
    answer = rig.histogram(2, 1, newer);
    QCOMPARE(answer.payload.size(), 4);
    answer = rig.histogram(2, 2, 0);
    QCOMPARE(answer.payload.size(), 4 + 4 * 128);
    QCOMPARE(le32(answer.payload, 0), newer);
}

void TestSimulatedSensor::histogramsMatchTheResults_data()
{
    QTest::addColumn<int>("columns");
    QTest::newRow("3 x 3") << 3;
    QTest::newRow("4 x 4") << 4;
    QTest::newRow("3 x 6") << 6;
}

void TestSimulatedSensor::histogramsMatchTheResults()
{
    QFETCH(int, columns);
    Rig rig('c');
    TargetRequest mode = zoneMode(columns);
    mode.histograms = 1;
    QCOMPARE(rig.configure(mode).status, 0);

    // The first sample's reference peak is the one later samples must stay within one bin of.
    int referencePeak = -1;
    for (int sample = 0; sample < 6; ++sample) {
        rig.nowMs += 1100;
        const DecodedFrame frame = decodeResults(rig.results().payload, columns);
        for (int zone = 0; zone < frame.zoneCount(); ++zone) {
            const Answer answer = rig.histogram(2, static_cast<quint8>(hostWireChannel(columns, zone)), 0);
            QCOMPARE(answer.payload.size(), 4 + 4 * 128);
            const QVector<quint32> bins = histogramBins(answer.payload);
            const quint32 floor = median(bins);
            // The search for the strongest bin starts at bin 10, past the early bins where the
            // reference peak lies.
            int strongest = 10;
            for (int bin = 10; bin < bins.size(); ++bin) {
                if (bins[bin] > bins[strongest])
                    strongest = bin;
            }
            bool strongestIsAnObject = false;
            for (int object = 0; object < 2; ++object) {
                if (frame.c(object, zone) == 0)
                    continue;
                // Example: an object at 1500 mm falls in bin 40.
                const int bin = qRound(frame.d(object, zone) / kBinWidthMm);
                // A confident object stands clear of the background's counting
                // noise; one near the detection threshold barely does.
                const double margin = frame.c(object, zone) >= 20 ? 4 * std::sqrt(double(floor)) + 10 : 0.0;
                QVERIFY2(
                    bins[bin] > floor + margin,
                    qPrintable(QStringLiteral("zone %1 object %2: no peak at bin %3").arg(zone).arg(object).arg(bin)));
                // The strongest bin must lie within one bin of at least one reported object.
                strongestIsAnObject = strongestIsAnObject || std::abs(strongest - bin) <= 1;
            }
            QVERIFY(strongestIsAnObject);
        }

        // The reference channels see the internal light path: one fixed early peak.
        for (int channel : {0, 10}) {
            const QVector<quint32> bins = histogramBins(rig.histogram(2, static_cast<quint8>(channel), 0).payload);
            const int peak = static_cast<int>(std::max_element(bins.begin(), bins.end()) - bins.begin());
            QVERIFY(peak < 10);
            if (referencePeak < 0)
                referencePeak = peak;
            QVERIFY(std::abs(peak - referencePeak) <= 1);
        }
        // Electrical calibration: a pulse train across all 256 bins.
        const QVector<quint32> calibration = histogramBins(rig.histogram(0, 1, 0).payload);
        QCOMPARE(calibration.size(), 256);
        const quint32 highest = *std::max_element(calibration.begin(), calibration.end());
        int pulses = 0;
        // Counts local maxima above half the highest bin; a ">=" on the left and ">" on the right
        // count a flat top once.
        for (int bin = 1; bin + 1 < calibration.size(); ++bin) {
            if (calibration[bin] > highest / 2 && calibration[bin] >= calibration[bin - 1]
                && calibration[bin] > calibration[bin + 1])
                ++pulses;
        }
        QVERIFY(pulses >= 6);
    }
}

void TestSimulatedSensor::calibrationNewClearRead()
{
    Rig rig('c');
    auto isValid = [](const QByteArray& answer) {
        // Data byte 184 is the status; a block of zeros is no calibration.
        const QByteArray data = answer.mid(1);
        // The leading byte is left out; the data must not be all zeros, must reach byte 184, and
        // byte 184 must be 0.
        return data.count('\0') != data.size() && data.size() > 184 && data[184] == 0;
    };

    // Operation 2 reads the stored calibration, 0 makes a new one and 1 clears it. The new one
    // must differ from the factory one and be what later reads return.
    const Answer factory = rig.calibration(2);
    QCOMPARE(factory.status, 0);
    QVERIFY(isValid(factory.payload));

    const Answer fresh = rig.calibration(0);
    QCOMPARE(fresh.status, 0);
    QVERIFY(isValid(fresh.payload));
    QVERIFY(fresh.payload.mid(1) != factory.payload.mid(1));
    QVERIFY(fresh.payload[0] != factory.payload[0]);
    QCOMPARE(rig.calibration(2).payload.mid(1), fresh.payload.mid(1));

    // A cleared calibration keeps its answer size but fails the check, both in its own answer and
    // in later reads, until operation 0 makes a new one.
    const Answer cleared = rig.calibration(1);
    QCOMPARE(cleared.status, 0);
    QCOMPARE(cleared.payload.size(), factory.payload.size());
    QVERIFY(!isValid(cleared.payload));
    QVERIFY(!isValid(rig.calibration(2).payload));

    QVERIFY(isValid(rig.calibration(0).payload));
    QVERIFY(isValid(rig.calibration(2).payload));
}

void TestSimulatedSensor::newCalibrationTakesItsTime()
{
    // This sensor keeps its default calibration duration and its own clock, so the call blocks for
    // real time, at least 200 ms here.
    SimulatedSensor sensor('a', QStringLiteral("01-02-03-04"));
    QElapsedTimer timer;
    timer.start();
    QByteArray response;
    QCOMPARE(sensor.handle(kCalibration, QByteArray(1, '\0'), kCalibrationExpected, false, response), 0);
    QVERIFY(timer.elapsed() >= 200);
    QCOMPARE(response.size(), 189);
}

void TestSimulatedSensor::interruptedCalibrationKeepsTheOldOne()
{
    SimulatedSensor sensor('a', QStringLiteral("01-02-03-04"));
    // A 600 s duration would outlast the test, so the call only returns early if the interrupt
    // check ends it.
    sensor.setCalibrationDuration(600000);
    QByteArray before;
    QCOMPARE(sensor.handle(kCalibration, QByteArray(1, '\2'), kCalibrationExpected, false, before), 0);
    int checks = 0;
    // The check returns true on its third call; the calibration must stop right then with a
    // non-zero status and leave the earlier calibration readable.
    sensor.setInterruptCheck([&checks] { return ++checks >= 3; });
    QElapsedTimer timer;
    timer.start();
    QByteArray response;
    QVERIFY(sensor.handle(kCalibration, QByteArray(1, '\0'), kCalibrationExpected, false, response) != 0);
    QVERIFY(timer.elapsed() < 60000);
    QCOMPARE(checks, 3);
    // A null check turns interruption off again for the next read.
    sensor.setInterruptCheck(nullptr);
    QByteArray after;
    QCOMPARE(sensor.handle(kCalibration, QByteArray(1, '\2'), kCalibrationExpected, false, after), 0);
    QCOMPARE(after.mid(1), before.mid(1));
}

void TestSimulatedSensor::reportsWhatItReceived()
{
    SimulatedSensor sensor('c', QStringLiteral("01-02-03-04"));
    sensor.setCalibrationDuration(0);
    QStringList reports;
    sensor.setReportHandler([&reports](const QByteArray& key, const QByteArray& value) {
        reports << QString::fromLatin1(key + '=' + value);
    });
    QByteArray response;
    const QByteArray target = zoneMode(4).bytes();
    QCOMPARE(sensor.handle(kTarget, target, 0, false, response), 0);
    // Refused requests are reported too: they are what the sensor received.
    QCOMPARE(sensor.handle(kInterrupt, interruptRequest(100, 2000, 3, 0xFF00FF).left(8), 0, false, response), 3);
    QCOMPARE(sensor.handle(kCalibration, QByteArray(1, '\0'), kCalibrationExpected, false, response), 0);
    // The target report is the 13 request bytes in hex (see TargetRequest::bytes), the interrupt
    // report the 8 bytes received, and the new calibration reports running and then idle.
    QCOMPARE(reports,
             (QStringList{"target_configuration=00010098080006040407000000", "interrupt_configuration=6400d0070300ff00",
                          "calibration=running", "calibration=idle"}));
}

void TestSimulatedSensor::serialNumberIdentifiesTheVariant_data()
{
    QTest::addColumn<char>("deviceType");
    QTest::addColumn<int>("expectedType");
    QTest::addColumn<bool>("eightByEight");
    QTest::addColumn<bool>("shortRange");
    QTest::newRow("NimbusA") << 'a' << 1 << false << false;
    QTest::newRow("NimbusB") << 'b' << 2 << false << false;
    QTest::newRow("NimbusC") << 'c' << 3 << true << true;
    // The variant letter is taken without regard to case.
    QTest::newRow("NimbusC, capital") << 'C' << 3 << true << true;
}

void TestSimulatedSensor::serialNumberIdentifiesTheVariant()
{
    QFETCH(char, deviceType);
    QFETCH(int, expectedType);
    QFETCH(bool, eightByEight);
    QFETCH(bool, shortRange);
    Rig rig(deviceType);
    const Answer answer = rig.call(kSerialNumber, QByteArray(), kSerialExpected);
    QCOMPARE(answer.status, 0);
    const QByteArray& p = answer.payload;
    QVERIFY(p.size() > 14 && p.size() <= 128);

    // The first four bytes come from the hex digits of the serial text 01-02-0a-ff.
    QCOMPARE(p.left(4), QByteArray::fromHex("01020aff"));
    const auto byte5 = static_cast<uchar>(p[5]);
    const auto byte7 = static_cast<uchar>(p[7]);
    // Byte 5 at 128 or more means type 3, at 64 or more type 2, otherwise type 1. The 8 x 8 flag
    // (0x08 in byte 7) counts only for type 3, and 0x10 in byte 7 marks short range.
    const int type = byte5 >= 128 ? 3 : byte5 >= 64 ? 2 : 1;
    QCOMPARE(type, expectedType);
    QCOMPARE(type == 3 && (byte7 & 0x08) != 0, eightByEight);
    QCOMPARE((byte7 & 0x10) != 0, shortRange);

    // The EVM version text ends at its NUL and reads like "v4.7".
    const QByteArray text = p.mid(14).left(p.indexOf('\0', 14) - 14);
    QVERIFY(p.indexOf('\0', 14) > 14);
    QVERIFY(QRegularExpression(QStringLiteral("^v\\d+\\.\\d+$")).match(QString::fromLatin1(text)).hasMatch());
}

void TestSimulatedSensor::serialTextsWithoutHexDigitsGiveStableNumbers()
{
    // Serial texts without hex digits still give four fixed bytes: the same text gives the same
    // bytes whatever the seed, and another text gives other bytes.
    Rig first('b', 7, QStringLiteral("EVM-SIM-0001"));
    Rig again('b', 99, QStringLiteral("EVM-SIM-0001"));
    Rig other('b', 7, QStringLiteral("EVM-SIM-0002"));
    const QByteArray a = first.call(kSerialNumber, QByteArray(), kSerialExpected).payload.left(4);
    QCOMPARE(again.call(kSerialNumber, QByteArray(), kSerialExpected).payload.left(4), a);
    QVERIFY(other.call(kSerialNumber, QByteArray(), kSerialExpected).payload.left(4) != a);
}

void TestSimulatedSensor::longEvmVersionTextIsCut()
{
    Rig rig('c');
    // A 300-character version text is cut, so the answer is exactly 128 bytes and ends in a NUL.
    rig.sensor.setEvmVersionText(QString(300, QLatin1Char('x')));
    const Answer answer = rig.call(kSerialNumber, QByteArray(), kSerialExpected);
    QCOMPARE(answer.status, 0);
    QCOMPARE(answer.payload.size(), 128);
    QCOMPARE(answer.payload.at(127), '\0');
}

void TestSimulatedSensor::zoneModesFollowTheVariant_data()
{
    QTest::addColumn<char>("deviceType");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("shortRange");
    QTest::addColumn<int>("status");
    // Status 2 refuses a mode the variant lacks; the sensor then keeps its 3 x 3 power-up
    // configuration.
    QTest::newRow("A 3 x 3") << 'a' << 3 << false << 0;
    QTest::newRow("A 4 x 4") << 'a' << 4 << false << 2;
    QTest::newRow("A 3 x 6") << 'a' << 6 << false << 2;
    QTest::newRow("A 8 x 8") << 'a' << 8 << false << 2;
    QTest::newRow("A short range") << 'a' << 3 << true << 2;
    QTest::newRow("B 4 x 4") << 'b' << 4 << false << 0;
    QTest::newRow("B 3 x 6") << 'b' << 6 << false << 0;
    QTest::newRow("B 8 x 8") << 'b' << 8 << false << 2;
    QTest::newRow("B short range") << 'b' << 4 << true << 2;
    QTest::newRow("C 8 x 8") << 'c' << 8 << false << 0;
    QTest::newRow("C short range") << 'c' << 4 << true << 0;
}

void TestSimulatedSensor::zoneModesFollowTheVariant()
{
    QFETCH(char, deviceType);
    QFETCH(int, columns);
    QFETCH(bool, shortRange);
    QFETCH(int, status);
    Rig rig(deviceType);
    TargetRequest mode = zoneMode(columns);
    mode.shortRange = shortRange ? 1 : 0;
    QCOMPARE(int(rig.configure(mode).status), status);
    QCOMPARE(rig.sensor.targetConfiguration().zoneColumns(), status == 0 ? columns : 3);
}

void TestSimulatedSensor::malformedRequestsAreRefused_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<unsigned>("expected");
    QTest::addColumn<int>("status");

    // Builds a default request with one field changed, so each row breaks exactly one rule.
    auto target = [](auto change) {
        TargetRequest request;
        change(request);
        return request.bytes();
    };

    // Status 3 marks a wrong request size or an answer larger than the host takes, status 2 a
    // value out of range, and status 1 an unknown protocol.
    QTest::newRow("results with payload") << 0x0F << QByteArray(1, '\0') << kResultsExpected << 3;
    QTest::newRow("results, host takes 188") << 0x0F << QByteArray() << 188u << 3;
    QTest::newRow("results, host takes nothing") << 0x0F << QByteArray() << 0u << 3;
    QTest::newRow("histogram, 5 bytes") << 0x01 << QByteArray(5, '\0') << kHistogramExpected << 3;
    QTest::newRow("histogram, 7 bytes") << 0x01 << QByteArray(7, '\0') << kHistogramExpected << 3;
    QTest::newRow("histogram kind 1") << 0x01 << histogramRequest(1, 0, 0) << kHistogramExpected << 2;
    QTest::newRow("histogram kind 4") << 0x01 << histogramRequest(4, 0, 0) << kHistogramExpected << 2;
    QTest::newRow("histogram kind 255") << 0x01 << histogramRequest(255, 0, 0) << kHistogramExpected << 2;
    QTest::newRow("calibration histogram 5") << 0x01 << histogramRequest(0, 5, 0) << kHistogramExpected << 2;
    QTest::newRow("long range channel 20") << 0x01 << histogramRequest(2, 20, 0) << kHistogramExpected << 2;
    QTest::newRow("long range channel 255") << 0x01 << histogramRequest(2, 255, 0) << kHistogramExpected << 2;
    QTest::newRow("calibration, no operation") << 0x09 << QByteArray() << kCalibrationExpected << 3;
    QTest::newRow("calibration, 2 bytes") << 0x09 << QByteArray(2, '\0') << kCalibrationExpected << 3;
    QTest::newRow("calibration operation 3") << 0x09 << QByteArray(1, '\3') << kCalibrationExpected << 2;
    QTest::newRow("calibration operation 255") << 0x09 << QByteArray(1, '\xff') << kCalibrationExpected << 2;
    QTest::newRow("calibration, host takes 188") << 0x09 << QByteArray(1, '\2') << 188u << 3;
    QTest::newRow("serial number with payload") << 0x08 << QByteArray(1, '\0') << kSerialExpected << 3;
    QTest::newRow("serial number, host takes 14") << 0x08 << QByteArray() << 14u << 3;
    QTest::newRow("statistics with payload") << 0x0B << QByteArray(1, '\0') << kStatisticsExpected << 3;
    QTest::newRow("statistics, host takes 114") << 0x0B << QByteArray() << 114u << 3;
    QTest::newRow("target, 12 bytes") << 0x07 << TargetRequest().bytes().left(12) << 0u << 3;
    QTest::newRow("target, 14 bytes") << 0x07 << TargetRequest().bytes() + QByteArray(1, '\0') << 0u << 3;
    QTest::newRow("target, histograms 2") << 0x07 << target([](TargetRequest& r) { r.histograms = 2; }) << 0u << 2;
    QTest::newRow("target, range 2") << 0x07 << target([](TargetRequest& r) { r.range = 2; }) << 0u << 2;
    QTest::newRow("target, no iterations") << 0x07 << target([](TargetRequest& r) { r.kiloIterations = 0; }) << 0u << 2;
    // One count above 65535 x 1024, the largest the sensor accepts here.
    QTest::newRow("target, too many iterations")
        << 0x07 << target([](TargetRequest& r) { r.rawIterations = 65535u * 1024u + 1; }) << 0u << 2;
    QTest::newRow("target, 5 x 5") << 0x07 << target([](TargetRequest& r) { r.rows = r.columns = 5; }) << 0u << 2;
    // Four columns with the default three rows form no mode the sensor knows.
    QTest::newRow("target, 4 columns 3 rows") << 0x07 << target([](TargetRequest& r) {
        r.columns = 4;
        r.spadMap = 7;
    }) << 0u << 2;
    QTest::newRow("target, 3 x 3 with a 4 x 4 map")
        << 0x07 << target([](TargetRequest& r) { r.spadMap = 7; }) << 0u << 2;
    QTest::newRow("target, SPAD map 0") << 0x07 << target([](TargetRequest& r) { r.spadMap = 0; }) << 0u << 2;
    QTest::newRow("target, short range 2") << 0x07 << target([](TargetRequest& r) { r.shortRange = 2; }) << 0u << 2;
    QTest::newRow("interrupt, 8 bytes") << 0x05 << QByteArray(8, '\0') << 0u << 3;
    QTest::newRow("interrupt, 10 bytes") << 0x05 << QByteArray(10, '\0') << 0u << 3;
    QTest::newRow("unknown protocol") << 0x02 << QByteArray() << 128u << 1;
}

void TestSimulatedSensor::malformedRequestsAreRefused()
{
    QFETCH(int, protocol);
    QFETCH(QByteArray, request);
    QFETCH(unsigned, expected);
    QFETCH(int, status);
    Rig rig('c');
    // The clock does not move, so an unchanged results payload shows the refused request left the
    // running measurement alone.
    const QByteArray resultsBefore = rig.results().payload;

    const Answer answer = rig.call(static_cast<unsigned char>(protocol), request, expected);
    QCOMPARE(int(answer.status), status);
    QVERIFY(answer.payload.isEmpty());

    // The sensor carries on as before.
    QCOMPARE(rig.results().payload, resultsBefore);
    QCOMPARE(rig.sensor.targetConfiguration().zoneColumns(), 3);
    QCOMPARE(rig.sensor.targetConfiguration().iterations(), 550u * 1024u);
}

void TestSimulatedSensor::refusedConfigurationKeepsTheRunningOne()
{
    Rig rig('c');
    TargetRequest mode = zoneMode(4);
    mode.histograms = 1;
    QCOMPARE(rig.configure(mode).status, 0);
    TargetRequest wrong = zoneMode(8);
    wrong.spadMap = 1;
    // An 8 x 8 request with SPAD map 1 is refused, so the 4 x 4 configuration with histograms
    // keeps running.
    QCOMPARE(rig.configure(wrong).status, 2);

    rig.nowMs += 500;
    const DecodedFrame frame = decodeResults(rig.results().payload, 4);
    QCOMPARE(frame.subFrames, 1);
    // Zone 8 lives at slot 9 in the 4 x 4 layout, and slot 8 stays empty, so the results are still
    // 4 x 4. A long-range histogram of channel 11 is still measured.
    QVERIFY(frame.c(0, 8) > 0);
    QCOMPARE(frame.confidence[0][8], quint8(0));
    QCOMPARE(rig.histogram(2, 11, 0).payload.size(), 4 + 4 * 128);
}

void TestSimulatedSensor::refusedCalibrationKeepsTheCalibration()
{
    Rig rig('c');
    const QByteArray calibration = rig.calibration(2).payload.mid(1);
    // Expected 10 is too small for a calibration answer, so even the clear is refused with status
    // 3, and the calibration stays as it was.
    QCOMPARE(rig.call(kCalibration, QByteArray(1, '\1'), 10).status, 3);
    QCOMPARE(rig.call(kCalibration, QByteArray(1, '\0'), 10).status, 3);
    QCOMPARE(rig.calibration(2).payload.mid(1), calibration);
}

void TestSimulatedSensor::histogramTooLargeForTheHostIsRefused()
{
    Rig rig('c');
    TargetRequest mode = zoneMode(3);
    mode.histograms = 1;
    QCOMPARE(rig.configure(mode).status, 0);
    rig.nowMs += 200;

    // 1027 is one byte short of the 1028-byte answer, so the request is refused rather than cut.
    Answer answer = rig.call(kHistogram, histogramRequest(0, 0, 0), 1027);
    QCOMPARE(answer.status, 3);
    QVERIFY(answer.payload.isEmpty());
    answer = rig.call(kHistogram, histogramRequest(0, 0, 0), 1028);
    QCOMPARE(answer.status, 0);
    QCOMPARE(answer.payload.size(), 1028);
    // A bare tag fits where the histogram would not.
    answer = rig.call(kHistogram, histogramRequest(0, 0, le32(answer.payload, 0)), 4);
    QCOMPARE(answer.status, 0);
    QCOMPARE(answer.payload.size(), 4);
}

void TestSimulatedSensor::fireAndForgetTakesEffectWithoutAnswer()
{
    Rig rig('c');
    // With fireAndForget the command takes effect with status 0 and no payload: the 3 x 6 mode is
    // running afterwards.
    Answer answer = rig.call(kTarget, zoneMode(6).bytes(), 0, true);
    QCOMPARE(answer.status, 0);
    QVERIFY(answer.payload.isEmpty());
    QCOMPARE(rig.sensor.targetConfiguration().zoneColumns(), 6);

    answer = rig.call(kResults, QByteArray(), 0, true);
    QCOMPARE(answer.status, 0);
    QVERIFY(answer.payload.isEmpty());
    answer = rig.call(kCalibration, QByteArray(1, '\1'), 0, true);
    QCOMPARE(answer.status, 0);
    QVERIFY(answer.payload.isEmpty());
    // The answerless clear still took effect: all 188 data bytes read 0.
    QCOMPARE(rig.calibration(2).payload.mid(1).count('\0'), 188);
}

void TestSimulatedSensor::statisticsCountersGrow()
{
    Rig rig('c');
    auto counter = [](const QByteArray& payload, int block, int index) {
        // Two blocks of 57 bytes follow the leading byte, 1 + 2 x 57 = 115. Each block has one
        // byte and then 32-bit counters; in block 0 that byte is the SPAD map, counter 1 the
        // configured iterations and counter 2 at most that.
        return le32(payload, 1 + block * 57 + 1 + 4 * index);
    };
    const QByteArray first = rig.statistics().payload;
    QCOMPARE(first.size(), 115);
    QCOMPARE(static_cast<uchar>(first[1]), uchar(1)); // SPAD map of the running configuration
    QCOMPARE(counter(first, 0, 1), 550u * 1024u);
    QVERIFY(counter(first, 0, 2) <= 550u * 1024u);

    rig.nowMs += 1000;
    const QByteArray second = rig.statistics().payload;
    // The leading byte changes as the clock moves on.
    QVERIFY(second[0] != first[0]);
    for (int block = 0; block < 2; ++block)
        QVERIFY(counter(second, block, 3) > counter(first, block, 3)); // accumulated hits
    for (int converter = 0; converter < 5; ++converter)
        QVERIFY(counter(second, 0, 4 + converter) > counter(first, 0, 4 + converter));

    TargetRequest slow = zoneMode(4);
    slow.kiloIterations = 4000;
    QCOMPARE(rig.configure(slow).status, 0);
    // Statistics show the new SPAD map and iteration count right after the configuration, before
    // any new measurement.
    const QByteArray third = rig.statistics().payload;
    QCOMPARE(static_cast<uchar>(third[1]), uchar(7));
    QCOMPARE(counter(third, 0, 1), 4000u * 1024u);
}

void TestSimulatedSensor::interruptConfigurationIsAccepted()
{
    Rig rig('b');
    // The 24-bit mask is stored exactly as sent, 0x0201FF.
    Answer answer = rig.call(kInterrupt, interruptRequest(120, 1800, 3, 0x0201FF), 0);
    QCOMPARE(answer.status, 0);
    QVERIFY(answer.payload.isEmpty());
    const InterruptConfiguration& config = rig.sensor.interruptConfiguration();
    QCOMPARE(config.lowerDistance, quint16(120));
    QCOMPARE(config.upperDistance, quint16(1800));
    QCOMPARE(config.persistence, quint16(3));
    QCOMPARE(config.zoneMask, 0x0201FFu);

    // A window upside down is the host's business; the sensor takes it.
    QCOMPARE(rig.call(kInterrupt, interruptRequest(2000, 100, 0, 0xFFFFFF), 0).status, 0);
}

void TestSimulatedSensor::clockSteppingBackRepeatsTheLastFrame()
{
    Rig rig('c');
    rig.nowMs += 1000;
    const QByteArray latest = rig.results().payload;
    // Stepping the clock back 5 s yields no new frame, only the last one again, and statistics
    // still answer with status 0.
    rig.nowMs -= 5000;
    QCOMPARE(rig.results().payload, latest);
    QCOMPARE(rig.statistics().status, 0);
}

QTEST_GUILESS_MAIN(TestSimulatedSensor)
#include "tst_simulatedsensor.moc"
