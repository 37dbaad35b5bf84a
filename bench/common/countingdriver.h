// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef COUNTINGDRIVER_H
#define COUNTINGDRIVER_H

#include "Communication/comdriver.h"

// Sits between a command stream and its real driver and counts the 64-byte
// HID packets the exchanges need: a message of n bytes travels as
// ceil(n / 61) packets, an answer of payload length L as ceil((5 + L) / 61).
class CountingDriver : public KelCore::Communication::ComDriver
{
public:
    static constexpr int PacketPayload = 61;
    static constexpr int FrameHeader = 5;

    explicit CountingDriver(KelCore::Communication::IComDriver* inner);

    KelErrorCache* errorCache() override;
    KelError error() override;
    bool open() override;
    bool close() override;
    bool isOpen() override;
    bool flush() override;
    bool txBuffer(unsigned char* buffer, int length) override;
    bool rxBuffer(unsigned char* buffer, int length) override;
    int updateDeviceState() override;

    long long packets() const { return itsPackets; }

private:
    static long long packetsFor(long long bytes) { return (bytes + PacketPayload - 1) / PacketPayload; }

    KelCore::Communication::IComDriver* itsInner;
    long long itsPendingTx = 0;
    // Payload length of the answer whose header was read last; -1 once read.
    int itsAnnouncedPayload = -1;
    long long itsPackets = 0;
};

#endif // COUNTINGDRIVER_H
