// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SERIALCOMDRIVER_H
#define SERIALCOMDRIVER_H

#include "serialcomdeviceinfo.h"
#include "serialcomdriverthread.h"

#include "Communication/comdriver.h"
#include "Communication/icommunicationnode.h"

#include <cstdint>

namespace KelHid {
class IHIDPacketFormatter;
}

namespace KelCom {
namespace Serial {

// The byte pipe of a command stream over a serial port (the module's USB
// CDC port). The port belongs to a worker thread (SerialComDriverThread);
// this driver only queues bytes for it and takes the bytes it received. The
// driver is open while the worker runs with the port open: a port error
// (unplugging) ends the worker, and the next operation fails with -1.
//
// Without a packet formatter the bytes pass unchanged; with one, every
// transfer gets its header (sequence number, payload length) like a HID
// packet, and only answers to the last transfer are taken.
//
// Errors are those of every driver: -1 "Channel not open", -2 "Transmit
// failed", -3 "Receive failed", -4 "Transmit data overflow", with the
// worker's error as inner error where there is one.
class SerialComDriver : public KelCore::Communication::ComDriver,
                        public virtual KelCore::Communication::ICommunicationNode
{
public:
    static constexpr int BufferSize = 1024;
    static constexpr int DefaultReadTimeout = 1000;

    explicit SerialComDriver(const SerialComDeviceInfo& info = SerialComDeviceInfo());
    // Stops the worker.
    ~SerialComDriver() override;

    bool open() override;
    // Stops the worker (bounded wait); always true.
    bool close() override;
    bool isOpen() override;
    bool txBuffer(unsigned char* buffer, int length) override;
    bool flush() override;
    // Delivers exactly `length` bytes; with blocking read off it fails as
    // soon as nothing more has arrived.
    bool rxBuffer(unsigned char* buffer, int length) override;
    int deviceState() override;
    // 4 while the worker runs with the port open, otherwise 2.
    int updateDeviceState() override;

    // The port to look for; after open, the details of the port found.
    virtual void setDeviceInfo(const SerialComDeviceInfo& info);
    // Ignored while open; not owned.
    virtual void setPacketFormatter(KelHid::IHIDPacketFormatter* formatter);
    virtual KelHid::IHIDPacketFormatter* packetFormatter() const;
    virtual SerialComDeviceInfo deviceInfo() const;
    // Queues the bytes for the worker. `sentBytes` is the count, -1 on failure.
    virtual bool rawTx(uint8_t* buffer, int64_t length, int64_t* sentBytes);
    // Takes what has been received, up to `length` bytes. With blocking read
    // it waits up to the read timeout for at least one byte ("Timeout
    // occurred"); without, it returns at once, possibly with 0 bytes.
    virtual bool rawRx(uint8_t* buffer, int64_t length, int64_t* receivedBytes);
    // rawRx until `length` bytes arrived, a call fails or brings nothing;
    // false only when an error was recorded.
    virtual bool readExact(uint8_t* buffer, int64_t length);
    virtual void setBlockingRead(bool blocking);
    virtual bool blockingRead() const;
    // Milliseconds.
    virtual void setReadTimeout(int timeout);
    virtual int readTimeout() const;
    // The bottom of its chain: accepts any node and ignores it.
    bool setNextNode(KelCore::Communication::ICommunicationNode* node) override;

    // The worker, for its signals (statusChanged, bytesReceived) and its error.
    SerialComDriverThread* communicationThread();

private:
    bool tx();
    bool rx();
    // Reads up to `length` bytes into the buffer; `received` is how many came.
    bool readAvailable(uint8_t* buffer, int64_t length, int64_t* received);
    int payloadOffset() const;
    void resetBuffers();
    KelError takeError();

    SerialComDeviceInfo itsDeviceInfo;
    KelHid::IHIDPacketFormatter* itsFormatter;
    bool itsBlockingRead;
    int itsReadTimeout;
    SerialComDriverThread itsThread;
    uint8_t itsTxBuffer[BufferSize];
    int itsTxCount;
    uint8_t itsRxBuffer[BufferSize];
    int itsRxCount;
    int itsRxPosition;
    uint8_t itsSequence;
    int itsPayloadCapacity;
};

} // namespace Serial
} // namespace KelCom

#endif // SERIALCOMDRIVER_H
