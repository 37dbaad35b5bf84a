// SPDX-License-Identifier: GPL-3.0-or-later
#include "packetclock.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <time.h>

namespace EvmSim {

namespace {
// Longer waits watch the wake descriptor; the last stretch is a plain
// absolute sleep, which is what keeps the slots accurate.
constexpr int64_t WatchThresholdNs = 3000000;
constexpr int64_t FinalStretchNs = 1000000;

// Expects a non-negative value; 1,500,000,000 ns gives 1 s and 500,000,000 ns.
timespec toTimespec(int64_t ns)
{
    timespec ts;
    ts.tv_sec = time_t(ns / 1000000000);
    ts.tv_nsec = long(ns % 1000000000);
    return ts;
}
} // namespace

// A negative interval is clamped to 0, and then waitSlot() never sleeps.
PacketClock::PacketClock(int64_t intervalUs)
    : itsIntervalNs(std::max<int64_t>(0, intervalUs) * 1000)
{
}

int64_t PacketClock::nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void PacketClock::restart()
{
    itsBusyUntilNs = 0;
}

int64_t PacketClock::nextSlot(int64_t readyNs)
{
    // With a 1 ms interval and the link busy until 10 ms, a packet ready at 9.5 ms ends at 11 ms;
    // one ready at 12 ms ends at 13 ms.
    itsBusyUntilNs = std::max(readyNs, itsBusyUntilNs) + itsIntervalNs;
    return itsBusyUntilNs;
}

void PacketClock::waitSlot()
{
    if (itsIntervalNs > 0)
        sleepUntil(nextSlot());
}

bool PacketClock::sleepUntil(int64_t deadline, int wakeFd)
{
    const int64_t now = nowNs();
    if (deadline <= now)
        return true;
    // Only waits over 3 ms watch the descriptor, and only until 1 ms before the deadline. The
    // descriptor is not read here.
    if (wakeFd >= 0 && deadline - now > WatchThresholdNs) {
        pollfd p{wakeFd, POLLIN, 0};
        const timespec wait = toTimespec(deadline - now - FinalStretchNs);
        if (ppoll(&p, 1, &wait, nullptr) > 0 && (p.revents & POLLIN))
            return false;
    }
    const timespec target = toTimespec(deadline);
    // clock_nanosleep returns its error number directly; after EINTR the same absolute target is
    // slept again.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &target, nullptr) == EINTR) {
    }
    return true;
}

} // namespace EvmSim
