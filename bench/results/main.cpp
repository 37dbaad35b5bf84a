// SPDX-License-Identifier: GPL-3.0-or-later
// Prints how many 8 x 8 result frames (753-byte answers, four sub-captures)
// GetResultsCommand decodes per second, as the measurement loop runs it
// (reset, decode, read every zone), without and with the de-scattering
// filter, and with the log records on top.
//
// Usage: bench_results [seconds per measurement, default 2]

#include "getresultscommand.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace {

struct Figure
{
    long long frames;
    double seconds;
    double cpuSeconds;
};

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

Figure measure(double seconds, const std::function<bool()>& frame)
{
    const int batch = 1000;
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = threadCpuSeconds();
    long long count = 0;
    while (timer.nsecsElapsed() < static_cast<qint64>(seconds * 1e9)) {
        for (int i = 0; i < batch; ++i) {
            if (!frame())
                return {-1, 0, 0};
        }
        count += batch;
    }
    return {count, timer.nsecsElapsed() / 1e9, threadCpuSeconds() - cpuStart};
}

// Wall-clock rate, and the rate per second of processor time actually
// received, which is what a core of our own would deliver on a busy machine.
void report(const char* name, const Figure& figure)
{
    if (figure.frames < 0) {
        std::printf("%-40s FAILED\n", name);
        return;
    }
    const double perSecond = figure.frames / figure.seconds;
    const double perCpuSecond = figure.frames / figure.cpuSeconds;
    std::printf("%-40s %10.0f frames/s wall  %10.0f frames/s CPU  (%.2f us CPU/frame)\n", name, perSecond, perCpuSecond,
                1e6 / perCpuSecond);
}

// A busy scene: every result carries an object, the second objects mostly
// weak echoes near the first, so the filter has work to do.
std::vector<unsigned char> makeAnswer()
{
    std::vector<unsigned char> answer(753, 0);
    const int subFrameLength = 188;
    unsigned int seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int sub = 0; sub < 4; ++sub) {
        unsigned char* s = answer.data() + 1 + sub * subFrameLength;
        s[0] = static_cast<unsigned char>(0x40 + sub);
        s[1] = 31;
        for (int k = 0; k < 36; ++k) {
            unsigned char* r = s + 20 + 3 * k;
            const unsigned int distance = k < 18 ? 300 + next() % 4000 : 300 + next() % 4200;
            r[0] = static_cast<unsigned char>(k < 18 ? 60 + next() % 120 : 5 + next() % 60);
            r[1] = static_cast<unsigned char>(distance & 0xFF);
            r[2] = static_cast<unsigned char>(distance >> 8);
        }
    }
    return answer;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    std::vector<unsigned char> answer = makeAnswer();
    GetResultsCommand command;
    command.setZoneColumns(8);
    command.setZoneRows(8);
    unsigned int identity = 0;
    unsigned long long sink = 0;

    auto decode = [&]() {
        // A new frame every time, as in continuous measurement.
        ++identity;
        for (int i = 0; i < 4; ++i)
            answer[16 + i] = static_cast<unsigned char>(identity >> (8 * i));
        command.resetResults();
        return command.deserialize(answer.data(), static_cast<unsigned int>(answer.size()));
    };
    auto readZones = [&]() {
        for (int zone = 0; zone < 64; ++zone) {
            const auto z = static_cast<uint8_t>(zone);
            sink += command.object0Distance(z) + command.object0Confidence(z) + command.object1Distance(z)
                    + command.object1Confidence(z);
        }
    };

    std::printf("8 x 8 result frames, %.1f s per figure\n", seconds);
    report("decode", measure(seconds, [&]() {
               if (!decode())
                   return false;
               readZones();
               return true;
           }));
    report("decode + de-scattering", measure(seconds, [&]() {
               if (!decode())
                   return false;
               command.applyDescatteringFilter();
               readZones();
               return true;
           }));
    report("decode + de-scattering + log records", measure(seconds, [&]() {
               if (!decode())
                   return false;
               command.applyDescatteringFilter();
               readZones();
               sink += static_cast<unsigned long long>(command.resultRecords().size());
               return true;
           }));
    std::printf("(checksum %llu)\n", sink);
    return 0;
}
