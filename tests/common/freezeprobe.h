// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FREEZEPROBE_H
#define FREEZEPROBE_H

// Measures the longest time the GUI thread's event loop went without serving
// a 10 ms timer: how long the program kept its window from reacting.
//
// On a loaded machine (tests side by side, two cores) the thread also waits
// for a processor between two ticks, and that wait says nothing about the
// program. The kernel counts it per thread (the second field of
// /proc/thread-self/schedstat, time runnable but not running), so each gap
// is taken less the run-queue wait that fell into it: what is left is the
// time the thread ran or was blocked in the program, e.g. waiting for a
// module that does not answer. Where the kernel does not count it, the gap
// is taken whole.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>

class FreezeProbe : public QObject
{
public:
    FreezeProbe()
    {
        connect(&itsTimer, &QTimer::timeout, this, [this] { tick(); });
    }
    void start()
    {
        itsLongest = 0;
        itsLongestGap = 0;
        itsTicks = 0;
        itsQueued = queuedNs();
        itsClock.start();
        itsTimer.start(10);
    }
    // The longest gap between two ticks less the processor wait inside it.
    qint64 longestMs() const { return itsLongest; }
    // The longest gap between two ticks as the wall clock saw it.
    qint64 longestGapMs() const { return itsLongestGap; }
    int ticks() const { return itsTicks; }
    // Whether the kernel tells the run-queue wait of a thread here.
    static bool countsProcessorWait() { return queuedNs() >= 0; }

private:
    void tick()
    {
        const qint64 gapNs = itsClock.nsecsElapsed();
        itsClock.start();
        const qint64 queued = queuedNs();
        const qint64 waitedNs = queued >= 0 && itsQueued >= 0 ? queued - itsQueued : 0;
        itsQueued = queued;
        ++itsTicks;
        itsLongestGap = std::max(itsLongestGap, gapNs / 1000000);
        itsLongest = std::max(itsLongest, std::max<qint64>(0, gapNs - waitedNs) / 1000000);
    }
    // The calling thread's time spent runnable but waiting for a processor,
    // in ns; -1 when the kernel does not tell.
    static qint64 queuedNs()
    {
        std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
        if (!file)
            return -1;
        unsigned long long running = 0;
        unsigned long long waiting = 0;
        const int fields = std::fscanf(file, "%llu %llu", &running, &waiting);
        std::fclose(file);
        return fields == 2 ? qint64(waiting) : -1;
    }

    QTimer itsTimer;
    QElapsedTimer itsClock;
    qint64 itsQueued = -1;
    qint64 itsLongest = 0;
    qint64 itsLongestGap = 0;
    int itsTicks = 0;
};

#endif // FREEZEPROBE_H
