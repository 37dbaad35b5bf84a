// SPDX-License-Identifier: GPL-3.0-or-later
#include "serialcomdriver.h"

#include "ihidpacketformatter.h"

#include "kelerrorsupport.h"

#include <QElapsedTimer>

#include <climits>
#include <cstring>

namespace KelCom {
namespace Serial {

// Implements the serial command-stream driver. txBuffer gathers caller bytes behind room for a
// formatter header, and tx() writes the header and passes the packet through rawTx into the worker
// thread's transmit queue. rxBuffer serves bytes from a receive buffer that rx() refills one
// packet at a time through readAvailable and rawRx, which take from the worker's receive queue.
// Every step reports through a KelErrorGuard on the shared error cache, and takeError lifts an
// inner error out so the outer guard can wrap it. Transfers need a successful open(), and a port
// error that ends the worker leaves the driver closed.
SerialComDriver::SerialComDriver(const SerialComDeviceInfo& info)
    : itsDeviceInfo(info),
      itsFormatter(nullptr),
      itsBlockingRead(true),
      itsReadTimeout(DefaultReadTimeout),
      itsTxCount(0),
      itsRxCount(0),
      itsRxPosition(0),
      itsSequence(0),
      itsPayloadCapacity(BufferSize)
{
    std::memset(itsTxBuffer, 0, sizeof(itsTxBuffer));
    std::memset(itsRxBuffer, 0, sizeof(itsRxBuffer));
}

SerialComDriver::~SerialComDriver()
{
    // The wait here is bounded by StopTimeoutMs; the thread's own destructor, which runs after
    // this, waits without bound.
    itsThread.stopAndWait();
}

SerialComDriverThread* SerialComDriver::communicationThread()
{
    return &itsThread;
}

void SerialComDriver::setDeviceInfo(const SerialComDeviceInfo& info)
{
    itsDeviceInfo = info;
}

SerialComDeviceInfo SerialComDriver::deviceInfo() const
{
    return itsDeviceInfo;
}

void SerialComDriver::setPacketFormatter(KelHid::IHIDPacketFormatter* formatter)
{
    // While open, the call returns without effect, so the header layout never changes under
    // buffered packets.
    if (isOpen())
        return;
    itsFormatter = formatter;
    // The header takes the front of each 1024-byte buffer; e.g. a 4-byte header leaves 1020
    // payload bytes per packet, and no formatter leaves all 1024.
    itsPayloadCapacity = BufferSize - payloadOffset();
    // Anything buffered under the old layout is dropped.
    resetBuffers();
}

KelHid::IHIDPacketFormatter* SerialComDriver::packetFormatter() const
{
    return itsFormatter;
}

int SerialComDriver::payloadOffset() const
{
    return itsFormatter ? itsFormatter->headerSize() : 0;
}

void SerialComDriver::resetBuffers()
{
    itsTxCount = 0;
    itsRxCount = 0;
    // The read position starts past the header slot, where rx() places the payload.
    itsRxPosition = payloadOffset();
}

KelError SerialComDriver::takeError()
{
    // The caller's guard would append what stays in the cache a second time.
    const KelError inner = error();
    errorCache()->clear();
    return inner;
}

void SerialComDriver::setBlockingRead(bool blocking)
{
    itsBlockingRead = blocking;
}

bool SerialComDriver::blockingRead() const
{
    return itsBlockingRead;
}

void SerialComDriver::setReadTimeout(int timeout)
{
    itsReadTimeout = timeout;
}

int SerialComDriver::readTimeout() const
{
    return itsReadTimeout;
}

bool SerialComDriver::setNextNode(KelCore::Communication::ICommunicationNode* node)
{
    Q_UNUSED(node)
    return true;
}

bool SerialComDriver::open()
{
    KelErrorGuard guard(errorCache());
    // The worker fills itsDeviceInfo with the details of the port it found.
    if (!itsThread.startCommmunicationThread(&itsDeviceInfo)) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen, itsThread.error()));
        return false;
    }
    // Nothing of an earlier connection may leak into this one.
    itsSequence = 0;
    resetBuffers();
    setOpenFlag(true);
    updateDeviceState();
    return true;
}

bool SerialComDriver::close()
{
    // updateDeviceState below reads the worker as it is after this bounded wait.
    itsThread.stopAndWait();
    itsSequence = 0;
    setOpenFlag(false);
    updateDeviceState();
    return true;
}

bool SerialComDriver::isOpen()
{
    // Follows the worker rather than the open flag, so a port error that ends the worker closes
    // the driver without close() being called.
    return itsThread.isRunning();
}

int SerialComDriver::deviceState()
{
    return ComDriver::deviceState();
}

int SerialComDriver::updateDeviceState()
{
    // Usable only while the worker runs and the port is open; a worker still winding down after a
    // port error already counts as missing.
    const int state = itsThread.isRunning() && itsThread.isDeviceOpen() ? DeviceUsable : DeviceMissing;
    setDeviceState(state);
    return state;
}

