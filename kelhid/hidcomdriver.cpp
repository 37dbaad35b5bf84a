// SPDX-License-Identifier: GPL-3.0-or-later
#include "hidcomdriver.h"

#include "kelerrorsupport.h"

#include <cstring>
#include <cwchar>

namespace KelHid {

namespace {

QDeadlineTimer deadlineOf(int timeout)
{
    if (static_cast<uint32_t>(timeout) == HID_TIMEOUT_INFINITE)
        return QDeadlineTimer(QDeadlineTimer::Forever);
    return QDeadlineTimer(timeout);
}

} // namespace

// The driver starts with its own embedded device; itsDevice stays pointed at it unless a caller
// supplies another one. Both transmit reports start with a zero report id, and the transmit packet
// is filled with Filler so that unused bytes of a short final packet go out as Filler.
HidComDriver::HidComDriver()
    : itsOutputReportId(0),
      itsInputReportId(0),
      itsUseSerialNr(false),
      itsHasDeviceInfo(false),
      itsFormatter(nullptr),
      itsTxCount(0),
      itsRxCount(0),
      itsRxPosition(0),
      itsSequence(0),
      itsReadTimeout(DefaultTimeout),
      itsWriteTimeout(DefaultTimeout),
      itsPayloadCapacity(PacketSize),
      itsDevice(&itsEmbeddedDevice)
{
    std::memset(itsTxReport, 0, sizeof(itsTxReport));
    std::memset(txPacket(), Filler, PacketSize);
    std::memset(itsRxReport, 0, sizeof(itsRxReport));
    // Pushes the default read and write timeouts to the embedded device before any open.
    applyTimeouts(static_cast<uint32_t>(itsReadTimeout));
}

HidComDriver::HidComDriver(const HidComDeviceInfo& info)
    : HidComDriver()
{
    // The device info is stored only after delegation, so setDeviceInfo sees a closed driver and
    // only records it.
    setDeviceInfo(info);
}

HidComDriver::HidComDriver(const HidComDeviceInfo& info, IHidDevice* hidDevice)
    : HidComDriver()
{
    KEL_ASSERT_NOT_NULL(hidDevice);
    itsDevice = hidDevice;
    // The delegated constructor set the timeouts on the embedded device, so they are applied again
    // to the device given here.
    applyTimeouts(static_cast<uint32_t>(itsReadTimeout));
    setDeviceInfo(info);
}

HidComDriver::~HidComDriver() = default;

void HidComDriver::setDeviceInfo(const HidComDeviceInfo& info)
{
    if (isOpen())
        close();
    itsDeviceInfo = info;
    itsHasDeviceInfo = true;
    // Matching by serial number follows the info by default; setUseSerialNr can change it
    // afterwards.
    itsUseSerialNr = info.hasSerialNr();
}

HidComDeviceInfo HidComDriver::deviceInfo() const
{
    return itsDeviceInfo;
}

void HidComDriver::setUseSerialNr(bool useSerialNr)
{
    itsUseSerialNr = useSerialNr;
}

bool HidComDriver::useSerialNr() const
{
    return itsUseSerialNr;
}

void HidComDriver::setSettings(const HidDeviceSettings& settings)
{
    itsSettings = settings;
    // Report ids are copied out of the settings because tx and rx consult them for every packet.
    itsOutputReportId = settings.outputReportId();
    itsInputReportId = settings.inputReportId();
    updatePayloadCapacity();
}

HidDeviceSettings HidComDriver::settings() const
{
    return itsSettings;
}

void HidComDriver::setPacketFormatter(IHIDPacketFormatter* formatter)
{
    // The payload offset and capacity of packets already in the buffers depend on the formatter,
    // so it cannot change under an open device.
    if (itsDevice->isOpen())
        return;
    itsFormatter = formatter;
    updatePayloadCapacity();
}

IHIDPacketFormatter* HidComDriver::packetFormatter() const
{
    return itsFormatter;
}

void HidComDriver::updatePayloadCapacity()
{
    // With a report id in front only 63 packet bytes fit into a 64-byte report.
    const int packetBytes = itsOutputReportId == 0 ? PacketSize : PacketSize - 1;
    // Example: report id 0 and a 3-byte header give 64 - 3 = 61 payload bytes per packet, and a
    // nonzero report id gives 63 - 3 = 60.
    itsPayloadCapacity = packetBytes - payloadOffset();
    // A packet begun under another layout cannot be finished under this one.
    dropTransmitPacket();
}

int HidComDriver::payloadOffset() const
{
    return itsFormatter ? itsFormatter->headerSize() : 0;
}

void HidComDriver::setReadTimeout(int readTimeout)
{
    itsReadTimeout = readTimeout;
    applyTimeouts(static_cast<uint32_t>(itsReadTimeout));
}

int HidComDriver::readTimeout() const
{
    return itsReadTimeout;
}

void HidComDriver::setWriteTimeout(int writeTimeout)
{
    itsWriteTimeout = writeTimeout;
    // applyTimeouts always takes the write timeout from itsWriteTimeout, so only the read timeout
    // needs passing here.
    applyTimeouts(static_cast<uint32_t>(itsReadTimeout));
}

int HidComDriver::writeTimeout() const
{
    return itsWriteTimeout;
}

void HidComDriver::applyTimeouts(uint32_t readTimeout)
{
    itsDevice->setTimeouts(readTimeout, static_cast<uint32_t>(itsWriteTimeout));
}

KelError HidComDriver::takeError()
{
    // The caller's guard would append what stays in the cache a second time.
    const KelError inner = error();
    // Clearing the cache lets the outer guard report the inner error only once, wrapped in its own
    // error.
    errorCache()->clear();
    return inner;
}

void HidComDriver::dropTransmitPacket()
{
    itsTxCount = 0;
    // The next packet starts from Filler again, so leftovers of the dropped one never reach the
    // device.
    std::memset(txPacket(), Filler, PacketSize);
}

void HidComDriver::dropReceivedBytes()
{
    itsRxCount = 0;
    // Reading restarts just behind the packet header, where payload bytes begin.
    itsRxPosition = payloadOffset();
}

bool HidComDriver::open()
{
    KelErrorGuard guard(errorCache());
    if (!itsHasDeviceInfo) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen, QStringLiteral("No device info was given")));
        return false;
    }
    // With a null serial number every serial number matches, so without serial matching the first
    // fitting interface of any module with these ids is taken.
    const QList<HidComDeviceInfo> candidates = devices(itsDeviceInfo.vendorId(), itsDeviceInfo.productId(),
                                                       itsUseSerialNr ? itsDeviceInfo.serialNr() : nullptr);
    const HidComDeviceInfo* chosen = nullptr;
    for (const HidComDeviceInfo& candidate : candidates) {
        // The info asks for any interface only when both interface number and usage are -1;
        // otherwise the first candidate that matches either of them is chosen.
        const bool anyInterface = itsDeviceInfo.interfaceNumber() == -1 && itsDeviceInfo.usage() == -1;
        const bool sameInterface =
            itsDeviceInfo.interfaceNumber() != -1 && itsDeviceInfo.interfaceNumber() == candidate.interfaceNumber();
        const bool sameUsage = itsDeviceInfo.usage() != -1 && itsDeviceInfo.usage() == candidate.usage();
        if (anyInterface || sameInterface || sameUsage) {
            chosen = &candidate;
            break;
        }
    }
    if (!chosen) {
        guard.setError(
            KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen, QStringLiteral("Could not find the given device")));
        return false;
    }
    const HidStatus status = itsDevice->open(chosen);
    if (status != HID_STATUS_SUCCESS) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen,
                                            QStringLiteral("Open failed with hid status %1").arg(int(status))));
        return false;
    }
    // Nothing of an earlier connection may leak into this one.
    dropTransmitPacket();
    dropReceivedBytes();
    applyTimeouts(static_cast<uint32_t>(itsReadTimeout));
    setOpenFlag(true);
    // The enumerated info replaces the requested one, so later updateDeviceState calls look for
    // the very interface that was opened.
    itsDeviceInfo = *chosen;
    return true;
}

