// SPDX-License-Identifier: GPL-3.0-or-later
// Value ranges: the linear range between raw values, widget indexes and
// physical (meta) values, and the collection a linker asks.

#include "widgetlinking/linearvaluerange.h"
#include "widgetlinking/valuerangecollection.h"

#include "deathtest.h"

#include <QSignalSpy>
#include <QtTest>

#include <climits>

using KelGui::WidgetLinking::IValueRange;
using KelGui::WidgetLinking::LinearValueRange;
using KelGui::WidgetLinking::ValueRangeCollection;

// Registers the search mode as a metatype so that linearRangeSearch_data can use it as a column
// type and linearRangeSearch can fetch it with QFETCH.
Q_DECLARE_METATYPE(IValueRange::SearchMode)

namespace {

// Builds a one-range collection (indexes 0..9, raw 0..9, meta 0.0..9.0) and searches it for meta
// 3.0 with the given mode. The death cases below expect every mode except Nearest to end in an
// assertion, so this function is only ever run through DeathTest::run.
void searchWith(IValueRange::SearchMode mode)
{
    ValueRangeCollection collection;
    LinearValueRange range(0, 10, 0, 1, 0.0, 1.0);
    collection.addValueRange(&range);
    int index = 0;
    collection.metaValueToIndex(3.0, &index, mode);
}

} // namespace

// Each KEL_DEATH_CASE is looked up by name in fatalAssertions_data. It must crash with the
// assertion message listed there; here the message is "valueRange is Null!".
KEL_DEATH_CASE(addNullRange)
{
    ValueRangeCollection().addValueRange(nullptr);
}
KEL_DEATH_CASE(searchExact)
{
    searchWith(IValueRange::Exact);
}
KEL_DEATH_CASE(searchFloor)
{
    searchWith(IValueRange::Floor);
}
KEL_DEATH_CASE(searchCeiling)
{
    searchWith(IValueRange::Ceiling);
}
KEL_DEATH_CASE(searchInvalid)
{
    // A cast value that the collection reports as an invalid search mode, not one of the
    // unsupported ones.
    searchWith(static_cast<IValueRange::SearchMode>(7));
}

class TestValueRanges : public QObject
{
    Q_OBJECT

private slots:
    // Limits from first index, count, first raw value, direction, first
    // meta value and step.
    void linearRangeLimits_data()
    {
        // Worked example from the "offset" row: 10 indexes from 20 give 20..29, raw values
        // 100..109, and meta -5.0 + 9 * 2.0 = 13.0.
        QTest::addColumn<int>("firstIndex");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("firstValue");
        QTest::addColumn<int>("direction");
        QTest::addColumn<double>("firstMeta");
        QTest::addColumn<double>("step");
        QTest::addColumn<QList<int>>("limits"); // minIndex, maxIndex, minValue, maxValue
        QTest::addColumn<double>("minMeta");
        QTest::addColumn<double>("maxMeta");
        QTest::newRow("rising") << 0 << 8 << 0 << 1 << 1.0 << 0.5 << QList<int>{0, 7, 0, 7} << 1.0 << 4.5;
        QTest::newRow("offset") << 20 << 10 << 100 << 1 << -5.0 << 2.0 << QList<int>{20, 29, 100, 109} << -5.0 << 13.0;
        // Raw values run 10, 9, 8, 7 as the index rises, so minValue is the last raw value (7),
        // not firstValue.
        QTest::newRow("falling raw") << 0 << 4 << 10 << -1 << 0.0 << 1.0 << QList<int>{0, 3, 7, 10} << 0.0 << 3.0;
        // Meta values fall 10.0, 7.5, 5.0, 2.5, 0.0, so minMetaValue and maxMetaValue come out
        // swapped relative to firstMeta.
        QTest::newRow("falling meta") << 0 << 5 << 0 << 1 << 10.0 << -2.5 << QList<int>{0, 4, 0, 4} << 0.0 << 10.0;
        // A step of 0 with a single index gives equal minimum and maximum for index, raw and meta
        // values.
        QTest::newRow("one index") << 3 << 1 << 9 << 1 << 7.0 << 0.0 << QList<int>{3, 3, 9, 9} << 7.0 << 7.0;
    }

