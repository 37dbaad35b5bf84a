// SPDX-License-Identifier: GPL-3.0-or-later
#include "hidrawtransport.h"

#include "hidrawsysfs.h"
#include "hidreportdescriptor.h"

#include <hidapi.h>

#include <QFile>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace KelHid {

namespace {

// Serial numbers and product names are USB string descriptors: at most 126 characters.
constexpr size_t StringCharacters = 256;

// Both open and enumerate call this before any other hidapi call. std::call_once makes concurrent
// first callers wait until hid_init has finished, and later calls do nothing.
void initializeHidapi()
{
    // hid_init is not thread-safe; the first user of either entry point runs it.
    static std::once_flag once;
    std::call_once(once, [] { hid_init(); });
}

// Reads the report descriptor straight from an opened hidraw node with two ioctls: first its size,
// then its bytes. A failed ioctl, or a size that is zero, negative or above
// HID_MAX_DESCRIPTOR_SIZE, yields an empty array.
QByteArray descriptorFromNode(int fd)
{
    int size = 0;
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE)
        return QByteArray();
    hidraw_report_descriptor descriptor{};
    // HIDIOCGRDESC copies as many bytes as descriptor.size names, so the size must be set before
    // the call. The range check above keeps it within the value array.
    descriptor.size = static_cast<__u32>(size);
    if (::ioctl(fd, HIDIOCGRDESC, &descriptor) < 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(descriptor.value), size);
}

// A null source gives false and leaves text untouched.
bool copyString(const wchar_t* source, std::wstring* text)
{
    if (!source)
        return false;
    *text = source;
    return true;
}

} // namespace

// Report lengths stay 0 when the descriptor is empty or does not parse, and open discards an
// instance with a zero length. The buffer is sized once and reused by every read.
HidrawTransport::HidrawTransport(int lockFd, hid_device_* device, const QByteArray& descriptor)
    : itsLockFd(lockFd),
      itsDevice(device),
      itsInputReportLength(0),
      itsOutputReportLength(0),
      itsUsesReportIds(false),
      itsBuffer(MaxKernelReport + 1)
{
    HidReportDescriptor parsed;
    if (parsed.parse(descriptor)) {
        itsInputReportLength = static_cast<uint16_t>(parsed.inputReportLength());
        itsOutputReportLength = static_cast<uint16_t>(parsed.outputReportLength());
        itsUsesReportIds = parsed.usesReportIds();
    }
}

// hid_close runs before the lock descriptor closes, so the lock is held until hidapi's own handle
// on the node is gone.
HidrawTransport::~HidrawTransport()
{
    hid_close(itsDevice);
    ::close(itsLockFd); // releases the lock
}

// The node is opened and flock'ed first, so a second locking opener fails here at once because of
// LOCK_NB. Only then is the descriptor fetched and hidapi's handle opened. Every failure leaves
// status at HID_STATUS_INVALID and closes the lock descriptor, either directly or through the
// destructor.
std::unique_ptr<IHidTransport> HidrawTransport::open(const QString& path, HidStatus* status)
{
    *status = HID_STATUS_INVALID;
    initializeHidapi();
    const QByteArray node = QFile::encodeName(path);
    const int lockFd = ::open(node.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (lockFd < 0)
        return nullptr;
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        return nullptr;
    }
    // sysfs is asked first. The ioctl on the already open lock descriptor is used only when sysfs
    // gives nothing.
    QByteArray descriptor = HidrawSysfs().reportDescriptor(path);
    if (descriptor.isEmpty())
        descriptor = descriptorFromNode(lockFd);
    hid_device* device = hid_open_path(node.constData());
    if (!device) {
        ::close(lockFd);
        return nullptr;
    }
    std::unique_ptr<IHidTransport> transport(new HidrawTransport(lockFd, device, descriptor));
    // A descriptor without input or output reports, or one that failed to parse, leaves a length
    // at 0. Returning here destroys the transport, which releases both the hidapi handle and the
    // lock.
    if (transport->inputReportLength() == 0 || transport->outputReportLength() == 0)
        return nullptr;
    *status = HID_STATUS_SUCCESS;
    return transport;
}

