// SPDX-License-Identifier: GPL-3.0-or-later
// Replay of a long recording: writes a log of 10,000 frames in the 8 x 8 mode
// (33 ms apart, as the program's own record writers write them), prints how
// long the reader takes to open it, then lets the main window replay it at
// ×4 on the Main, 2D and 3D tabs and prints the frames the window shows per
// second of wall time on each, with the processor time beside it.
//
// Goals: opening < 1000 ms; >= 25 frames shown per second on every tab (×4
// asks for 121: frames the window cannot keep up with are passed over, so
// the figure is what the user sees). Exit code 2 when a goal is missed, 1
// when the log cannot be written or read.
//
// Usage (needs a display; under xvfb-run Mesa renders in software):
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench_replay [seconds per tab, default 8]

#include "commandclock.h"
#include "getresultscommand.h"
#include "logformat.h"
#include "logreplay.h"
#include "mainwindow.h"
#include "measurementlogreader.h"
#include "replayplayer.h"
#include "windowbench.h"
#include "zonemode.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int Frames = 10000;
constexpr qint64 FrameIntervalMs = 33;
constexpr double OpenGoalMs = 1000.0;
constexpr double RateGoal = 25.0;

qint64 theTime = 0;

qint64 logClock()
{
    return theTime;
}

// A 753-byte answer of four sub-frames whose objects move from frame to frame.
bool writeLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    CommandClock::setSource(&logClock);
    theTime = 1700000000000;
    file.write(LogFormat::headerBlock().toLatin1());
    const ZoneMode& mode = ZoneMode::fromColumns(8);
    GetResultsCommand results;
    results.setZoneColumns(mode.columns);
    results.setZoneRows(mode.rows);
    QByteArray payload(753, '\0');
    const int subFrameLength = 752 / 4;
    for (int frame = 0; frame < Frames; ++frame, theTime += FrameIntervalMs) {
        for (int s = 0; s < 4; ++s) {
            auto* sub = reinterpret_cast<uchar*>(payload.data()) + 1 + s * subFrameLength;
            sub[0] = uchar((frame << 2) | s);
            sub[1] = uchar(25 + s);
            sub[16] = uchar(frame);
            sub[17] = uchar(frame >> 8); // the frame identity changes: every frame is new
            for (int k = 0; k < 36; ++k) {
                const int distance = 300 + ((frame * 7 + k * 53 + s * 11) % 3000);
                sub[20 + 3 * k] = uchar(40 + (k * 5 + frame) % 200);
                sub[21 + 3 * k] = uchar(distance);
                sub[22 + 3 * k] = uchar(distance >> 8);
            }
        }
        results.resetResults();
        if (!results.deserialize(reinterpret_cast<uchar*>(payload.data()), unsigned(payload.size())))
            return false;
        const QString text =
            results.resultRecords()
            + LogFormat::settingsRecord(550, 12, 3, QStringLiteral("Long"), QStringLiteral("8 x 8"), false, false);
        if (file.write(text.toLatin1()) < 0)
            return false;
    }
    CommandClock::setSource(nullptr);
    return file.flush();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("replay-8x8.csv"));
    if (!writeLog(path)) {
        std::fprintf(stderr, "bench_replay: cannot write %s\n", qPrintable(path));
        return 1;
    }
    int exitCode = 0;

    // The file was just written: it is in the page cache, as a log opened
    // right after recording is. Best of three, so another process's burst
    // does not decide the figure.
    double openMs = 1e9;
    int frames = 0;
    for (int run = 0; run < 3; ++run) {
        MeasurementLogReader reader;
        QElapsedTimer clock;
        clock.start();
        if (!reader.open(path)) {
            std::fprintf(stderr, "bench_replay: %s\n", qPrintable(reader.errorString()));
            return 1;
        }
        openMs = std::min(openMs, double(clock.nsecsElapsed()) / 1e6);
        frames = reader.frameCount();
        if (reader.badLineCount() != 0) {
            std::fprintf(stderr, "bench_replay: %lld bad lines in the generated log\n", reader.badLineCount());
            return 1;
        }
    }
    const bool openMet = openMs < OpenGoalMs && frames == Frames;
    std::printf("log: %d frames of 8 x 8, %.1f MB\n", frames, double(QFile(path).size()) / 1e6);
    std::printf("open: %.0f ms (goal < %.0f ms) %s\n", openMs, OpenGoalMs, openMet ? "ok" : "MISSED");
    if (!openMet)
        exitCode = 2;

    MainWindow window;
    window.show();
    runEventLoop(1000);
    if (!window.logReplay()->open(path)) {
        std::fprintf(stderr, "bench_replay: the window cannot open the log\n");
        return 1;
    }
    ReplayPlayer* player = window.logReplay()->player();
    player->pause();
    player->setSpeedIndex(4);
    if (ReplayPlayer::speeds().at(player->speedIndex()).factor != 4.0)
        return 1;
    int shown = 0;
    QObject::connect(player, &ReplayPlayer::frameShown, [&shown] { ++shown; });
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabWidget"));

    std::printf("%-6s %10s %10s %8s\n", "tab", "frames/s", "cpu %", "goal");
    for (const char* page : {"tabMain", "tab2D", "tab3D"}) {
        tabs->setCurrentIndex(tabs->indexOf(window.findChild<QWidget*>(QString::fromLatin1(page))));
        player->seek(0);
        player->play();
        runEventLoop(500); // the tab's first paint
        shown = 0;
        const double cpu = processCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        runEventLoop(seconds * 1000);
        const double wall = double(clock.elapsed()) / 1000.0;
        const double rate = shown / wall;
        const double load = 100.0 * (processCpuSeconds() - cpu) / wall;
        player->pause();
        const bool met = rate >= RateGoal;
        std::printf("%-6s %10.1f %10.0f %8s\n", page + 3, rate, load, met ? "ok" : "MISSED");
        std::fflush(stdout);
        if (!met)
            exitCode = 2;
    }
    window.logReplay()->close();
    return exitCode;
}
