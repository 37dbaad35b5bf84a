// SPDX-License-Identifier: GPL-3.0-or-later
#include "autoscalethrottle.h"

#include <QElapsedTimer>

AutoScaleThrottle::AutoScaleThrottle()
    : itsClock(&AutoScaleThrottle::monotonicNow),
      itsLastTime(monotonicNow())
{
}

qint64 AutoScaleThrottle::monotonicNow()
{
    // Started once, on first use, and shared by every throttle, so all readings count from the
    // same origin.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

void AutoScaleThrottle::setClock(Clock clock)
{
    itsClock = clock ? std::move(clock) : Clock(&AutoScaleThrottle::monotonicNow);
    itsLastTime = itsClock();
}

bool AutoScaleThrottle::tryStart()
{
    const qint64 now = itsClock();
    // The test is strict. With the 1000 ms interval, a call exactly 1000 ms after the last
    // accepted one is refused and one at 1001 ms is accepted.
    if (now - itsLastTime <= DefaultIntervalMs)
        return false;
    itsLastTime = now;
    return true;
}
