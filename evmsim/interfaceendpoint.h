// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef INTERFACEENDPOINT_H
#define INTERFACEENDPOINT_H

#include "linksession.h"
#include "packetclock.h"
#include "packetsink.h"

#include "HidDevice/virtualhiddirectory.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

struct msghdr;

namespace EvmSim {

class AnswerCounter;
class CommandDispatcher;
class FaultInjector;

// One published HID interface of the simulated module, served by its own
// thread: a listening SOCK_SEQPACKET socket in the private interface
// directory, at most one host at a time ('A' accepted, 'B' busy), and the
// packet timing of the link. A poll() loop with fixed buffers keeps the
// per-packet cost to a few system calls.
class InterfaceEndpoint : public PacketSink
{
public:
    // `identity` describes the interface; its socket path is filled in here.
    InterfaceEndpoint(const KelHid::VirtualHidEntry& identity, CommandDispatcher& dispatcher, FaultInjector* faults,
                      AnswerCounter* counter, int64_t packetIntervalUs);
    ~InterfaceEndpoint() override;

    InterfaceEndpoint(const InterfaceEndpoint&) = delete;
    InterfaceEndpoint& operator=(const InterfaceEndpoint&) = delete;

    const KelHid::VirtualHidEntry& entry() const { return itsEntry; }

    // Creates the socket and then the descriptor. Before start(), or on the
    // endpoint's own thread.
    bool publish(QString* reason = nullptr);
    bool isPublished() const { return itsPublished.load(); }
    // Successful publications so far (the first one included), for whoever
    // waits on another thread until a requested publication has happened.
    unsigned publications() const { return itsPublications.load(); }

    bool start(QString* reason = nullptr);
    // Withdraws the interface and ends the thread.
    void stop();

    // Thread-safe requests, carried out by the endpoint's thread: an answer
    // in progress stops at once. A withdrawal also cuts the host connection
    // and removes the entry right away, like pulling the cable, even while a
    // handler is still busy (a calibration).
    void requestWithdraw();
    void requestPublish();
    // A withdrawal or the stop is pending; any thread may ask.
    bool abortRequested() const;

    // Called on the endpoint's thread when the disconnect fault has fired;
    // the endpoint has withdrawn itself by then.
    void setUnplugHandler(std::function<void()> handler) { itsUnplugHandler = std::move(handler); }

    bool sendPacket(const unsigned char* packet) override;
    void answerStarting() override;

private:
    void run();
    void withdraw();
    void applyRequests();
    void drainWake();
    void acceptClients();
    void closeClient();
    void readPacket(short revents);
    static int64_t arrivalNs(const msghdr& message);

    KelHid::VirtualHidEntry itsEntry;
    LinkSession itsSession;
    PacketClock itsClock;
    int64_t itsNextReadyNs = 0;
    int itsListenFd = -1;
    // Written by the endpoint's thread under the mutex; requestWithdraw()
    // shuts the connection down from another thread under it.
    int itsClientFd = -1;
    std::mutex itsClientMutex;
    int itsWakeFd = -1;
    std::atomic<bool> itsPublished{false};
    std::atomic<unsigned> itsPublications{0};
    std::atomic<bool> itsStopRequested{false};
    std::atomic<bool> itsWithdrawRequested{false};
    std::atomic<bool> itsPublishRequested{false};
    std::function<void()> itsUnplugHandler;
    std::thread itsThread;
};

} // namespace EvmSim

#endif // INTERFACEENDPOINT_H
