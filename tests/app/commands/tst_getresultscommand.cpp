// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandtesthelpers.h"
#include "descatteringfilter.h"
#include "getresultscommand.h"
#include "zoneorder.h"

#include <QtTest>

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

// Zone mode as the main window sets it: columns, and rows = 3 for six columns.
static void setMode(GetResultsCommand& command, int columns)
{
    command.setZoneColumns(uint8_t(columns));
    // Six columns pair with three rows, a 3 x 6 grid of 18 zones; every other column count gives a
    // square grid, so 3, 4 and 8 columns mean 9, 16 and 64 zones.
    command.setZoneRows(uint8_t(columns == 6 ? 3 : columns));
}

// The filter's rules applied the plain way, bin by bin, for comparison with
// the optimized filter. Entries are (distance, confidence), object 0 and 1 of
// every slot.
static void plainDescattering(std::vector<std::pair<int, int>>& entries, int percentage)
{
    // Strength rises linearly up to confidence 40, then grows by a fixed factor per step and is
    // held at 65535. For example, 41 gives 40 times the factor, about 42.1, truncated to 42.
    auto strength = [](int c) {
        if (c <= 40)
            return c;
        const double s = 40.0 * std::pow(double(1.0536760091781616f), c - 40);
        return s >= 65535.0 ? 65535 : int(s);
    };
    // The envelope has 1250 bins of 8 mm each and covers distances 0 to 9999 mm; each bin keeps
    // the largest scaled strength that reaches it.
    std::vector<int> envelope(1250, 0);
    // The percentage is scaled to 16-bit fixed point, so 655 per percent is just under 1/100.
    // Keeping this long long makes w * scale 64-bit, because 65535 * 64845 at 99 % would not fit
    // in an int.
    const long long scale = percentage * 655;
    for (const auto& e : entries) {
        const int w = strength(e.second);
        if (w == 0)
            continue;
        // This rounds w * percentage / 100 in fixed point. With w = 787 at 5 %, the scale is 3275,
        // and (2577425 + 32768) / 65536 = 39.
        const int v = int((w * scale + 32768) / 65536);
        // Each entry raises the bins within 136 mm on either side. The end bin is exclusive and
        // capped at 1249, so the last bin, from 9992 mm, is never raised. For 1000 mm the bins are
        // 108..141, that is 864..1143 mm.
        const int start = e.first >= 136 ? (e.first - 136) / 8 : 0;
        const int end = std::min((e.first + 136) / 8, 1249);
        for (int b = start; b < end; ++b)
            envelope[size_t(b)] = std::max(envelope[size_t(b)], v);
    }
    // An entry is cleared when the envelope at its own bin reaches its strength, equality
    // included. Its own contribution counts, so faint entries can clear themselves through
    // rounding. The 9999 limit keeps far distances from indexing past the 1250 bins.
    for (auto& e : entries)
        if (e.first <= 9999 && envelope[size_t(e.first / 8)] >= strength(e.second))
            e.second = 0;
}

// Each slot builds its own command and fake clock. The descattering threshold is static and shared
// by every command, so the tests reset it between cases.
class TestGetResultsCommand : public QObject
{
    Q_OBJECT

private slots:
    // This restores the shared threshold after each test, so a percentage set in one test cannot
    // leak into the next.
    void cleanup() { GetResultsCommand::setDescatteringThreshold(DescatteringFilter::DefaultPercentage); }

    void baseParameters()
    {
        GetResultsCommand command;
        // The command sends no request bytes and accepts an answer of up to 753 bytes, the longest
        // layout checked in subFrameLayout.
        QCOMPARE(int(command.protocol()), 0x0F);
        QCOMPARE(command.serializeSize(), 0u);
        QCOMPARE(command.deserializeSize(), 753u);
        QCOMPARE(command.callingType(), KelCore::Communication::IComObject::RequestAndResponse);
        QCOMPARE(command.tracePattern(), 15u);
        QVERIFY(!command.isNewResult());
        QVERIFY(!command.isResultValid());
        QVERIFY(command.resultRecords().isEmpty());
    }

