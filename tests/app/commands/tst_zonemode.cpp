// SPDX-License-Identifier: GPL-3.0-or-later
// The zone-mode table against the facts of each mode, written out by hand.

#include "getserialnumbercommand.h"
#include "zonemode.h"

#include <QtTest>

namespace {

// Reads the first spadMapCount entries of the mode's map array; decoding them as UTF-8 keeps the
// degree signs in the texts.
QStringList spadMapTexts(const ZoneMode& mode)
{
    QStringList texts;
    for (int i = 0; i < mode.spadMapCount; ++i)
        texts << QString::fromUtf8(mode.spadMaps[i].text);
    return texts;
}

// The same walk as spadMapTexts, collecting the numeric ids instead.
QList<int> mapIds(const ZoneMode& mode)
{
    QList<int> ids;
    for (int i = 0; i < mode.spadMapCount; ++i)
        ids << mode.spadMaps[i].id;
    return ids;
}

// The wire channel for each requested long-range channel, from 0 to count-1.
QList<int> wireChannels(const ZoneMode& mode, int count)
{
    QList<int> channels;
    for (int i = 0; i < count; ++i)
        channels << mode.longRangeWireChannel(i);
    return channels;
}

} // namespace

class TestZoneMode : public QObject
{
    Q_OBJECT

private slots:
    void modes_data();
    void modes();
    void fullGridModeChangesTheControls();
    void offeredModes_data();
    void offeredModes();
    void unknownMode();
};

// One row per mode: the label, the grid shape, the default zone, the zone boxes, the channel
// counts, two wire channels and the SPAD maps.
void TestZoneMode::modes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("defaultZone");
    QTest::addColumn<int>("zoneBoxes");
    QTest::addColumn<int>("longRange");
    QTest::addColumn<int>("reference");
    QTest::addColumn<QList<int>>("firstWireChannels"); // requested channels 8 and 9
    QTest::addColumn<QStringList>("spadMaps");
    QTest::addColumn<QList<int>>("spadMapIds");

    // 9 zones with 9 long-range channels and one reference channel. Requested channels 8 and 9 go
    // out as wire channels 9 and 11.
    QTest::newRow("3 x 3") << "3 x 3" << 3 << 3 << 4 << 9 << 9 << 1 << QList<int>{9, 11}
                           << QStringList{"33°x32°", "33°x47°, Macro 1",        "33°x47°, Macro 2",
                                          "41°x52°", "33°x32°, Checkerboard 1", "33°x32°, Checkerboard 2"}
                           << QList<int>{1, 2, 3, 6, 11, 12};
    QTest::newRow("4 x 4") << "4 x 4" << 4 << 4 << 5 << 16 << 16 << 2 << QList<int>{11, 12}
                           << QStringList{"41°x52°", "33°x47°, Macro 1", "33°x47°, Macro 2", "33°x42°, Narrow"}
                           << QList<int>{7, 4, 5, 13};
    // The label puts 3 first while columns is 6, so fromColumns(6) has to find this row.
    QTest::newRow("3 x 6") << "3 x 6" << 6 << 3 << 7 << 18 << 18 << 2 << QList<int>{9, 11} << QStringList{"33°x60°"}
                           << QList<int>{10};
    // 64 zones, yet only 18 zone boxes and 16 long-range channels: these counts do not follow from
    // the grid size.
    QTest::newRow("8 x 8") << "8 x 8" << 8 << 8 << 19 << 18 << 16 << 2 << QList<int>{11, 12}
                           << QStringList{"Custom Map"} << QList<int>{15};
}

void TestZoneMode::modes()
{
    QFETCH(QString, text);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, defaultZone);
    QFETCH(int, zoneBoxes);
    QFETCH(int, longRange);
    QFETCH(int, reference);
    QFETCH(QList<int>, firstWireChannels);
    QFETCH(QStringList, spadMaps);
    QFETCH(QList<int>, spadMapIds);

    const ZoneMode& mode = ZoneMode::fromText(text);
    QCOMPARE(QString::fromLatin1(mode.text), text);
    // Compared by address: both lookups must return the same table entry, not an equal copy.
    QCOMPARE(&ZoneMode::fromColumns(columns), &mode);
    QCOMPARE(int(mode.columns), columns);
    QCOMPARE(int(mode.rows), rows);
    // zones() equals columns times rows, for example 6 * 3 = 18 for 3 x 6.
    QCOMPARE(mode.zones(), columns * rows);
    QCOMPARE(mode.defaultZone, defaultZone);
    QCOMPARE(mode.zoneBoxes, zoneBoxes);
    QCOMPARE(mode.longRangeChannels, longRange);
    QCOMPARE(mode.referenceChannels, reference);
    // Ten channels are read, and mid(8) keeps the last two, which are requested channels 8 and 9.
    QCOMPARE(wireChannels(mode, 10).mid(8), firstWireChannels);
    QCOMPARE(spadMapTexts(mode), spadMaps);
    QCOMPARE(mapIds(mode), spadMapIds);
    // The channels beyond the table are 0, the reference channel.
    QCOMPARE(int(mode.longRangeWireChannel(mode.longRangeWireChannelCount)), 0);
    // A negative index maps to 0 as well.
    QCOMPARE(int(mode.longRangeWireChannel(-1)), 0);
}