    void linearRangeLimits()
    {
        QFETCH(int, firstIndex);
        QFETCH(int, count);
        QFETCH(int, firstValue);
        QFETCH(int, direction);
        QFETCH(double, firstMeta);
        QFETCH(double, step);
        QFETCH(QList<int>, limits);
        LinearValueRange range(firstIndex, count, firstValue, direction, firstMeta, step);
        QCOMPARE((QList<int>{range.minIndex(), range.maxIndex(), range.minValue(), range.maxValue()}), limits);
        QTEST(range.minMetaValue(), "minMeta");
        QTEST(range.maxMetaValue(), "maxMeta");
    }

    void linearRangeConversions()
    {
        // Raw values 10 down to 7 at indexes 0..3, meta 1.0 to 4.0.
        LinearValueRange range(0, 4, 10, -1, 1.0, 1.0);
        int index = -5;
        int raw = -5;
        double meta = -5.0;
        QVERIFY(range.valueToIndex(8, &index));
        QCOMPARE(index, 2);
        QVERIFY(range.indexToValue(3, &raw));
        QCOMPARE(raw, 7);
        QVERIFY(range.indexToMetaValue(1, &meta));
        QCOMPARE(meta, 2.0);
        QVERIFY(range.valueToMetaValue(10, &meta));
        QCOMPARE(meta, 1.0);
        // Meta 3.2 is nearest to 3.0, which sits at index 2, and index 2 holds raw 8.
        QVERIFY(range.metaValueToValue(3.2, &raw, IValueRange::Nearest));
        QCOMPARE(raw, 8);
        // Outside: false, outputs untouched.
        index = raw = -5;
        meta = -5.0;
        // 11 lies above the first raw value 10, and 6 below the last one, 7, so both fall outside
        // the range.
        QVERIFY(!range.valueToIndex(11, &index));
        QVERIFY(!range.valueToIndex(6, &index));
        QVERIFY(!range.indexToValue(4, &raw));
        QVERIFY(!range.indexToMetaValue(-1, &meta));
        // The failed lookups above must leave the outputs as the caller set them.
        QCOMPARE(index, -5);
        QCOMPARE(raw, -5);
        QCOMPARE(meta, -5.0);
    }

    // Meta values 1.0, 1.5, ..., 4.5 at indexes 10..17 (or falling: 4.5 ... 1.0).
    void linearRangeSearch_data()
    {
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("meta");
        QTest::addColumn<IValueRange::SearchMode>("mode");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("index");
        const auto exact = IValueRange::Exact;
        const auto floor = IValueRange::Floor;
        const auto nearest = IValueRange::Nearest;
        const auto ceiling = IValueRange::Ceiling;
        // With step 0.5, index 13 holds 1.0 + 3 * 0.5 = 2.5.
        QTest::newRow("exact hit") << 0.5 << 2.5 << exact << true << 13;
        QTest::newRow("exact miss") << 0.5 << 2.6 << exact << false << -1;
        QTest::newRow("exact beyond") << 0.5 << 5.0 << exact << false << -1;
        QTest::newRow("floor between") << 0.5 << 2.7 << floor << true << 13;
        QTest::newRow("floor on a value") << 0.5 << 3.0 << floor << true << 14;
        // Floor and Ceiling are asymmetric at the ends. Floor above all clamps to 17 and Ceiling
        // below all clamps to 10, but Floor below all and Ceiling above all fail and leave the
        // index at -1.
        QTest::newRow("floor below all") << 0.5 << 0.9 << floor << false << -1;
        QTest::newRow("floor above all") << 0.5 << 9.0 << floor << true << 17;
        QTest::newRow("ceiling between") << 0.5 << 2.7 << ceiling << true << 14;
        QTest::newRow("ceiling below all") << 0.5 << -3.0 << ceiling << true << 10;
        QTest::newRow("ceiling above all") << 0.5 << 4.6 << ceiling << false << -1;
        // Meta 2.7 is 0.2 from 2.5 (index 13) and 0.3 from 3.0 (index 14). For 2.8 the distances
        // swap, so the answer moves to 14.
        QTest::newRow("nearest down") << 0.5 << 2.7 << nearest << true << 13;
        QTest::newRow("nearest up") << 0.5 << 2.8 << nearest << true << 14;
        // Outside: false, but the nearest end is reported for the collection.
        QTest::newRow("nearest below") << 0.5 << 0.2 << nearest << false << 10;
        QTest::newRow("nearest above") << 0.5 << 1e300 << nearest << false << 17;
        // When falling from 4.5, index 14 holds 2.5 and index 13 holds 3.0. Floor and Ceiling
        // therefore pick the opposite indexes from the rising case.
        QTest::newRow("falling: floor") << -0.5 << 2.7 << floor << true << 14;
        QTest::newRow("falling: ceiling") << -0.5 << 2.7 << ceiling << true << 13;
        QTest::newRow("falling: floor below all") << -0.5 << 0.5 << floor << false << -1;
        QTest::newRow("falling: nearest") << -0.5 << 4.4 << nearest << true << 10;
    }

