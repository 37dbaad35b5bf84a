// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SERIALPORTENDPOINT_H
#define SERIALPORTENDPOINT_H

#include "Serial/virtualserialdirectory.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace EvmSim {

// The module's serial (USB CDC) port: a pseudo-terminal published with a
// descriptor in the private interface directory, served by its own thread.
// The port carries no commands; like the module's console it echoes every
// byte it receives. Withdrawing it closes the terminal, which the host sees
// as the port going away; publishing it again opens a new one.
class SerialPortEndpoint
{
public:
    // Received bytes waiting to be echoed; beyond this the port stops
    // reading, so a host that does not read slows down instead of the
    // simulator growing without bound.
    static constexpr int MaxPendingBytes = 64 * 1024;

    // `identity` names the USB ids and texts; its port path is filled in here.
    explicit SerialPortEndpoint(const KelCom::Serial::VirtualSerialEntry& identity);
    ~SerialPortEndpoint();

    SerialPortEndpoint(const SerialPortEndpoint&) = delete;
    SerialPortEndpoint& operator=(const SerialPortEndpoint&) = delete;

    // Opens a pseudo-terminal and writes its descriptor. Before start(), or
    // on the endpoint's own thread.
    bool publish(QString* reason = nullptr);
    bool start(QString* reason = nullptr);
    // Withdraws the port and ends the thread.
    void stop();

    // Thread-safe requests, carried out by the endpoint's thread.
    void requestWithdraw();
    void requestPublish();

    // The terminal's device while published, else empty.
    QString portPath() const;
    uint64_t bytesEchoed() const { return itsEchoed.load(); }

private:
    void run();
    void withdraw();
    void applyRequests();
    void wake();
    void drainWake();
    bool readFromHost();
    bool echoToHost();

    KelCom::Serial::VirtualSerialEntry itsEntry;
    mutable std::mutex itsEntryMutex;
    int itsMasterFd = -1;
    // Held open so that the terminal does not hang up while no host has it open.
    int itsSlaveFd = -1;
    int itsWakeFd = -1;
    QByteArray itsPending;
    std::atomic<bool> itsStopRequested{false};
    std::atomic<bool> itsWithdrawRequested{false};
    std::atomic<bool> itsPublishRequested{false};
    std::atomic<uint64_t> itsEchoed{0};
    std::thread itsThread;
};

} // namespace EvmSim

#endif // SERIALPORTENDPOINT_H