void TestZoneMode::fullGridModeChangesTheControls()
{
    // What the 8 x 8 mode does differently from all others.
    for (const ZoneMode* mode : ZoneMode::all()) {
        // The 8 x 8 mode is recognised by its column count alone.
        const bool fullGrid = mode->columns == 8;
        QCOMPARE(mode->subCaptures, fullGrid);
        QCOMPARE(mode->histograms, !fullGrid);
        QCOMPARE(mode->interruptTab, !fullGrid);
        QCOMPARE(mode->iterationPresets, !fullGrid);
        QCOMPARE(mode->frameRateShown, fullGrid);
        // At least 125 iterations for 8 x 8, and 1 for every other mode.
        QCOMPARE(mode->minimumIterations, fullGrid ? 125 : 1);
        // Lines of 8 zones in groups of 9 slots: the modes with 4 or 8 columns.
        QCOMPARE(mode->slotsInGroupsOfNine, mode->columns == 4 || mode->columns == 8);
    }
    // Exactly four modes are in the table, so the loop above covered all of them.
    QCOMPARE(ZoneMode::all().size(), 4);
}

void TestZoneMode::offeredModes_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<bool>("fullGrid");
    QTest::addColumn<QStringList>("offered");

    // An unidentified device, type 0, is offered 3 x 3 only.
    QTest::newRow("unidentified") << 0 << false << QStringList{"3 x 3"};
    QTest::newRow("NimbusA") << 1 << false << QStringList{"3 x 3"};
    QTest::newRow("NimbusB") << 2 << false << QStringList{"3 x 3", "4 x 4", "3 x 6"};
    QTest::newRow("NimbusC") << 3 << false << QStringList{"3 x 3", "4 x 4", "3 x 6"};
    // 8 x 8 appears only when the fullGrid flag is also set; type 3 without it gets three modes.
    QTest::newRow("NimbusC with 8 x 8") << 3 << true << QStringList{"3 x 3", "4 x 4", "3 x 6", "8 x 8"};
}

// Collects the labels in the order of ZoneMode::all(), so the expected lists check that order as
// well.
void TestZoneMode::offeredModes()
{
    QFETCH(int, deviceType);
    QFETCH(bool, fullGrid);
    QFETCH(QStringList, offered);
    QStringList texts;
    for (const ZoneMode* mode : ZoneMode::all()) {
        if (mode->isOfferedFor(deviceType, fullGrid))
            texts << QString::fromLatin1(mode->text);
    }
    QCOMPARE(texts, offered);
}

void TestZoneMode::unknownMode()
{
    // An empty zone-mode box: no zones and no SPAD maps, all zone boxes, and
    // the controls of the modes other than 8 x 8.
    for (const QString& text : {QString(), QStringLiteral("5 x 5"), QStringLiteral("3x3")}) {
        // Matching is on the exact label: "3x3" without spaces falls through to unknown, just like
        // "5 x 5" or an empty string.
        const ZoneMode& mode = ZoneMode::fromText(text);
        QCOMPARE(&mode, &ZoneMode::unknown());
    }
    const ZoneMode& unknown = ZoneMode::unknown();
    QVERIFY(!unknown.isKnown());
    QCOMPARE(unknown.zones(), 0);
    QCOMPARE(unknown.spadMapCount, 0);
    // 18 zone boxes, as many as the 3 x 6 and 8 x 8 modes have.
    QCOMPARE(unknown.zoneBoxes, 18);
    QCOMPARE(unknown.defaultZone, 0);
    QCOMPARE(unknown.longRangeChannels, 0);
    QCOMPARE(unknown.referenceChannels, 1);
    QVERIFY(unknown.histograms && unknown.interruptTab && unknown.iterationPresets);
    // Column counts without a mode, here 5 and 0, also give the unknown entry.
    QCOMPARE(&ZoneMode::fromColumns(5), &unknown);
    QCOMPARE(&ZoneMode::fromColumns(0), &unknown);
}

QTEST_GUILESS_MAIN(TestZoneMode)
#include "tst_zonemode.moc"
