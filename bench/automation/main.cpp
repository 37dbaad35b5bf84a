// SPDX-License-Identifier: GPL-3.0-or-later
// Prints, against the simulated module (nimbus-evm-sim, NimbusC, started here
// as a child process, 1000 us per packet) in the 8 x 8 mode, with the main
// window and its automation server on 127.0.0.1:39998:
//   1. the round trip of "(M1)" to the "#RES" line of its frame, over many
//      requests sent at spread-out moments; goal: the median and the 90th
//      percentile at most one timer period (33 ms) plus the link time of the
//      results exchange (its packets counted at the command stream);
//   2. results records per second delivered to a client that keeps four
//      "(M1)" requests waiting, as the Python client does; goal: at least 29;
//   3. the cycle rate in continuous mode with file logging on and off, in
//      alternating rounds; goal: ratio on / off at least 0.98.
// The client is a thread of this process with a blocking socket. Exit code
// 2 when a goal is missed, 1 when the set-up failed.
//
// Usage (needs a display): xvfb-run -a bench_automation [seconds per figure, default 10]

#include "countingdriver.h"
#include "evmsimprocess.h"
#include "windowbench.h"

#include "Communication/comstream.h"
#include "automation.h"
#include "mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int PacketIntervalUs = 1000;
constexpr double TimerPeriodMs = 33.0;

using Clock = std::chrono::steady_clock;

