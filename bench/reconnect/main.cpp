// SPDX-License-Identifier: GPL-3.0-or-later
// Kill-and-restart soak: the main window measures 8 x 8 continuously against
// the simulated module (nimbus-evm-sim, NimbusC, a child process); at a random
// moment the simulator is ended (SIGKILL or SIGTERM, at random) and started
// again after a random 0 to 2 s. After each return the bench does what the
// user does once the window shows the module again (8 x 8, continuous mode
// on) and times, from the moment the new module is ready, the first frame
// that shows the scene in every zone: the wall about 2 m away and the person
// in front of it, every distance between 0.5 and 3.5 m. A frame the sensor
// took in its power-on configuration and the window misread as 8 x 8 does
// not count.
//
// Prints per round the time to correct distances, then the maximum, the
// median, the failures (no correct frame within the goal, or none at all
// within 15 s) and the resident memory after the first round and at the end.
// Exit code 2 when a round missed the goal of 1.5 s, 3 when the memory grew
// by more than 8 MiB, 1 when the bench could not run.
//
// Usage (needs a display): xvfb-run -a bench_reconnect [--rounds N] [--seed S]

#include "evmsimprocess.h"
#include "windowbench.h"

#include "Communication/nodestatemanager.h"
#include "controls/kelstatusfield.h"
#include "logwindow.h"
#include "mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr qint64 GoalMs = 1500;
constexpr qint64 GiveUpMs = 15000;
constexpr qint64 RssGrowthLimitKiB = 8 * 1024;
constexpr int NearestSceneMm = 500;
constexpr int FarthestSceneMm = 3500;

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Every zone of an 8 x 8 frame sees the wall or the person.
bool showsTheScene(const GetResultsCommand& results)
{
    if (!results.isResultValid() || results.zoneColumns() != 8 || results.zoneRows() != 8)
        return false;
    for (int zone = 0; zone < 64; ++zone) {
        const int distance = results.object0Distance(uint8_t(zone));
        if (results.object0Confidence(uint8_t(zone)) == 0 || distance < NearestSceneMm || distance > FarthestSceneMm)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    int rounds = 100;
    quint32 seed = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--seed") == 0)
            seed = quint32(std::strtoul(argv[i + 1], nullptr, 10));
    }
    QRandomGenerator random(seed);

    const QStringList arguments{QStringLiteral("--device-type"), QStringLiteral("c"), QStringLiteral("--serial"),
                                EvmSimProcess::uniqueSerial("reconnect")};
    EvmSimProcess simulator(QStringLiteral(NIMBUS_EVM_SIM_PATH));
    if (!simulator.start(arguments)) {
        std::fprintf(stderr, "bench_reconnect: the simulator did not get ready\n");
        return 1;
    }

    int exitCode = 0;
    {
        MainWindow window;
        window.show();
        auto* deviceType = window.findChild<KelStatusField*>(QStringLiteral("sfDeviceType"));
        auto* pixels = window.findChild<QComboBox*>(QStringLiteral("cbPixels"));
        auto* run = window.findChild<QCheckBox*>(QStringLiteral("cbContinuousMode"));
        // Only once the window offers it: an activation seen late may find
        // the module gone again.
        const auto measureEightByEight = [&] {
            const int index = pixels->findText(QStringLiteral("8 x 8"));
            if (index < 0)
                return;
            pixels->setCurrentIndex(index);
            run->setChecked(true);
        };
        // What the user does when the window shows the module again.
        QObject::connect(&window.controlLogic(), &ControlLogic::tofModuleActivated, &window, measureEightByEight,
                         Qt::QueuedConnection);
        int activations = 0;
        int losses = 0;
        QObject::connect(&window.controlLogic(), &ControlLogic::tofModuleActivated, [&] { ++activations; });
        QObject::connect(&window.controlLogic(), &ControlLogic::tofModuleDeactivated, [&] { ++losses; });
        QElapsedTimer sinceReturn;
        qint64 correctAfterMs = -1;
        QObject::connect(&window.measurementCycle(), &MeasurementCycle::resultsReceived,
                         [&](const GetResultsCommand& results) {
                             if (correctAfterMs < 0 && sinceReturn.isValid() && showsTheScene(results))
                                 correctAfterMs = sinceReturn.elapsed();
                         });

        if (!waitForNimbusC(window)) {
            std::fprintf(stderr, "bench_reconnect: the module was not activated\n");
            return 1;
        }
        measureEightByEight();
        sinceReturn.start();
        if (!waitFor([&] { return correctAfterMs >= 0; }, GiveUpMs, 5)) {
            std::fprintf(stderr, "bench_reconnect: the first module shows no correct 8 x 8 frame\n");
            return 1;
        }

        std::printf("Kill-and-restart soak: main window, 8 x 8 continuous, nimbus-evm-sim NimbusC, %d rounds "
                    "(seed %u)\n",
                    rounds, seed);
        std::printf("time from the module's return (simulator ready) to the first frame with correct distances in "
                    "all 64 zones; goal %lld ms\n\n",
                    GoalMs);
        std::printf("%6s %8s %10s %10s %12s %8s\n", "round", "signal", "down ms", "start ms", "correct ms", "result");
        std::vector<qint64> times;
        int failures = 0;
        long rssFirst = -1;
        for (int round = 1; round <= rounds; ++round) {
            // Measure for a while, then end the module at a random moment.
            runEventLoop(300 + int(random.bounded(1200)));
            const bool hard = random.bounded(2) == 0;
            if (hard)
                simulator.kill();
            else
                simulator.stop(SIGTERM);
            const int downMs = int(random.bounded(2001));
            runEventLoop(downMs);

            QElapsedTimer starting;
            starting.start();
            correctAfterMs = -1;
            if (!simulator.start(arguments)) {
                std::fprintf(stderr, "bench_reconnect: the simulator did not get ready in round %d\n", round);
                return 1;
            }
            const qint64 startMs = starting.elapsed();
            sinceReturn.start();
            waitFor([&] { return correctAfterMs >= 0; }, GiveUpMs, 5);
            const bool met = correctAfterMs >= 0 && correctAfterMs <= GoalMs;
            failures += met ? 0 : 1;
            if (correctAfterMs >= 0)
                times.push_back(correctAfterMs);
            std::printf("%6d %8s %10d %10lld %12lld %8s\n", round, hard ? "KILL" : "TERM", downMs, startMs,
                        correctAfterMs, met ? "ok" : "MISSED");
            std::fflush(stdout);
            if (correctAfterMs < 0) {
                // What the window showed, for whoever looks into it.
                QString states;
                for (const char* name : {"CONTROL_HID", "CONTROL_STREAM", "MODULE_HID", "MODULE_STREAM"}) {
                    KelCore::Communication::NodeStateManager* manager =
                        window.controlLogic().stateManager(QString::fromLatin1(name));
                    states += QStringLiteral(" %1=%2%3")
                                  .arg(QLatin1String(name))
                                  .arg(manager->lastState())
                                  .arg(manager->isActive() ? "" : " (inactive)");
                }
                std::printf("       window: device type %s, zone mode %s, continuous %s;%s\n       log: %s\n",
                            qPrintable(deviceType->text()), qPrintable(pixels->currentText()),
                            run->isChecked() ? "on" : "off", qPrintable(states),
                            qPrintable(window.logWindow()->text().right(600).replace('\n', QLatin1String(" | "))));
                measureEightByEight(); // a stuck round must not spoil the next one
            }
            window.logWindow()->on_pbClearErrorLog_clicked();
            if (round == 1)
                rssFirst = residentKiB();
        }
        const long rssEnd = residentKiB();

        std::sort(times.begin(), times.end());
        const qint64 maximum = times.empty() ? -1 : times.back();
        const qint64 median = times.empty() ? -1 : times.at(times.size() / 2);
        std::printf("\nrounds %d, correct distances again in every round: %s\n", rounds, failures == 0 ? "yes" : "NO");
        std::printf("time to correct distances: median %lld ms, max %lld ms (goal %lld ms)\n", median, maximum, GoalMs);
        std::printf("failures %d (no correct frame within %lld ms; %d rounds without one at all within %lld ms)\n",
                    failures, GoalMs, rounds - int(times.size()), GiveUpMs);
        std::printf("activations %d, deactivations %d\n", activations, losses);
        std::printf("resident memory: %ld KiB after round 1, %ld KiB at the end (growth %ld KiB, limit %lld KiB)\n",
                    rssFirst, rssEnd, rssEnd - rssFirst, RssGrowthLimitKiB);
        if (failures > 0)
            exitCode = 2;
        else if (rssFirst < 0 || rssEnd - rssFirst > RssGrowthLimitKiB)
            exitCode = 3;
        run->setChecked(false);
        runEventLoop(100);
        simulator.stop();
        if (!simulator.endedCleanly()) {
            std::printf("the simulator did not end cleanly\n");
            exitCode = exitCode ? exitCode : 1;
        }
    }
    return exitCode;
}