bool SerialComDriver::txBuffer(unsigned char* buffer, int length)
{
    KEL_ASSERT_NOT_NULL(buffer);
    KelErrorGuard guard(errorCache());
    if (!isOpen()) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen, itsThread.error()));
        return false;
    }
    // The whole message is checked against the formatter's transfer limit before any byte is
    // queued; a rejected message also drops bytes queued but not yet sent.
    if (length < 0 || (itsFormatter && length > itsFormatter->maxTransferSize())) {
        itsTxCount = 0;
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), TransmitDataOverflow));
        return false;
    }
    while (length > 0) {
        // Each full packet is sent at once; e.g. with capacity 1020, 2500 bytes send two packets
        // and leave 460 queued for flush().
        const int n = qMin(length, itsPayloadCapacity - itsTxCount);
        // Payload goes behind the header slot, so tx() can fill in the header in place.
        std::memcpy(itsTxBuffer + payloadOffset() + itsTxCount, buffer, static_cast<size_t>(n));
        itsTxCount += n;
        buffer += n;
        length -= n;
        if (itsTxCount == itsPayloadCapacity && !tx()) {
            // The rest of a message whose start was lost can only arrive corrupted.
            itsTxCount = 0;
            guard.setError(KEL_PREDEFINED_ERROR(errorCache(), TransmitFailed, takeError()));
            return false;
        }
    }
    return true;
}

bool SerialComDriver::flush()
{
    // An error left from an earlier call fails the flush and drops the queued bytes unsent.
    if (errorCache()->hasError()) {
        itsTxCount = 0;
        return false;
    }
    KelErrorGuard guard(errorCache());
    if (!isOpen()) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen, itsThread.error()));
        return false;
    }
    // Sends the partly filled last packet; with nothing queued the flush only checks the channel.
    if (itsTxCount > 0 && !tx())
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), TransmitFailed, takeError()));
    return guard.ok();
}

bool SerialComDriver::tx()
{
    KelErrorGuard guard(errorCache());
    // Transfer numbers run 1 to 15, then 0: after 15 comes (15 + 1) % 16 = 0. open() and close()
    // reset it to 0, so a connection's first packet carries 1.
    itsSequence = static_cast<uint8_t>((itsSequence + 1) % 16);
    // The formatter writes its header at the front of the buffer and returns its size, which with
    // the payload gives the packet length.
    const int header = itsFormatter ? itsFormatter->writeHeader(itsTxBuffer, itsSequence, itsTxCount, 0) : 0;
    const int64_t length = header + itsTxCount;
    // Cleared before sending, so a failed packet is dropped rather than resent.
    itsTxCount = 0;
    int64_t sent = -1;
    // A short write counts as a failure, just like a refused one.
    if (!rawTx(itsTxBuffer, length, &sent) || sent < length) {
        const KelError cause = takeError();
        // A device that has gone away closes the driver and is reported as channel not open;
        // otherwise the packet is reported as not sent.
        if (updateDeviceState() != DeviceUsable) {
            close();
            guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen, cause));
        } else {
            guard.setError(KEL_PREDEFINED_ERROR(errorCache(), TransmitFailed, cause));
        }
    }
    return guard.ok();
}

bool SerialComDriver::rxBuffer(unsigned char* buffer, int length)
{
    KEL_ASSERT_NOT_NULL(buffer);
    KelErrorGuard guard(errorCache());
    if (!isOpen()) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen, itsThread.error()));
        return false;
    }
    while (length > 0) {
        // A new packet is read only when the current one is used up, so one request may span
        // several packets.
        if (itsRxCount == 0 && !rx()) {
            guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ReceiveFailed, takeError()));
            return false;
        }
        const int n = qMin(length, itsRxCount);
        // Bytes come from the read position, which moves forward through the current packet.
        std::memcpy(buffer, itsRxBuffer + itsRxPosition, static_cast<size_t>(n));
        buffer += n;
        length -= n;
        itsRxCount -= n;
        itsRxPosition += n;
    }
    return true;
}

bool SerialComDriver::readAvailable(uint8_t* buffer, int64_t length, int64_t* received)
{
    *received = 0;
    // A length of 0 skips the loop and succeeds with 0 bytes.
    while (*received < length) {
        int64_t n = 0;
        if (!rawRx(buffer + *received, length - *received, &n))
            return false;
        // A read that brings nothing ends with a short count, which callers check; this happens
        // only without blocking read, since a blocking rawRx fails on timeout instead.
        if (n <= 0)
            break;
        *received += n;
    }
    return true;
}

