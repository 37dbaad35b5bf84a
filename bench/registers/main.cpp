// SPDX-License-Identifier: GPL-3.0-or-later
// Prints, for sensor registers of the simulated module (nimbus-evm-sim,
// started here as a child process with the full-speed link model, 1000 us
// per packet), read through the register nodes of the module stack:
//   (a) register reads per second through the "IcComCore" node and through
//       the "RegisterCache" node on top of it, next to the rate the link
//       allows (one request and one answer packet per read), and their
//       ratio (goal >= 0.95);
//   (b) cache hits per second: reads of cached values without the device.
//
// Usage: bench_registers [seconds per figure, default 3] [us per packet, default 1000]
// (0 us per packet: no link time, to see the cost of the program and the
// process boundary alone; then there is no link limit to compare with.)

#include "Communication/I2c/i2cconfigcomobject.h"
#include "Communication/communicationstackelement.h"
#include "Communication/iccomcore.h"
#include "Communication/iregisterinfo.h"
#include "Communication/nodestatemanager.h"
#include "Communication/registervalue.h"
#include "Register/registercache.h"
#include "Register/registerset.h"
#include "evmsimprocess.h"
#include "raspistreamcommunicationstack.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace KelCore::Communication;
using KelCore::Register::RegisterCache;
using KelCore::Register::RegisterSet;
using KelRasPi::RasPiStreamCommunicationStack;

namespace {

constexpr int FullSpeedIntervalUs = 1000;
// One request packet and one answer packet per register read.
constexpr int PacketsPerRead = 2;
constexpr double Goal = 0.95;

bool fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "bench_registers: %s\n%s\n", what, qPrintable(detail));
    return false;
}

int stateOf(RasPiStreamCommunicationStack& stack, const char* name)
{
    NodeStateManager* manager = nullptr;
    return stack.tryGetStateManager(QString::fromLatin1(name), &manager) ? manager->lastState() : -1;
}

bool waitForOpen(RasPiStreamCommunicationStack& stack, const char* name, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (stateOf(stack, name) != 2) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct ReadFigures
{
    double rate = 0;     // reads per second over the whole run
    double medianUs = 0; // the median time of one read
    double fastestUs = 0;
};

// Reads of one register through a register node; false when a read fails.
bool measureReads(IRegisterCommunication* node, IRegisterInfo* info, double seconds, ReadFigures* figures)
{
    RegisterValue value;
    for (int i = 0; i < 20; ++i) {
        if (!node->readRegister(info, &value, false))
            return fail("warm-up read failed", node->error().message());
    }
    std::vector<double> timesUs;
    timesUs.reserve(size_t(seconds * 100000));
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    while (clock.nsecsElapsed() < qint64(seconds * 1e9)) {
        if (!node->readRegister(info, &value, false))
            return fail("read failed", node->error().message());
        const qint64 now = clock.nsecsElapsed();
        timesUs.push_back((now - last) / 1e3);
        last = now;
    }
    figures->rate = timesUs.size() / (clock.nsecsElapsed() / 1e9);
    std::sort(timesUs.begin(), timesUs.end());
    figures->medianUs = timesUs[timesUs.size() / 2];
    figures->fastestUs = timesUs.front();
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const int PacketIntervalUs = argc > 2 ? std::atoi(argv[2]) : FullSpeedIntervalUs;
    if (seconds <= 0 || PacketIntervalUs < 0) {
        std::fprintf(stderr, "usage: bench_registers [seconds > 0] [us per packet >= 0]\n");
        return 2;
    }

    EvmSimProcess sim(QStringLiteral(NIMBUS_EVM_SIM_PATH));
    if (!sim.start({QStringLiteral("--serial"), EvmSimProcess::uniqueSerial("bench"),
                    QStringLiteral("--packet-interval-us"), QString::number(PacketIntervalUs)}))
        return fail("the simulator did not start") ? 0 : 1;

    RegisterSet set;
    if (!set.loadDescriptions(QStringLiteral(KEL_SOURCE_DIR "/data/registermaps/nimbus-sim.xml"), true))
        return fail("cannot load the register map", set.error().message()) ? 0 : 1;
    I2c::I2cConfigComObject config(2, 2, 0, 0, 0x08000000);
    RasPiStreamCommunicationStack stack;
    stack.initialize(0x0C08, 0x40, &config, nullptr, nullptr, true);
    stack.setRegisterSet(&set);
    stack.setIcCheck(0x90, 0x8E, 0xFFFFFFFF);
    stack.setActive(true);
    if (!waitForOpen(stack, "IcComCore", 10000))
        return fail("the register node did not open", stack.icCom()->error().message()) ? 0 : 1;
    // From here on no events are processed: the nodes' periodic checks stay
    // off the link while it is measured.

    auto* cache = dynamic_cast<RegisterCache*>(stack.findElement(QStringLiteral("RegisterCache"))->node());
    IRegisterInfo* status = set.findRegisterInfo(QStringLiteral("0x0050"));
    const double linkLimit = PacketIntervalUs > 0 ? 1e6 / (PacketsPerRead * PacketIntervalUs) : 0;
    bool met = true;
    struct Node
    {
        const char* name;
        IRegisterCommunication* node;
    } nodes[] = {{"IcComCore", stack.icCom()}, {"RegisterCache", cache}};
    for (const Node& n : nodes) {
        ReadFigures figures;
        if (!measureReads(n.node, status, seconds, &figures))
            return 1;
        const double rate = figures.rate;
        if (linkLimit <= 0) {
            std::printf("(a) register reads through %-13s without link time: %.1f reads/s\n", n.name, rate);
            continue;
        }
        const double ratio = rate / linkLimit;
        met = met && ratio >= Goal;
        std::printf("(a) register reads through %-13s at %d us/packet: %.1f reads/s, link-limited %.1f reads/s "
                    "(%d packets per read), ratio %.3f; one read: median %.0f us (ratio %.3f), fastest %.0f us "
                    "(goal >= %.2f) %s\n",
                    n.name, PacketIntervalUs, rate, linkLimit, PacketsPerRead, ratio, figures.medianUs,
                    1e6 / figures.medianUs / linkLimit, figures.fastestUs, Goal, ratio >= Goal ? "MET" : "MISSED");
    }

    RegisterValue value;
    QElapsedTimer clock;
    clock.start();
    long long hits = 0;
    while (clock.nsecsElapsed() < qint64(seconds * 1e9)) {
        for (int i = 0; i < 1000; ++i) {
            if (!cache->readFromCache(status, &value))
                return fail("cache read failed", cache->error().message()) ? 0 : 1;
        }
        hits += 1000;
    }
    std::printf("(b) cache hits (cached value of STATUS, no device access): %.0f reads/s\n",
                hits / (clock.nsecsElapsed() / 1e9));

    stack.setActive(false);
    stack.deinitialize();
    return met ? 0 : 1;
}
