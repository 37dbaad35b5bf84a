// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "nimbusacolors.h"

class TestNimbusAColors : public QObject
{
    Q_OBJECT

private slots:
    void zoneColours_data()
    {
        QTest::addColumn<unsigned int>("column");
        QTest::addColumn<unsigned int>("row");
        QTest::addColumn<unsigned int>("columns");
        QTest::addColumn<QColor>("expected");
        // Base colour of zone row 0. Column shading is given as a QColor::darker factor, which
        // divides the value by factor / 100, so darker(200) halves it.
        const QColor red(230, 27, 75);
        QTest::newRow("first zone") << 0u << 0u << 3u << red;
        QTest::newRow("last column of three darkened by 166") << 2u << 0u << 3u << red.darker(166);
        QTest::newRow("second of four darkened by 125") << 1u << 0u << 4u << red.darker(125);
        // Rows 1 and 7 have their own base colours; rows 9 and 1 share one, and column 2 of three
        // gets the same darker(166) in both.
        QTest::newRow("row 1") << 0u << 1u << 3u << QColor(69, 180, 75);
        QTest::newRow("row 7") << 0u << 7u << 8u << QColor(170, 255, 195);
        QTest::newRow("row 9 repeats row 1") << 0u << 9u << 3u << QColor(69, 180, 75);
        QTest::newRow("row 9, column 2") << 2u << 9u << 3u << QColor(69, 180, 75).darker(166);
        QTest::newRow("column 9 repeats column 1") << 9u << 0u << 8u << red.darker(112);
        // No zone mode has 0 columns; such a call must not divide by zero.
        QTest::newRow("0 columns taken as one") << 1u << 0u << 0u << red.darker(200);
        QTest::newRow("256 columns are 0 as 8 bits") << 1u << 0u << 256u << red.darker(200);
    }

    void zoneColours()
    {
        QFETCH(unsigned int, column);
        QFETCH(unsigned int, row);
        QFETCH(unsigned int, columns);
        QFETCH(QColor, expected);
        const QColor colour = NimbusAColors::zoneColor(column, row, columns);
        // Compared as rgba values, so a difference in any channel or in alpha fails.
        QCOMPARE(colour.rgba(), expected.rgba());
    }

    void zonesOfOneRowShareAHueAndDarkenAlongTheRow()
    {
        for (unsigned int row = 0; row < 8; ++row) {
            // 256 is above any 8-bit value, so column 0 always passes the strictly falling check.
            int previousValue = 256;
            for (unsigned int column = 0; column < 6; ++column) {
                const QColor colour = NimbusAColors::zoneColor(column, row, 6);
                // Within a row the hue may drift by at most 2 from column 0, while the value must
                // fall with every column.
                QVERIFY(std::abs(colour.hsvHue() - NimbusAColors::zoneColor(0, row, 6).hsvHue()) <= 2);
                QVERIFY(colour.value() < previousValue);
                previousValue = colour.value();
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestNimbusAColors)
#include "tst_nimbusacolors.moc"