bool SerialComDriver::rx()
{
    KelErrorGuard guard(errorCache());
    const QString headerFailure = QStringLiteral("Read header from device did not succeed");
    if (!itsFormatter) {
        int64_t n = 0;
        // Without a formatter each read is one packet: whatever the worker holds, up to the whole
        // buffer, read from its start; an empty read fails.
        if (!rawRx(itsRxBuffer, BufferSize, &n) || n <= 0) {
            guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ReceiveFailed, headerFailure, takeError()));
            return false;
        }
        itsRxCount = static_cast<int>(n);
        itsRxPosition = 0;
        return true;
    }
    // Answers to earlier transfers are skipped, for at most one read timeout.
    QElapsedTimer clock;
    clock.start();
    const int headerSize = itsFormatter->headerSize();
    for (;;) {
        int64_t got = 0;
        // A header that arrives only in part fails the read; with blocking read each rawRx inside
        // waits up to the read timeout.
        if (!readAvailable(itsRxBuffer, headerSize, &got) || got < headerSize) {
            guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ReceiveFailed, headerFailure, takeError()));
            return false;
        }
        uint8_t sequence = 0;
        int length = 0;
        itsFormatter->readHeader(itsRxBuffer, &sequence, &length, nullptr);
        // A length beyond the buffer is the device's error; never read past it.
        length = qBound(0, length, itsPayloadCapacity);
        if (!readAvailable(itsRxBuffer + headerSize, length, &got) || got < length) {
            guard.setError(KEL_PREDEFINED_ERROR(
                errorCache(), ReceiveFailed, QStringLiteral("Read payload from device did not succeed"), takeError()));
            return false;
        }
        // The upper four bits of the answer's sequence byte must equal the last transfer number;
        // e.g. after tx() sent 3, a sequence byte 0x31 (0x31 >> 4 = 3) is taken and 0x21 is
        // skipped.
        if (!itsFormatter->checksSequence() || (sequence >> 4) == itsSequence) {
            itsRxCount = length;
            // The payload follows the header in the buffer, so reading starts there.
            itsRxPosition = headerSize;
            return true;
        }
        // The clock is checked only after a skipped packet; each read inside has its own timeout.
        if (clock.elapsed() >= itsReadTimeout) {
            guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ReceiveFailed, headerFailure));
            return false;
        }
    }
}

bool SerialComDriver::rawTx(uint8_t* buffer, int64_t length, int64_t* sentBytes)
{
    KEL_ASSERT_NOT_NULL(sentBytes);
    *sentBytes = -1;
    KelErrorGuard guard(errorCache());
    // Checks the port state, not whether the worker thread runs.
    if (!itsThread.isDeviceOpen()) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen, itsThread.error()));
        return false;
    }
    if (length > 0)
        KEL_ASSERT_NOT_NULL(buffer);
    // Lengths outside int range are not handed to the worker and count as a failed write.
    const qint64 n = length < 0 || length > INT_MAX
                         ? -1
                         : itsThread.writeData(reinterpret_cast<const char*>(buffer), static_cast<int>(length));
    *sentBytes = n;
    // A zero-length write succeeds with 0 bytes; any other non-positive count, from a closed port
    // or a full transmit queue, fails.
    if (length != 0 && n <= 0) {
        *sentBytes = -1;
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), TransmitFailed, itsThread.error()));
    }
    // An error the worker recorded fails this call even when the bytes were queued, so a dead port
    // shows up on the next write.
    if (itsThread.errorCache()->hasError()) {
        *sentBytes = -1;
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), TransmitFailed, itsThread.error()));
    }
    return guard.ok();
}

bool SerialComDriver::rawRx(uint8_t* buffer, int64_t length, int64_t* receivedBytes)
{
    KEL_ASSERT_NOT_NULL(receivedBytes);
    *receivedBytes = -1;
    KelErrorGuard guard(errorCache());
    if (!itsThread.isDeviceOpen()) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen, itsThread.error()));
        return false;
    }
    if (length <= 0) {
        *receivedBytes = 0;
        return true;
    }
    KEL_ASSERT_NOT_NULL(buffer);
    // Larger requests are cut to INT_MAX; readAvailable's loop asks for the rest.
    const int chunk = static_cast<int>(qMin<int64_t>(length, INT_MAX));
    qint64 n = itsThread.readData(reinterpret_cast<char*>(buffer), chunk);
    // Without blocking read, an empty queue returns at once with 0 bytes.
    if (itsBlockingRead && n == 0) {
        // Sleeps on the worker's signal instead of spinning over the buffer.
        QElapsedTimer clock;
        clock.start();
        while (n == 0) {
            // The remaining time is recomputed after each wake-up, so early wake-ups never stretch
            // the total wait past the read timeout.
            const qint64 left = itsReadTimeout - clock.elapsed();
            if (left <= 0) {
                guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ReceiveFailed, QStringLiteral("Timeout occurred"),
                                                    itsThread.error()));
                return false;
            }
            // Returns when input is appended, when the worker ends, or when the time is up.
            itsThread.waitForData(static_cast<int>(left));
            n = itsThread.readData(reinterpret_cast<char*>(buffer), chunk);
        }
    }
    if (n < 0) {
        // The worker ended meanwhile.
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ReceiveFailed, itsThread.error()));
        return false;
    }
    *receivedBytes = n;
    // As in rawTx, an error the worker recorded fails the read even when bytes came.
    if (itsThread.errorCache()->hasError()) {
        *receivedBytes = -1;
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ReceiveFailed, itsThread.error()));
    }
    return guard.ok();
}

bool SerialComDriver::readExact(uint8_t* buffer, int64_t length)
{
    // The count is dropped, so a short read still returns true unless an error was recorded.
    int64_t received = 0;
    return readAvailable(buffer, length, &received);
}

} // namespace Serial
} // namespace KelCom
