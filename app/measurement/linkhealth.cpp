// SPDX-License-Identifier: GPL-3.0-or-later
#include "linkhealth.h"

#include "getresultscommand.h"
#include "logformat.h"
#include "measurementcycle.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

// Tracks the link's health from a measurement cycle's signals. Frame arrival times and per-cycle
// link times go into two ring buffers of HistorySize entries, and failed exchanges go into a
// time-sorted queue. figures() derives the frame rate, the mean link time and the recent failure
// count from the entries still inside their windows, using a monotonic clock unless another one is
// passed in. Between startPublishing() and stopPublishing() a timer calls publishIfChanged, which
// emits figuresChanged only when the figures differ from the last emitted ones; record() turns
// figures into a "#LINK;" log line.
qint64 steadyMilliseconds()
{
    // The wall clock may jump (time synchronisation); rates must not.
    static QElapsedTimer theTimer = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    // The static timer is started once, when it is first initialised, so this counts milliseconds
    // from the first call.
    return theTimer.elapsed();
}

} // namespace

bool LinkHealth::Figures::operator==(const Figures& other) const
{
    return framesPerSecond == other.framesPerSecond && linkMsPerCycle == other.linkMsPerCycle
           && failedExchanges == other.failedExchanges;
}

// An empty clock falls back to the monotonic one.
LinkHealth::LinkHealth(QObject* parent, Clock clock)
    : QObject(parent),
      itsClock(clock ? std::move(clock) : Clock(&steadyMilliseconds)),
      itsFrameTimes{},
      itsFrameStart(0),
      itsFrameCount(0),
      itsCycles{},
      itsCycleStart(0),
      itsCycleCount(0),
      itsHasPublished(false)
{
    // Registering the type lets Figures travel through queued signal connections.
    qRegisterMetaType<LinkHealth::Figures>();
    itsPublishTimer.setInterval(PublishIntervalMs);
    connect(&itsPublishTimer, &QTimer::timeout, this, &LinkHealth::publishIfChanged);
}

LinkHealth::~LinkHealth() = default;

void LinkHealth::follow(const MeasurementCycle& cycle)
{
    connect(&cycle, &MeasurementCycle::resultsReceived, this, &LinkHealth::noteFrame);
    connect(&cycle, &MeasurementCycle::cycleFinished, this, &LinkHealth::noteCycle);
    connect(&cycle, &MeasurementCycle::exchangeFailed, this, &LinkHealth::noteFailedExchange);
}

void LinkHealth::noteFrame(const GetResultsCommand& results)
{
    // Only new results count as frames, so reading the same result again does not raise the rate.
    if (results.isNewResult())
        noteNewFrame();
}

void LinkHealth::noteNewFrame()
{
    const qint64 now = itsClock();
    // Until the buffer is full, the time is appended at start+count. After that it overwrites the
    // oldest slot and start moves on: with start 3, slot 3 is overwritten and start becomes 4.
    if (itsFrameCount < HistorySize) {
        itsFrameTimes[size_t((itsFrameStart + itsFrameCount) % HistorySize)] = now;
        ++itsFrameCount;
    } else {
        itsFrameTimes[size_t(itsFrameStart)] = now;
        itsFrameStart = (itsFrameStart + 1) % HistorySize;
    }
}

void LinkHealth::noteCycle(qint64 linkMicroseconds)
{
    const Cycle cycle{itsClock(), linkMicroseconds};
    if (itsCycleCount < HistorySize) {
        itsCycles[size_t((itsCycleStart + itsCycleCount) % HistorySize)] = cycle;
        ++itsCycleCount;
    } else {
        itsCycles[size_t(itsCycleStart)] = cycle;
        itsCycleStart = (itsCycleStart + 1) % HistorySize;
    }
}

void LinkHealth::noteFailedExchange()
{
    const qint64 now = itsClock();
    // Clock times only grow, so the queue stays sorted, which upper_bound in figures() relies on.
    itsFailureTimes.push_back(now);
    forgetOldFailures(now);
}

void LinkHealth::forgetOldFailures(qint64 now)
{
    // Drops exactly the entries that upper_bound in figures() excludes: those at least
    // FailureWindowMs old.
    while (!itsFailureTimes.empty() && now - itsFailureTimes.front() >= FailureWindowMs)
        itsFailureTimes.pop_front();
}

LinkHealth::Figures LinkHealth::figures() const
{
    const qint64 now = itsClock();
    Figures figures;

    // Newest first, until one falls out of the window.
    int frames = 0;
    qint64 newest = 0;
    qint64 oldest = 0;
    for (int i = itsFrameCount - 1; i >= 0; --i) {
        const qint64 time = itsFrameTimes[size_t((itsFrameStart + i) % HistorySize)];
        if (now - time >= RateWindowMs)
            break;
        if (frames == 0)
            newest = time;
        // Example: frames at 1000, 1100 and 1200 ms give (3−1)·1000/200 = 10 fps; a single frame
        // yields no rate.
        oldest = time;
        ++frames;
    }
    // The spacing of the frames, not their count over a fixed time: exact
    // from the second frame on, without a ramp after a start.
    if (frames >= 2)
        figures.framesPerSecond = double(frames - 1) * 1000.0 / double(std::max<qint64>(newest - oldest, 1));

    int cycles = 0;
    qint64 linkMicroseconds = 0;
    for (int i = itsCycleCount - 1; i >= 0; --i) {
        const Cycle& cycle = itsCycles[size_t((itsCycleStart + i) % HistorySize)];
        if (now - cycle.time >= RateWindowMs)
            break;
        linkMicroseconds += cycle.linkMicroseconds;
        ++cycles;
    }
    // Example: three cycles totalling 4500 µs give 1.5 ms per cycle.
    if (cycles > 0)
        figures.linkMsPerCycle = double(linkMicroseconds) / 1000.0 / double(cycles);

    // Sorted by time: the first one still inside the window.
    const auto first = std::upper_bound(itsFailureTimes.begin(), itsFailureTimes.end(), now - FailureWindowMs);
    // figures() is const and cannot prune, so it counts only the failures newer than the window
    // start.
    figures.failedExchanges = int(std::distance(first, itsFailureTimes.end()));
    return figures;
}

QString LinkHealth::record(const Figures& figures, qint64 timestamp)
{
    const QLatin1Char sep(';');
    // The link field stays empty when no cycle fell inside the window, giving for example
    // "#LINK;<timestamp>;10.0;;0".
    return QLatin1String("#LINK;") + QString::number(timestamp) + sep + QString::number(figures.framesPerSecond, 'f', 1)
           + sep + (figures.hasCycles() ? QString::number(figures.linkMsPerCycle, 'f', 1) : QString()) + sep
           + QString::number(figures.failedExchanges) + LogFormat::lineEnd();
}

void LinkHealth::startPublishing()
{
    // Clearing the flag forces one emission at the start, even if the figures equal the last ones
    // sent.
    itsHasPublished = false;
    publishIfChanged();
    itsPublishTimer.start();
}

void LinkHealth::stopPublishing()
{
    itsPublishTimer.stop();
}

void LinkHealth::publishIfChanged()
{
    // Pruning here keeps the queue short even when no new failures arrive.
    forgetOldFailures(itsClock());
    const Figures now = figures();
    if (itsHasPublished && now == itsPublished)
        return;
    itsPublished = now;
    itsHasPublished = true;
    emit figuresChanged(now);
}
