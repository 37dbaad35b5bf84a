// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SERIALCOMDRIVERTHREAD_H
#define SERIALCOMDRIVERTHREAD_H

#include "serialcomdeviceinfo.h"

#include "ierrorsource.h"
#include "kelerrorcache.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class QSerialPort;

namespace KelCom {
namespace Serial {

class ISerialPortLister;

// The worker that owns an open serial port: it moves bytes between the port
// and a transmit and a receive buffer (each behind its own mutex), which the
// caller's thread fills and empties. Any port error ends the thread and
// closes the port; so do stopAndWait() and a full buffer.
//
// Errors are plain records (single mode): 1 "No matching devices found",
// 3 "Device already opened" / "Could not setup device" / "Device already
// open" / "Could not open device", 7 transmit buffer overflow, 8 receive
// buffer overflow, 13 "Device not open", and the port's error value for
// transmit and receive errors. Setting up a port again starts without the
// error of an earlier run.
class SerialComDriverThread : public QThread, public virtual IErrorSource
{
    Q_OBJECT

public:
    static constexpr int DefaultBufferLimit = 104857600;
    // The longest the caller waits for the worker to end; one pass of the
    // worker takes a few milliseconds, so this is only a safety bound.
    static constexpr int StopTimeoutMs = 3000;

    enum ErrorCode {
        NoMatchingDevice = 1,
        SetupFailed = 3,
        TransmitOverflow = 7,
        ReceiveOverflow = 8,
        DeviceNotOpen = 13
    };

    explicit SerialComDriverThread(QObject* parent = nullptr);
    // Stops the worker first.
    ~SerialComDriverThread() override;

    KelErrorCache* errorCache() override;
    KelError error() override;

    // Opens the first port matching `deviceInfo` (which then receives the
    // port's details; not owned, must outlive the run) and starts the worker.
    bool startCommmunicationThread(SerialComDeviceInfo* deviceInfo);
    // Finds and opens the port of the stored description (caller's thread).
    bool setup();
    // Queues bytes for the port: the count, or -1 when closed or the buffer
    // would exceed its limit.
    qint64 writeData(const char* data, int length);
    // Takes up to `length` received bytes: the count (0 when none), or -1
    // when closed.
    qint64 readData(char* buffer, int length);
    // Waits up to `timeoutMs` for received bytes; true when some are buffered.
    bool waitForData(int timeoutMs);
    bool isDeviceOpen() const;
    // Asks the worker to end and waits for it (bounded); true once it ended.
    bool stopAndWait();
    // bytesReceived is emitted once the receive buffer holds this many bytes; 0: never.
    void setNotifyThreshold(int threshold);
    void setBufferLimits(int receiveLimit, int transmitLimit);

    // Where ports are looked for; the system's and the simulated module's
    // by default. Not owned.
    void setPortListers(QList<ISerialPortLister*> listers);
    static QList<ISerialPortLister*> defaultPortListers();
    // The ports of the listers that match the pattern (all for null), in order.
    static QList<SerialComDeviceInfo> listPorts(const SerialComDeviceInfo* pattern,
                                                const QList<ISerialPortLister*>& listers);

signals:
    void statusChanged();
    void bytesReceived(qint64 numberOfBytes);

protected:
    void run() override;

private:
    bool workInternal();
    bool txInternal();
    bool rxInternal();
    void recordError(int code, const QString& text, const char* function, int line);

    int itsReceiveLimit;
    int itsTransmitLimit;
    // Shared by the worker and the caller.
    std::atomic<bool> itsDeviceOpen;
    std::atomic<bool> itsStopRequested;
    std::atomic<QSerialPort*> itsPort;
    SerialComDeviceInfo* itsDeviceDescription;
    QByteArray itsReceiveBuffer;
    QMutex itsReceiveMutex;
    QWaitCondition itsReceived;
    int itsNotifyThreshold;
    QByteArray itsTransmitBuffer;
    QMutex itsTransmitMutex;
    QList<ISerialPortLister*> itsListers;
    KelErrorCache itsErrorCache;
};

} // namespace Serial
} // namespace KelCom

#endif // SERIALCOMDRIVERTHREAD_H