// hid_enumerate(0, 0) lists every HID interface whatever its vendor and product. The result is
// then filtered to paths that are new and that this user can read and write.
QList<HidComDeviceInfo> HidrawTransport::enumerate()
{
    initializeHidapi();
    QList<HidComDeviceInfo> result;
    hid_device_info* const list = hid_enumerate(0, 0);
    const HidrawSysfs sysfs;
    QSet<QString> seen;
    for (const hid_device_info* entry = list; entry; entry = entry->next) {
        if (!entry->path)
            continue;
        const QString path = QFile::decodeName(entry->path);
        // One entry per interface, as the interface is what gets opened;
        // interfaces this user may not open are of no use to anyone here.
        if (seen.contains(path) || ::access(entry->path, R_OK | W_OK) != 0)
            continue;
        seen.insert(path);
        HidComDeviceInfo info(entry->vendor_id, entry->product_id);
        info.setPath(entry->path);
        HidReportDescriptor descriptor;
        // Usage page and usage come from the sysfs descriptor. When that is missing or malformed,
        // info is left without them.
        if (descriptor.parse(sysfs.reportDescriptor(path))) {
            info.setUsagePage(descriptor.usagePage());
            info.setUsage(descriptor.usage());
        }
        // sysfs's bInterfaceNumber wins. hidapi's interface_number is used only when sysfs answers
        // -1.
        const int interfaceNumber = sysfs.interfaceNumber(path);
        info.setInterfaceNumber(interfaceNumber >= 0 ? interfaceNumber : entry->interface_number);
        if (entry->serial_number)
            info.setSerialNr(entry->serial_number);
        result.append(info);
    }
    // The entries' strings live in the list, so it is freed only after the loop has used them.
    hid_free_enumeration(list);
    return result;
}

// Loops until a report arrives, the deadline passes, or an error other than EINTR occurs. Without
// report ids, a 64-byte kernel report becomes 65 bytes: report[0] = 0, followed by the data. With
// ids, offset is 0 and the copy overwrites report[0] with the kernel's id byte.
HidStatus HidrawTransport::readReport(uint8_t* report, uint32_t capacity, const QDeadlineTimer& deadline,
                                      uint32_t* length)
{
    *length = 0;
    // Without report ids the kernel delivers the bare report: put the zero id
    // in front instead of taking a data byte for one.
    const uint32_t offset = itsUsesReportIds ? 0 : 1;
    for (;;) {
        // The timeout is recomputed on each pass, so retries only use the time that is left.
        // hid_read_timeout returns 0 when nothing arrived in time.
        const int received =
            hid_read_timeout(itsDevice, itsBuffer.data(), itsBuffer.size(), pollMilliseconds(deadline));
        // errno is saved at once, before any later call can change it.
        const int error = errno;
        if (received > 0) {
            // Both checks come before any write to report. With capacity 64 and no report ids, a
            // 64-byte report needs 65 bytes and fails without touching report.
            const uint32_t total = static_cast<uint32_t>(received) + offset;
            // A report that filled the buffer may have been cut.
            if (static_cast<size_t>(received) >= itsBuffer.size() || total > capacity)
                return HID_STATUS_IO_ERROR;
            report[0] = 0;
            std::memcpy(report + offset, itsBuffer.data(), static_cast<size_t>(received));
            *length = total;
            return HID_STATUS_SUCCESS;
        }
        // A zero return, or an interrupted call, falls through to the deadline check and then
        // retries.
        if (received < 0 && error != EINTR)
            return HID_STATUS_IO_ERROR;
        if (deadline.hasExpired())
            return HID_STATUS_TIMEOUT;
    }
}

// The report goes to hid_write as given, id byte included. An empty report, or a nonzero first
// byte on an interface without ids, is refused before anything is sent. A short write counts as an
// I/O error.
HidStatus HidrawTransport::writeReport(const uint8_t* report, uint32_t length, const QDeadlineTimer& deadline)
{
    Q_UNUSED(deadline) // the kernel bounds an output report transfer itself
    if (length == 0 || (!itsUsesReportIds && report[0] != 0))
        return HID_STATUS_IO_ERROR;
    const int written = hid_write(itsDevice, report, length);
    if (written < 0)
        return errno == ETIMEDOUT ? HID_STATUS_TIMEOUT : HID_STATUS_IO_ERROR;
    return static_cast<uint32_t>(written) == length ? HID_STATUS_SUCCESS : HID_STATUS_IO_ERROR;
}

// Polls the lock descriptor with zero timeout and no requested events. POLLERR, POLLHUP and
// POLLNVAL are reported regardless of the requested events, so they are the only bits tested.
bool HidrawTransport::isAlive() const
{
    // A node whose device is gone polls as hung up.
    pollfd p{itsLockFd, 0, 0};
    return ::poll(&p, 1, 0) >= 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

bool HidrawTransport::serialNumber(std::wstring* text)
{
    // hidapi answers from a cache that outlives the device.
    if (!isAlive())
        return false;
    // The buffer is zero-filled and its last element is forced to 0 after the call, so the copy
    // always finds a terminator inside the buffer.
    wchar_t buffer[StringCharacters] = {};
    if (hid_get_serial_number_string(itsDevice, buffer, StringCharacters) != 0)
        return false;
    buffer[StringCharacters - 1] = 0;
    return copyString(buffer, text);
}

// Unlike serialNumber, no isAlive check comes first, so the answer may come from hidapi's cache.
bool HidrawTransport::productString(std::wstring* text)
{
    wchar_t buffer[StringCharacters] = {};
    if (hid_get_product_string(itsDevice, buffer, StringCharacters) != 0)
        return false;
    buffer[StringCharacters - 1] = 0;
    return copyString(buffer, text);
}

} // namespace KelHid