bool HidComDriver::close()
{
    // The next connection numbers its packets from 1 again, since tx increments before use.
    itsSequence = 0;
    const bool deviceWasOpen = itsDevice->isOpen();
    // The open flag drops before the device is closed, so isOpen is already false while the device
    // shuts down.
    setOpenFlag(false);
    if (deviceWasOpen)
        itsDevice->close();
    dropTransmitPacket();
    dropReceivedBytes();
    return deviceWasOpen;
}

bool HidComDriver::isOpen()
{
    return ComDriver::isOpen();
}

bool HidComDriver::txBuffer(unsigned char* buffer, int length)
{
    KEL_ASSERT_NOT_NULL(buffer);
    KelErrorGuard guard(errorCache());
    if (!isOpen()) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen));
        return false;
    }
    // A new message makes whatever is left of earlier answers stale.
    dropReceivedBytes();
    // A negative length or a message larger than the formatter allows is refused before any byte
    // is packed, and any half-filled packet is discarded.
    if (length < 0 || (itsFormatter && length > itsFormatter->maxTransferSize())) {
        dropTransmitPacket();
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), TransmitDataOverflow));
        return false;
    }
    // Example with 61 payload bytes per packet: a 130-byte message sends two full packets here,
    // and the last 8 bytes wait in the buffer until flush or a later txBuffer call.
    while (length > 0) {
        const int n = qMin(length, itsPayloadCapacity - itsTxCount);
        std::memcpy(txPacket() + payloadOffset() + itsTxCount, buffer, static_cast<size_t>(n));
        itsTxCount += n;
        buffer += n;
        length -= n;
        if (itsTxCount == itsPayloadCapacity && !tx()) {
            // Once a packet is lost the rest of the message can only arrive
            // corrupted: send none of it.
            guard.setError(KEL_PREDEFINED_ERROR(errorCache(), TransmitFailed, takeError()));
            dropTransmitPacket();
            return false;
        }
    }
    return true;
}