    void linearRangeSearch()
    {
        QFETCH(double, step);
        QFETCH(double, meta);
        QFETCH(IValueRange::SearchMode, mode);
        // The starting meta value is chosen so that both directions cover the same meta values,
        // 1.0..4.5.
        LinearValueRange range(10, 8, 0, 1, step > 0 ? 1.0 : 4.5, step);
        int index = -1;
        QTEST(range.metaValueToIndex(meta, &index, mode), "found");
        QTEST(index, "index");
    }

    void emptyCollection()
    {
        ValueRangeCollection collection;
        QVERIFY(collection.isEmpty());
        // A freshly built collection reports zeros. After clear(), clearEmptiesAndDeletesOnRequest
        // expects sentinel limits instead.
        QCOMPARE(
            (QList<int>{collection.minIndex(), collection.maxIndex(), collection.minValue(), collection.maxValue()}),
            (QList<int>{0, 0, 0, 0}));
        QCOMPARE(collection.minMetaValue(), 0.0);
        QCOMPARE(collection.maxMetaValue(), 0.0);
        int index = 42;
        int raw = 0;
        double meta = 0.0;
        QVERIFY(!collection.valueToIndex(0, &index));
        QVERIFY(!collection.indexToValue(0, &raw));
        QVERIFY(!collection.indexToMetaValue(0, &meta));
        // Always true; the index stays as the caller set it.
        QVERIFY(collection.metaValueToIndex(3.0, &index, IValueRange::Nearest));
        QCOMPARE(index, 42);
        QVERIFY(!collection.rangeBelowIndex(5));
        QVERIFY(!collection.rangeAboveIndex(5));
    }

    // Whether a second range (first index, count, first raw value, first
    // meta, step) is accepted beside indexes 0..9, raw 0..9, meta 0.0..9.0.
    void overlapRule_data()
    {
        QTest::addColumn<QList<double>>("second");
        QTest::addColumn<bool>("accepted");
        // The second range's raw values 9..18 share raw 9 with the first range, so it is rejected
        // even though its indexes 20..29 are disjoint.
        QTest::newRow("raw values intersect") << QList<double>{20, 10, 9, 100, 1} << false;
        QTest::newRow("raw values inside") << QList<double>{20, 2, 3, 100, 1} << false;
        QTest::newRow("disjoint in every way") << QList<double>{20, 10, 20, 100, 1} << true;
        // Indexes 5..9 are shared, but at each of them both ranges give the same meta value
        // (5.0..9.0). The overlap is accepted because the raw values do not meet.
        QTest::newRow("indexes 5..14 agreeing on 5..9") << QList<double>{5, 10, 20, 5, 1} << true;
        // At index 5 the second range gives meta 5.5 while the first gives 5.0, so it is rejected.
        QTest::newRow("indexes 5..14 disagreeing") << QList<double>{5, 10, 20, 5.5, 1} << false;
        // These two rows pin the tolerance for comparing meta values at a shared index. A
        // difference of about 1e-15 is accepted and about 1e-13 is rejected.
        QTest::newRow("same index, meta off by 1e-15") << QList<double>{9, 1, 50, 9.000000000000001, 0} << true;
        QTest::newRow("same index, meta off by 1e-13") << QList<double>{9, 1, 50, 9.0000000000001, 0} << false;
    }

