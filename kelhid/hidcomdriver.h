// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HIDCOMDRIVER_H
#define HIDCOMDRIVER_H

#include "Communication/comdriver.h"
#include "Communication/icommunicationnode.h"
#include "HidDevice/hidcomdeviceinfo.h"
#include "HidDevice/hiddevice.h"
#include "HidDevice/hiddevicesettings.h"
#include "ihidpacketformatter.h"

#include <QDeadlineTimer>
#include <QList>

#include <cstdint>

namespace KelHid {

// The byte pipe of a command stream over one HID interface: outgoing bytes
// are cut into 64-byte packets (one output report each), incoming packets
// that answer the last packet sent are joined back into a byte stream.
class HidComDriver : public KelCore::Communication::ComDriver, public virtual KelCore::Communication::ICommunicationNode
{
public:
    static constexpr int PacketSize = 64;
    static constexpr uint8_t Filler = 0xCB;
    static constexpr int DefaultTimeout = 1000;

    HidComDriver();
    explicit HidComDriver(const HidComDeviceInfo& info);
    // The device is not owned.
    HidComDriver(const HidComDeviceInfo& info, IHidDevice* hidDevice);
    ~HidComDriver() override;

    // Closes an open driver first.
    void setDeviceInfo(const HidComDeviceInfo& info);
    HidComDeviceInfo deviceInfo() const;
    void setUseSerialNr(bool useSerialNr);
    bool useSerialNr() const;
    void setSettings(const HidDeviceSettings& settings);
    HidDeviceSettings settings() const;
    // Ignored while open; not owned.
    void setPacketFormatter(IHIDPacketFormatter* formatter);
    IHIDPacketFormatter* packetFormatter() const;
    // Milliseconds; they apply from the next transfer on.
    void setReadTimeout(int readTimeout);
    int readTimeout() const;
    void setWriteTimeout(int writeTimeout);
    int writeTimeout() const;

    bool open() override;
    bool close() override;
    bool isOpen() override;
    bool txBuffer(unsigned char* buffer, int length) override;
    bool flush() override;
    bool rxBuffer(unsigned char* buffer, int length) override;
    int deviceState() override;
    int updateDeviceState() override;

    virtual QList<HidComDeviceInfo> devices();
    virtual QList<HidComDeviceInfo> devices(uint16_t vendorId);
    // A null serialNr matches any serial number.
    virtual QList<HidComDeviceInfo> devices(uint16_t vendorId, uint16_t productId, const wchar_t* serialNr);
    // One report as given, report id first, without packet handling.
    virtual bool rawTx(uint8_t* buffer, int64_t length);
    // One report; the byte count delivered, or -1.
    virtual int64_t rawRx(uint8_t* buffer, int64_t length);
    bool setNextNode(KelCore::Communication::ICommunicationNode* node) override;

private:
    bool tx();
    bool rx(const QDeadlineTimer& deadline);
    void applyTimeouts(uint32_t readTimeout);
    void updatePayloadCapacity();
    // The error a nested step left in the cache, to become an inner error.
    KelError takeError();
    void dropTransmitPacket();
    void dropReceivedBytes();
    uint8_t* txPacket() { return itsTxReport + 1; }
    uint8_t* rxPacket() { return itsRxReport + 1; }
    int payloadOffset() const;

    HidComDeviceInfo itsDeviceInfo;
    HidDeviceSettings itsSettings;
    uint8_t itsOutputReportId;
    uint8_t itsInputReportId;
    bool itsUseSerialNr;
    bool itsHasDeviceInfo;
    IHIDPacketFormatter* itsFormatter;
    uint8_t itsTxReport[PacketSize + 1];
    int itsTxCount;
    // One byte more than a report: a delivery longer than the packet is seen
    // and refused instead of overrunning the report.
    uint8_t itsRxReport[PacketSize + 2];
    int itsRxCount;
    int itsRxPosition;
    uint8_t itsSequence;
    int itsReadTimeout;
    int itsWriteTimeout;
    int itsPayloadCapacity;
    HidDevice itsEmbeddedDevice;
    IHidDevice* itsDevice;
};

} // namespace KelHid

#endif // HIDCOMDRIVER_H
