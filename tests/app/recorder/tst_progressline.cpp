// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder's progress line: its text, nothing at all when it is not a
// terminal, and a redraw that covers a longer earlier line.

#include "progressline.h"

#include <QTest>

#include <cstdio>

namespace {

QByteArray contents(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    QByteArray bytes;
    char buffer[256];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, int(n));
    return bytes;
}

} // namespace

class TestProgressLine : public QObject
{
    Q_OBJECT

private slots:
    void text_data()
    {
        QTest::addColumn<qlonglong>("frames");
        QTest::addColumn<double>("rate");
        QTest::addColumn<qlonglong>("errors");
        QTest::addColumn<QString>("expected");
        QTest::newRow("start") << 0LL << 0.0 << 0LL << "0 frames  0.0 frames/s  0 errors";
        QTest::newRow("rounded") << 1234LL << 29.96 << 3LL << "1234 frames  30.0 frames/s  3 errors";
        QTest::newRow("long run") << 9000000000LL << 30.3 << 12345LL
                                  << "9000000000 frames  30.3 frames/s  12345 errors";
    }

    void text()
    {
        QFETCH(qlonglong, frames);
        QFETCH(double, rate);
        QFETCH(qlonglong, errors);
        QTEST(ProgressLine::text(frames, rate, errors), "expected");
    }

    void notATerminalWritesNothing()
    {
        std::FILE* file = std::tmpfile();
        QVERIFY(file);
        QVERIFY(!ProgressLine::isTerminal(file));
        ProgressLine line(file, false);
        line.start();
        QTest::qWait(ProgressLine::RedrawMs + 50);
        line.update(10, 1);
        line.finish(10, 1);
        QCOMPARE(contents(file), QByteArray());
        std::fclose(file);
    }

    void redrawsInPlaceAndEndsTheLine()
    {
        std::FILE* file = std::tmpfile();
        QVERIFY(file);
        ProgressLine line(file, true);
        // Before the recording starts there is nothing to show.
        line.update(5, 0);
        QCOMPARE(contents(file), QByteArray());
        line.start();
        // Not again within the redraw interval.
        line.update(1, 0);
        QCOMPARE(contents(file), QByteArray());
        QTest::qWait(ProgressLine::RedrawMs + 50);
        line.update(123456, 0);
        const QByteArray first = contents(file);
        QVERIFY(first.startsWith("\r123456 frames  "));
        QVERIFY(!first.contains('\n'));
        // A shorter line is padded over the longer one; the end is a line of its own.
        line.finish(7, 0);
        const QByteArray all = contents(file);
        const QByteArray last = all.mid(first.size());
        QVERIFY(last.startsWith("\r7 frames  "));
        QVERIFY(last.endsWith("\n"));
        QCOMPARE(last.size() - 2, first.size() - 1);
        std::fclose(file);
    }
};

QTEST_GUILESS_MAIN(TestProgressLine)
#include "tst_progressline.moc"
