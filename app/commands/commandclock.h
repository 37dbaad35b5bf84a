// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef COMMANDCLOCK_H
#define COMMANDCLOCK_H

#include <QtGlobal>

// The wall clock of the sensor commands: frame freshness, record timestamps
// and dump lines all read it. Tests replace it to step through time without
// waiting.
class CommandClock
{
public:
    using Source = qint64 (*)();

    // Milliseconds since 1970-01-01T00:00:00 UTC.
    static qint64 now();
    // Null restores the system clock.
    static void setSource(Source source);
};

#endif // COMMANDCLOCK_H
