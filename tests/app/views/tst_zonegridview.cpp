#include <QtTest>

#include "getresultscommand.h"
#include "resultframe.h"
#include "zonegridview.h"
#include "zonemode.h"

#include <QGridLayout>
#include <QLabel>

namespace {

using Cell = ZoneGridView::Cell;

QLabel* labelAt(QWidget& page, int row, int column)
{
    auto* grid = qobject_cast<QGridLayout*>(page.layout());
    QLayoutItem* item = grid ? grid->itemAtPosition(row, column) : nullptr;
    return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
}

} // namespace

class TestZoneGridView : public QObject
{
    Q_OBJECT

private slots:
    void primaryObject_data();
    void primaryObject();
    void cellText();
    void labelsFollowTheZoneMode_data();
    void labelsFollowTheZoneMode();
    void zonesBelowTheThresholdTurnWhite();
};

void TestZoneGridView::primaryObject_data()
{
    QTest::addColumn<QVector<int>>("objects"); // d0, c0, d1, c1
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QVector<int>>("expected"); // primary d, c, secondary d, c

    QTest::newRow("both below") << QVector<int>{800, 5, 1200, 5} << 6 << false << QVector<int>{0, 0, 0, 0};
    QTest::newRow("first below") << QVector<int>{800, 5, 1200, 40} << 6 << true << QVector<int>{1200, 40, 0, 0};
    QTest::newRow("second below") << QVector<int>{1200, 40, 800, 5} << 6 << true << QVector<int>{1200, 40, 0, 0};
    QTest::newRow("first nearer") << QVector<int>{800, 30, 1200, 40} << 6 << true << QVector<int>{800, 30, 1200, 40};
    QTest::newRow("second nearer") << QVector<int>{1200, 40, 800, 30} << 6 << true << QVector<int>{800, 30, 1200, 40};
    QTest::newRow("equal: the first") << QVector<int>{900, 30, 900, 40} << 6 << true << QVector<int>{900, 30, 900, 40};
    QTest::newRow("at the threshold") << QVector<int>{700, 6, 0, 0} << 6 << true << QVector<int>{700, 6, 0, 0};
}

void TestZoneGridView::primaryObject()
{
    QFETCH(QVector<int>, objects);
    QFETCH(int, threshold);
    QFETCH(bool, shown);
    QFETCH(QVector<int>, expected);
    const Cell cell = ZoneGridView::cellOf(objects[0], objects[1], objects[2], objects[3], threshold);
    QCOMPARE(cell.shown, shown);
    QCOMPARE(
        (QVector<int>{cell.primaryDistance, cell.primaryConfidence, cell.secondaryDistance, cell.secondaryConfidence}),
        expected);
}

void TestZoneGridView::cellText()
{
    Cell cell;
    cell.shown = true;
    cell.primaryDistance = 812;
    cell.primaryConfidence = 77;
    QCOMPARE(ZoneGridView::cellText(cell, true), QStringLiteral("D1:812\nC1:77"));
    cell.secondaryDistance = 2100;
    cell.secondaryConfidence = 12;
    QCOMPARE(ZoneGridView::cellText(cell, false), QStringLiteral("D1:812\nC1:77"));
    QCOMPARE(ZoneGridView::cellText(cell, true), QStringLiteral("D1:812\nC1:77\nD2:2100\nC2:12"));
}

void TestZoneGridView::labelsFollowTheZoneMode_data()
{
    QTest::addColumn<QString>("zoneMode");
    // Zone of each label, grid row by grid row, written out by hand.
    QTest::addColumn<QVector<QVector<int>>>("picture");

    // clang-format off
    QTest::newRow("3 x 3") << "3 x 3" << QVector<QVector<int>>{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}};
    QTest::newRow("4 x 4") << "4 x 4"
                           << QVector<QVector<int>>{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}};
    // "3 x 6": one grid row per zone column, three zones across.
    QTest::newRow("3 x 6") << "3 x 6"
                           << QVector<QVector<int>>{{0, 1, 2}, {3, 4, 5}, {6, 7, 8},
                                                    {9, 10, 11}, {12, 13, 14}, {15, 16, 17}};
    // clang-format on
}

void TestZoneGridView::labelsFollowTheZoneMode()
{
    QFETCH(QString, zoneMode);
    QFETCH(QVector<QVector<int>>, picture);
    const ZoneMode& mode = ZoneMode::fromText(zoneMode);

    QWidget page;
    ZoneGridView view(&page);
    view.setGrid(8, 8); // a layout from an earlier mode is replaced
    view.setZoneMode(mode);
    QCOMPARE(page.layout()->count(), mode.zones());

    ResultFrame frame;
    for (int slot = 0; slot < 18; ++slot)
        frame.setObject(slot, 0, uint16_t(1000 + 100 * slot), 50);
    GetResultsCommand results;
    QVERIFY(frame.loadInto(results, mode.columns, mode.rows));
    ZoneGridView::Settings settings;
    settings.threshold = 6;
    view.showResults(results, settings);

    for (int row = 0; row < picture.size(); ++row) {
        for (int column = 0; column < picture.at(row).size(); ++column) {
            QLabel* label = labelAt(page, row, column);
            QVERIFY(label);
            const auto zone = uint8_t(picture.at(row).at(column));
            QCOMPARE(label->text(), QStringLiteral("D1:%1\nC1:50").arg(results.object0Distance(zone)));
        }
    }
}

void TestZoneGridView::zonesBelowTheThresholdTurnWhite()
{
    QWidget page;
    ZoneGridView view(&page);
    view.setZoneMode(ZoneMode::fromText(QStringLiteral("3 x 3")));
    ResultFrame frame;
    frame.setObject(0, 0, 1500, 90);
    frame.setObject(1, 0, 1500, 90);
    GetResultsCommand results;
    QVERIFY(frame.loadInto(results, 3, 3));
    ZoneGridView::Settings settings;
    settings.threshold = 6;
    settings.minimumDistance = 1000;
    settings.maximumDistance = 1000; // equal ends are allowed
    view.showResults(results, settings);
    // The gradient spans 1000 .. 1001 mm: 1500 mm is at its far end, white on grey text.
    const QString farEnd =
        QStringLiteral("QLabel { border: 1px solid black; color: #7e7e7e; background-color : #ffffff; }");
    QLabel* first = labelAt(page, 0, 0);
    QCOMPARE(first->text(), QStringLiteral("D1:1500\nC1:90"));
    QCOMPARE(first->styleSheet(), farEnd);

    // The next frame loses zone 0: its label keeps the text and turns white.
    ResultFrame next;
    next.setObject(1, 0, 1500, 90);
    QVERIFY(next.loadInto(results, 3, 3));
    view.showResults(results, settings);
    QCOMPARE(first->text(), QStringLiteral("D1:1500\nC1:90"));
    QCOMPARE(first->styleSheet(),
             QStringLiteral("QLabel { border: 1px solid #D0D0D0; color: #FFFFFF; background-color : #FFFFFF; }"));
    QCOMPARE(labelAt(page, 0, 1)->styleSheet(), farEnd);
}

QTEST_MAIN(TestZoneGridView)
#include "tst_zonegridview.moc"
