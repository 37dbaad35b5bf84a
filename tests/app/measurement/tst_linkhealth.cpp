// SPDX-License-Identifier: GPL-3.0-or-later
// The link figures of the status bar and the "#LINK" record, from scripted
// frames, cycles and failures on a clock the test moves by hand.

#include "getresultscommand.h"
#include "linkhealth.h"

#include <QSignalSpy>
#include <QtTest>

#include <utility>

namespace {

using Times = QVector<qint64>;
// (time, link microseconds) of a cycle.
using Cycles = QVector<QPair<qint64, qint64>>;

} // namespace

class TestLinkHealth : public QObject
{
    Q_OBJECT

private slots:
    void framesPerSecond_data();
    void framesPerSecond();
    void repeatedFrameDoesNotCount();
    void linkTimePerCycle_data();
    void linkTimePerCycle();
    void failedExchangesOfTheLastMinute_data();
    void failedExchangesOfTheLastMinute();
    void record_data();
    void record();
    void publishingSendsTheFiguresOnlyWhenTheyChange();

private:
    qint64 itsNow = 0;
    LinkHealth::Clock clock()
    {
        return [this] { return itsNow; };
    }
};

void TestLinkHealth::framesPerSecond_data()
{
    QTest::addColumn<Times>("frames");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<double>("expected");

    QTest::newRow("no frame") << Times{} << qint64(1000) << 0.0;
    QTest::newRow("one frame: no spacing yet") << Times{100} << qint64(200) << 0.0;
    // 1000 / 33 = 30.303
    QTest::newRow("two frames one tick apart") << Times{0, 33} << qint64(40) << 30.303;
    QTest::newRow("ten frames 100 ms apart")
        << Times{0, 100, 200, 300, 400, 500, 600, 700, 800, 900} << qint64(950) << 10.0;
    // The first frame is still 2999 ms old: 2 intervals over 1100 ms.
    QTest::newRow("window edge, inside") << Times{0, 1000, 1100} << qint64(2999) << 1.818;
    // Now it is 3000 ms old and out: 1 interval of 100 ms.
    QTest::newRow("window edge, out") << Times{0, 1000, 1100} << qint64(3000) << 10.0;
    QTest::newRow("all frames too old") << Times{0, 1000, 1100} << qint64(4100) << 0.0;
    // A stalled sensor: one frame left in the window.
    QTest::newRow("one frame left") << Times{0, 1000, 1100} << qint64(4000) << 0.0;
}

void TestLinkHealth::framesPerSecond()
{
    QFETCH(Times, frames);
    QFETCH(qint64, now);
    QFETCH(double, expected);

    LinkHealth health(nullptr, clock());
    for (qint64 time : frames) {
        itsNow = time;
        health.noteNewFrame();
    }
    itsNow = now;
    QVERIFY2(qAbs(health.figures().framesPerSecond - expected) < 0.001,
             qPrintable(QString::number(health.figures().framesPerSecond)));
}

void TestLinkHealth::repeatedFrameDoesNotCount()
{
    LinkHealth health(nullptr, clock());
    // A results command that decoded nothing new, as after a repeated frame.
    const GetResultsCommand repeated;
    QVERIFY(!repeated.isNewResult());
    for (qint64 time : {0, 33, 66, 100}) {
        itsNow = time;
        health.noteFrame(repeated);
    }
    QCOMPARE(health.figures().framesPerSecond, 0.0);

    // More frames than the history holds: the newest 256, 5 ms apart, give 200 per second.
    for (int i = 0; i < 300; ++i) {
        itsNow = 1000 + 5 * i;
        health.noteNewFrame();
    }
    QVERIFY2(qAbs(health.figures().framesPerSecond - 200.0) < 0.001,
             qPrintable(QString::number(health.figures().framesPerSecond)));
}

void TestLinkHealth::linkTimePerCycle_data()
{
    QTest::addColumn<Cycles>("cycles");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<double>("expected");

    QTest::newRow("no cycle") << Cycles{} << qint64(500) << LinkHealth::Figures::NoCycle;
    QTest::newRow("one cycle") << Cycles{{0, 12500}} << qint64(10) << 12.5;
    QTest::newRow("mean of three") << Cycles{{0, 12000}, {33, 14000}, {66, 16000}} << qint64(70) << 14.0;
    QTest::newRow("window edge, inside") << Cycles{{0, 50000}, {2000, 10000}} << qint64(2999) << 30.0;
    QTest::newRow("window edge, out") << Cycles{{0, 50000}, {2000, 10000}} << qint64(3000) << 10.0;
    QTest::newRow("every cycle too old") << Cycles{{0, 50000}, {2000, 10000}} << qint64(5000)
                                         << LinkHealth::Figures::NoCycle;
}

