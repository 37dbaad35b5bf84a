// SPDX-License-Identifier: GPL-3.0-or-later
// Prints what tracers cost a command stream: 8 x 8-sized exchanges (empty
// request, 753-byte answer) over an in-memory loopback driver,
//   (a) with a Tracer installed whose recorder is closed and whose viewer is
//       disabled (the program with no trace window open and nothing being
//       recorded), against the same stream without a trace sink: ratio of
//       the exchange rates, goal >= 0.98 (exit code 1 when missed);
//   (b) for information, with the viewer enabled, and with the recorder
//       writing a trace file.
//
// The command has an XML form (its answer as an out-property), so an idle
// tracer that let the stream build telegrams would show at once. The two
// configurations alternate in short runs on the same stream and command
// (ABBA, so that drift of the machine's load hits both alike); the figure
// is the median of the per-pair ratios. Rates are exchanges per second of
// the thread's own CPU time: the exchanges never wait, and on a shared
// machine wall time would mostly measure the other processes (wall-clock
// rates are printed beside it).
//
// Usage: bench_tracing [pairs, default 101] [exchanges per run, default 20000]

#include "loopbackdriver.h"
#include "resultscomobject.h"

#include "Communication/comobjecthelper.h"
#include "Communication/comstream.h"
#include "Communication/ixmlserializable.h"
#include "Tracing/tracer.h"
#include "Tracing/tracerecorder.h"
#include "Tracing/traceviewer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using KelCore::Communication::ComStream;
using KelCore::Tracing::Tracer;

namespace {

constexpr double Goal = 0.98;

// The results-shaped command with a telegram: its answer as hexadecimal text.
class TracedResults : public ResultsComObject, public KelCore::Communication::IXmlSerializable
{
public:
    bool deserialize(unsigned char* buffer, unsigned int length) override
    {
        itsAnswer = QByteArray(reinterpret_cast<const char*>(buffer), int(length));
        return ResultsComObject::deserialize(buffer, length);
    }
    bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) override
    {
        if (!xml)
            return false;
        KelCore::Communication::ComObjectHelper::writeOpeningTag(this, xml, telegramType == 0 ? 0 : 1);
        xml->writeStartElement(QStringLiteral("GetResults"));
        if (telegramType != 0)
            KelCore::Communication::ComObjectHelper::writeValue(
                xml, QStringLiteral("Data"), QString::fromLatin1(itsAnswer.toHex()), QString(), true);
        xml->writeEndElement();
        KelCore::Communication::ComObjectHelper::writeClosingTag(xml);
        return true;
    }
    bool xmlDeserialize(QXmlStreamReader*) override { return false; }

private:
    QByteArray itsAnswer;
};

qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Rates
{
    double cpu = -1;  // exchanges per second of the thread's CPU time
    double wall = -1; // exchanges per second of wall time
};

struct Bench
{
    LoopbackDriver driver;
    ComStream stream{&driver, ComStream::theImmediateFlushPolicy};
    TracedResults results;
    Tracer tracer;

    // Of one run; negative when an exchange failed.
    Rates run(int exchanges)
    {
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuStart = threadCpuNanoseconds();
        for (int i = 0; i < exchanges; ++i) {
            if (!stream.execute(&results) || results.error().isError())
                return Rates();
        }
        const qint64 cpu = std::max<qint64>(1, threadCpuNanoseconds() - cpuStart);
        return {exchanges / (cpu / 1e9), exchanges / (timer.nsecsElapsed() / 1e9)};
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values[size_t(q * double(values.size() - 1) + 0.5)];
}

// Mean rate of a few runs in one configuration, for the information lines.
double rateOf(Bench& bench, int runs, int exchanges)
{
    std::vector<double> rates;
    for (int i = 0; i < runs; ++i)
        rates.push_back(bench.run(exchanges).cpu);
    return median(rates);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 101;
    const int exchanges = argc > 2 ? std::max(100, std::atoi(argv[2])) : 20000;

    Bench bench;
    if (!bench.stream.open()) {
        std::fprintf(stderr, "bench_tracing: the stream did not open\n");
        return 1;
    }
    // Installed, nothing watching, nothing recording.
    bench.tracer.viewer()->setEnabled(false);
    bench.tracer.setComExecutor(&bench.stream);

    const auto absent = [&]() -> Rates {
        bench.stream.setTracer(nullptr);
        return bench.run(exchanges);
    };
    const auto idle = [&]() -> Rates {
        bench.stream.setTracer(&bench.tracer);
        return bench.run(exchanges);
    };
    // Warm-up of both paths.
    absent();
    idle();

    std::vector<double> absentRates;
    std::vector<double> idleRates;
    std::vector<double> ratios;
    std::vector<double> absentWall;
    std::vector<double> idleWall;
    std::vector<double> wallRatios;
    for (int i = 0; i < pairs; ++i) {
        Rates a;
        Rates b;
        if (i % 2 == 0) {
            a = absent();
            b = idle();
        } else {
            b = idle();
            a = absent();
        }
        if (a.cpu <= 0 || b.cpu <= 0) {
            std::fprintf(stderr, "bench_tracing: an exchange failed\n%s\n", qPrintable(bench.stream.error().message()));
            return 1;
        }
        absentRates.push_back(a.cpu);
        idleRates.push_back(b.cpu);
        ratios.push_back(b.cpu / a.cpu);
        absentWall.push_back(a.wall);
        idleWall.push_back(b.wall);
        wallRatios.push_back(b.wall / a.wall);
    }
    const double ratio = median(ratios);

    std::printf("8 x 8-sized exchanges (answer %u bytes) through a command stream over a loopback driver, "
                "%d pairs of runs of %d exchanges\n",
                ResultsComObject::AnswerSize, pairs, exchanges);
    std::printf("  tracing absent:                         %9.0f exchanges/s of CPU time (median; wall clock %.0f)\n",
                median(absentRates), median(absentWall));
    std::printf("  tracers installed, nothing recording:   %9.0f exchanges/s of CPU time (median; wall clock %.0f)\n",
                median(idleRates), median(idleWall));
    std::printf("  ratio installed/absent: median %.4f (quartiles %.4f .. %.4f; goal >= %.2f); wall clock %.4f\n",
                ratio, quantile(ratios, 0.25), quantile(ratios, 0.75), Goal, median(wallRatios));

    // What tracing costs while a window shows it or a file records it.
    const int runs = 9;
    bench.stream.setTracer(&bench.tracer);
    bench.tracer.viewer()->setEnabled(true);
    bench.tracer.viewer()->setMaxCommandCount(10000, 1000);
    const double viewing = rateOf(bench, runs, exchanges / 10);
    bench.tracer.viewer()->setEnabled(false);
    QTemporaryDir dir;
    double recording = -1;
    if (dir.isValid() && bench.tracer.recorder()->open(dir.filePath(QStringLiteral("bench.xml")))) {
        recording = rateOf(bench, runs, exchanges / 10);
        bench.tracer.recorder()->close();
    }
    std::printf("  (information) viewer enabled:           %9.0f exchanges/s of CPU time\n", viewing);
    std::printf("  (information) recording to a file:      %9.0f exchanges/s of CPU time\n", recording);
    std::printf("checksum %llu\n", bench.results.checksum());

    if (ratio < Goal) {
        std::printf("GOAL MISSED: idle tracers cost the stream %.1f %%\n", (1 - ratio) * 100);
        return 1;
    }
    return 0;
}