    void overlapRule()
    {
        QFETCH(QList<double>, second);
        ValueRangeCollection collection;
        LinearValueRange first(0, 10, 0, 1, 0.0, 1.0);
        LinearValueRange other(static_cast<int>(second[0]), static_cast<int>(second[1]), static_cast<int>(second[2]), 1,
                               second[3], second[4]);
        QVERIFY(collection.addValueRange(&first));
        // The spy is created after the first add, so it counts only the signal from the second
        // add. The signal is emitted only when that range is accepted.
        QSignalSpy changed(&collection, &ValueRangeCollection::valueRangeChanged);
        QTEST(collection.addValueRange(&other), "accepted");
        QFETCH(bool, accepted);
        QCOMPARE(changed.count(), accepted ? 1 : 0);
        QCOMPARE(collection.ranges().size(), accepted ? 2 : 1);
    }

    void collectionLimitsAndLookUps()
    {
        ValueRangeCollection collection;
        // Indexes 0..9 and 20..29 with a gap; meta 0.0..4.5 and 10..19.
        LinearValueRange low(0, 10, 0, 1, 0.0, 0.5);
        LinearValueRange high(20, 10, 100, 1, 10.0, 1.0);
        // The high range is added first to show that the limits do not depend on the order in
        // which ranges are added.
        QVERIFY(collection.addValueRange(&high));
        QVERIFY(collection.addValueRange(&low));
        QVERIFY(!collection.isEmpty());
        QCOMPARE(
            (QList<int>{collection.minIndex(), collection.maxIndex(), collection.minValue(), collection.maxValue()}),
            (QList<int>{0, 29, 0, 109}));
        QCOMPARE(collection.minMetaValue(), 0.0);
        QCOMPARE(collection.maxMetaValue(), 19.0);

        int index = -1;
        int raw = -1;
        double meta = -1;
        QVERIFY(collection.valueToIndex(105, &index));
        QCOMPARE(index, 25);
        QVERIFY(collection.indexToValue(3, &raw));
        QCOMPARE(raw, 3);
        QVERIFY(!collection.indexToValue(15, &raw)); // the gap
        QVERIFY(collection.valueToMetaValue(4, &meta));
        QCOMPARE(meta, 2.0);
        // Meta 12.4 is nearest to 12.0, which is index 22 in the high range, giving raw 100 + 2 =
        // 102.
        QVERIFY(collection.metaValueToValue(12.4, &raw, IValueRange::Nearest));
        QCOMPARE(raw, 102);

        // Between the meta intervals (4.5 and 10.0): the closer range answers.
        QVERIFY(collection.metaValueToIndex(6.0, &index, IValueRange::Nearest));
        QCOMPARE(index, 9);
        QVERIFY(collection.metaValueToIndex(8.0, &index, IValueRange::Nearest));
        QCOMPARE(index, 20);
        // Beyond both ends.
        QVERIFY(collection.metaValueToIndex(-100.0, &index, IValueRange::Nearest));
        QCOMPARE(index, 0);
        QVERIFY(collection.metaValueToIndex(100.0, &index, IValueRange::Nearest));
        QCOMPARE(index, 29);

        QCOMPARE(collection.rangeBelowIndex(15), static_cast<IValueRange*>(&low));
        QCOMPARE(collection.rangeAboveIndex(15), static_cast<IValueRange*>(&high));
        // Index 5 lies inside the low range, and a range that contains the index is not counted as
        // below it. Index -3 lies before everything, so rangeAboveIndex gives the low range.
        QCOMPARE(collection.rangeBelowIndex(5), static_cast<IValueRange*>(nullptr));
        QCOMPARE(collection.rangeAboveIndex(25), static_cast<IValueRange*>(nullptr));
        QCOMPARE(collection.rangeAboveIndex(-3), static_cast<IValueRange*>(&low));
    }

