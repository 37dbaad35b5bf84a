// SPDX-License-Identifier: GPL-3.0-or-later
#include "hiddevice.h"

#include "HidDevice/virtualhiddirectory.h"
#include "kelassert.h"
#include "linux/hidrawtransport.h"
#include "linux/virtualhidtransport.h"

#include <QFile>

#include <cstring>
#include <cwchar>

namespace KelHid {

namespace {

QDeadlineTimer deadlineOf(uint32_t timeout)
{
    if (timeout == HID_TIMEOUT_INFINITE)
        return QDeadlineTimer(QDeadlineTimer::Forever);
    return QDeadlineTimer(static_cast<qint64>(timeout));
}

} // namespace

HidDevice::HidDevice() = default;

HidDevice::~HidDevice()
{
    close();
}

HidStatus HidDevice::open(const HidComDeviceInfo* info)
{
    if (isOpen())
        return HID_STATUS_ALREADY_OPEN;
    if (!info || !info->hasPath())
        return HID_STATUS_INVALID;
    const QString path = QFile::decodeName(info->path());
    HidStatus status = HID_STATUS_INVALID;
    std::unique_ptr<IHidTransport> transport = VirtualHidDirectory::isVirtualPath(path)
                                                   ? VirtualHidTransport::open(path, &status)
                                                   : HidrawTransport::open(path, &status);
    if (!transport || status != HID_STATUS_SUCCESS || transport->inputReportLength() == 0
        || transport->outputReportLength() == 0) {
        invalidateHandle();
        return HID_STATUS_INVALID;
    }
    setReportLengths(transport->inputReportLength(), transport->outputReportLength());
    itsHandle = std::move(transport);
    itsReport.resize(HidrawTransport::MaxKernelReport + 1);
    return HID_STATUS_SUCCESS;
}

bool HidDevice::isOpen()
{
    return itsHandle != nullptr;
}

HidStatus HidDevice::close()
{
    const bool wasOpen = isOpen();
    invalidateHandle();
    return wasOpen ? HID_STATUS_SUCCESS : HID_STATUS_INVALID;
}

void HidDevice::invalidateHandle()
{
    setReportLengths(0, 0);
    itsHandle.reset();
}

bool HidDevice::isConnected(const HidComDeviceInfo& info)
{
    // An interface held open here may not show in a listing, so ask it first.
    if (isOpen()) {
        // The interface this handle reaches is gone. One listed under the same
        // name now (the module plugged in again) is a new connection that this
        // handle can never use; callers must close and open again.
        if (!itsHandle->isAlive())
            return false;
        std::wstring serial;
        if (itsHandle->serialNumber(&serial) && serial == info.serialNr())
            return true;
    }
    const QList<HidComDeviceInfo> present = enumerateDevices();
    for (const HidComDeviceInfo& entry : present) {
        if (entry == info)
            return true;
    }
    return false;
}

HidStatus HidDevice::write(const uint8_t* buffer, uint32_t length)
{
    KEL_ASSERT_NOT_NULL(buffer);
    if (length > outputReportLength())
        return HID_STATUS_BUFFER_SIZE;
    if (!isOpen())
        return HID_STATUS_INVALID;
    return itsHandle->writeReport(buffer, length, deadlineOf(writeTimeout()));
}

HidStatus HidDevice::read(uint8_t* buffer, uint32_t length, uint32_t* bytesRead)
{
    KEL_ASSERT_NOT_NULL(buffer);
    KEL_ASSERT_NOT_NULL(bytesRead);
    *bytesRead = 0;
    if (inputReportLength() > length)
        return HID_STATUS_BUFFER_SIZE;
    if (!isOpen())
        return HID_STATUS_INVALID;
    uint32_t received = 0;
    const HidStatus status = itsHandle->readReport(itsReport.data(), static_cast<uint32_t>(itsReport.size()),
                                                   deadlineOf(readTimeout()), &received);
    if (status != HID_STATUS_SUCCESS)
        return status;
    if (received == 0)
        return HID_STATUS_SUCCESS;
    // A zero report id is the transport's "no report ids", never data.
    const uint32_t skip = itsReport[0] == 0 ? 1 : 0;
    const uint32_t count = received - skip;
    // A device that sends more than the caller can take has broken its own
    // descriptor; refuse it instead of cutting it.
    if (count > length)
        return HID_STATUS_IO_ERROR;
    std::memcpy(buffer, itsReport.data() + skip, count);
    *bytesRead = count;
    return HID_STATUS_SUCCESS;
}

bool HidDevice::productString(wchar_t* string, int lengthInCharacters)
{
    KEL_ASSERT_NOT_NULL(string);
    if (!isOpen() || lengthInCharacters <= 0)
        return false;
    std::wstring text;
    if (!itsHandle->productString(&text))
        return false;
    const size_t count = qMin(text.size(), static_cast<size_t>(lengthInCharacters - 1));
    std::wmemcpy(string, text.data(), count);
    string[count] = L'\0';
    return true;
}

QList<HidComDeviceInfo> HidDevice::enumerateDevices()
{
    return HidrawTransport::enumerate() + VirtualHidTransport::enumerate();
}

} // namespace KelHid
