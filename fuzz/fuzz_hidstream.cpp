// SPDX-License-Identifier: GPL-3.0-or-later
// Answers of a module arriving over HID: the input after the first byte is
// cut into input reports that a fake device hands to the driver, under a
// stream that runs a results command and a firmware-number command.

#include "Communication/Control/firmwarenumbercomobject.h"
#include "Communication/comstream.h"
#include "HidDevice/hiddevicebase.h"
#include "evmusbids.h"
#include "fuzzinput.h"
#include "getresultscommand.h"
#include "hidcomdriver.h"
#include "kelhidpacketformatter.h"

#include <QList>

#include <algorithm>
#include <cstring>

namespace {

volatile uint32_t theSink;

// A device that never waits: each read delivers the next report of the
// input, and once the input is used up every read times out at once.
class FuzzHidDevice : public KelHid::HidDeviceBase
{
public:
    // With `prefixed` each report starts with a byte giving its length, as
    // a device may hand out short reports; otherwise every report is full.
    FuzzHidDevice(const uint8_t* data, size_t size, bool prefixed)
        : itsData(data),
          itsSize(size),
          itsPrefixed(prefixed),
          itsPosition(0),
          itsOpen(false)
    {
        itsInfo = KelHid::HidComDeviceInfo(EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID);
        itsInfo.setUsagePage(EVM_USAGE_PAGE);
        itsInfo.setUsage(EVM_MODULE_USAGE);
        itsInfo.setInterfaceNumber(EVM_MODULE_INTERFACE);
        itsInfo.setSerialNr(L"FUZZ");
        itsInfo.setPath("fuzz");
    }

    const KelHid::HidComDeviceInfo& info() const { return itsInfo; }

    KelHid::HidStatus open(const KelHid::HidComDeviceInfo*) override
    {
        if (itsOpen)
            return KelHid::HID_STATUS_ALREADY_OPEN;
        itsOpen = true;
        setReportLengths(EVM_REPORT_LENGTH, EVM_REPORT_LENGTH);
        return KelHid::HID_STATUS_SUCCESS;
    }

    bool isOpen() override { return itsOpen; }

    KelHid::HidStatus close() override
    {
        const bool was = itsOpen;
        itsOpen = false;
        return was ? KelHid::HID_STATUS_SUCCESS : KelHid::HID_STATUS_INVALID;
    }

    bool isConnected(const KelHid::HidComDeviceInfo&) override { return true; }

    KelHid::HidStatus write(const uint8_t* buffer, uint32_t length) override
    {
        if (!itsOpen)
            return KelHid::HID_STATUS_INVALID;
        // Touch every byte the driver claims to send.
        for (uint32_t i = 0; i < length; ++i)
            theSink = theSink + buffer[i];
        return KelHid::HID_STATUS_SUCCESS;
    }

    KelHid::HidStatus read(uint8_t* buffer, uint32_t length, uint32_t* bytesRead) override
    {
        *bytesRead = 0;
        if (!itsOpen)
            return KelHid::HID_STATUS_INVALID;
        if (itsPosition >= itsSize)
            return KelHid::HID_STATUS_TIMEOUT;
        size_t reportSize = EVM_PACKET_SIZE;
        if (itsPrefixed)
            reportSize = itsData[itsPosition++] % (EVM_PACKET_SIZE + 1);
        const size_t n = std::min(reportSize, itsSize - itsPosition);
        if (n > length)
            return KelHid::HID_STATUS_IO_ERROR;
        std::memcpy(buffer, itsData + itsPosition, n);
        itsPosition += n;
        *bytesRead = uint32_t(n);
        return KelHid::HID_STATUS_SUCCESS;
    }

    bool productString(wchar_t* buffer, int lengthInCharacters) override
    {
        if (lengthInCharacters < 1)
            return false;
        buffer[0] = 0;
        return true;
    }

    QList<KelHid::HidComDeviceInfo> enumerateDevices() override { return {itsInfo}; }

private:
    const uint8_t* itsData;
    size_t itsSize;
    bool itsPrefixed;
    size_t itsPosition;
    bool itsOpen;
    KelHid::HidComDeviceInfo itsInfo;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using KelCore::Communication::ComStream;
    static const uint8_t Columns[] = {3, 4, 6, 8};

    FuzzInput input(data, size);
    const uint8_t mode = input.takeByte();
    const bool numbered = mode & 8;
    // A numbered report spends its first byte on the id.
    FuzzHidDevice device(input.current(), input.remaining(), mode & 0x10);

    KelHid::KelHIDPacketFormatter formatter;
    KelHid::HidComDriver driver(device.info(), &device);
    if (numbered)
        driver.setSettings(KelHid::HidDeviceSettings(1, 1));
    driver.setPacketFormatter(&formatter);
    // The device never blocks, so the timeout only bounds skipped stale packets.
    driver.setReadTimeout(1000);

    ComStream stream(
        &driver, (mode & 4) ? static_cast<const KelCore::Communication::StreamPolicy&>(ComStream::theLateFlushPolicy)
                            : ComStream::theImmediateFlushPolicy);
    if (!stream.open())
        return 0;

    GetResultsCommand results;
    const uint8_t columns = Columns[mode & 3];
    results.setZoneColumns(columns);
    results.setZoneRows(columns == 6 ? 3 : columns);
    KelCore::Communication::Control::FirmwareNumberComObject firmware(0);

    if (mode & 4) {
        // Both requests go out before either answer is read.
        stream.append(&results);
        stream.append(&firmware);
        stream.flush();
    } else {
        stream.execute(&results);
        stream.execute(&firmware);
    }
    for (int zone = 0; zone < 64; ++zone)
        theSink = theSink + results.object0Distance(uint8_t(zone)) + results.object1Confidence(uint8_t(zone));
    theSink = theSink + uint32_t(results.resultRecords().size()) + firmware.get();
    stream.close();
    return 0;
}
