// SPDX-License-Identifier: GPL-3.0-or-later
// The replay player: single steps, seeking, the speeds and the pacing by the
// records' timestamps, on a clock the test moves by hand.

#include "gethistogramcommand.h"
#include "getresultscommand.h"
#include "logformat.h"
#include "replayplayer.h"
#include "zonemode.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Shared by every test and reset by each Fixture; the player reads time only from here once
// setClock is called, so pacing moves only when a test assigns it.
qint64 theNow = 0;

qint64 handClock()
{
    return theNow;
}

// A frame of the mode with `columns` whose every object 0 lies at `distance` mm.
QByteArray frame(qint64 time, int columns, int distance)
{
    const ZoneMode& mode = ZoneMode::fromColumns(columns);
    const int slotCount = mode.subCaptures ? 72 : 18;
    const int subFrames = mode.subCaptures ? 4 : 1;
    const QByteArray t = QByteArray::number(time);
    // Every slot repeats `distance`, so object 0 of zone 0 reads back as `distance`, which is the
    // value Fixture::shown records for each frame.
    QByteArray text = "#OBJ;" + t + ";0;" + QByteArray::number(mode.rows) + ';' + QByteArray::number(columns);
    for (int s = 0; s < slotCount; ++s)
        text += ';' + QByteArray::number(distance) + ";200;0;0";
    text += "\r\n";
    // One #TMP and one #LIGHT line per sub-frame, so a frame takes three lines without
    // sub-captures and nine with them.
    for (int i = 0; i < subFrames; ++i)
        text += "#TMP;" + t + ';' + QByteArray::number(i == 0 ? 0 : i) + ";25\r\n";
    for (int i = 0; i < subFrames; ++i)
        text += "#LIGHT;" + t + ';' + QByteArray::number(i) + ";1;2;3\r\n";
    return text;
}

// All 128 values are equal, so bin 0, the only one the fixture keeps, equals `value`: histogram(7)
// yields 7.0.
QByteArray histogram(int value)
{
    QByteArray text = "#HLONG01";
    for (int i = 0; i < 128; ++i)
        text += ';' + QByteArray::number(value);
    return text + "\r\n";
}

// Frames at 0, 100, 200, 300 ms and, after a pause of a minute, 60300 ms;
// the fourth one in the 8 x 8 mode; the second with a histogram. After the
// 37 header lines the frames' "#OBJ" lines are 38, 41, 45, 48 and 57.
QByteArray fiveFrames()
{
    const qint64 t0 = 1700000000000;
    // The line numbers in the comment above follow from frame(): the 3-column frames take three
    // lines each (38, 41), the histogram line is 44, and the 8 x 8 frame at 48 takes nine lines,
    // which puts the next one at 57.
    return LogFormat::headerBlock().toLatin1() + frame(t0, 3, 1000) + frame(t0 + 100, 3, 1001) + histogram(7)
           + frame(t0 + 200, 3, 1002) + frame(t0 + 300, 8, 1003) + frame(t0 + 60300, 8, 1004);
}

// Writes the log into its own temporary directory, puts the player on the hand clock and collects
// what its signals carry, so a test can compare whole sequences.
struct Fixture
{
    QTemporaryDir dir;
    ReplayPlayer player;
    QList<int> shown;     // object 0 distance of zone 0 of every frame shown
    QList<int> positions; // frameShown
    QList<int> zoneModes; // columns of zoneModeChanged
    // Bin 0 of each histogram shown, or -1 when a histogram has no values.
    QList<double> histogramBins;

    explicit Fixture(const QByteArray& log)
    {
        QFile file(dir.filePath(QStringLiteral("log.csv")));
        file.open(QIODevice::WriteOnly);
        file.write(log);
        file.close();
        // Reset here because a previous test may have left the clock moved on.
        theNow = 0;
        player.setClock(&handClock);
        QObject::connect(&player, &ReplayPlayer::resultsReceived,
                         [this](const GetResultsCommand& results) { shown << results.object0Distance(0); });
        QObject::connect(&player, &ReplayPlayer::frameShown, [this](int index) { positions << index; });
        QObject::connect(&player, &ReplayPlayer::zoneModeChanged,
                         [this](const ZoneMode& mode) { zoneModes << mode.columns; });
        QObject::connect(&player, &ReplayPlayer::histogramReceived,
                         [this](const GetHistogramCommand& h) { histogramBins << h.histogramValues().value(0, -1); });
    }
    // Opens by path, so the file can be changed on disk after the Fixture has written it.
    bool open() { return player.open(dir.filePath(QStringLiteral("log.csv"))); }
};

} // namespace

