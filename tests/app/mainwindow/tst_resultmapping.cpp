// SPDX-License-Identifier: GPL-3.0-or-later
// Where the main window puts each zone of a results frame, in every zone
// mode: the bar chart's zone colours, the 3D view's floor cells and the
// measurement-zone read-outs. The frames come through the measurement cycle's
// signal, as the cycle hands them out; the places are written out by hand
// below, as pictures of the grids, not computed.

#include "mainwindow.h"

#include "distanceplot3d.h"
#include "getresultscommand.h"
#include "nimbusacolors.h"
#include "qdistancebars.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

#include <memory>

namespace {

// Each row of a picture is one grid row, top to bottom; each number is the
// zone shown in that cell.
using Picture = QVector<QVector<int>>;

// clang-format off

// The 3D floor seen from above, grid row 0 first: the first zones sit in the
// last grid row.
const Picture Floor3x3 = {
    {6, 7, 8},
    {3, 4, 5},
    {0, 1, 2},
};
const Picture Floor4x4 = {
    {12, 13, 14, 15},
    {8, 9, 10, 11},
    {4, 5, 6, 7},
    {0, 1, 2, 3},
};
// "3 x 6": six grid rows of three.
const Picture Floor3x6 = {
    {15, 16, 17},
    {12, 13, 14},
    {9, 10, 11},
    {6, 7, 8},
    {3, 4, 5},
    {0, 1, 2},
};
const Picture Floor8x8 = {
    {56, 57, 58, 59, 60, 61, 62, 63},
    {48, 49, 50, 51, 52, 53, 54, 55},
    {40, 41, 42, 43, 44, 45, 46, 47},
    {32, 33, 34, 35, 36, 37, 38, 39},
    {24, 25, 26, 27, 28, 29, 30, 31},
    {16, 17, 18, 19, 20, 21, 22, 23},
    {8, 9, 10, 11, 12, 13, 14, 15},
    {0, 1, 2, 3, 4, 5, 6, 7},
};

// The bar chart's colours: the hue by colour row, darker by colour column.
const Picture Colours3x3 = {
    {0, 1, 2},
    {3, 4, 5},
    {6, 7, 8},
};
const Picture Colours4x4 = {
    {0, 1, 2, 3},
    {4, 5, 6, 7},
    {8, 9, 10, 11},
    {12, 13, 14, 15},
};
// "3 x 6": three colour rows of six columns.
const Picture Colours3x6 = {
    {0, 1, 2, 3, 4, 5},
    {6, 7, 8, 9, 10, 11},
    {12, 13, 14, 15, 16, 17},
};
const Picture Colours8x8 = {
    {0, 1, 2, 3, 4, 5, 6, 7},
    {8, 9, 10, 11, 12, 13, 14, 15},
    {16, 17, 18, 19, 20, 21, 22, 23},
    {24, 25, 26, 27, 28, 29, 30, 31},
    {32, 33, 34, 35, 36, 37, 38, 39},
    {40, 41, 42, 43, 44, 45, 46, 47},
    {48, 49, 50, 51, 52, 53, 54, 55},
    {56, 57, 58, 59, 60, 61, 62, 63},
};

// clang-format on

// A decoded frame in which every result the sensor sent is different: one
// sub-capture, or the four of the 8 x 8 mode. The frame's own placement
// decides which zone gets which result; the test only needs them distinct.
bool loadFrame(GetResultsCommand& results, uint8_t rows, uint8_t columns)
{
    static uint32_t frameIdentity = 1;
    const int subFrames = columns == 8 ? 4 : 1;
    QByteArray payload(1 + 128 * subFrames, '\0');
    for (int s = 0; s < subFrames; ++s) {
        char* sub = payload.data() + 1 + 128 * s;
        sub[0] = char(s); // sub-capture
        for (int r = 0; r < 18; ++r) {
            const int index = s * 18 + r;
            const uint16_t near = uint16_t(1000 + 10 * index);
            const uint16_t far = uint16_t(3000 + 10 * index);
            char* object0 = sub + 20 + 3 * r;
            char* object1 = sub + 20 + 3 * (18 + r);
            object0[0] = char(10 + index);
            object0[1] = char(near & 0xFF);
            object0[2] = char(near >> 8);
            object1[0] = char(100 + index);
            object1[1] = char(far & 0xFF);
            object1[2] = char(far >> 8);
        }
    }
    const uint32_t identity = frameIdentity++;
    for (int i = 0; i < 4; ++i)
        payload[16 + i] = char(identity >> (8 * i));
    results.setZoneColumns(columns);
    results.setZoneRows(rows);
    results.resetResults();
    return results.deserialize(reinterpret_cast<unsigned char*>(payload.data()), unsigned(payload.size()))
           && results.isResultValid();
}

} // namespace

class TestResultMapping : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void zonesReachTheirPlaces_data();
    void zonesReachTheirPlaces();

private:
    template <typename T>
    T* child(const char* name) const
    {
        return itsWindow->findChild<T*>(QString::fromLatin1(name));
    }

    std::unique_ptr<MainWindow> itsWindow;
};

