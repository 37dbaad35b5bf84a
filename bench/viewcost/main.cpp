// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the processor time the main window spends while it measures in
// continuous mode against the simulated module (nimbus-evm-sim, NimbusC,
// started here as a child process, 1000 us per packet), per tab shown (Main,
// 2D, 3D, Interrupt) and zone mode (3 x 3 with the reference histogram, 8 x 8),
// next to the cycle rate reached. The figure is the process's own processor
// time (user + system, all threads, from getrusage) per second of wall time,
// in percent of one core: unlike wall time it stays honest on a machine that
// other work keeps busy, so the load average is printed beside it. The
// simulator is another process and not counted; neither is the X server.
//
// Goals, 8 x 8 (the 3D view on the software renderer is what a machine
// without a GPU pays):
//   Main <= 8 %, 2D <= 10 %, 3D <= 30 % of one core, each at >= 30 cycles/s.
// A first row shows the window with the measurement stopped, the floor under
// every other figure. At the end the frames decoded over the whole run are
// compared with the results requests the simulator answered: they must be
// equal. Exit code 2 when a goal is missed, 3 when the counts differ or the
// simulator did not end cleanly.
//
// Usage (needs a display; under xvfb-run Mesa renders in software):
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench_viewcost [seconds per row, default 10] [tab]
// With a tab name (Main, 2D, 3D, Interrupt) only that tab's rows run, for a profiler.

#include "evmsimprocess.h"
#include "windowbench.h"

#include "distanceplot3d.h"
#include "mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPushButton>
#include <QTabWidget>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int PacketIntervalUs = 1000;
constexpr int WarmUpMs = 2000;
constexpr double CycleGoal = 30.0;

struct Tab
{
    const char* name;
    const char* page; // object name of the tab's page
};

const Tab Tabs[] = {
    {"Main", "tabMain"},
    {"2D", "tab2D"},
    {"3D", "tab3D"},
    {"Interrupt", "tabInterrupt"},
};

struct Mode
{
    const char* name;
    const char* zoneMode;
    bool longReference;
    // Processor time goals per tab, percent of one core; 0: none.
    double goals[4];
};

const Mode Modes[] = {
    {"3 x 3", "3 x 3", true, {0, 0, 0, 0}},
    {"8 x 8", "8 x 8", false, {8, 10, 30, 0}},
};

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? fields[0] + ' ' + fields[1] + ' ' + fields[2] : QByteArray("?");
}

QByteArray openGlRenderer()
{
    QOpenGLContext context;
    QOffscreenSurface surface;
    if (!context.create())
        return "none";
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface))
        return "none";
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QByteArray name = renderer ? QByteArray(renderer) : QByteArray("unknown");
    context.doneCurrent();
    return name;
}

// Counts the pictures the 3D view renders (one per update request it serves).
class RenderCounter : public QObject
{
public:
    long long renders = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++renders;
        return false;
    }
};

struct Sample
{
    double cyclesPerSecond = 0;
    double rendersPerSecond = 0;
    double cpuPercent = 0;
    double cpuMsPerCycle = 0;
    long long failed = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const QString onlyTab = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    EvmSimProcess simulator(QStringLiteral(NIMBUS_EVM_SIM_PATH));
    if (!startNimbusC(simulator, PacketIntervalUs, "bench_viewcost"))
        return 1;