class TestReplayPlayer : public QObject
{
    Q_OBJECT

private slots:
    void stepsThroughEveryFrame();
    void seeksToAFrame_data();
    void seeksToAFrame();
    void waitsForTheNextFrame_data();
    void waitsForTheNextFrame();
    void passesOverFramesWhoseTimeHasPassed_data();
    void passesOverFramesWhoseTimeHasPassed();
    void playsAsFastAsPossibleToTheEnd();
    void playsOnTheHandClock();
    void pausesAtAFrameTheFileNoLongerHolds();
    void refusesAndForgets();
};

void TestReplayPlayer::stepsThroughEveryFrame()
{
    Fixture f(fiveFrames());
    QVERIFY(f.open());
    QCOMPARE(f.player.frameCount(), 5);
    QCOMPARE(f.player.position(), -1);
    QVERIFY(f.shown.isEmpty());
    // The minute-long pause plays as one second.
    QCOMPARE(f.player.playTime(3), 300);
    QCOMPARE(f.player.playTime(4), 1300);

    // Two steps more than there are frames; the surplus steps show nothing and leave the player
    // stopped.
    for (int i = 0; i < 7; ++i)
        f.player.step();
    QCOMPARE(f.shown, (QList<int>{1000, 1001, 1002, 1003, 1004}));
    QCOMPARE(f.positions, (QList<int>{0, 1, 2, 3, 4}));
    // zoneModeChanged fires only when the mode differs: 3 columns at frame 0 and 8 at frame 3,
    // with nothing for frames 1, 2 and 4.
    QCOMPARE(f.zoneModes, (QList<int>{3, 8}));
    QCOMPARE(f.histogramBins, QList<double>{7.0});
    QVERIFY(!f.player.isPlaying());
}

void TestReplayPlayer::seeksToAFrame_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("distance");

    QTest::newRow("third") << 2 << 2 << 1002;
    // Out-of-range targets are clamped to the first or the last frame, and the clamped frame is
    // shown once.
    QTest::newRow("before the first") << -5 << 0 << 1000;
    QTest::newRow("beyond the last") << 99 << 4 << 1004;
}

void TestReplayPlayer::seeksToAFrame()
{
    QFETCH(int, target);
    QFETCH(int, position);
    QFETCH(int, distance);

    Fixture f(fiveFrames());
    QVERIFY(f.open());
    f.player.seek(target);
    QCOMPARE(f.player.position(), position);
    QCOMPARE(f.shown, QList<int>{distance});
    // A step goes on from there.
    f.player.step();
    // A step from the last frame stays at 4.
    QCOMPARE(f.player.position(), std::min(position + 1, 4));
}

void TestReplayPlayer::waitsForTheNextFrame_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("wait");

    // Frames 100 ms apart in the log.
    QTest::newRow("x0.25") << 0 << 400;
    QTest::newRow("x0.5") << 1 << 200;
    QTest::newRow("x1") << 2 << 100;
    QTest::newRow("x2") << 3 << 50;
    QTest::newRow("x4") << 4 << 25;
    QTest::newRow("as fast as possible") << 5 << 0;
}

void TestReplayPlayer::waitsForTheNextFrame()
{
    QFETCH(int, speed);
    QFETCH(int, wait);

    Fixture f(fiveFrames());
    QVERIFY(f.open());
    f.player.setSpeedIndex(speed);
    QCOMPARE(QString::fromUtf8(ReplayPlayer::speeds().at(speed).text),
             (QStringList{QStringLiteral("\u00d70.25"), QStringLiteral("\u00d70.5"), QStringLiteral("\u00d71"),
                          QStringLiteral("\u00d72"), QStringLiteral("\u00d74"), QStringLiteral("as fast as possible")}
                  .at(speed)));
    QCOMPARE(ReplayPlayer::msUntil(100, 0, ReplayPlayer::speeds().at(speed).factor), wait);
    // With no wait there is no timer to observe, so only the arithmetic is checked.
    if (wait == 0)
        return;
    f.player.step(); // frame 0 shown, at play time 0
    f.player.play();
    QVERIFY(f.player.isPlaying());
    // The first look comes at once and finds frame 1 not due: the clock stands still.
    for (int i = 0; i < 10 && f.player.msUntilNextFrame() == 0; ++i)
        QCoreApplication::processEvents();
    QVERIFY2(f.player.msUntilNextFrame() <= wait && f.player.msUntilNextFrame() >= wait - 5,
             qPrintable(QString::number(f.player.msUntilNextFrame())));
    QCOMPARE(f.positions, QList<int>{0});
}