// A blocking line client of the automation server.
class LineClient
{
public:
    bool connect()
    {
        itsFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(39998);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        ::setsockopt(itsFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return ::connect(itsFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~LineClient()
    {
        if (itsFd >= 0)
            ::close(itsFd);
    }
    void send(const char* text) { (void)!::send(itsFd, text, std::strlen(text), MSG_NOSIGNAL); }
    // The next line, without its line end; false on a timeout or the end.
    bool readLine(std::string* line, int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t end = itsBuffer.find("\r\n");
            if (end != std::string::npos) {
                line->assign(itsBuffer, 0, end);
                itsBuffer.erase(0, end + 2);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p{itsFd, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0)
                continue;
            char chunk[65536];
            const ssize_t n = ::recv(itsFd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            itsBuffer.append(chunk, size_t(n));
        }
    }
    // Reads until a line starting with `prefix`; false when none came in time.
    bool readUntil(const char* prefix, int timeoutMs, std::string* found = nullptr)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string line;
        while (Clock::now() < deadline) {
            const int left =
                int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (!readLine(&line, std::max(1, left)))
                return false;
            if (line.rfind(prefix, 0) == 0) {
                if (found)
                    *found = line;
                return true;
            }
        }
        return false;
    }

private:
    int itsFd = -1;
    std::string itsBuffer;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// Runs `work` on a thread while the GUI thread serves the window.
void runClient(const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::thread thread([&] {
        work();
        done = true;
    });
    waitFor([&] { return done.load(); }, 600000, 10);
    thread.join();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    EvmSimProcess simulator(QStringLiteral(NIMBUS_EVM_SIM_PATH));
    if (!startNimbusC(simulator, PacketIntervalUs, "bench_automation"))
        return 1;

    int exitCode = 0;
    {
        MainWindow window;
        window.show();
        if (!waitForNimbusC(window) || !window.automation()->isListening()) {
            std::fprintf(stderr, "bench_automation: no module, or the server does not listen\n");
            return 1;
        }
        KelCore::Communication::ComStream* stream = window.controlLogic().moduleStream();
        auto* realDriver = dynamic_cast<KelCore::Communication::ComDriver*>(stream->comDriver());
        CountingDriver counting(realDriver);
        stream->setComDriver(&counting);
        auto* start = window.findChild<QPushButton*>(QStringLiteral("pbStart"));
        long long cycles = 0;
        long long packetsAtStart = 0;
        long long cyclePackets = 0;
        long long decodedCycles = 0;
        QObject::connect(start, &QPushButton::pressed, [&] { packetsAtStart = counting.packets(); });
        QObject::connect(start, &QPushButton::clicked, [&] {
            ++cycles;
            if (window.resultsCommand().rawLength() > 0) {
                ++decodedCycles;
                cyclePackets += counting.packets() - packetsAtStart;
            }
        });

        std::printf("Automation server, nimbus-evm-sim NimbusC, 8 x 8, %d us per packet, %d s per figure\n",
                    PacketIntervalUs, seconds);

        // 1 and 2: one client session.
        std::vector<double> roundTrips;
        double deliveredPerSecond = 0.0;
        bool sessionOk = false;
        runClient([&] {
            LineClient client;
            if (!client.connect() || !client.readUntil("#CAL;", 30000))
                return;
            client.send("(P3)");
            std::string settings;
            do {
                if (!client.readUntil("#ITT;", 10000, &settings))
                    return;
            } while (settings.find(";8 x 8;") == std::string::npos);

            // Requests at moments spread over the timer period.
            const auto until = Clock::now() + std::chrono::seconds(seconds);
            int i = 0;
            while (Clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20 + (i++ * 7) % 33));
                const auto sent = Clock::now();
                client.send("(M1)");
                if (!client.readUntil("#RES;", 5000))
                    return;
                roundTrips.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
                // The cycle's settings record ends it; nothing of it is left for the next request.
                if (!client.readUntil("#ITT;", 5000))
                    return;
            }

            // Four requests kept waiting.
            constexpr int Outstanding = 4;
            for (int k = 0; k < Outstanding; ++k)
                client.send("(M1)");
            long long frames = 0;
            const auto begin = Clock::now();
            const auto end = begin + std::chrono::seconds(seconds);
            while (Clock::now() < end) {
                if (!client.readUntil("#RES;", 5000))
                    return;
                ++frames;
                client.send("(M1)");
            }
            deliveredPerSecond = double(frames) / std::chrono::duration<double>(Clock::now() - begin).count();
            sessionOk = true;
        });
        if (!sessionOk) {
            std::fprintf(stderr, "bench_automation: the client session failed\n");
            simulator.kill();
            return 1;
        }
        waitFor([&] { return !window.automation()->isConnected(); }, 10000, 10);
        waitFor([&] { return window.measurementLoop().pendingMeasurements() == 0; }, 10000, 10);

        const double linkMs = decodedCycles ? double(cyclePackets) / decodedCycles * PacketIntervalUs / 1000.0 : 0.0;
        const double goalMs = TimerPeriodMs + linkMs;
        const double median = percentile(roundTrips, 0.5);
        const double p90 = percentile(roundTrips, 0.9);
        const bool roundTripMet = median <= goalMs && p90 <= goalMs;
        std::printf("\nround trip (M1) -> #RES, %zu requests: min %.1f ms, median %.1f ms, p90 %.1f ms, max %.1f ms\n",
                    roundTrips.size(), percentile(roundTrips, 0.0), median, p90, percentile(roundTrips, 1.0));
        std::printf("  goal: median and p90 <= timer period %.1f ms + link time %.1f ms (%.1f packets) = %.1f ms: %s\n",
                    TimerPeriodMs, linkMs, linkMs * 1000.0 / PacketIntervalUs, goalMs, roundTripMet ? "ok" : "MISSED");
        const bool deliveredMet = deliveredPerSecond >= 29.0;
        std::printf(
            "results records delivered with 4 requests waiting: %.2f per second (timer limit %.1f); goal >= 29: "
            "%s\n",
            deliveredPerSecond, 1000.0 / TimerPeriodMs, deliveredMet ? "ok" : "MISSED");
        std::fflush(stdout);
        if (!roundTripMet || !deliveredMet)
            exitCode = 2;

        // 3: continuous mode with and without a log file, in alternating rounds.
        QTemporaryDir dir;
        auto* run = window.findChild<QCheckBox*>(QStringLiteral("cbContinuousMode"));
        auto* saveData = window.findChild<QCheckBox*>(QStringLiteral("cbSaveData"));
        auto* dataFile = window.findChild<QLineEdit*>(QStringLiteral("leDataFile"));
        double onCycles = 0, offCycles = 0, onSeconds = 0, offSeconds = 0;
        const int rounds = 4;
        for (int round = 0; round < 2 * rounds; ++round) {
            const bool logging = round % 2 == 1;
            // A new file each round: an existing one would be asked about.
            dataFile->setText(dir.filePath(QStringLiteral("bench-%1.csv").arg(round)));
            saveData->setChecked(logging);
            if (logging != (window.logger() != nullptr)) {
                std::fprintf(stderr, "bench_automation: the log file could not be started\n");
                return 1;
            }
            run->setChecked(true);
            runEventLoop(500);
            const long long before = cycles;
            QElapsedTimer wall;
            wall.start();
            runEventLoop(seconds * 1000 / rounds);
            const double elapsed = wall.nsecsElapsed() / 1e9;
            (logging ? onCycles : offCycles) += double(cycles - before);
            (logging ? onSeconds : offSeconds) += elapsed;
            run->setChecked(false);
            saveData->setChecked(false);
            runEventLoop(100);
        }
        const double onRate = onCycles / onSeconds;
        const double offRate = offCycles / offSeconds;
        const double ratio = offRate > 0 ? onRate / offRate : 0.0;
        const bool ratioMet = ratio >= 0.98;
        std::printf("cycle rate, continuous mode: log file off %.2f/s, on %.2f/s, ratio %.3f; goal >= 0.98: %s\n",
                    offRate, onRate, ratio, ratioMet ? "ok" : "MISSED");
        if (!ratioMet)
            exitCode = 2;

        stream->setComDriver(realDriver);
        simulator.stop();
        if (!simulator.endedCleanly())
            exitCode = 1;
    }
    std::fflush(stdout);
    return exitCode;
}
