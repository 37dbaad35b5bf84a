// SPDX-License-Identifier: GPL-3.0-or-later
// "Copy Frame": a decoded frame as the tab-separated text a spreadsheet takes,
// laid out like the 2D grid of its zone mode, against texts written out here.

#include "commandtesthelpers.h"
#include "frametext.h"
#include "getresultscommand.h"
#include "zoneorder.h"

#include <QtTest>

namespace {

// Zone z carries object 0 at 1000 + z mm with confidence 10 + z, object 1 at
// 2000 + z mm with confidence 100 + z, wherever the zone mode stores it.
void loadFrame(GetResultsCommand& command, int columns, int rows)
{
    // The mode is set before resetResults() so the reset and the decode below both use it.
    command.setZoneColumns(uint8_t(columns));
    command.setZoneRows(uint8_t(rows));
    command.resetResults();
    const bool fullGrid = columns == 8;
    // 753 = 1 + 4 x 188 splits into four sub-frames; 129 = 1 + 128 stays one. Either sub-frame
    // size fits the 20-byte header plus 36 results of 3 bytes, which end at byte 128.
    ResultPayload payload(fullGrid ? 753 : 129);
    // The first byte of a sub-frame says which sub-capture it is.
    for (int sub = 0; sub < payload.subFrameCount(); ++sub)
        payload.header(sub, uchar(sub), 0, 0, 0, 0);
    // Must come after the headers: header() writes the reference value of sub-frame 0 into answer
    // bytes 13..16, which would overwrite the first identity byte.
    payload.identity(0x51);
    for (int zone = 0; zone < columns * rows; ++zone) {
        // Below the full grid zone z is result z of the only sub-frame.
        ZoneOrder::Source source{0, zone};
        // In the full grid, display zone z sits at row z / 8, column z % 8 of the table, which
        // names the sub-frame and result slot that carry it.
        if (fullGrid)
            source = ZoneOrder::EightByEight[zone / 8][zone % 8];
        // Object 0 goes to slots 0..17 and object 1 to 18 more. Zone 5 gets confidence 15 at 1005
        // mm and confidence 105 at 2005 mm; the largest, zone 63, gets 163, which still fits a
        // byte.
        payload.result(source.subCapture, source.result, uchar(10 + zone), quint16(1000 + zone));
        payload.result(source.subCapture, 18 + source.result, uchar(100 + zone), quint16(2000 + zone));
    }
    // The whole payload is decoded, so the frame counts as valid only if decoding accepted it.
    QVERIFY(command.deserialize(payload.data(), payload.size()));
    QVERIFY(command.isResultValid());
}

} // namespace