bool HidComDriver::flush()
{
    // An error already in the cache means the message being built is broken, so its unfinished
    // packet is thrown away instead of sent.
    if (errorCache()->hasError()) {
        dropTransmitPacket();
        return false;
    }
    KelErrorGuard guard(errorCache());
    if (!isOpen()) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen));
        return false;
    }
    // Only a partly filled packet is still pending here; full packets were sent by txBuffer.
    if (itsTxCount > 0 && !tx())
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), TransmitFailed, takeError()));
    return guard.ok();
}

bool HidComDriver::tx()
{
    KelErrorGuard guard(errorCache());
    // The sequence runs 1, 2, ..., 15, 0, 1, and rx expects it back in the upper four bits of each
    // answer.
    itsSequence = static_cast<uint8_t>((itsSequence + 1) % 16);
    if (itsFormatter)
        itsFormatter->writeHeader(txPacket(), itsSequence, itsTxCount, 0);
    itsTxCount = 0;
    itsTxReport[0] = itsOutputReportId;
    // With report id 0 the full 64-byte packet follows the id byte (65 bytes). A nonzero id takes
    // the first byte of the 64-byte report, leaving 63 packet bytes.
    const uint32_t length = itsOutputReportId == 0 ? PacketSize + 1 : PacketSize;
    if (itsDevice->write(itsTxReport, length) != HID_STATUS_SUCCESS) {
        // A failed write is a lost connection only when the device no longer appears; then the
        // driver closes and reports ChannelNotOpen, otherwise a plain transmit failure.
        if (updateDeviceState() != DeviceUsable) {
            close();
            guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen));
        } else {
            guard.setError(KEL_PREDEFINED_ERROR(errorCache(), TransmitFailed));
        }
    }
    // The packet buffer is refilled with Filler whether or not the write worked.
    std::memset(txPacket(), Filler, PacketSize);
    return guard.ok();
}

