// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef COMSTREAM_H
#define COMSTREAM_H

#include "Tracing/itracesink.h"
#include "emptycomdriver.h"
#include "icomexecutor.h"
#include "icommunicationnode.h"
#include "icomstream.h"
#include "immediateflushpolicy.h"
#include "kelerrorcache.h"
#include "lateflushpolicy.h"
#include "streamflushobject.h"

#include <QQueue>
#include <QRecursiveMutex>
#include <QString>

namespace KelCore {

namespace Communication {

class ComDriver;
class IComObject;

// Frames com objects onto a driver and reads their answers.
//
// Request:  [protocol | 0x80 for fire-and-forget][request length, BE16][expected length, BE16][payload]
// Response: [protocol][-][status][payload length, BE16][payload]
//
// Objects waiting for an answer form a FIFO read list linked through their own
// next() links; flushing reads one answer per waiting object, oldest first.
// Public operations are serialized by a recursive mutex; errors are kept per
// thread.
class ComStream : public virtual IComStream, public virtual IComExecutor, public virtual ICommunicationNode
{
public:
    enum PredefinedError {
        ReceiveFailed = -1,
        TransmitFailed = -2,
        VerifyFailed = -3,
        ProcessFailed = -4,
        ProtocolMismatch = -5
    };

    static const int HeaderSize = 5;
    static const int PayloadCapacity = 1088;

    static EmptyComDriver theEmptyDriver;
    static const ImmediateFlushPolicy theImmediateFlushPolicy;
    static const LateFlushPolicy theLateFlushPolicy;
    // Its telegram is what a flush traces.
    static StreamFlushObject theFlush;

    // A null driver selects theEmptyDriver.
    ComStream(ComDriver* driver, const StreamPolicy& policy);
    ComStream(const ComStream&) = delete;
    ComStream& operator=(const ComStream&) = delete;
    ~ComStream() override;

    KelErrorCache* errorCache() override;
    KelError error() override;

    void setPolicy(const StreamPolicy& policy);
    const StreamPolicy* policy() const;
    virtual void setComDriver(ComDriver* driver);
    IComDriver* comDriver() override;
    virtual void setTracer(KelCore::Tracing::ITraceSink* tracer);
    KelCore::Tracing::ITraceSink* tracer() const;

    bool open() override;
    bool close() override;
    bool isOpen() override;
    // Forgets every object still waiting and the stream's error; reopens an
    // open driver.
    void reset();

    bool append(IComObject* comObject) override;
    IComStream& operator<<(IComObject& comObject) override;
    bool flush() override;
    bool isResultPending() override;

    bool execute(IComObject* comObject) override;
    bool execute(QQueue<IComObject*>* cmdQueue) override;

    // Accepts a ComDriver as the stream's driver.
    bool setNextNode(ICommunicationNode* node) override;

protected:
    // The internal steps expect the mutex to be held.
    bool appendInternal(IComObject* comObject);
    bool txInternal(IComObject* comObject);
    bool rxInternal(IComObject* comObject);
    bool receiveObject(IComObject* toRx);
    bool flushInternal();
    bool executeInternal(IComObject* comObject);
    bool checkComObjectInReadList(IComObject* comObject) const;

private:
    // Whether a sink wants telegrams now; asked before anything is built for one.
    bool isTracing() const { return itsTraceSink && itsTraceSink->isTracing(); }
    void traceTelegram(IComObject* comObject, unsigned int telegramType, Tracing::ITraceSink::Exchange exchange,
                       const KelError& outcome);
    KelError plainError(int code, const char* function, unsigned int line, QString text,
                        const KelError& inner = KelError());

    ComDriver* itsDriver;
    const StreamPolicy* itsPolicy;
    unsigned char* itsTransferBuffer;
    int itsPayloadCapacity;
    unsigned char* itsPayload;
    QRecursiveMutex itsMutex;
    IComObject* itsReadListHead;
    IComObject* itsReadListTail;
    KelCore::Tracing::ITraceSink* itsTraceSink;
    KelErrorCache itsErrorCache;
};

} // namespace Communication
} // namespace KelCore

#endif // COMSTREAM_H