// Each expected text is written out in full, so any change in layout, order or separators fails
// the comparison.
class TestFrameText : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a zone mode and the complete text FrameText::zoneTable must produce for the
    // frame built by loadFrame.
    void zoneTable_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("expected");

        // Four blocks, each a heading and one tab-separated line per grid row; every line ends in
        // "\n" and each later heading follows an empty line.
        QTest::newRow("3 x 3") << 3 << 3
                               << QString("Object0 Distance (mm)\n"
                                          "1000\t1001\t1002\n"
                                          "1003\t1004\t1005\n"
                                          "1006\t1007\t1008\n"
                                          "\nObject0 Confidence\n"
                                          "10\t11\t12\n"
                                          "13\t14\t15\n"
                                          "16\t17\t18\n"
                                          "\nObject1 Distance (mm)\n"
                                          "2000\t2001\t2002\n"
                                          "2003\t2004\t2005\n"
                                          "2006\t2007\t2008\n"
                                          "\nObject1 Confidence\n"
                                          "100\t101\t102\n"
                                          "103\t104\t105\n"
                                          "106\t107\t108\n");
        // The 2D grid shows the 3 x 6 mode as six lines of three zones.
        QTest::newRow("3 x 6") << 6 << 3
                               << QString("Object0 Distance (mm)\n"
                                          "1000\t1001\t1002\n"
                                          "1003\t1004\t1005\n"
                                          "1006\t1007\t1008\n"
                                          "1009\t1010\t1011\n"
                                          "1012\t1013\t1014\n"
                                          "1015\t1016\t1017\n"
                                          "\nObject0 Confidence\n"
                                          "10\t11\t12\n"
                                          "13\t14\t15\n"
                                          "16\t17\t18\n"
                                          "19\t20\t21\n"
                                          "22\t23\t24\n"
                                          "25\t26\t27\n"
                                          "\nObject1 Distance (mm)\n"
                                          "2000\t2001\t2002\n"
                                          "2003\t2004\t2005\n"
                                          "2006\t2007\t2008\n"
                                          "2009\t2010\t2011\n"
                                          "2012\t2013\t2014\n"
                                          "2015\t2016\t2017\n"
                                          "\nObject1 Confidence\n"
                                          "100\t101\t102\n"
                                          "103\t104\t105\n"
                                          "106\t107\t108\n"
                                          "109\t110\t111\n"
                                          "112\t113\t114\n"
                                          "115\t116\t117\n");
        // Values count up in reading order even though loadFrame scattered them over four
        // sub-frames, so the text must undo the EightByEight placement.
        QTest::newRow("8 x 8") << 8 << 8
                               << QString("Object0 Distance (mm)\n"
                                          "1000\t1001\t1002\t1003\t1004\t1005\t1006\t1007\n"
                                          "1008\t1009\t1010\t1011\t1012\t1013\t1014\t1015\n"
                                          "1016\t1017\t1018\t1019\t1020\t1021\t1022\t1023\n"
                                          "1024\t1025\t1026\t1027\t1028\t1029\t1030\t1031\n"
                                          "1032\t1033\t1034\t1035\t1036\t1037\t1038\t1039\n"
                                          "1040\t1041\t1042\t1043\t1044\t1045\t1046\t1047\n"
                                          "1048\t1049\t1050\t1051\t1052\t1053\t1054\t1055\n"
                                          "1056\t1057\t1058\t1059\t1060\t1061\t1062\t1063\n"
                                          "\nObject0 Confidence\n"
                                          "10\t11\t12\t13\t14\t15\t16\t17\n"
                                          "18\t19\t20\t21\t22\t23\t24\t25\n"
                                          "26\t27\t28\t29\t30\t31\t32\t33\n"
                                          "34\t35\t36\t37\t38\t39\t40\t41\n"
                                          "42\t43\t44\t45\t46\t47\t48\t49\n"
                                          "50\t51\t52\t53\t54\t55\t56\t57\n"
                                          "58\t59\t60\t61\t62\t63\t64\t65\n"
                                          "66\t67\t68\t69\t70\t71\t72\t73\n"
                                          "\nObject1 Distance (mm)\n"
                                          "2000\t2001\t2002\t2003\t2004\t2005\t2006\t2007\n"
                                          "2008\t2009\t2010\t2011\t2012\t2013\t2014\t2015\n"
                                          "2016\t2017\t2018\t2019\t2020\t2021\t2022\t2023\n"
                                          "2024\t2025\t2026\t2027\t2028\t2029\t2030\t2031\n"
                                          "2032\t2033\t2034\t2035\t2036\t2037\t2038\t2039\n"
                                          "2040\t2041\t2042\t2043\t2044\t2045\t2046\t2047\n"
                                          "2048\t2049\t2050\t2051\t2052\t2053\t2054\t2055\n"
                                          "2056\t2057\t2058\t2059\t2060\t2061\t2062\t2063\n"
                                          "\nObject1 Confidence\n"
                                          "100\t101\t102\t103\t104\t105\t106\t107\n"
                                          "108\t109\t110\t111\t112\t113\t114\t115\n"
                                          "116\t117\t118\t119\t120\t121\t122\t123\n"
                                          "124\t125\t126\t127\t128\t129\t130\t131\n"
                                          "132\t133\t134\t135\t136\t137\t138\t139\n"
                                          "140\t141\t142\t143\t144\t145\t146\t147\n"
                                          "148\t149\t150\t151\t152\t153\t154\t155\n"
                                          "156\t157\t158\t159\t160\t161\t162\t163\n");
    }

    void zoneTable()
    {
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QString, expected);
        // Declared before the command, so the fake time source stays installed for the command's
        // whole life and the system clock returns only after it is gone.
        FakeClock clock;
        GetResultsCommand command;
        loadFrame(command, columns, rows);
        // The whole text is compared at once, so a single misplaced value or separator fails the
        // row.
        QCOMPARE(FrameText::zoneTable(command), expected);
    }

    // A frame that is gone (never decoded, or reset for a cycle that then
    // failed) gives nothing to copy.
    void noFrameGivesNoText()
    {
        FakeClock clock;
        GetResultsCommand command;
        command.setZoneColumns(3);
        command.setZoneRows(3);
        // Before any decode the text is empty.
        QCOMPARE(FrameText::zoneTable(command), QString());
        loadFrame(command, 3, 3);
        // After a decode there is text to copy.
        QVERIFY(!FrameText::zoneTable(command).isEmpty());
        command.resetResults();
        // resetResults() alone is enough to make the text empty again.
        QCOMPARE(FrameText::zoneTable(command), QString());
    }
};

// Runs without a GUI application.
QTEST_GUILESS_MAIN(TestFrameText)
#include "tst_frametext.moc"