bool HidComDriver::rxBuffer(unsigned char* buffer, int length)
{
    KEL_ASSERT_NOT_NULL(buffer);
    KelErrorGuard guard(errorCache());
    if (!isOpen()) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen));
        return false;
    }
    // The deadline runs while no payload arrives: packets without payload
    // bytes do not extend the wait.
    QDeadlineTimer deadline;
    bool waiting = false;
    while (length > 0) {
        if (itsRxCount == 0) {
            if (!waiting) {
                // A fresh deadline begins each time payload starts being awaited, so a long
                // message may take many read timeouts in total.
                deadline = deadlineOf(itsReadTimeout);
                waiting = true;
            }
            if (!rx(deadline)) {
                guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ReceiveFailed, takeError()));
                return false;
            }
            if (itsRxCount > 0)
                waiting = false;
            else if (deadline.hasExpired()) {
                const KelError timedOut = KEL_PREDEFINED_ERROR(errorCache(), ReceiveFailed,
                                                               QStringLiteral("Read from device did not succeed"));
                guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ReceiveFailed, timedOut));
                return false;
            }
            continue;
        }
        const int n = qMin(length, itsRxCount);
        // Payload bytes lie after the report id byte and the header. itsRxPosition starts at
        // payloadOffset, and each copy moves it forward.
        std::memcpy(buffer, itsRxReport + 1 + itsRxPosition, static_cast<size_t>(n));
        buffer += n;
        length -= n;
        itsRxCount -= n;
        itsRxPosition += n;
    }
    return true;
}

bool HidComDriver::rx(const QDeadlineTimer& deadline)
{
    KelErrorGuard guard(errorCache());
    const bool numbered = itsInputReportId != 0;
    for (;;) {
        std::memset(rxPacket(), 0, PacketSize);
        // A finite deadline shortens the device read timeout to what is left, at least 1 ms, and
        // the configured timeout is restored after the read.
        if (!deadline.isForever())
            applyTimeouts(static_cast<uint32_t>(qMax<qint64>(1, deadline.remainingTime())));
        uint32_t received = 0;
        // A numbered report lands with its id in itsRxReport[0]. An unnumbered one is read
        // straight into the packet area with room for 65 bytes, so a delivery longer than 64 bytes
        // shows up in received.
        const HidStatus status = numbered ? itsDevice->read(itsRxReport, PacketSize, &received)
                                          : itsDevice->read(rxPacket(), PacketSize + 1, &received);
        if (!deadline.isForever())
            applyTimeouts(static_cast<uint32_t>(itsReadTimeout));
        if (status != HID_STATUS_SUCCESS || received == 0) {
            // Like a failed write: a device that went away is closed here, so
            // that its users see the loss at once instead of reading a dead
            // handle again (which a module plugged in again would never answer).
            if (status == HID_STATUS_IO_ERROR && updateDeviceState() != DeviceUsable) {
                close();
                guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen));
                return false;
            }
            guard.setError(
                KEL_PREDEFINED_ERROR(errorCache(), ReceiveFailed, QStringLiteral("Read from device did not succeed")));
            return false;
        }
        if ((numbered && itsRxReport[0] != itsInputReportId) || (!numbered && received > PacketSize)) {
            guard.setError(
                KEL_PREDEFINED_ERROR(errorCache(), ReceiveFailed, QStringLiteral("Report ID does not match")));
            return false;
        }
        // Either way the packet starts at itsRxReport + 1; only a numbered delivery counts the id
        // byte, which is subtracted here.
        const int packetBytes = static_cast<int>(numbered ? received - 1 : received);
        if (!itsFormatter) {
            // Without a formatter the whole packet is payload, starting at offset 0.
            itsRxCount = packetBytes;
            itsRxPosition = 0;
            return true;
        }
        uint8_t sequence = 0;
        int length = 0;
        itsFormatter->readHeader(rxPacket(), &sequence, &length, nullptr);
        // Example: after sending sequence 5, an answer whose first byte is 0x50 is accepted, while
        // 0x40 is an answer to packet 4 and is skipped.
        if (!itsFormatter->checksSequence() || (sequence >> 4) == itsSequence) {
            // A length beyond what the packet carries is the device's error;
            // never hand out bytes from outside the packet.
            const int available = qMax(0, qMin(itsPayloadCapacity, packetBytes - payloadOffset()));
            itsRxCount = qBound(0, length, available);
            itsRxPosition = payloadOffset();
            return true;
        }
        // An answer to an earlier packet: skip it while there is time left.
        if (deadline.hasExpired()) {
            guard.setError(
                KEL_PREDEFINED_ERROR(errorCache(), ReceiveFailed, QStringLiteral("Read from device did not succeed")));
            return false;
        }
    }
}

