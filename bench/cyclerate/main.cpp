// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the measurement cycles per second that the main window reaches in
// continuous mode against the simulated module (nimbus-evm-sim, NimbusC,
// started here as a child process, 1000 us per packet), counting only cycles
// whose results frame was decoded without error, for three set-ups:
//   8 x 8 (no histograms)                 goal: at least 29 per second
//   3 x 3 with the reference histogram
//   4 x 4 with all long-range histograms
// Beside each: the packets one cycle needed on the module link (counted at
// the command stream), the link time they model, and the rate that link time
// alone allows; the 33 ms timer allows 30.3 cycles per second.
//
// Then 8 x 8 again, in interleaved blocks (ABBA BAAB), with the stack's
// tracers installed on both streams but nothing recording or showing (as the
// program runs by default) against tracing absent (no trace sink on the
// streams): the cycle rate ratio, goal at least 0.98, and the time per cycle
// beside it. For information, the same with the trace window's viewer on.
//
// At the end the frames decoded over the whole run are compared with the
// results requests the simulator answered: they must be equal. Exit code 2
// when a goal is missed, 3 when the counts differ or the simulator did not
// end cleanly.
//
// Usage (needs a display): xvfb-run -a bench_cyclerate [seconds per set-up, default 10]

#include "countingdriver.h"
#include "evmsimprocess.h"
#include "windowbench.h"
#include "windowcycles.h"

#include "Communication/comstream.h"
#include "Tracing/tracer.h"
#include "Tracing/traceviewer.h"
#include "mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int PacketIntervalUs = 1000;
constexpr int WarmUpMs = 2000;
constexpr double TracingRatioGoal = 0.98;

struct Setup
{
    const char* name;
    const char* zoneMode;
    bool longRange;
    bool longReference;
    double goal; // cycles per second, 0: none
};

const Setup Setups[] = {
    {"8 x 8", "8 x 8", false, false, 29.0},
    {"3 x 3 + reference histogram", "3 x 3", false, true, 0.0},
    {"4 x 4 + long-range histograms", "4 x 4", true, false, 0.0},
};

struct CycleStatistics
{
    long long cycles = 0; // cycles whose results frame was decoded
    long long failed = 0; // cycles that ran but decoded no frame
    long long packets = 0;
    qint64 busyNs = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    EvmSimProcess simulator(QStringLiteral(NIMBUS_EVM_SIM_PATH));
    if (!startNimbusC(simulator, PacketIntervalUs, "bench_cyclerate"))
        return 1;