void TestReplayPlayer::passesOverFramesWhoseTimeHasPassed_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<int>("due");

    // Play times 0, 100, 200, 300, 1300.
    QTest::newRow("nothing shown, at the start") << -1 << qint64(0) << 0;
    QTest::newRow("nothing shown, late") << -1 << qint64(250) << 2;
    QTest::newRow("next not due yet") << 0 << qint64(50) << 1;
    QTest::newRow("next just due") << 0 << qint64(100) << 1;
    QTest::newRow("two passed over") << 0 << qint64(300) << 3;
    QTest::newRow("long past the end") << 1 << qint64(99999) << 4;
}

void TestReplayPlayer::passesOverFramesWhoseTimeHasPassed()
{
    QFETCH(int, position);
    QFETCH(qint64, now);
    QFETCH(int, due);

    QCOMPARE(ReplayPlayer::dueFrame({0, 100, 200, 300, 1300}, position, now), due);
}

void TestReplayPlayer::playsAsFastAsPossibleToTheEnd()
{
    Fixture f(fiveFrames());
    QVERIFY(f.open());
    QSignalSpy finished(&f.player, &ReplayPlayer::finished);
    // Expected to fire twice: once when play starts and once when it stops at the end.
    QSignalSpy playing(&f.player, &ReplayPlayer::playingChanged);
    f.player.setSpeedIndex(5);
    f.player.play();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(f.positions, (QList<int>{0, 1, 2, 3, 4}));
    QVERIFY(!f.player.isPlaying());
    QCOMPARE(playing.count(), 2);

    // Play at the end starts again from the first frame.
    f.positions.clear();
    // Play at the last frame restarts from frame 0 instead of finishing at once.
    f.player.play();
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(f.positions, (QList<int>{0, 1, 2, 3, 4}));
}

void TestReplayPlayer::playsOnTheHandClock()
{
    Fixture f(fiveFrames());
    QVERIFY(f.open());
    f.player.setSpeedIndex(4); // ×4: log time runs four times the clock
    f.player.play();
    QTRY_COMPARE(f.positions, QList<int>{0});
    // 60 ms on the clock are 240 ms of log: frame 2 is due, frame 1 is passed over.
    theNow = 60;
    f.player.seek(0);
    theNow = 60 + 60;
    QTRY_COMPARE(f.positions, (QList<int>{0, 0, 2}));
    f.player.pause();
    // -1 means no frame is pending while paused.
    QCOMPARE(f.player.msUntilNextFrame(), -1);
    QCOMPARE(f.player.position(), 2);
}

void TestReplayPlayer::pausesAtAFrameTheFileNoLongerHolds()
{
    const QByteArray log = fiveFrames();
    Fixture f(log);
    QVERIFY(f.open());
    QSignalSpy errors(&f.player, &ReplayPlayer::errorReported);
    QFile file(f.dir.filePath(QStringLiteral("log.csv")));
    // Cuts the file just before the third frame's #OBJ line, after open() has indexed all five
    // frames, so frames 0 and 1 still read back and reading frame 2 fails.
    QVERIFY(file.resize(log.indexOf("#OBJ;1700000000200")));
    f.player.setSpeedIndex(5);
    f.player.play();
    QTRY_COMPARE(errors.count(), 1);
    QVERIFY(!f.player.isPlaying());
    QCOMPARE(f.positions, (QList<int>{0, 1}));
    // The message gives the line of the frame that failed, 45 from the header comment on
    // fiveFrames.
    QVERIFY2(errors.constFirst().constFirst().toString().startsWith(
                 QStringLiteral("Replay: the result frame of line 45 of \"log.csv\" cannot be read again")),
             qPrintable(errors.constFirst().constFirst().toString()));
}

void TestReplayPlayer::refusesAndForgets()
{
    // A header with no frames makes open() fail.
    Fixture f(LogFormat::headerBlock().toLatin1());
    QVERIFY(!f.open());
    QVERIFY2(f.player.reader().errorString().endsWith(QStringLiteral("holds no result frame to replay")),
             qPrintable(f.player.reader().errorString()));
    QVERIFY(!f.player.isOpen());
    // On a player that is not open, play, step and seek do nothing: it shows no frame and does not
    // start playing.
    f.player.play();
    f.player.step();
    f.player.seek(3);
    QVERIFY(!f.player.isPlaying());
    QVERIFY(f.shown.isEmpty());
}

// Runs without a GUI; the event loop is enough for the player's timer and the QTRY_ checks.
QTEST_GUILESS_MAIN(TestReplayPlayer)
#include "tst_replayplayer.moc"