    void subFrameLayout_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("subFrames");
        QTest::addColumn<int>("subFrameLength");
        // Byte 0 is not part of the frame. The remaining length - 1 bytes form one sub-frame when
        // they number 511 or fewer; otherwise they split into four equal sub-frames. For example,
        // 512 / 4 = 128 and 752 / 4 = 188.
        QTest::newRow("shortest answer: one sub-frame of 128") << 129 << 1 << 128;
        QTest::newRow("longest single sub-frame: 511") << 512 << 1 << 511;
        QTest::newRow("one more byte: four sub-frames of 128") << 513 << 4 << 128;
        QTest::newRow("longest answer: four sub-frames of 188") << 753 << 4 << 188;
    }
    void subFrameLayout()
    {
        QFETCH(int, length);
        QFETCH(int, subFrames);
        QFETCH(int, subFrameLength);
        FakeClock clock;
        ResultPayload payload(length);
        QCOMPARE(payload.subFrameLength(), subFrameLength);
        // Byte 0 is left out of the pattern because rawPayload starts after it, as the comparison
        // with mid(1) shows.
        for (int i = 1; i < length; ++i)
            payload[i] = uchar(0xA0 ^ i);
        // Each sub-frame names its own slot; the header fields then identify it.
        for (int sub = 0; sub < subFrames; ++sub) {
            // The transaction ids run 0x13, 0x12, 0x11, 0x10, so with four sub-frames sub-frame 0
            // decodes into slot 3 and sub-frame 3 into slot 0.
            payload.header(sub, uchar(0x10 + (3 - sub)), uchar(20 + sub), 1000u + sub, 2000u + sub, 3000u + sub);
            // Bytes beyond the first 128 are not part of the decoded frame.
            for (int i = 128; i < subFrameLength; ++i)
                payload.subFrame(sub)[i] = 0xEE;
        }
        GetResultsCommand command;
        setMode(command, 3);
        QVERIFY(command.deserialize(payload.data(), payload.size()));
        QCOMPARE(int(command.subFrameCount()), subFrames);
        // rawLength and rawPayload keep the whole answer past byte 0, including the 0xEE padding
        // that is not decoded.
        QCOMPARE(int(command.rawLength()), length - 1);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(command.rawPayload()), length - 1),
                 payload.toByteArray().mid(1));
        for (int sub = 0; sub < subFrames; ++sub) {
            // With four sub-frames the low two bits of the transaction id pick the slot; a single
            // sub-frame always uses slot 0.
            const int slot = subFrames == 1 ? 0 : (0x10 + (3 - sub)) & 3;
            QCOMPARE(int(command.transactionId(slot)), 0x10 + (3 - sub));
            QCOMPARE(int(command.temperature(slot)), 20 + sub);
            QCOMPARE(command.backgroundLight(slot), 1000u + sub);
            QCOMPARE(command.photonCount(slot), 2000u + sub);
            // The identity bytes overlap the reference count of the first sub-frame.
            if (sub > 0)
                QCOMPARE(command.referencePhotonCount(slot), 3000u + sub);
        }
    }

    void rejectsLengthsOutsideTheFrameRange_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("empty") << 0;
        QTest::newRow("one short") << 128;
        QTest::newRow("one too many") << 754;
    }
    void rejectsLengthsOutsideTheFrameRange()
    {
        QFETCH(int, length);
        FakeClock clock;
        ResultPayload good(129);
        // A valid frame is decoded first so that the rejected attempts below can be checked
        // against state that is already filled in.
        good.header(0, 9, 25, 1, 2, 3).result(0, 0, 50, 1234).identity(7);
        GetResultsCommand command;
        setMode(command, 3);
        QVERIFY(command.deserialize(good.data(), good.size()));
        const QString log = command.telegramLog();

        // Room for the longest answer; only `length` bytes are offered.
        ResultPayload bad(754);
        bad.header(0, 1, 1, 9, 9, 9).result(0, 0, 99, 4321).identity(8);
        // Lengths 0, 128 and 754 fall outside 129..753. A rejected deserialize must leave the
        // identity, objects, header, raw length, newness and log of the last good frame unchanged.
        QVERIFY(!command.deserialize(bad.data(), unsigned(length)));
        QCOMPARE(command.frameIdentity(), 7u);
        QCOMPARE(command.object0Distance(0), uint16_t(1234));
        QCOMPARE(command.object0Confidence(0), uint8_t(50));
        QCOMPARE(int(command.temperature()), 25);
        QCOMPARE(int(command.rawLength()), 128);
        QVERIFY(command.isNewResult());
        QCOMPARE(command.telegramLog(), log);
    }

    void decodesBothObjectsAndSignedTemperature()
    {
        FakeClock clock;
        ResultPayload payload(129);
        // The temperature byte 0xF6 is read as signed and gives -10.
        payload.header(0, 0x42, 0xF6, 0x01020304, 0xA0B0C0D0, 0x11).identity(1);
        // Results r and 18 + r are object 0 and object 1 of the same slot; with 3 columns zones
        // 0..8 read slots 0..8.
        for (int r = 0; r < 18; ++r) {
            payload.result(0, r, uchar(100 + r), quint16(1000 + r));
            payload.result(0, 18 + r, uchar(200 + r), quint16(0xF000 + r));
        }
        GetResultsCommand command;
        setMode(command, 3);
        QVERIFY(command.deserialize(payload.data(), payload.size()));
        QCOMPARE(int(command.temperature()), -10);
        QCOMPARE(command.backgroundLight(), 0x01020304u);
        QCOMPARE(command.photonCount(), 0xA0B0C0D0u);
        QCOMPARE(int(command.transactionId()), 0x42);
        for (int zone = 0; zone < 9; ++zone) {
            QCOMPARE(int(command.object0Distance(uint8_t(zone))), 1000 + zone);
            QCOMPARE(int(command.object0Confidence(uint8_t(zone))), 100 + zone);
            QCOMPARE(int(command.object1Distance(uint8_t(zone))), 0xF000 + zone);
            QCOMPARE(int(command.object1Confidence(uint8_t(zone))), 200 + zone);
        }
    }

    void zoneSlots_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("zone");
        QTest::addColumn<int>("slot");
        QTest::newRow("3 x 3 zone 8 reads slot 8") << 3 << 8 << 8;
        QTest::newRow("3 x 6 zone 17 reads slot 17") << 6 << 17 << 17;
        QTest::newRow("4 x 4 zone 7 reads slot 7") << 4 << 7 << 7;
        // With 4 or 8 columns every ninth slot is skipped, so slot = zone + zone / 8. For example,
        // zone 15 gives 15 + 1 = 16 and zone 63 gives 63 + 7 = 70. With 3 or 6 columns the slot is
        // the zone itself.
        QTest::newRow("4 x 4 zone 8 reads slot 9") << 4 << 8 << 9;
        QTest::newRow("4 x 4 zone 15 reads slot 16") << 4 << 15 << 16;
        QTest::newRow("8 x 8 zone 63 reads slot 70") << 8 << 63 << 70;
        QTest::newRow("8 x 8 zone 48 reads slot 54") << 8 << 48 << 54;
    }
    void zoneSlots()
    {
        QFETCH(int, columns);
        QFETCH(int, zone);
        QFETCH(int, slot);
        GetResultsCommand command;
        setMode(command, columns);
        QCOMPARE(command.zoneSlot(uint8_t(zone)), slot);
    }

    void zonesBeyondTheSlotsReadZero()
    {
        FakeClock clock;
        ResultPayload payload(129);
        payload.identity(1);
        // All 36 results are filled so that a zero below can only come from the zone being out of
        // range, not from empty data.
        for (int k = 0; k < 36; ++k)
            payload.result(0, k, 77, 777);
        GetResultsCommand command;
        setMode(command, 3);
        QVERIFY(command.deserialize(payload.data(), payload.size()));
        QCOMPARE(int(command.object0Distance(0)), 777);
        // Zones 72 and 255 lie past every slot and read as 0 rather than failing.
        QCOMPARE(int(command.object0Distance(72)), 0);
        QCOMPARE(int(command.object1Confidence(255)), 0);
    }

    // Four sub-captures fill the 8 x 8 grid: every zone is fed by exactly one
    // result, and results 8 and 17 land where no zone reads.
    void fullGridPlacement()
    {
        FakeClock clock;
        ResultPayload payload(753);
        for (int sub = 0; sub < 4; ++sub) {
            payload.header(sub, uchar(sub), 0, 0, 0, 0);
            for (int r = 0; r < 18; ++r) {
                // Each value encodes its source: object 0 distance is 1000 * (sub-capture + 1) +
                // result and confidence is 1 + result, while object 1 uses 5000 and 101. A zone's
                // value therefore names the sub-frame and result that fed it.
                payload.result(sub, r, uchar(1 + r), quint16(1000 * (sub + 1) + r));
                payload.result(sub, 18 + r, uchar(101 + r), quint16(5000 * (sub + 1) + r));
            }
        }
        payload.identity(0x12345678);
        GetResultsCommand command;
        setMode(command, 8);
        QVERIFY(command.deserialize(payload.data(), payload.size()));
        QVERIFY(command.isResultValid());

        // Result 6 of sub-capture 2 is zone 0, result 0 of sub-capture 2 is zone 48.
        QCOMPARE(int(command.object0Distance(0)), 3006);
        QCOMPARE(int(command.object1Distance(0)), 15006);
        QCOMPARE(int(command.object0Distance(48)), 3000);
        QCOMPARE(int(command.object0Confidence(48)), 1);
        QCOMPARE(int(command.object1Confidence(48)), 101);

        std::set<int> seen;
        for (int zone = 0; zone < 64; ++zone) {
            const int value = command.object0Distance(uint8_t(zone));
            // Results are below 18, so value % 1000 recovers the result index of object 0.
            const int result = value % 1000;
            QVERIFY2(result != 8 && result != 17, qPrintable(QStringLiteral("zone %1").arg(zone)));
            // Inserting into a set catches two zones that read the same source; 64 distinct values
            // then prove a one-to-one placement.
            QVERIFY2(seen.insert(value).second, qPrintable(QStringLiteral("zone %1 fed twice").arg(zone)));
        }
        QCOMPARE(int(seen.size()), 64);

        // Every zone against the zone order written out by hand, both objects.
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // ZoneOrder::EightByEight gives, for each row and column, the sub-capture and
                // result expected to feed that zone.
                const ZoneOrder::Source source = ZoneOrder::EightByEight[y][x];
                const auto zone = uint8_t(8 * y + x);
                const QByteArray where = QStringLiteral("zone %1 (row %2, column %3)").arg(zone).arg(y).arg(x).toUtf8();
                QVERIFY2(command.object0Distance(zone) == 1000 * (source.subCapture + 1) + source.result, where);
                QVERIFY2(command.object0Confidence(zone) == 1 + source.result, where);
                QVERIFY2(command.object1Distance(zone) == 5000 * (source.subCapture + 1) + source.result, where);
                QVERIFY2(command.object1Confidence(zone) == 101 + source.result, where);
            }
        }
    }

    // With fewer than 8 columns every sub-frame writes slots 0..17 directly.
    void subCaptureIndexIgnoredBelowFullGrid()
    {
        FakeClock clock;
        ResultPayload payload(129);
        // Transaction id 2 would select slot 2 in full-grid mode, but with 4 columns result 0
        // still lands in slot 0.
        payload.header(0, 2, 0, 0, 0, 0).result(0, 0, 9, 4444).identity(3);
        GetResultsCommand command;
        setMode(command, 4);
        QVERIFY(command.deserialize(payload.data(), payload.size()));
        QCOMPARE(int(command.object0Distance(0)), 4444);
    }

    void repeatedFrameStaysReadableFor999Ms()
    {
        FakeClock clock;
        ResultPayload payload(129);
        payload.identity(0xCAFE).result(0, 4, 60, 2500);
        GetResultsCommand command;
        setMode(command, 3);

        // resetResults runs before every decode, as it does per poll, and does not forget which
        // frame was seen last, as the next steps rely on.
        command.resetResults();
        QVERIFY(command.deserialize(payload.data(), payload.size()));
        QVERIFY(command.isNewResult());
        QVERIFY(command.isResultValid());
        QVERIFY(!command.resultRecords().isEmpty());

        // The same identity 999 ms after it was first seen is not new but still valid, and it adds
        // no result records.
        clock.advance(999);
        command.resetResults();
        QVERIFY(command.deserialize(payload.data(), payload.size()));
        QVERIFY(!command.isNewResult());
        QVERIFY(command.isResultValid());
        QCOMPARE(int(command.object0Distance(4)), 2500);
        QCOMPARE(command.resultRecords(), QString());

        // At 1000 ms the repeated frame turns stale: it is no longer valid and its objects read as
        // zero.
        clock.advance(1);
        command.resetResults();
        QVERIFY(command.deserialize(payload.data(), payload.size()));
        QVERIFY(!command.isNewResult());
        QVERIFY(!command.isResultValid());
        QCOMPARE(int(command.object0Distance(4)), 0);
        QCOMPARE(int(command.object0Confidence(4)), 0);
        QCOMPARE(command.resultRecords(), QString());

        // The next different frame is new again, whenever it comes.
        clock.advance(60000);
        // A different identity is new and valid again no matter how long the gap was.
        payload.identity(0xCAFF);
        command.resetResults();
        QVERIFY(command.deserialize(payload.data(), payload.size()));
        QVERIFY(command.isNewResult());
        QVERIFY(command.isResultValid());
        QCOMPARE(int(command.object0Distance(4)), 2500);
    }

    void clockStepsBackMakeRepeatedFrameStale()
    {
        FakeClock clock;
        ResultPayload payload(129);
        payload.identity(5).result(0, 0, 10, 100);
        GetResultsCommand command;
        setMode(command, 3);
        QVERIFY(command.deserialize(payload.data(), payload.size()));
        // A clock step backwards counts as stale, just as an expired repeat does.
        clock.advance(-1);
        QVERIFY(command.deserialize(payload.data(), payload.size()));
        QVERIFY(!command.isResultValid());
    }

    void firstFrameWithAllOnesIdentityIsNeitherNewNorValid()
    {
        FakeClock clock;
        ResultPayload payload(129);
        // On the first frame this identity yields neither a new nor a valid result, and its
        // objects read as zero.
        payload.identity(0xFFFFFFFF).result(0, 0, 80, 1500);
        GetResultsCommand command;
        setMode(command, 3);
        QVERIFY(command.deserialize(payload.data(), payload.size()));
        QVERIFY(!command.isNewResult());
        QVERIFY(!command.isResultValid());
        QCOMPARE(int(command.object0Distance(0)), 0);
        QVERIFY(command.resultRecords().isEmpty());
    }

    void resetClearsTheFrameButKeepsFreshness()
    {
        FakeClock clock;
        ResultPayload payload(513);
        // The 513-byte answer splits into four sub-frames; transaction id 1 puts sub-frame 1's
        // header into slot 1.
        payload.identity(77).header(1, 1, 30, 5, 6, 7).result(1, 0, 40, 900);
        GetResultsCommand command;
        setMode(command, 3);
        // serialize accepts a null buffer of size 0 because the request has no payload; it also
        // starts the telegram log.
        QVERIFY(command.serialize(nullptr, 0));
        QVERIFY(command.deserialize(payload.data(), payload.size()));
        QVERIFY(!command.telegramLog().isEmpty());

        command.resetResults();
        QVERIFY(command.telegramLog().isEmpty());
        QCOMPARE(command.frameIdentity(), 0u);
        QCOMPARE(command.subFrameCount(), 0u);
        QCOMPARE(command.rawLength(), 0u);
        QCOMPARE(int(command.temperature(1)), 0);
        QCOMPARE(command.photonCount(1), 0u);
        QCOMPARE(int(command.object0Distance(0)), 0);
        // A cleared frame was never received: nothing to log.
        QVERIFY(command.resultRecords().isEmpty());

        // The identity remembered from before the reset still marks this frame as a repeat within
        // the 1000 ms window.
        clock.advance(100);
        QVERIFY(command.deserialize(payload.data(), payload.size()));
        QVERIFY(!command.isNewResult());
        QVERIFY(command.isResultValid());
    }

    void telegramLines()
    {
        // The fake clock's start value is written verbatim as the third field of each log line.
        FakeClock clock(1700000000555);
        ResultPayload payload(129);
        // Byte 0 is set to a value that must not show up in the log, since the receive line starts
        // at byte 1.
        payload[0] = 0x99;
        payload[1] = 0xAB;
        payload[128] = 0x05;
        GetResultsCommand command;
        QVERIFY(command.serialize(nullptr, 0));
        QVERIFY(command.deserialize(payload.data(), payload.size()));
        const QStringList lines = linesOf(command.telegramLog());
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("#DTX;GET_RESULTS;1700000000555"));
        const QStringList fields = fieldsOf(lines[1]);
        QCOMPARE(fields.size(), 3 + 128);
        // The receive line has a marker, the command name, the time, then 128 lower-case two-digit
        // hex bytes: byte 1 (0xab) first and byte 128 (05) last.
        QCOMPARE(fields.mid(0, 4), (QStringList{"#DRX", "GET_RESULTS", "1700000000555", "ab"}));
        QCOMPARE(fields.last(), QStringLiteral("05"));
    }

    void copyKeepsObjectsButNoFreshness()
    {
        FakeClock clock;
        ResultPayload payload(129);
        payload.header(0, 2, 33, 1, 2, 3).result(0, 0, 70, 3000).identity(11);
        GetResultsCommand command;
        setMode(command, 4);
        QVERIFY(command.deserialize(payload.data(), payload.size()));

        // clone returns a base pointer; dynamic_cast checks its type and the unique_ptr owns the
        // copy.
        std::unique_ptr<GetResultsCommand> copy(dynamic_cast<GetResultsCommand*>(command.clone()));
        QVERIFY(copy);
        QCOMPARE(int(copy->zoneColumns()), 4);
        QCOMPARE(copy->frameIdentity(), 11u);
        QCOMPARE(copy->telegramLog(), command.telegramLog());
        // The copy keeps the mode, identity and log but not the decoded header, and it carries no
        // newness or validity.
        QCOMPARE(copy->subFrameCount(), 0u);
        QCOMPARE(int(copy->temperature()), 0);
        QVERIFY(!copy->isNewResult());
        QVERIFY(!copy->isResultValid());
        // The same frame is new to the copy: it has no history.
        QVERIFY(copy->deserialize(payload.data(), payload.size()));
        QVERIFY(copy->isNewResult());
        QCOMPARE(int(copy->object0Distance(0)), 3000);
    }

    void strengths_data()
    {
        QTest::addColumn<int>("confidence");
        QTest::addColumn<int>("strength");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("linear up to 40") << 40 << 40;
        QTest::newRow("41 grows") << 41 << 42;
        // 97 gives 787, the strong object's strength in descattering_data; 181 is the last
        // confidence below 65535.
        QTest::newRow("97") << 97 << 787;
        QTest::newRow("181 still fits 16 bits") << 181 << 63644;
        QTest::newRow("182 held at the maximum") << 182 << 65535;
        QTest::newRow("255 held at the maximum") << 255 << 65535;
    }
    void strengths()
    {
        QFETCH(int, confidence);
        QFETCH(int, strength);
        QCOMPARE(int(DescatteringFilter::strength(uint8_t(confidence))), strength);
    }

    void thresholdValues_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("percentage");
        QTest::newRow("plain") << 12 << 12;
        QTest::newRow("99") << 99 << 99;
        QTest::newRow("100 capped") << 100 << 99;
        // Only the low byte of the value is used and then capped at 99. For example, 261 is 0x105,
        // which gives 5, and 511 has low byte 255, which gives 99.
        QTest::newRow("low byte only") << 261 << 5;
        QTest::newRow("low byte capped") << 511 << 99;
    }
    void thresholdValues()
    {
        QFETCH(int, value);
        QFETCH(int, percentage);
        GetResultsCommand::setDescatteringThreshold(uint16_t(value));
        QCOMPARE(DescatteringFilter::percentage(), percentage);
    }

    void constructionResetsThresholdForEveryone()
    {
        GetResultsCommand first;
        GetResultsCommand::setDescatteringThreshold(50);
        QCOMPARE(DescatteringFilter::percentage(), 50);
        // Constructing any command resets the shared threshold to 5 %, even while another command
        // exists.
        GetResultsCommand second;
        QCOMPARE(DescatteringFilter::percentage(), 5);
    }

    // A strong object (confidence 97, strength 787) at 1000 mm in zone 0; a
    // weak one elsewhere. At 5 % the strong one raises the envelope to 39
    // within its margin.
    void descattering_data()
    {
        QTest::addColumn<int>("percentage");
        QTest::addColumn<int>("strongConfidence");
        QTest::addColumn<int>("weakConfidence");
        QTest::addColumn<int>("weakDistance");
        QTest::addColumn<bool>("weakAsSecondObject");
        QTest::addColumn<bool>("suppressed");
        QTest::newRow("at the envelope: suppressed") << 5 << 97 << 39 << 1100 << false << true;
        // At 5 % the strong object adds 39 to the bins near 1000 mm; a weak object's confidence is
        // also its strength below 40, so 39 is cleared and 40 stays.
        QTest::newRow("one above: kept") << 5 << 97 << 40 << 1100 << false << false;
        QTest::newRow("second echo of the same zone") << 5 << 97 << 39 << 1100 << true << true;
        // The margin is inclusive on the near side: 1135 mm falls in bin 141, the last one raised,
        // while 1136 mm falls in bin 142.
        QTest::newRow("135 mm above: suppressed") << 5 << 97 << 20 << 1135 << false << true;
        QTest::newRow("136 mm above: kept") << 5 << 97 << 20 << 1136 << false << false;
        QTest::newRow("136 mm below: suppressed") << 5 << 97 << 20 << 864 << false << true;
        QTest::newRow("137 mm below: kept") << 5 << 97 << 20 << 863 << false << false;
        QTest::newRow("200 mm away: kept") << 5 << 97 << 1 << 1200 << false << false;
        // Confidence 60 has strength about 113. At 5 % the envelope is 39; at 20 %, 787 * 13100
        // rounds to 157, which reaches 113.
        QTest::newRow("5 % keeps a moderate echo") << 5 << 97 << 60 << 1050 << false << false;
        QTest::newRow("20 % suppresses it") << 20 << 97 << 60 << 1050 << false << true;
        // Saturated strengths: a 200 confidence must stay the strongest echo.
        QTest::newRow("saturated strong object") << 50 << 200 << 165 << 1050 << false << true;
    }
    void descattering()
    {
        QFETCH(int, percentage);
        QFETCH(int, strongConfidence);
        QFETCH(int, weakConfidence);
        QFETCH(int, weakDistance);
        QFETCH(bool, weakAsSecondObject);
        QFETCH(bool, suppressed);
        FakeClock clock;
        ResultPayload payload(129);
        payload.identity(1).result(0, 0, uchar(strongConfidence), 1000);
        // Result 18 is the second object of zone 0 and result 5 the first object of zone 5.
        payload.result(0, weakAsSecondObject ? 18 : 5, uchar(weakConfidence), quint16(weakDistance));
        GetResultsCommand command;
        setMode(command, 3);
        // The threshold is set after the command is constructed, because construction resets it to
        // 5 %.
        GetResultsCommand::setDescatteringThreshold(uint16_t(percentage));
        QVERIFY(command.deserialize(payload.data(), payload.size()));
        command.applyDescatteringFilter();

        QCOMPARE(int(command.object0Confidence(0)), strongConfidence);
        const int weakZone = weakAsSecondObject ? 0 : 5;
        const int confidence = weakAsSecondObject ? command.object1Confidence(uint8_t(weakZone))
                                                  : command.object0Confidence(uint8_t(weakZone));
        const int distance = weakAsSecondObject ? command.object1Distance(uint8_t(weakZone))
                                                : command.object0Distance(uint8_t(weakZone));
        QCOMPARE(confidence, suppressed ? 0 : weakConfidence);
        // Only the confidence is cleared; the distance always stays as received.
        QCOMPARE(distance, weakDistance);
    }

    void descatteringMatchesThePlainRules()
    {
        FakeClock clock;
        // A fixed seed makes the 200 random rounds the same on every run.
        QRandomGenerator random(20240601);
        const int percentages[] = {0, 1, 5, 37, 99};
        for (int round = 0; round < 200; ++round) {
            ResultPayload payload(753);
            std::vector<std::pair<int, int>> expected;
            for (int sub = 0; sub < 4; ++sub) {
                payload.header(sub, uchar(sub), 0, 0, 0, 0);
                for (int k = 0; k < 36; ++k) {
                    // Mostly clustered distances, some beyond the envelope.
                    const int distance = random.bounded(10) == 0 ? random.bounded(65536) : random.bounded(1500);
                    payload.result(sub, k, uchar(random.bounded(256)), quint16(distance));
                }
            }
            payload.identity(quint32(round));
            GetResultsCommand command;
            setMode(command, 8);
            QVERIFY(command.deserialize(payload.data(), payload.size()));
            for (int zone = 0; zone < 64; ++zone) {
                // Entries are stored in zone order, object 0 then object 1, so index 2 * zone and
                // 2 * zone + 1 match the checks below.
                expected.emplace_back(command.object0Distance(uint8_t(zone)), command.object0Confidence(uint8_t(zone)));
                expected.emplace_back(command.object1Distance(uint8_t(zone)), command.object1Confidence(uint8_t(zone)));
            }
            // Slot 8 takes part too, though no zone shows it: results 8 and 17 of the last sub-capture.
            const unsigned char* last = payload.subFrame(3) + 20;
            expected.emplace_back(last[3 * 17 + 1] | last[3 * 17 + 2] << 8, last[3 * 17]);
            // Appended after the 128 zone entries, they can raise the envelope but are never
            // compared.
            expected.emplace_back(last[3 * 35 + 1] | last[3 * 35 + 2] << 8, last[3 * 35]);

            // The percentages cycle per round and include 0, where nothing is raised, and 99, the
            // cap.
            const int percentage = percentages[round % 5];
            GetResultsCommand::setDescatteringThreshold(uint16_t(percentage));
            plainDescattering(expected, percentage);
            command.applyDescatteringFilter();
            for (int zone = 0; zone < 64; ++zone) {
                QCOMPARE(int(command.object0Confidence(uint8_t(zone))), expected[size_t(2 * zone)].second);
                QCOMPARE(int(command.object1Confidence(uint8_t(zone))), expected[size_t(2 * zone + 1)].second);
            }
        }
    }

    void descatteringAt99SuppressesFaintLoneObjects()
    {
        FakeClock clock;
        ResultPayload payload(129);
        // At 99 % confidence 1 scales to (64845 + 32768) / 65536 = 1 and confidence 2 to 2, so
        // each reaches its own strength. The objects lie 2000 mm apart, so none raises the others.
        payload.identity(1).result(0, 0, 1, 500).result(0, 1, 2, 2500).result(0, 2, 102, 4500);
        GetResultsCommand command;
        setMode(command, 3);
        GetResultsCommand::setDescatteringThreshold(99);
        QVERIFY(command.deserialize(payload.data(), payload.size()));
        command.applyDescatteringFilter();
        QCOMPARE(int(command.object0Confidence(0)), 0);
        QCOMPARE(int(command.object0Confidence(1)), 0);
        // Confidence 102 survives because its own 99 % share rounds to below its strength.
        QCOMPARE(int(command.object0Confidence(2)), 102);
    }

    void descatteringLeavesFarObjectsAlone()
    {
        FakeClock clock;
        ResultPayload payload(129);
        // Beyond the envelope's 9999 mm nothing is suppressed, and its last
        // bin (9992 mm on) is never raised.
        payload.identity(1).result(0, 0, 200, 9990).result(0, 1, 1, 10000).result(0, 2, 1, 65535);
        // The 200-confidence object at 9990 mm raises bins 1231..1248 at the default 5 %. That
        // covers 9991 mm in bin 1248, but not 9992 mm in bin 1249.
        payload.result(0, 3, 1, 9991).result(0, 4, 1, 9992);
        GetResultsCommand command;
        setMode(command, 3);
        QVERIFY(command.deserialize(payload.data(), payload.size()));
        command.applyDescatteringFilter();
        // Distances of 10000 and 65535 mm are beyond the envelope and are never checked, so they
        // keep confidence 1.
        QCOMPARE(int(command.object0Confidence(1)), 1);
        QCOMPARE(int(command.object0Confidence(2)), 1);
        QCOMPARE(int(command.object0Confidence(3)), 0);
        QCOMPARE(int(command.object0Confidence(4)), 1);
    }
};

// No application object is created; the tests need only the fake clock and no event loop.
QTEST_APPLESS_MAIN(TestGetResultsCommand)
#include "tst_getresultscommand.moc"