    // The first range in order of adding answers where two share indexes.
    void firstRangeWins()
    {
        ValueRangeCollection collection;
        LinearValueRange a(0, 10, 0, 1, 0.0, 1.0);
        // Range b is accepted because its meta values agree with a's on the shared indexes 5..9
        // and its raw values 50..59 stay clear of a's. Index 7 would give raw 52 in b, but a
        // answers with 7. Index 12 exists only in b, giving 50 + 7 = 57.
        LinearValueRange b(5, 10, 50, 1, 5.0, 1.0);
        QVERIFY(collection.addValueRange(&a));
        QVERIFY(collection.addValueRange(&b));
        int raw = -1;
        QVERIFY(collection.indexToValue(7, &raw));
        QCOMPARE(raw, 7);
        QVERIFY(collection.indexToValue(12, &raw));
        QCOMPARE(raw, 57);
        int index = -1;
        // Raw 52 is found only in b, at index 5 + 2 = 7.
        QVERIFY(collection.valueToIndex(52, &index));
        QCOMPARE(index, 7);
    }

    void clearEmptiesAndDeletesOnRequest()
    {
        ValueRangeCollection collection;
        LinearValueRange kept(0, 4, 0, 1, 0.0, 1.0);
        QVERIFY(collection.addValueRange(&kept));
        QSignalSpy changed(&collection, &ValueRangeCollection::valueRangeChanged);
        // clear(false) empties the collection without deleting the range, emits valueRangeChanged
        // once, and resets the limits to sentinels (INT_MAX/-1 and ±1e37) instead of the zeros of
        // a new collection.
        collection.clear(false);
        QVERIFY(collection.isEmpty());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(collection.minIndex(), INT_MAX);
        QCOMPARE(collection.maxIndex(), -1);
        QCOMPARE(collection.minValue(), INT_MAX);
        QCOMPARE(collection.maxValue(), -1);
        QCOMPARE(collection.minMetaValue(), 1e37);
        QCOMPARE(collection.maxMetaValue(), -1e37);
        QCOMPARE(kept.maxIndex(), 3); // still alive

        // Owned by the collection after clear(true) (the leak checker of the
        // sanitizer build would see a range that stayed).
        QVERIFY(collection.addValueRange(new LinearValueRange(0, 4, 0, 1, 0.0, 1.0)));
        // The range was created with new and is handed over to clear(true), which is expected to
        // delete it.
        collection.clear(true);
        QVERIFY(collection.isEmpty());
    }

    void fatalAssertions_data()
    {
        QTest::addColumn<QByteArray>("deathCase");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("null range") << QByteArray("addNullRange") << QByteArray("valueRange is Null!");
        QTest::newRow("exact") << QByteArray("searchExact") << QByteArray("SearchMode::Exact not supported");
        QTest::newRow("floor") << QByteArray("searchFloor") << QByteArray("SearchMode::Floor not supported");
        QTest::newRow("ceiling") << QByteArray("searchCeiling") << QByteArray("SearchMode::Ceiling not supported");
        QTest::newRow("invalid") << QByteArray("searchInvalid") << QByteArray("invalid search mode");
    }

    void fatalAssertions()
    {
        QFETCH(QByteArray, deathCase);
        QFETCH(QByteArray, message);
        const DeathTest::Result r = DeathTest::run(deathCase.constData());
        QVERIFY(r.crashed);
        // The prefix and suffix are checked separately so that the assertion's line number is not
        // pinned by the test.
        QVERIFY2(r.standardError.startsWith("Assert in: widgetlinking/valuerangecollection, line "), r.standardError);
        QVERIFY2(r.standardError.endsWith("Message: " + message + "\n"), r.standardError);
    }
};

// Used in place of QTEST_MAIN for this test, which also contains the death cases that
// DeathTest::run starts by name.
KEL_DEATH_TEST_MAIN(TestValueRanges)
#include "tst_valueranges.moc"
