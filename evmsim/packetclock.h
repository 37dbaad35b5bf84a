// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PACKETCLOCK_H
#define PACKETCLOCK_H

#include <cstdint>

namespace EvmSim {

// Time model of one interface: every packet, in either direction, occupies
// the link for one interval (a full-speed interrupt endpoint is polled once
// per 1 ms frame). Slots follow each other on absolute deadlines of the
// monotonic clock, so sleeping late once does not add up over an answer.
class PacketClock
{
public:
    explicit PacketClock(int64_t intervalUs = 1000);

    int64_t intervalUs() const { return itsIntervalNs / 1000; }

    // Books the slot of a packet that is ready at `readyNs` and returns the
    // slot's end (monotonic ns): the link is busy until then. The slot starts
    // when the link is free or when the packet is ready, whichever is later.
    // The packets of one answer are ready back to back (pass the previous
    // slot's end), so a late wake-up never shifts the ones that follow.
    int64_t nextSlot(int64_t readyNs);
    // A packet that is ready now.
    int64_t nextSlot() { return nextSlot(nowNs()); }
    int64_t busyUntil() const { return itsBusyUntilNs; }
    // Books the next slot and sleeps until its end.
    void waitSlot();

    // Sleeps until the deadline. With a wake descriptor, a long wait returns
    // false early once the descriptor becomes readable.
    static bool sleepUntil(int64_t deadlineNs, int wakeFd = -1);

    // Forgets the busy time, e.g. after a new connection.
    void restart();

    static int64_t nowNs();

private:
    int64_t itsIntervalNs;
    int64_t itsBusyUntilNs = 0;
};

} // namespace EvmSim

#endif // PACKETCLOCK_H
