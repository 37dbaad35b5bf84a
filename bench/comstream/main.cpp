// SPDX-License-Identifier: GPL-3.0-or-later
// Prints how many results-sized exchanges (request 0 bytes, answer 753 bytes)
// per second ComStream manages over an in-memory loopback driver.
//
// Usage: bench_comstream [seconds per measurement, default 2]

#include "loopbackdriver.h"
#include "resultscomobject.h"

#include "Communication/comstream.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

using KelCore::Communication::ComStream;

namespace {

// exchanges is -1 when a run stopped on a failed exchange; seconds is the time actually measured.
struct Figure
{
    long long exchanges;
    double seconds;
};

// Runs `exchange` in batches until `seconds` have passed; false stops early.
Figure measure(double seconds, const std::function<bool()>& exchange)
{
    const int batch = 1000;
    QElapsedTimer timer;
    timer.start();
    long long count = 0;
    // Time is checked only between batches of 1000, so a run overshoots by up to one batch. The
    // reported seconds therefore come from the timer, not the request.
    while (timer.nsecsElapsed() < static_cast<qint64>(seconds * 1e9)) {
        for (int i = 0; i < batch; ++i) {
            // The first failure abandons the whole measurement, and report prints it as FAILED.
            if (!exchange())
                return {-1, 0};
        }
        count += batch;
    }
    return {count, timer.nsecsElapsed() / 1e9};
}

void report(const char* name, const Figure& figure)
{
    if (figure.exchanges < 0) {
        std::printf("%-34s FAILED\n", name);
        return;
    }
    // For example, 4,000,000 exchanges in 2.0 s give 2,000,000 per second, 500 ns each, and
    // 2e6*753/1e6 = 1506 MB/s of payload.
    const double perSecond = figure.exchanges / figure.seconds;
    std::printf("%-34s %12.0f exchanges/s  %8.1f ns/exchange  %7.1f MB/s payload\n", name, perSecond, 1e9 / perSecond,
                perSecond * ResultsComObject::AnswerSize / 1e6);
}

} // namespace

int main(int argc, char* argv[])
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;

    LoopbackDriver driver;
    ComStream stream(&driver, ComStream::theImmediateFlushPolicy);
    if (!stream.open()) {
        std::fprintf(stderr, "stream did not open\n");
        return 1;
    }
    ResultsComObject results;
    // An exchange counts only if execute succeeds and the object reports no error of its own.
    const auto executeOne = [&] { return stream.execute(&results) && !results.error().isError(); };
    const auto appendOne = [&] {
        stream << results;
        // Success is read from the error states of the stream and the object after each append.
        return !stream.error().isError() && !results.error().isError();
    };

    // Its figure is discarded; the exchanges still add to the checksum.
    measure(0.2, executeOne); // warm-up
    std::printf("ComStream over loopback, request 0 bytes, answer %u bytes, %.1f s each\n",
                ResultsComObject::AnswerSize, seconds);
    report("execute(IComObject*)", measure(seconds, executeOne));
    report("operator<< (immediate flush)", measure(seconds, appendOne));
    // Sum of every answer byte decoded in all runs, warm-up included.
    std::printf("checksum %llu\n", results.checksum());
    return 0;
}
