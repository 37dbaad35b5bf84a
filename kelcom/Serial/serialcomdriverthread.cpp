// SPDX-License-Identifier: GPL-3.0-or-later
#include "serialcomdriverthread.h"

#include "iserialportlister.h"
#include "systemserialportlister.h"
#include "virtualserialportlister.h"

#include "kelerrorsupport.h"

#include <QSerialPort>

#include <cstring>

namespace KelCom {
namespace Serial {

namespace {
// How long one pass of the worker waits for input.
constexpr int InputWaitMs = 1;
// The pause after a pass that moved nothing.
constexpr int IdlePauseMs = 5;
} // namespace

// Runs the worker thread that owns the serial port. On the caller's thread,
// startCommmunicationThread runs setup(), which finds the first matching port through the listers,
// opens it and moves it to the worker, and then starts run(). run() repeats workInternal, which
// drains the transmit queue into the port and appends port input to the receive queue, until a
// stop request, a closed port or a recorded error; it then closes the port and empties both
// queues. writeData, readData and waitForData are the caller's side of those mutex-guarded queues.
// THREAD_ERROR records an error with the calling function and line.
#define THREAD_ERROR(code, text) recordError((code), (text), Q_FUNC_INFO, __LINE__)

// Starts with both buffer limits at DefaultBufferLimit, notification off and the default listers.
SerialComDriverThread::SerialComDriverThread(QObject* parent)
    : QThread(parent),
      itsReceiveLimit(DefaultBufferLimit),
      itsTransmitLimit(DefaultBufferLimit),
      itsDeviceOpen(false),
      itsStopRequested(false),
      itsPort(nullptr),
      itsDeviceDescription(nullptr),
      itsNotifyThreshold(0),
      itsListers(defaultPortListers()),
      itsErrorCache(KelErrorCache::SingleMode)
{
}

SerialComDriverThread::~SerialComDriverThread()
{
    stopAndWait();
    // A worker cannot be abandoned while it runs.
    wait();
    // The port is left only if no run took it; exchange lets only one of the worker and this
    // destructor delete it.
    delete itsPort.exchange(nullptr);
}

KelErrorCache* SerialComDriverThread::errorCache()
{
    return &itsErrorCache;
}

KelError SerialComDriverThread::error()
{
    return itsErrorCache.error();
}

QList<ISerialPortLister*> SerialComDriverThread::defaultPortListers()
{
    // Function-local statics shared by every worker; system ports come first, so when both listers
    // offer a match, setup() takes the system port.
    static SystemSerialPortLister systemPorts;
    static VirtualSerialPortLister simulatedPorts;
    return {&systemPorts, &simulatedPorts};
}

void SerialComDriverThread::setPortListers(QList<ISerialPortLister*> listers)
{
    itsListers = std::move(listers);
}

QList<SerialComDeviceInfo> SerialComDriverThread::listPorts(const SerialComDeviceInfo* pattern,
                                                            const QList<ISerialPortLister*>& listers)
{
    QList<SerialComDeviceInfo> result;
    for (ISerialPortLister* lister : listers) {
        if (!lister)
            continue;
        for (const SerialComDeviceInfo& port : lister->ports()) {
            // Ports keep lister order, which decides the port setup() takes.
            if (!pattern || pattern->matches(port))
                result.append(port);
        }
    }
    return result;
}

void SerialComDriverThread::recordError(int code, const QString& text, const char* function, int line)
{
    itsErrorCache.setError(
        KelError(KelCore::Tools::RttiHelper::typeName(*this), QString::fromLatin1(function), line, text, code));
}

bool SerialComDriverThread::startCommmunicationThread(SerialComDeviceInfo* deviceInfo)
{
    KEL_ASSERT_NOT_NULL(deviceInfo);
    if (itsDeviceOpen) {
        THREAD_ERROR(SetupFailed, QStringLiteral("Device already opened"));
        return false;
    }
    // A run that is still winding down (after a port error) ends first.
    if (!wait(StopTimeoutMs) || itsDeviceOpen) {
        THREAD_ERROR(SetupFailed, QStringLiteral("Could not set device info"));
        return false;
    }
    // Not owned; setup() reads and updates it, so it must stay valid for the whole run.
    itsDeviceDescription = deviceInfo;
    if (!setup()) {
        // The cause from setup() becomes the inner error of the setup failure.
        const KelError cause = itsErrorCache.error();
        itsErrorCache.setError(KelError(KelCore::Tools::RttiHelper::typeName(*this), QString::fromLatin1(Q_FUNC_INFO),
                                        __LINE__, QStringLiteral("Could not setup device"), SetupFailed, cause));
        return false;
    }
    // A stop request left by stopAndWait() on a worker that was not running must not end the new
    // run.
    itsStopRequested = false;
    start(QThread::InheritPriority);
    return true;
}

bool SerialComDriverThread::setup()
{
    if (itsPort.load()) {
        THREAD_ERROR(SetupFailed, QStringLiteral("Device already open"));
        return false;
    }
    // The error of an earlier run would end the new one at once.
    itsErrorCache.clear();
    if (!itsDeviceDescription) {
        THREAD_ERROR(NoMatchingDevice, QStringLiteral("No matching devices found"));
        return false;
    }
    const QList<SerialComDeviceInfo> matches = listPorts(itsDeviceDescription, itsListers);
    if (matches.isEmpty()) {
        THREAD_ERROR(NoMatchingDevice, QStringLiteral("No matching devices found"));
        return false;
    }
    const SerialComDeviceInfo& match = matches.first();
    // Opened on the caller's thread with fixed framing: 8 data bits, no parity, two stop bits;
    // only the baud rate comes from the description.
    auto* port = new QSerialPort();
    port->setPortName(match.portName());
    port->setBaudRate(itsDeviceDescription->baudRate(), QSerialPort::AllDirections);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::TwoStop);
    port->setDataBits(QSerialPort::Data8);
    if (!port->open(QIODevice::ReadWrite)) {
        THREAD_ERROR(SetupFailed, QStringLiteral("Could not open device"));
        delete port;
        itsDeviceOpen = false;
        emit statusChanged();
        return false;
    }
    // Nothing of an earlier user of the port may reach this one.
    port->clear(QSerialPort::AllDirections);
    // From here on only the worker uses the port.
    port->moveToThread(this);
    {
        QMutexLocker transmit(&itsTransmitMutex);
        itsTransmitBuffer.clear();
    }
    {
        QMutexLocker receive(&itsReceiveMutex);
        itsReceiveBuffer.clear();
    }
    itsPort = port;
    // writeData and readData work only once this is set, after the port and both queues are ready.
    itsDeviceOpen = true;
    // The caller's description now names the port actually opened.
    itsDeviceDescription->setPortName(match.portName());
    itsDeviceDescription->setManufacturer(match.manufacturer());
    itsDeviceDescription->setDescription(match.description());
    itsDeviceDescription->setSerialNumber(match.serialNumber());
    itsDeviceDescription->setVendorId(match.vendorId());
    itsDeviceDescription->setProductId(match.productId());
    emit statusChanged();
    return true;
}

qint64 SerialComDriverThread::writeData(const char* data, int length)
{
    if (!itsDeviceOpen)
        return -1;
    if (length <= 0)
        return 0;
    QMutexLocker locker(&itsTransmitMutex);
    // A chunk that would pass the limit is refused whole; e.g. with limit 100 and 90 bytes queued,
    // writing 20 returns -1 and queues nothing.
    if (qint64(itsTransmitBuffer.size()) + length > itsTransmitLimit)
        return -1;
    itsTransmitBuffer.append(data, length);
    return length;
}

qint64 SerialComDriverThread::readData(char* buffer, int length)
{
    // -1 tells a waiting reader the worker has ended.
    if (!itsDeviceOpen)
        return -1;
    QMutexLocker locker(&itsReceiveMutex);
    // Takes what is there, up to the request; a negative request takes nothing.
    const int n = qMin(qMax(0, length), itsReceiveBuffer.size());
    if (n > 0) {
        std::memcpy(buffer, itsReceiveBuffer.constData(), size_t(n));
        itsReceiveBuffer.remove(0, n);
    }
    return n;
}

bool SerialComDriverThread::waitForData(int timeoutMs)
{
    QMutexLocker locker(&itsReceiveMutex);
    // Sleeps only while the queue is empty and the port open; the wait releases the mutex so the
    // worker can append, and rxInternal and the end of run() wake it.
    if (itsReceiveBuffer.isEmpty() && itsDeviceOpen && timeoutMs > 0)
        itsReceived.wait(&itsReceiveMutex, static_cast<unsigned long>(timeoutMs));
    return !itsReceiveBuffer.isEmpty();
}

bool SerialComDriverThread::isDeviceOpen() const
{
    return itsDeviceOpen;
}

bool SerialComDriverThread::stopAndWait()
{
    itsStopRequested = true;
    // False when the worker has not ended within StopTimeoutMs; a thread that is not running
    // returns true at once.
    return wait(StopTimeoutMs);
}

void SerialComDriverThread::setNotifyThreshold(int threshold)
{
    QMutexLocker locker(&itsReceiveMutex);
    itsNotifyThreshold = threshold;
}

void SerialComDriverThread::setBufferLimits(int receiveLimit, int transmitLimit)
{
    QMutexLocker receive(&itsReceiveMutex);
    QMutexLocker transmit(&itsTransmitMutex);
    itsReceiveLimit = receiveLimit;
    itsTransmitLimit = transmitLimit;
}

void SerialComDriverThread::run()
{
    // Any error recorded during a pass ends the loop after that pass.
    while (!itsStopRequested && itsDeviceOpen && !itsErrorCache.hasError()) {
        // Pauses only after a pass that moved no bytes, so busy transfers run without delay.
        if (!workInternal())
            msleep(IdlePauseMs);
    }
    if (QSerialPort* port = itsPort.exchange(nullptr)) {
        // Unsent output is dropped, so that closing never waits for a
        // device that does not read.
        port->clear(QSerialPort::AllDirections);
        port->close();
        delete port;
    }
    // The stop request is used up here so it cannot end the next run.
    itsStopRequested = false;
    {
        QMutexLocker transmit(&itsTransmitMutex);
        itsTransmitBuffer.clear();
    }
    // Marked closed before the receive queue is emptied, so from here readData returns -1 instead
    // of 0.
    const bool wasOpen = itsDeviceOpen.exchange(false);
    {
        QMutexLocker receive(&itsReceiveMutex);
        itsReceiveBuffer.clear();
        // A reader blocked in waitForData sees the closed port at once instead of waiting out its
        // timeout.
        itsReceived.wakeAll();
    }
    if (wasOpen)
        emit statusChanged();
}

bool SerialComDriverThread::workInternal()
{
    QSerialPort* port = itsPort.load();
    if (!port || !port->isOpen()) {
        THREAD_ERROR(DeviceNotOpen, QStringLiteral("Device not open"));
        return false;
    }
    // Both directions run on every pass, output first.
    const bool sent = txInternal();
    const bool received = rxInternal();
    return sent || received;
}

bool SerialComDriverThread::txInternal()
{
    QSerialPort* port = itsPort.load();
    QByteArray data;
    {
        QMutexLocker locker(&itsTransmitMutex);
        if (itsTransmitBuffer.isEmpty())
            return false;
        if (itsTransmitBuffer.size() > itsTransmitLimit) {
            THREAD_ERROR(TransmitOverflow,
                         QStringLiteral("The tx size is bigger than the maximum transmit buffer size"));
            locker.unlock();
            emit statusChanged();
            return false;
        }
        // Swapped out so the port write runs without the mutex; callers can queue new bytes
        // meanwhile.
        data.swap(itsTransmitBuffer);
    }
    const qint64 written = port->write(data);
    // Hands the port what it takes now; the rest goes out during the
    // following waits for input.
    if (written == data.size())
        port->flush();
    // A partial write is recorded as an error too, which ends the worker.
    if (port->error() != QSerialPort::NoError || written != data.size()) {
        THREAD_ERROR(int(port->error()), QStringLiteral("A transmission error occured"));
        port->clearError();
        emit statusChanged();
        return false;
    }
    return true;
}

bool SerialComDriverThread::rxInternal()
{
    QSerialPort* port = itsPort.load();
    port->waitForReadyRead(InputWaitMs);
    // A wait that merely timed out is no error; anything else (the device
    // went away) is, and must not be cleared unseen.
    const QSerialPort::SerialPortError waitError = port->error();
    port->clearError();
    if (waitError != QSerialPort::NoError && waitError != QSerialPort::TimeoutError) {
        THREAD_ERROR(int(waitError), QStringLiteral("A receiving error occured"));
        emit statusChanged();
        return false;
    }
    if (port->bytesAvailable() <= 0)
        return false;
    const QByteArray data = port->readAll();
    // An empty readAll after bytes were reported available counts as a port error.
    if (port->error() != QSerialPort::NoError || data.isEmpty()) {
        THREAD_ERROR(int(port->error()), QStringLiteral("A receiving error occured"));
        port->clearError();
        emit statusChanged();
        return false;
    }
    QMutexLocker locker(&itsReceiveMutex);
    // An input chunk that would pass the receive limit is dropped whole and ends the worker.
    if (qint64(itsReceiveBuffer.size()) + data.size() > itsReceiveLimit) {
        THREAD_ERROR(ReceiveOverflow,
                     QStringLiteral("The received size is bigger than the maximum receive buffer size"));
        locker.unlock();
        emit statusChanged();
        return false;
    }
    itsReceiveBuffer.append(data);
    itsReceived.wakeAll();
    const qint64 buffered = itsReceiveBuffer.size();
    // With a threshold of 0 the signal is never sent; otherwise it is sent for each chunk once the
    // buffered total reaches the threshold.
    const bool notify = itsNotifyThreshold != 0 && buffered >= itsNotifyThreshold;
    locker.unlock();
    // Emitted after unlocking, so a directly connected slot can call readData.
    if (notify)
        emit bytesReceived(buffered);
    return true;
}

} // namespace Serial
} // namespace KelCom