    int exitCode = 0;
    {
        MainWindow window;
        window.show();
        if (!waitForNimbusC(window)) {
            std::fprintf(stderr, "bench_viewcost: the module was not activated\n");
            simulator.kill();
            return 1;
        }

        auto* start = window.findChild<QPushButton*>(QStringLiteral("pbStart"));
        auto* run = window.findChild<QCheckBox*>(QStringLiteral("cbContinuousMode"));
        auto* pixels = window.findChild<QComboBox*>(QStringLiteral("cbPixels"));
        auto* longRange = window.findChild<QCheckBox*>(QStringLiteral("cbLongRange"));
        auto* longReference = window.findChild<QCheckBox*>(QStringLiteral("cbLongReference"));
        auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabWidget"));

        RenderCounter renderCounter;
        if (window.distancePlot3D())
            window.distancePlot3D()->installEventFilter(&renderCounter);
        long long decoded = 0;
        long long failed = 0;
        long long decodedInAll = 0;
        // The cycle resets the results command before it runs it, so a raw
        // length after the click tells that this cycle's answer was decoded.
        QObject::connect(start, &QPushButton::clicked, [&] {
            if (window.resultsCommand().rawLength() == 0) {
                ++failed;
                return;
            }
            ++decoded;
            ++decodedInAll;
        });
        const auto measure = [&] {
            runEventLoop(WarmUpMs);
            decoded = 0;
            failed = 0;
            renderCounter.renders = 0;
            QElapsedTimer wall;
            const double cpuStart = processCpuSeconds();
            wall.start();
            runEventLoop(seconds * 1000);
            const double elapsed = wall.nsecsElapsed() / 1e9;
            const double cpu = processCpuSeconds() - cpuStart;
            Sample sample;
            sample.cyclesPerSecond = decoded / elapsed;
            sample.rendersPerSecond = renderCounter.renders / elapsed;
            sample.cpuPercent = 100.0 * cpu / elapsed;
            sample.cpuMsPerCycle = decoded ? 1000.0 * cpu / decoded : 0.0;
            sample.failed = failed;
            return sample;
        };

        std::printf("Processor time of the main window per tab, continuous mode, nimbus-evm-sim NimbusC, "
                    "%d us per packet, %d s per row\n",
                    PacketIntervalUs, seconds);
        std::printf("OpenGL renderer: %s; 3D view %d samples per pixel; window %d x %d; timer limit %.1f cycles/s\n",
                    openGlRenderer().constData(),
                    window.distancePlot3D() ? window.distancePlot3D()->format().samples() : -1, window.width(),
                    window.height(), 1000.0 / MainWindow::MeasurementIntervalMs);
        std::printf("load average at start: %s\n\n", loadAverage().constData());
        std::printf("%-8s %-10s %10s %12s %14s %12s %8s %16s %16s\n", "mode", "tab", "cycles/s", "CPU % core",
                    "CPU ms/cycle", "3D frames/s", "failed", "goal", "load average");

        if (onlyTab.isEmpty()) {
            pixels->setCurrentIndex(pixels->findText(QStringLiteral("8 x 8")));
            tabs->setCurrentIndex(tabs->indexOf(window.findChild<QWidget*>(QStringLiteral("tabMain"))));
            const Sample idle = measure();
            std::printf("%-8s %-10s %10s %12.1f %14s %12.1f %8s %16s %16s\n", "8 x 8", "stopped", "-", idle.cpuPercent,
                        "-", idle.rendersPerSecond, "-", "-", loadAverage().constData());
            std::fflush(stdout);
        }

        for (const Mode& mode : Modes) {
            QWidget* mainPage = window.findChild<QWidget*>(QStringLiteral("tabMain"));
            tabs->setCurrentIndex(tabs->indexOf(mainPage));
            pixels->setCurrentIndex(pixels->findText(QString::fromLatin1(mode.zoneMode)));
            // Histograms as far as they keep the cycle at the timer's pace.
            longRange->setChecked(false);
            longReference->setChecked(mode.longReference);
            run->setChecked(true);
            for (int t = 0; t < 4; ++t) {
                const Tab& tab = Tabs[t];
                if (!onlyTab.isEmpty() && onlyTab != QLatin1String(tab.name))
                    continue;
                const int index = tabs->indexOf(window.findChild<QWidget*>(QString::fromLatin1(tab.page)));
                if (index < 0) {
                    std::printf("%-8s %-10s %10s %12s %14s %12s %8s %16s\n", mode.name, tab.name, "-", "-", "-", "-",
                                "-", "(no such tab)");
                    continue;
                }
                tabs->setCurrentIndex(index);
                const Sample sample = measure();
                const double goal = mode.goals[t];
                char goalText[32] = "-";
                if (goal > 0) {
                    const bool met = sample.cpuPercent <= goal && sample.cyclesPerSecond >= CycleGoal;
                    std::snprintf(goalText, sizeof goalText, "<= %.0f%% %s", goal, met ? "ok" : "MISSED");
                    if (!met)
                        exitCode = 2;
                }
                std::printf("%-8s %-10s %10.2f %12.1f %14.2f %12.1f %8lld %16s %16s\n", mode.name, tab.name,
                            sample.cyclesPerSecond, sample.cpuPercent, sample.cpuMsPerCycle, sample.rendersPerSecond,
                            sample.failed, goalText, loadAverage().constData());
                std::fflush(stdout);
            }
            run->setChecked(false);
            runEventLoop(200);
        }
        std::printf("\ngoals: 8 x 8 at >= %.0f cycles/s; a row without a goal is shown for comparison\n", CycleGoal);

        if (!stopAndCompareResults(simulator, decodedInAll))
            exitCode = 3;
    }
    return exitCode;
}
