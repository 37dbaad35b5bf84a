// SPDX-License-Identifier: GPL-3.0-or-later
// Prints, for result requests (0x0F) on the module interface of the simulated
// module (nimbus-evm-sim, started here as a child process):
//   (a) exchanges per second with the simulator's link time switched off
//       (--packet-interval-us 0): the cost of the program's HID path and the
//       process boundary;
//   (b) the time of one exchange at 1000 us per packet divided by the link
//       time the simulator models for it ((request packets + answer packets)
//       x 1000 us): the overhead the program adds on top of the USB link.
//
// Usage: bench_hidlink [seconds for (a), default 3] [exchanges for (b), default 200]
// Exit code 2 when a goal (at least 2000 exchanges/s, ratio at most 1.05) is missed.

#include "Communication/comstream.h"
#include "Communication/serializablecomobject.h"
#include "HidDevice/hiddevice.h"
#include "evmsimprocess.h"
#include "evmusbids.h"
#include "hidcomdriver.h"
#include "kelhidpacketformatter.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using KelCore::Communication::ComStream;
using KelCore::Communication::SerializableComObject;
using namespace KelHid;

namespace {

constexpr int ResultsProtocol = 0x0F;
constexpr int ResultsAnswerLimit = 753;
constexpr int FrameHeader = 5;
constexpr int PacketPayload = 61;

class ResultsRequest : public SerializableComObject
{
public:
    ResultsRequest()
        : SerializableComObject(ResultsProtocol, 0, ResultsAnswerLimit, RequestAndResponse, 0)
    {
    }
    ResultsRequest(const ResultsRequest& other)
        : IErrorSource(other),
          IComObject(other),
          ISerializable(other),
          SerializableComObject(other)
    {
    }
    IComObject* clone() override { return new ResultsRequest(*this); }
    bool serialize(unsigned char*, unsigned int) override { return true; }
    bool deserialize(unsigned char*, unsigned int length) override
    {
        answerLength = int(length);
        return true;
    }
    int answerLength = 0;
};

// Switches the sensor to the 8 x 8 zone mode (SPAD map 15, 125 k iterations),
// whose result frames are the longest: 753 bytes.
class EightByEightRequest : public SerializableComObject
{
public:
    EightByEightRequest()
        : SerializableComObject(0x07, 13, 0, RequestAndResponse, 0)
    {
    }
    EightByEightRequest(const EightByEightRequest& other)
        : IErrorSource(other),
          IComObject(other),
          ISerializable(other),
          SerializableComObject(other)
    {
    }
    IComObject* clone() override { return new EightByEightRequest(*this); }
    bool serialize(unsigned char* buffer, unsigned int capacity) override
    {
        if (capacity < 13)
            return false;
        const unsigned int iterations = 125 * 1024;
        const unsigned char payload[13] = {0,
                                           0,
                                           (unsigned char)(iterations),
                                           (unsigned char)(iterations >> 8),
                                           (unsigned char)(iterations >> 16),
                                           (unsigned char)(iterations >> 24),
                                           10,
                                           8,
                                           8,
                                           15,
                                           0,
                                           0,
                                           0};
        std::memcpy(buffer, payload, sizeof payload);
        return true;
    }
    bool deserialize(unsigned char*, unsigned int) override { return true; }
};

// The simulator with a serial of its own, so that the channels find it
// among others; device type c offers the 8 x 8 mode.
class Simulator
{
public:
    explicit Simulator(int packetIntervalUs)
        : itsSerial(EvmSimProcess::uniqueSerial("bench")),
          itsPacketIntervalUs(packetIntervalUs)
    {
    }
    bool start()
    {
        return itsProcess.start({QStringLiteral("--serial"), itsSerial, QStringLiteral("--packet-interval-us"),
                                 QString::number(itsPacketIntervalUs), QStringLiteral("--device-type"),
                                 QStringLiteral("c")});
    }
    const QString& serial() const { return itsSerial; }

private:
    QString itsSerial;
    int itsPacketIntervalUs;
    EvmSimProcess itsProcess{QStringLiteral(NIMBUS_EVM_SIM_PATH)};
};

struct ModuleChannel
{
    KelHIDPacketFormatter formatter;
    HidComDriver driver;
    ComStream stream;

