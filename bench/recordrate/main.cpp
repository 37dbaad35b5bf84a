// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the frames per second that nimbus-evm-record reaches in 8 x 8
// against the simulated module (nimbus-evm-sim, NimbusC, 1000 us per packet,
// a child process), next to the cycles per second of the program's main
// window in continuous mode against the same module, and both as a share of
// the limit: the 33 ms timer (30.3 per second) or the link, whichever is
// lower. The link limit comes from the answers actually recorded: the
// packets of one request and of one results answer of the recorded length
// (1 + ceil((5 + length) / 61)), at the packet interval each.
//
// The recorder's rate is taken from its own log: the "#OBJ" records of new
// frames over the span of their timestamps, so its start-up does not count.
// Goal: the recorder reaches at least 98 % of the limit. Exit code 2 when it
// does not, 3 when the recorder failed or the simulator did not end cleanly,
// 1 when the set-up did not come up.
//
// Usage (needs a display for the window): xvfb-run -a bench_recordrate [seconds each, default 10]

#include "countingdriver.h"
#include "evmsimprocess.h"
#include "windowbench.h"
#include "windowcycles.h"

#include "mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int PacketIntervalUs = 1000;
constexpr int PacketPayload = CountingDriver::PacketPayload;
constexpr int FrameHeader = CountingDriver::FrameHeader;
constexpr int WarmUpMs = 2000;
constexpr double Goal = 0.98;

struct Recording
{
    bool ok = false;
    long long frames = 0;
    double framesPerSecond = 0.0;
    int answerLength = 0; // payload bytes of a results answer
};

// The recorder on a lab machine: no display, its log in a file.
Recording record(int seconds)
{
    Recording recording;
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("recording.csv"));
    QProcess recorder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    recorder.setProcessEnvironment(environment);
    recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    recorder.start(QStringLiteral(NIMBUS_EVM_RECORD_PATH),
                   {QStringLiteral("--mode"), QStringLiteral("8x8"), QStringLiteral("--seconds"),
                    QString::number(seconds), QStringLiteral("--output"), path});
    if (!recorder.waitForFinished((seconds + 30) * 1000) || recorder.exitStatus() != QProcess::NormalExit
        || recorder.exitCode() != 0) {
        recorder.kill();
        std::fprintf(stderr, "bench_recordrate: nimbus-evm-record failed (exit code %d)\n", recorder.exitCode());
        return recording;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return recording;
    qint64 first = -1;
    qint64 last = -1;
    QMap<int, int> answerLengths;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        const bool objects = line.startsWith("#OBJ;") && !line.startsWith("#OBJ;Timestamp");
        if (objects) {
            const qint64 timestamp = line.mid(5, line.indexOf(';', 5) - 5).toLongLong();
            if (first < 0)
                first = timestamp;
            last = timestamp;
            ++recording.frames;
        } else if (line.startsWith("#RES;") && !line.startsWith("#RES;Timestamp")) {
            // Timestamp, transaction ID (the answer's first byte), then the other bytes.
            ++answerLengths[line.trimmed().count(';') - 1];
        }
    }
    // The first frame after the configuration may still be one of the
    // sensor's previous mode: the length most answers had.
    for (auto length = answerLengths.cbegin(); length != answerLengths.cend(); ++length)
        if (length.value() > answerLengths.value(recording.answerLength))
            recording.answerLength = length.key();
    if (recording.frames < 2 || last <= first)
        return recording;
    recording.framesPerSecond = (recording.frames - 1) * 1000.0 / double(last - first);
    recording.ok = true;
    return recording;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;

    EvmSimProcess simulator(QStringLiteral(NIMBUS_EVM_SIM_PATH));
    if (!startNimbusC(simulator, PacketIntervalUs, "bench_recordrate"))
        return 1;

    // The recorder first, alone with the module; then the window.
    const Recording recording = record(seconds);

    double windowRate = 0.0;
    long long windowFailed = 0;
    {
        MainWindow window;
        window.show();
        if (!waitForNimbusC(window)) {
            std::fprintf(stderr, "bench_recordrate: the window did not activate the module\n");
            simulator.kill();
            return 1;
        }
        WindowBench::DecodedCycles decoded(window);
        WindowBench::choose(window, "8 x 8", false, false);
        WindowBench::setContinuous(window, true);
        runEventLoop(WarmUpMs);
        decoded.reset();
        QElapsedTimer wall;
        wall.start();
        runEventLoop(seconds * 1000);
        windowRate = decoded.cycles / (wall.nsecsElapsed() / 1e9);
        windowFailed = decoded.failed;
        WindowBench::setContinuous(window, false);
        runEventLoop(200);
    }
    simulator.stop();

    const double timerLimit = 1000.0 / MeasurementCycle::IntervalMs;
    const int packets =
        recording.answerLength > 0 ? 1 + (FrameHeader + recording.answerLength + PacketPayload - 1) / PacketPayload : 0;
    const double linkLimit = packets > 0 ? 1e6 / (packets * double(PacketIntervalUs)) : 0.0;
    const double limit = linkLimit > 0 ? std::min(timerLimit, linkLimit) : timerLimit;

    std::printf("nimbus-evm-record and the main window, 8 x 8, nimbus-evm-sim NimbusC, %d us per packet, %d s each\n",
                PacketIntervalUs, seconds);
    std::printf("timer limit: %8.2f per s (%d ms)\n", timerLimit, MeasurementCycle::IntervalMs);
    std::printf("link limit:  %8.2f per s (%d packets per cycle for a %d-byte results answer)\n", linkLimit, packets,
                recording.answerLength);
    std::printf("limit:       %8.2f per s (the lower)\n\n", limit);
    std::printf("%-22s %12s %10s %8s %s\n", "", "frames/s", "of limit", "failed", "goal");
    const double recorderShare = recording.framesPerSecond / limit;
    const bool met = recording.ok && recorderShare >= Goal;
    std::printf("%-22s %12.2f %9.1f%% %8s >= %.0f%% %s (%lld frames)\n", "nimbus-evm-record", recording.framesPerSecond,
                100.0 * recorderShare, "-", 100.0 * Goal, met ? "ok" : "MISSED", recording.frames);
    std::printf("%-22s %12.2f %9.1f%% %8lld (information)\n", "main window", windowRate, 100.0 * windowRate / limit,
                windowFailed);
    std::printf("\nsimulator %s\n", simulator.answeredLine().constData());
    std::fflush(stdout);
    if (!recording.ok || !simulator.endedCleanly())
        return 3;
    return met ? 0 : 2;
}
