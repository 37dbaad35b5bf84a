// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef AUTOSCALETHROTTLE_H
#define AUTOSCALETHROTTLE_H

#include <QtGlobal>

#include <functional>

// Lets an expensive rescale through at most once per interval. The clock can
// be replaced so that tests step through time instead of sleeping.
class AutoScaleThrottle
{
public:
    using Clock = std::function<qint64()>;

    static constexpr qint64 DefaultIntervalMs = 1000;

    // Starts the interval now: the first rescale is due one interval later.
    AutoScaleThrottle();

    // A monotonic millisecond clock, so a change of the wall clock can
    // neither block nor speed up rescaling.
    static qint64 monotonicNow();

    // Null restores the monotonic clock; either way the interval restarts.
    void setClock(Clock clock);

    // True, and the interval restarts, when more than one interval has passed
    // since the last accepted call (or since construction).
    bool tryStart();

private:
    Clock itsClock;
    qint64 itsLastTime;
};

#endif