int HidComDriver::deviceState()
{
    return ComDriver::deviceState();
}

int HidComDriver::updateDeviceState()
{
    // Without device info the state is always DeviceMissing.
    const int state = itsHasDeviceInfo && itsDevice->isConnected(itsDeviceInfo) ? DeviceUsable : DeviceMissing;
    setDeviceState(state);
    return state;
}

QList<HidComDeviceInfo> HidComDriver::devices()
{
    return itsDevice->enumerateDevices();
}

QList<HidComDeviceInfo> HidComDriver::devices(uint16_t vendorId)
{
    QList<HidComDeviceInfo> result;
    for (const HidComDeviceInfo& info : devices()) {
        if (info.vendorId() == vendorId)
            result.append(info);
    }
    return result;
}

QList<HidComDeviceInfo> HidComDriver::devices(uint16_t vendorId, uint16_t productId, const wchar_t* serialNr)
{
    QList<HidComDeviceInfo> result;
    for (const HidComDeviceInfo& info : devices()) {
        // wcscmp needs both strings, so a given serial number is compared with each device's
        // serial number in full.
        if (info.vendorId() == vendorId && info.productId() == productId
            && (!serialNr || std::wcscmp(info.serialNr(), serialNr) == 0))
            result.append(info);
    }
    return result;
}

bool HidComDriver::rawTx(uint8_t* buffer, int64_t length)
{
    KEL_ASSERT_NOT_NULL(buffer);
    KelErrorGuard guard(errorCache());
    if (!isOpen()) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen));
        return false;
    }
    // Lengths outside 0 to UINT32_MAX are refused before narrowing to the device's 32-bit length.
    if (length < 0 || length > UINT32_MAX
        || itsDevice->write(buffer, static_cast<uint32_t>(length)) != HID_STATUS_SUCCESS) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), TransmitFailed));
        return false;
    }
    return true;
}

int64_t HidComDriver::rawRx(uint8_t* buffer, int64_t length)
{
    KEL_ASSERT_NOT_NULL(buffer);
    KelErrorGuard guard(errorCache());
    if (length < 0 || length > UINT32_MAX) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ReceiveFailed));
        return -1;
    }
    // The buffer is zeroed before the open check, so after an open or read failure its bytes are
    // whatever the failed read left, or zeros.
    std::memset(buffer, 0, static_cast<size_t>(length));
    if (!isOpen()) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen));
        return -1;
    }
    uint32_t received = 0;
    if (itsDevice->read(buffer, static_cast<uint32_t>(length), &received) != HID_STATUS_SUCCESS) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ReceiveFailed));
        return -1;
    }
    // received is the byte count the device reported, which can be less than length.
    return received;
}

bool HidComDriver::setNextNode(KelCore::Communication::ICommunicationNode* node)
{
    // Always returns true, and the node is never stored.
    Q_UNUSED(node) // the bottom of its chain
    return true;
}

} // namespace KelHid