void TestResultMapping::initTestCase()
{
    itsWindow = std::make_unique<MainWindow>();
    itsWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(itsWindow.get()));
    // Without a module the window offers only "3 x 3"; the other modes are
    // put in as an identified NimbusC would have them.
    auto* pixels = child<QComboBox>("cbPixels");
    for (const char* mode : {"4 x 4", "3 x 6", "8 x 8"})
        pixels->addItem(QString::fromLatin1(mode));
}

void TestResultMapping::cleanupTestCase()
{
    itsWindow.reset();
}

void TestResultMapping::zonesReachTheirPlaces_data()
{
    QTest::addColumn<QString>("zoneMode");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<Picture>("floor");
    QTest::addColumn<Picture>("colours");
    QTest::addColumn<int>("readOutZone");

    QTest::newRow("3 x 3") << "3 x 3" << 3 << 3 << Floor3x3 << Colours3x3 << 4;
    QTest::newRow("4 x 4") << "4 x 4" << 4 << 4 << Floor4x4 << Colours4x4 << 5;
    QTest::newRow("3 x 6") << "3 x 6" << 6 << 3 << Floor3x6 << Colours3x6 << 7;
    QTest::newRow("8 x 8") << "8 x 8" << 8 << 8 << Floor8x8 << Colours8x8 << 19;
}

void TestResultMapping::zonesReachTheirPlaces()
{
    QFETCH(QString, zoneMode);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(Picture, floor);
    QFETCH(Picture, colours);
    QFETCH(int, readOutZone);

    auto* pixels = child<QComboBox>("cbPixels");
    pixels->setCurrentIndex(pixels->findText(zoneMode));
    QCOMPARE(itsWindow->zoneColumns(), uint8_t(columns));
    QCOMPARE(itsWindow->zoneRows(), uint8_t(rows));

    GetResultsCommand results;
    QVERIFY(loadFrame(results, uint8_t(rows), uint8_t(columns)));
    const int zones = columns * rows;
    QSet<int> distances;
    for (int zone = 0; zone < zones; ++zone)
        distances.insert(results.object0Distance(uint8_t(zone)));
    QCOMPARE(distances.size(), zones); // every zone can be told apart
    QVERIFY(!distances.contains(0));

    emit itsWindow->measurementCycle().resultsReceived(results);

    // Read-outs: the selected measurement zone.
    QCOMPARE(child<QComboBox>("cbMeasurementZone")->currentIndex(), readOutZone);
    const auto readOut = uint8_t(readOutZone);
    QCOMPARE(child<QLineEdit>("leMeasureDistance0")->text(), QString::number(results.object0Distance(readOut)));
    QCOMPARE(child<QLineEdit>("leMeasureConfidence0")->text(), QString::number(results.object0Confidence(readOut)));
    QCOMPARE(child<QLineEdit>("leMeasureDistance1")->text(), QString::number(results.object1Distance(readOut)));
    QCOMPARE(child<QLineEdit>("leMeasureConfidence1")->text(), QString::number(results.object1Confidence(readOut)));

    // Bar chart: both objects of a zone in the colour of its place in the picture.
    auto* bars = child<QDistanceBars>("plotDistanceBar");
    QCOMPARE(bars->plottableCount(), 2 * zones);
    QHash<int, QColor> colourAtDistance;
    for (int i = 0; i < bars->plottableCount(); ++i) {
        auto* bar = qobject_cast<QCPBars*>(bars->plottable(i));
        QVERIFY(bar && bar->data()->size() == 1);
        colourAtDistance.insert(int(bar->data()->constBegin()->key), bar->brush().color());
    }
    QCOMPARE(colours.size() * colours.first().size(), zones);
    for (int row = 0; row < colours.size(); ++row) {
        for (int column = 0; column < colours.at(row).size(); ++column) {
            const auto zone = uint8_t(colours.at(row).at(column));
            const QColor expected = NimbusAColors::zoneColor(unsigned(column), unsigned(row), unsigned(columns));
            QCOMPARE(colourAtDistance.value(results.object0Distance(zone)), expected);
            QCOMPARE(colourAtDistance.value(results.object1Distance(zone)), expected);
        }
    }

    // 3D view: the nearer object of a zone floats above its cell.
    DistancePlot3D* view = itsWindow->distancePlot3D();
    if (!view)
        QSKIP("no OpenGL context for the 3D view");
    QCOMPARE(view->gridRows(), floor.size());
    QCOMPARE(view->gridColumns(), floor.first().size());
    view->redraw();
    for (int row = 0; row < floor.size(); ++row) {
        for (int column = 0; column < floor.at(row).size(); ++column) {
            const auto zone = uint8_t(floor.at(row).at(column));
            auto* nearer = view->plate(0, row, column);
            auto* farther = view->plate(1, row, column);
            QVERIFY(nearer && farther);
            QCOMPARE(nearer->position(), QVector3D(column, results.object0Distance(zone), row));
            QCOMPARE(farther->position(), QVector3D(column, results.object1Distance(zone), row));
        }
    }
}

QTEST_MAIN(TestResultMapping)
#include "tst_resultmapping.moc"
