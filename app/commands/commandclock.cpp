// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandclock.h"

#include <QDateTime>

#include <atomic>

namespace {

qint64 systemClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// An atomic pointer lets setSource and now run on different threads; each access exchanges only
// the function pointer.
std::atomic<CommandClock::Source> theSource{&systemClock};

} // namespace

qint64 CommandClock::now()
{
    return theSource.load(std::memory_order_relaxed)();
}

void CommandClock::setSource(Source source)
{
    // Null falls back to systemClock, so now never calls through a null source.
    theSource.store(source ? source : &systemClock, std::memory_order_relaxed);
}