    explicit ModuleChannel(const QString& serial)
        : driver(description(serial)),
          stream(&driver, ComStream::theImmediateFlushPolicy)
    {
        driver.setPacketFormatter(&formatter);
    }
    static HidComDeviceInfo description(const QString& serial)
    {
        HidComDeviceInfo info(EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID);
        info.setInterfaceNumber(EVM_MODULE_INTERFACE);
        info.setSerialNr(serial.toStdWString().c_str());
        return info;
    }
    bool exchange(ResultsRequest& request) { return stream.execute(&request) && !request.error().isError(); }
    bool open()
    {
        EightByEightRequest eightByEight;
        return stream.open() && stream.execute(&eightByEight) && !eightByEight.error().isError();
    }
};

int packetsFor(int frameBytes)
{
    return (frameBytes + PacketPayload - 1) / PacketPayload;
}

bool fail(const char* what, ModuleChannel* channel = nullptr)
{
    std::fprintf(stderr, "bench_hidlink: %s\n", what);
    if (channel)
        std::fprintf(stderr, "%s\n", qPrintable(channel->stream.error().message()));
    return false;
}

// Each measurement: false when it could not run; `met` false when it missed its goal.
bool measureThroughput(double seconds, bool& met)
{
    Simulator sim(0);
    if (!sim.start())
        return fail("the simulator did not start");
    ModuleChannel channel(sim.serial());
    if (!channel.open())
        return fail("cannot open the module interface or set the 8 x 8 mode", &channel);
    ResultsRequest request;
    for (int i = 0; i < 100; ++i) {
        if (!channel.exchange(request))
            return fail("warm-up exchange failed", &channel);
    }
    QElapsedTimer clock;
    clock.start();
    long long count = 0;
    while (clock.nsecsElapsed() < qint64(seconds * 1e9)) {
        if (!channel.exchange(request))
            return fail("exchange failed", &channel);
        ++count;
    }
    const double elapsed = clock.nsecsElapsed() / 1e9;
    const double rate = count / elapsed;
    std::printf("(a) results exchanges, link time off:  %.0f exchanges/s (%lld in %.2f s, answer %d bytes, "
                "%d + %d packets; goal >= 2000) %s\n",
                rate, count, elapsed, request.answerLength, 1, packetsFor(FrameHeader + request.answerLength),
                rate >= 2000 ? "MET" : "MISSED");
    met = rate >= 2000;
    return true;
}

bool measureOverhead(int exchanges, bool& met)
{
    const int intervalUs = 1000;
    Simulator sim(intervalUs);
    if (!sim.start())
        return fail("the simulator did not start");
    ModuleChannel channel(sim.serial());
    if (!channel.open())
        return fail("cannot open the module interface or set the 8 x 8 mode", &channel);
    ResultsRequest request;
    for (int i = 0; i < 5; ++i) {
        if (!channel.exchange(request))
            return fail("warm-up exchange failed", &channel);
    }
    std::vector<double> timesUs;
    timesUs.reserve(size_t(exchanges));
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < exchanges; ++i) {
        QElapsedTimer one;
        one.start();
        if (!channel.exchange(request))
            return fail("exchange failed", &channel);
        timesUs.push_back(one.nsecsElapsed() / 1e3);
    }
    const double meanUs = total.nsecsElapsed() / 1e3 / exchanges;
    std::sort(timesUs.begin(), timesUs.end());
    const double medianUs = timesUs[timesUs.size() / 2];
    const int packets = 1 + packetsFor(FrameHeader + request.answerLength);
    const double modelledUs = double(packets) * intervalUs;
    const double ratio = meanUs / modelledUs;
    std::printf("(b) results exchange at %d us/packet:   mean %.0f us per exchange (median %.0f, fastest %.0f), "
                "modelled link time %.0f us (%d packets), ratio %.3f, median ratio %.3f (goal <= 1.05) %s\n",
                intervalUs, meanUs, medianUs, timesUs.front(), modelledUs, packets, ratio, medianUs / modelledUs,
                ratio <= 1.05 ? "MET" : "MISSED");
    met = ratio <= 1.05;
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const int exchanges = argc > 2 ? std::atoi(argv[2]) : 200;
    if (seconds <= 0 || exchanges <= 0) {
        std::fprintf(stderr, "usage: bench_hidlink [seconds > 0] [exchanges > 0]\n");
        return 2;
    }
    // 1: a measurement could not run; 2: a goal was missed (like bench_cyclerate).
    bool throughputMet = false;
    bool overheadMet = false;
    if (!measureThroughput(seconds, throughputMet) || !measureOverhead(exchanges, overheadMet))
        return 1;
    return throughputMet && overheadMet ? 0 : 2;
}