void TestLinkHealth::linkTimePerCycle()
{
    QFETCH(Cycles, cycles);
    QFETCH(qint64, now);
    QFETCH(double, expected);

    LinkHealth health(nullptr, clock());
    for (const auto& cycle : cycles) {
        itsNow = cycle.first;
        health.noteCycle(cycle.second);
    }
    itsNow = now;
    const LinkHealth::Figures figures = health.figures();
    QCOMPARE(figures.linkMsPerCycle, expected);
    QCOMPARE(figures.hasCycles(), expected >= 0.0);
}

void TestLinkHealth::failedExchangesOfTheLastMinute_data()
{
    QTest::addColumn<qint64>("now");
    QTest::addColumn<int>("expected");

    // Failures at 0, 0, 30000 and 59999 ms; one is inside while it is less than 60000 ms old.
    QTest::newRow("all four") << qint64(59999) << 4;
    QTest::newRow("the two at 0 are a minute old") << qint64(60000) << 2;
    QTest::newRow("30000 still inside") << qint64(89999) << 2;
    QTest::newRow("30000 out") << qint64(90000) << 1;
    QTest::newRow("59999 still inside") << qint64(119998) << 1;
    QTest::newRow("none left") << qint64(119999) << 0;
}

void TestLinkHealth::failedExchangesOfTheLastMinute()
{
    QFETCH(qint64, now);
    QFETCH(int, expected);

    LinkHealth health(nullptr, clock());
    for (qint64 time : {0, 0, 30000, 59999}) {
        itsNow = time;
        health.noteFailedExchange();
    }
    itsNow = now;
    QCOMPARE(health.figures().failedExchanges, expected);
    // Forgetting the old ones on the next failure changes nothing of the count.
    health.noteFailedExchange();
    QCOMPARE(health.figures().failedExchanges, expected + 1);
}

void TestLinkHealth::record_data()
{
    QTest::addColumn<double>("framesPerSecond");
    QTest::addColumn<double>("linkMs");
    QTest::addColumn<int>("failures");
    QTest::addColumn<QString>("expected");

    QTest::newRow("measuring") << 29.94 << 12.36 << 3 << "#LINK;1797201090663;29.9;12.4;3\r\n";
    QTest::newRow("rounded up") << 9.96 << 0.04 << 0 << "#LINK;1797201090663;10.0;0.0;0\r\n";
    QTest::newRow("no cycle: empty link time")
        << 0.0 << LinkHealth::Figures::NoCycle << 12 << "#LINK;1797201090663;0.0;;12\r\n";
}

void TestLinkHealth::record()
{
    QFETCH(double, framesPerSecond);
    QFETCH(double, linkMs);
    QFETCH(int, failures);
    QFETCH(QString, expected);

    LinkHealth::Figures figures;
    figures.framesPerSecond = framesPerSecond;
    figures.linkMsPerCycle = linkMs;
    figures.failedExchanges = failures;
    QCOMPARE(LinkHealth::record(figures, 1797201090663), expected);
}

void TestLinkHealth::publishingSendsTheFiguresOnlyWhenTheyChange()
{
    LinkHealth health(nullptr, clock());
    QSignalSpy published(&health, &LinkHealth::figuresChanged);
    itsNow = 100;
    health.noteFailedExchange();
    health.startPublishing();
    QCOMPARE(published.size(), 1);
    QCOMPARE(published.at(0).at(0).value<LinkHealth::Figures>().failedExchanges, 1);

    // Unchanged figures are not sent again; changed ones are.
    health.publishIfChanged();
    QCOMPARE(published.size(), 1);
    health.noteFailedExchange();
    health.publishIfChanged();
    QCOMPARE(published.size(), 2);
    QCOMPARE(published.at(1).at(0).value<LinkHealth::Figures>().failedExchanges, 2);
    // A minute later the failures have aged out: that is a change too.
    itsNow = 60100;
    health.publishIfChanged();
    QCOMPARE(published.size(), 3);
    QCOMPARE(published.at(2).at(0).value<LinkHealth::Figures>().failedExchanges, 0);
    health.stopPublishing();
}

QTEST_GUILESS_MAIN(TestLinkHealth)
#include "tst_linkhealth.moc"