    int exitCode = 0;
    {
        MainWindow window;
        window.show();
        if (!waitForNimbusC(window)) {
            std::fprintf(stderr, "bench_cyclerate: the module was not activated\n");
            simulator.kill();
            return 1;
        }

        KelCore::Communication::ComStream* stream = window.controlLogic().moduleStream();
        auto* realDriver = dynamic_cast<KelCore::Communication::ComDriver*>(stream->comDriver());
        CountingDriver counting(realDriver);
        stream->setComDriver(&counting);

        CycleStatistics statistics;
        WindowBench::DecodedCycles decoded(window);
        long long packetsAtStart = 0;
        decoded.started = [&] { packetsAtStart = counting.packets(); };
        decoded.decoded = [&] { statistics.packets += counting.packets() - packetsAtStart; };
        // The window's counts, with the packets beside them.
        auto measured = [&] {
            CycleStatistics result = statistics;
            result.cycles = decoded.cycles;
            result.failed = decoded.failed;
            result.busyNs = decoded.busyNs;
            return result;
        };
        auto resetStatistics = [&] {
            statistics = CycleStatistics();
            decoded.reset();
        };

        std::printf("Main window measurement cycles, continuous mode, nimbus-evm-sim NimbusC, %d us per packet, "
                    "%d s per set-up\n",
                    PacketIntervalUs, seconds);
        std::printf("timer limit: %.1f cycles/s (33 ms)\n\n", 1000.0 / MainWindow::MeasurementIntervalMs);
        std::printf("%-32s %10s %10s %12s %12s %14s %8s %8s\n", "set-up", "cycles/s", "cycle ms", "packets", "link ms",
                    "link-limited/s", "failed", "goal");
        for (const Setup& setup : Setups) {
            WindowBench::choose(window, setup.zoneMode, setup.longRange, setup.longReference);
            WindowBench::setContinuous(window, true);
            runEventLoop(WarmUpMs);

            resetStatistics();
            QElapsedTimer wall;
            wall.start();
            runEventLoop(seconds * 1000);
            const double elapsed = wall.nsecsElapsed() / 1e9;
            const CycleStatistics result = measured();
            WindowBench::setContinuous(window, false);
            runEventLoop(200);

            const double rate = result.cycles / elapsed;
            const double cycleMs = result.cycles ? result.busyNs / 1e6 / result.cycles : 0.0;
            const double packets = result.cycles ? double(result.packets) / result.cycles : 0.0;
            const double linkMs = packets * PacketIntervalUs / 1000.0;
            const double linkLimited = linkMs > 0 ? 1000.0 / linkMs : 0.0;
            const bool met = setup.goal <= 0 || rate >= setup.goal;
            char goal[16] = "-";
            if (setup.goal > 0)
                std::snprintf(goal, sizeof goal, ">= %.0f %s", setup.goal, met ? "ok" : "MISSED");
            std::printf("%-32s %10.2f %10.2f %12.1f %12.1f %14.2f %8lld %8s\n", setup.name, rate, cycleMs, packets,
                        linkMs, linkLimited, result.failed, goal);
            std::fflush(stdout);
            if (!met)
                exitCode = 2;
        }
        // Tracers installed but idle against tracing absent.
        ControlLogic& logic = window.controlLogic();
        auto setTracing = [&](bool installed) {
            stream->setTracer(installed ? logic.moduleTracer() : nullptr);
            logic.controlStream()->setTracer(installed ? logic.controlTracer() : nullptr);
        };
        struct Condition
        {
            long long cycles = 0;
            qint64 busyNs = 0;
            double seconds = 0;
            double rate() const { return seconds > 0 ? cycles / seconds : 0.0; }
            double cycleMs() const { return cycles ? busyNs / 1e6 / cycles : 0.0; }
        };
        auto measureBlock = [&](Condition& condition, int milliseconds) {
            resetStatistics();
            QElapsedTimer wall;
            wall.start();
            runEventLoop(milliseconds);
            condition.seconds += wall.nsecsElapsed() / 1e9;
            condition.cycles += decoded.cycles;
            condition.busyNs += decoded.busyNs;
        };
        WindowBench::choose(window, "8 x 8", false, false);
        WindowBench::setContinuous(window, true);
        runEventLoop(WarmUpMs);
        Condition absent;
        Condition idle;
        const int blockMs = std::max(500, seconds * 1000 / 4);
        for (bool installed : {false, true, true, false, true, false, false, true}) {
            setTracing(installed);
            runEventLoop(100); // a cycle under way ends under the condition it started in
            measureBlock(installed ? idle : absent, blockMs);
        }
        setTracing(true);
        Condition viewing;
        logic.moduleTracer()->viewer()->setEnabled(true);
        logic.controlTracer()->viewer()->setEnabled(true);
        measureBlock(viewing, blockMs * 2);
        logic.moduleTracer()->viewer()->setEnabled(false);
        logic.controlTracer()->viewer()->setEnabled(false);
        WindowBench::setContinuous(window, false);
        runEventLoop(200);

        const double ratio = absent.rate() > 0 ? idle.rate() / absent.rate() : 0.0;
        const bool tracingMet = ratio >= TracingRatioGoal;
        std::printf("\n8 x 8, tracers installed but idle against tracing absent (interleaved blocks, %.1f s each "
                    "condition)\n",
                    absent.seconds);
        std::printf("%-40s %10.2f cycles/s %8.2f ms per cycle\n", "tracing absent:", absent.rate(), absent.cycleMs());
        std::printf("%-40s %10.2f cycles/s %8.2f ms per cycle\n", "tracers installed, nothing recording:", idle.rate(),
                    idle.cycleMs());
        std::printf("ratio installed/absent: cycle rate %.4f (goal >= %.2f) %s; time per cycle %.3fx\n", ratio,
                    TracingRatioGoal, tracingMet ? "ok" : "MISSED",
                    absent.cycleMs() > 0 ? idle.cycleMs() / absent.cycleMs() : 0.0);
        std::printf("%-40s %10.2f cycles/s %8.2f ms per cycle\n",
                    "(information) trace window's viewers on:", viewing.rate(), viewing.cycleMs());
        std::fflush(stdout);
        if (!tracingMet)
            exitCode = 2;

        stream->setComDriver(realDriver);
        std::printf("\n");
        if (!stopAndCompareResults(simulator, decoded.decodedInAll))
            exitCode = 3;
    }
    return exitCode;
}
