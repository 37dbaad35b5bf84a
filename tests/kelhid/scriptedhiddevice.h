// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SCRIPTEDHIDDEVICE_H
#define SCRIPTEDHIDDEVICE_H

// A HID device whose answers the test writes in advance: what it lists,
// whether it is present, what each read delivers and how writes end.

#include "HidDevice/hiddevicebase.h"

#include <QByteArray>
#include <QList>
#include <QThread>

#include <cstring>
#include <functional>

// The public fields form the script. The test sets them before or between calls, each override
// reads them on every call, and written and reads record what the driver did.
class ScriptedHidDevice : public KelHid::HidDeviceBase
{
public:
    QList<KelHid::HidComDeviceInfo> interfaces;
    bool present = true;
    KelHid::HidStatus openStatus = KelHid::HID_STATUS_SUCCESS;
    KelHid::HidStatus writeStatus = KelHid::HID_STATUS_SUCCESS;
    KelHid::HidStatus readStatus = KelHid::HID_STATUS_SUCCESS;
    // 65 bytes per report: one byte for the report id plus 64.
    uint16_t reportLength = 65;
    // Deliveries as a device hands them out (without a zero report id).
    QList<QByteArray> incoming;
    // Asked for a delivery when nothing is queued; false means nothing comes.
    std::function<bool(QByteArray*)> source;
    // Called after each successful write with the report as written.
    std::function<void(const QByteArray&)> onWrite;
    QList<QByteArray> written;
    QByteArray openedPath;
    int reads = 0;

    // Refuses a second open, a missing description or path, and a scripted failure; only a
    // successful open sets the report lengths that write and read check against.
    KelHid::HidStatus open(const KelHid::HidComDeviceInfo* info) override
    {
        if (itsOpen)
            return KelHid::HID_STATUS_ALREADY_OPEN;
        if (!info || !info->hasPath() || openStatus != KelHid::HID_STATUS_SUCCESS)
            return KelHid::HID_STATUS_INVALID;
        itsOpen = true;
        openedPath = info->path();
        setReportLengths(reportLength, reportLength);
        return KelHid::HID_STATUS_SUCCESS;
    }

    bool isOpen() override { return itsOpen; }

    KelHid::HidStatus close() override
    {
        const bool was = itsOpen;
        itsOpen = false;
        setReportLengths(0, 0);
        return was ? KelHid::HID_STATUS_SUCCESS : KelHid::HID_STATUS_INVALID;
    }

    bool isConnected(const KelHid::HidComDeviceInfo&) override { return present; }

    KelHid::HidStatus write(const uint8_t* buffer, uint32_t length) override
    {
        // The length is checked before the open state, so an oversized write reports BUFFER_SIZE
        // even on a closed device.
        if (length > outputReportLength())
            return KelHid::HID_STATUS_BUFFER_SIZE;
        if (!itsOpen)
            return KelHid::HID_STATUS_INVALID;
        if (writeStatus != KelHid::HID_STATUS_SUCCESS)
            return writeStatus;
        written.append(QByteArray(reinterpret_cast<const char*>(buffer), int(length)));
        if (onWrite)
            onWrite(written.last());
        return KelHid::HID_STATUS_SUCCESS;
    }

    KelHid::HidStatus read(uint8_t* buffer, uint32_t length, uint32_t* bytesRead) override
    {
        *bytesRead = 0;
        // The caller's buffer must hold a whole input report, or nothing is read.
        if (inputReportLength() > length)
            return KelHid::HID_STATUS_BUFFER_SIZE;
        if (!itsOpen)
            return KelHid::HID_STATUS_INVALID;
        // Counts every read on an open device, including scripted failures and timeouts.
        ++reads;
        if (readStatus != KelHid::HID_STATUS_SUCCESS)
            return readStatus;
        QByteArray next;
        if (!incoming.isEmpty())
            next = incoming.takeFirst();
        else if (!source || !source(&next)) {
            // With nothing queued and no source willing to deliver, the call behaves like a silent
            // device: it sleeps for the read timeout, capped at 10 s, and then reports a timeout;
            // a 200 ms read timeout means 200 ms of sleep.
            uint32_t readTimeout = 0, writeTimeout = 0;
            timeouts(&readTimeout, &writeTimeout);
            QThread::msleep(qMin<uint32_t>(readTimeout, 10000));
            return KelHid::HID_STATUS_TIMEOUT;
        }
        // A delivery that does not fit the caller's buffer is an I/O error, and nothing is copied.
        if (uint32_t(next.size()) > length)
            return KelHid::HID_STATUS_IO_ERROR;
        std::memcpy(buffer, next.constData(), size_t(next.size()));
        *bytesRead = uint32_t(next.size());
        return KelHid::HID_STATUS_SUCCESS;
    }

    bool productString(wchar_t* buffer, int lengthInCharacters) override
    {
        if (lengthInCharacters < 1)
            return false;
        // Reports an empty product string.
        buffer[0] = 0;
        return true;
    }

    QList<KelHid::HidComDeviceInfo> enumerateDevices() override { return interfaces; }

    // One answer packet: echoed sequence in the upper nibble, length byte,
    // flags, payload, filler.
    static QByteArray answer(int sequence, const QByteArray& payload, int lengthByte = -1)
    {
        // The 0xCB filler is the padding that the segmentation test expects behind the payload.
        QByteArray p(64, char(0xCB));
        // Only the low four bits of sequence survive the shift into a char: sequence 3 gives 0x30.
        p[0] = char(sequence << 4);
        // A non-negative lengthByte overrides the real payload size, for example 200 for a 61-byte
        // payload.
        p[1] = char(lengthByte < 0 ? payload.size() : lengthByte);
        p[2] = 0;
        // 61 bytes is the space left after 3 header bytes in a 64-byte packet; longer payloads are
        // cut off.
        std::memcpy(p.data() + 3, payload.constData(), size_t(qMin(payload.size(), 61)));
        return p;
    }

private:
    bool itsOpen = false;
};

#endif // SCRIPTEDHIDDEVICE_H
