// SPDX-License-Identifier: GPL-3.0-or-later
#include "comstream.h"

#include "Tracing/itracesink.h"
#include "comdriver.h"
#include "icomobject.h"
#include "iserializable.h"
#include "ixmlserializable.h"
#include "kelerrorsupport.h"

#include <QMutexLocker>
#include <QXmlStreamWriter>

// An error whose whole message is the given text (no predefined text added).
#define STREAM_PLAIN_ERROR(code, text, ...)                                                                            \
    plainError((code), Q_FUNC_INFO, __LINE__, QStringLiteral(text), ##__VA_ARGS__)

namespace KelCore {
namespace Communication {

namespace {

// In the first header byte, the top bit marks a telegram sent without expecting an answer, and the
// low seven bits carry the protocol.
const unsigned char FireAndForgetBit = 0x80;
const unsigned char ProtocolMask = 0x7F;

// Returns null for objects that do not implement ISerializable, which the stream refuses.
ISerializable* serializableOf(IComObject* comObject)
{
    return dynamic_cast<ISerializable*>(comObject);
}

} // namespace

// Used whenever no driver or a null driver is given, so itsDriver is never null and the driver
// calls below need no null check.
EmptyComDriver ComStream::theEmptyDriver;
const ImmediateFlushPolicy ComStream::theImmediateFlushPolicy;
const LateFlushPolicy ComStream::theLateFlushPolicy;
// Not sent as a command; it only gives flushes a telegram for tracing.
StreamFlushObject ComStream::theFlush;

// The transfer buffer is one zero-initialised block: a header followed by the payload. itsPayload
// points just past the header, so objects serialize straight behind it and a whole telegram goes
// out in a single txBuffer call. Only the policy's address is kept, so the policy must outlive the
// stream.
ComStream::ComStream(ComDriver* driver, const StreamPolicy& policy)
    : itsDriver(driver ? driver : &theEmptyDriver),
      itsPolicy(&policy),
      itsTransferBuffer(new unsigned char[HeaderSize + PayloadCapacity]()),
      itsPayloadCapacity(PayloadCapacity),
      itsPayload(itsTransferBuffer + HeaderSize),
      itsReadListHead(nullptr),
      itsReadListTail(nullptr),
      itsTraceSink(nullptr),
      itsErrorCache(KelErrorCache::PerThreadMode)
{
    itsErrorCache.defineError(ReceiveFailed, QStringLiteral("Receiving failed"));
    itsErrorCache.defineError(TransmitFailed, QStringLiteral("Transmit failed"));
    itsErrorCache.defineError(VerifyFailed, QStringLiteral("Verify failed"));
    itsErrorCache.defineError(ProcessFailed, QStringLiteral("Process failed"));
    itsErrorCache.defineError(ProtocolMismatch, QStringLiteral("Received protocol does not match the one received"));
}

ComStream::~ComStream()
{
    // Only the buffer is owned; the driver, policy and trace sink are not.
    delete[] itsTransferBuffer;
}

KelErrorCache* ComStream::errorCache()
{
    return &itsErrorCache;
}

KelError ComStream::error()
{
    return itsErrorCache.error();
}

// Only the address is stored, as in the constructor. The static immediate and late policies last
// for the whole program.
void ComStream::setPolicy(const StreamPolicy& policy)
{
    QMutexLocker locker(&itsMutex);
    itsPolicy = &policy;
}

const StreamPolicy* ComStream::policy() const
{
    return itsPolicy;
}

void ComStream::setComDriver(ComDriver* driver)
{
    // A null driver selects the empty driver. Unlike setPolicy, this takes no lock.
    itsDriver = driver ? driver : &theEmptyDriver;
}

IComDriver* ComStream::comDriver()
{
    return itsDriver;
}

void ComStream::setTracer(KelCore::Tracing::ITraceSink* tracer)
{
    itsTraceSink = tracer;
}

KelCore::Tracing::ITraceSink* ComStream::tracer() const
{
    return itsTraceSink;
}

// Opening an already open stream succeeds without touching it. Otherwise pending reads and errors
// are dropped first, and a driver failure is reported as ProcessFailed with the driver's error
// inside.
bool ComStream::open()
{
    QMutexLocker locker(&itsMutex);
    KelErrorGuard guard(&itsErrorCache);
    if (isOpen())
        return guard.ok();
    reset();
    if (!itsDriver->open())
        guard.setError(STREAM_PLAIN_ERROR(ProcessFailed, "The driver could not be opened", itsDriver->error()));
    return guard.ok();
}

bool ComStream::close()
{
    QMutexLocker locker(&itsMutex);
    KelErrorGuard guard(&itsErrorCache);
    if (!isOpen())
        return guard.ok();
    // A failed driver close is reported, but the stream is still reset.
    if (!itsDriver->close())
        guard.setError(STREAM_PLAIN_ERROR(ProcessFailed, "The driver could not be closed", itsDriver->error()));
    reset();
    return guard.ok();
}

bool ComStream::isOpen()
{
    return itsDriver->isOpen();
}

void ComStream::reset()
{
    QMutexLocker locker(&itsMutex);
    // An open driver is closed and reopened around the clearing, so reset keeps the open state
    // while it empties the read list and the error cache. The driver's results are ignored here.
    const bool reopen = itsDriver->isOpen();
    if (reopen)
        itsDriver->close();
    // Waiting objects are dropped, not touched: their owners may be gone.
    itsReadListHead = nullptr;
    itsReadListTail = nullptr;
    itsErrorCache.clear();
    if (reopen)
        itsDriver->open();
}

bool ComStream::append(IComObject* comObject)
{
    KEL_ASSERT_NOT_NULL(comObject);
    QMutexLocker locker(&itsMutex);
    KelErrorGuard guard(&itsErrorCache, comObject->errorCache());
    if (!isOpen()) {
        guard.setError(STREAM_PLAIN_ERROR(ProcessFailed, "The comstream is not open"));
        return guard.ok();
    }
    // Marked unfinished before sending. appendInternal marks it finished again unless it is left
    // waiting in the read list for a flush.
    comObject->setFinished(false);
    if (serializableOf(comObject)) {
        appendInternal(comObject);
    } else {
        guard.setError(
            KEL_PREDEFINED_ERROR(&itsErrorCache, ProcessFailed, QStringLiteral("ComObject not serializable.")));
        // A refused object is finished at once, so nobody waits for it.
        comObject->setFinished(true);
    }
    return guard.ok();
}

IComStream& ComStream::operator<<(IComObject& comObject)
{
    // A successful append is flushed at once only when the policy asks for it, and never for the
    // flush object, because sending that object already flushes. The operator reports no failure;
    // callers check the error cache.
    if (append(&comObject) && itsPolicy->flushImmediately()
        && serializableOf(&comObject)->protocol() != StreamFlushObject::FlushProtocol)
        flush();
    return *this;
}

bool ComStream::flush()
{
    QMutexLocker locker(&itsMutex);
    // A failure left by this thread's last operation blocks the flush.
    if (itsErrorCache.hasError())
        return false;
    KelErrorGuard guard(&itsErrorCache);
    if (!isOpen())
        guard.setError(STREAM_PLAIN_ERROR(ProcessFailed, "The comstream is not open"));
    else
        flushInternal();
    return guard.ok();
}

bool ComStream::isResultPending()
{
    // True while at least one request waits for a flush to receive its answer.
    return itsReadListHead != nullptr;
}

bool ComStream::execute(IComObject* comObject)
{
    KEL_ASSERT_NOT_NULL(comObject);
    QMutexLocker locker(&itsMutex);
    KelErrorGuard guard(&itsErrorCache, comObject->errorCache());
    // The object is marked finished on return whatever happened, so callers never wait on it after
    // execute.
    comObject->setFinished(false);
    executeInternal(comObject);
    comObject->setFinished(true);
    return guard.ok();
}

bool ComStream::execute(QQueue<IComObject*>* cmdQueue)
{
    KEL_ASSERT_NOT_NULL(cmdQueue);
    QMutexLocker locker(&itsMutex);
    // Every object is marked unfinished before the first one runs, and all are marked finished
    // afterwards, including those never run.
    for (IComObject* comObject : qAsConst(*cmdQueue)) {
        KEL_ASSERT_NOT_NULL(comObject);
        comObject->setFinished(false);
    }

    KelErrorGuard guard(&itsErrorCache);
    int failedAt = -1;
    // Stops at the first object whose execution fails; the rest are never sent.
    for (int i = 0; i < cmdQueue->size(); ++i) {
        if (!executeInternal(cmdQueue->at(i))) {
            failedAt = i;
            break;
        }
    }
    for (IComObject* comObject : qAsConst(*cmdQueue))
        comObject->setFinished(true);

    // The object that stopped the queue keeps its own error when it has one;
    // the ones never sent carry the stream's error. Objects that completed
    // before keep their own result.
    if (failedAt >= 0) {
        const KelError streamError = itsErrorCache.error();
        // With five objects failing at index 2: index 2 gets the stream error only if its own
        // cache is empty, and indexes 3 and 4 get it unconditionally.
        for (int i = failedAt; i < cmdQueue->size(); ++i) {
            KelErrorCache* objectCache = cmdQueue->at(i)->errorCache();
            if (i > failedAt || !objectCache->hasError())
                objectCache->setError(streamError);
        }
    }
    return guard.ok();
}

bool ComStream::setNextNode(ICommunicationNode* node)
{
    KelErrorGuard guard(&itsErrorCache);
    // Only a ComDriver is accepted as the next node. Anything else, null included, leaves the
    // current driver in place and reports an error.
    if (auto* driver = dynamic_cast<ComDriver*>(node))
        setComDriver(driver);
    else
        guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, ProcessFailed, QStringLiteral("The next node was null")));
    return guard.ok();
}

bool ComStream::appendInternal(IComObject* comObject)
{
    KelErrorGuard guard(&itsErrorCache, comObject->errorCache());
    // Requests expecting an answer are sent and queued for reading at the next flush.
    // Fire-and-forget objects are sent and finished at once.
    if (comObject->callingType() == IComObject::RequestAndResponse) {
        // An object refused before it got into the read list waits for nothing.
        if (!rxInternal(comObject) && !checkComObjectInReadList(comObject))
            comObject->setFinished(true);
    } else {
        txInternal(comObject);
        comObject->setFinished(true);
    }
    return guard.ok();
}

bool ComStream::rxInternal(IComObject* comObject)
{
    KEL_ASSERT_NOT_NULL(comObject);
    ISerializable* serializable = serializableOf(comObject);
    KEL_ASSERT(serializable != nullptr, "The object is not serializable");
    KelErrorGuard guard(&itsErrorCache, comObject->errorCache());

    // Both sizes are checked against the payload capacity before anything is sent, so the later
    // answer is sure to fit the buffer as well.
    if (serializable->serializeSize() > static_cast<unsigned int>(itsPayloadCapacity)
        || serializable->deserializeSize() > static_cast<unsigned int>(itsPayloadCapacity)) {
        guard.setError(
            KEL_PREDEFINED_ERROR(&itsErrorCache, ReceiveFailed,
                                 QStringLiteral("The serializeSize or deserializeSize exceeds the stream limit.")));
    } else if (checkComObjectInReadList(comObject)) {
        guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, ReceiveFailed,
                                            QStringLiteral("The ComObject is already in the read queue")));
    } else if (txInternal(comObject)) {
        // A stale link from an earlier, dropped read list must not extend this one.
        comObject->setNext(nullptr);
        // Only an object that was actually sent is linked at the tail, so answers are read in
        // sending order.
        if (itsReadListTail)
            itsReadListTail->setNext(comObject);
        else
            itsReadListHead = comObject;
        itsReadListTail = comObject;
    }
    return guard.ok();
}

bool ComStream::txInternal(IComObject* comObject)
{
    KEL_ASSERT_NOT_NULL(comObject);
    ISerializable* serializable = serializableOf(comObject);
    KEL_ASSERT(serializable != nullptr, "The object is not serializable");
    KelErrorGuard guard(&itsErrorCache, comObject->errorCache());

    // The flush object sends no bytes itself. It triggers flushInternal, which reads every waiting
    // answer.
    if (serializable->protocol() == StreamFlushObject::FlushProtocol) {
        flushInternal();
        return guard.ok();
    }

    const unsigned int size = serializable->serializeSize();
    if (size > static_cast<unsigned int>(itsPayloadCapacity)) {
        guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, TransmitFailed,
                                            QStringLiteral("The serializeSize exceeds the stream limit.")));
        return guard.ok();
    }

    if (!serializable->serialize(itsPayload, static_cast<unsigned int>(itsPayloadCapacity))) {
        guard.setError(
            KEL_PREDEFINED_ERROR(&itsErrorCache, TransmitFailed, QStringLiteral("Could not serialize ComObject")));
    } else {
        const bool expectsAnswer = comObject->callingType() == IComObject::RequestAndResponse;
        const unsigned int expected = expectsAnswer ? serializable->deserializeSize() : 0;
        // Header layout: byte 0 holds the protocol with the fire-and-forget bit, bytes 1–2 the
        // payload size and bytes 3–4 the expected answer size, both high byte first. For example,
        // protocol 0x05 with 300 bytes and no answer gives 0x85 0x01 0x2C 0x00 0x00.
        itsTransferBuffer[0] = static_cast<unsigned char>((serializable->protocol() & ProtocolMask)
                                                          | (expectsAnswer ? 0 : FireAndForgetBit));
        itsTransferBuffer[1] = static_cast<unsigned char>(size >> 8);
        itsTransferBuffer[2] = static_cast<unsigned char>(size);
        itsTransferBuffer[3] = static_cast<unsigned char>(expected >> 8);
        itsTransferBuffer[4] = static_cast<unsigned char>(expected);
        if (!itsDriver->txBuffer(itsTransferBuffer, static_cast<int>(size) + HeaderSize))
            guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, TransmitFailed, QStringLiteral("Could not send data"),
                                                itsDriver->error()));
    }

    // The error is also copied into the object's cache. Tracing runs after a failure too, and
    // records the outcome.
    if (guard.error().isError())
        comObject->errorCache()->setError(guard.error());
    if (isTracing())
        traceTelegram(comObject, 0, Tracing::ITraceSink::Exchange::Sent, guard.error());
    return guard.ok();
}

bool ComStream::receiveObject(IComObject* toRx)
{
    KEL_ASSERT_NOT_NULL(toRx);
    ISerializable* serializable = serializableOf(toRx);
    KEL_ASSERT(serializable != nullptr, "The object is not serializable");
    KelErrorGuard guard(&itsErrorCache, toRx->errorCache());
    // Marked finished before anything else, so every exit leaves the object finished, answered or
    // not.
    toRx->setFinished(true);

    bool answered = false;
    if (!itsDriver->rxBuffer(itsTransferBuffer, HeaderSize)) {
        guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, ReceiveFailed,
                                            QStringLiteral("Could not receive data from driver"), itsDriver->error()));
    } else if (itsTransferBuffer[0] != (serializable->protocol() & ProtocolMask)) {
        guard.setError(
            KEL_PREDEFINED_ERROR(&itsErrorCache, ProtocolMismatch, QStringLiteral("Received wrong protocol")));
    } else {
        // Bytes 3–4 give the answer length, high byte first; for example, 0x00 0x10 means 16
        // payload bytes are read. The length may be shorter than deserializeSize, but not longer.
        const unsigned int length = (static_cast<unsigned int>(itsTransferBuffer[3]) << 8) | itsTransferBuffer[4];
        if (length > serializable->deserializeSize()) {
            guard.setError(STREAM_PLAIN_ERROR(ReceiveFailed, "Deserialize size is bigger than expected"));
        } else if (!itsDriver->rxBuffer(itsPayload, static_cast<int>(length))) {
            guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, ReceiveFailed,
                                                QStringLiteral("Could not receive data from driver"),
                                                itsDriver->error()));
        } else {
            answered = true;
            // Byte 2 of the answer header is handed to the object as its status before the payload
            // is deserialized.
            serializable->setStatus(static_cast<char>(itsTransferBuffer[2]));
            // A status error or a payload error the object records itself stays
            // the object's: the exchange as such worked.
            if (!toRx->errorCache()->hasError() && !serializable->deserialize(itsPayload, length)
                && !toRx->errorCache()->hasError())
                guard.setError(STREAM_PLAIN_ERROR(
                    ReceiveFailed, "ComObject deserialize failed and error was not handled by the object"));
        }
    }

    if (guard.error().isError())
        toRx->errorCache()->setError(guard.error());
    // An answered telegram is traced as type 1 with the object's own outcome. An unanswered one is
    // traced as type 0 with the stream-side error.
    if (!isTracing())
        return guard.ok();
    if (answered)
        traceTelegram(toRx, 1, Tracing::ITraceSink::Exchange::Answered, toRx->error());
    else
        traceTelegram(toRx, 0, Tracing::ITraceSink::Exchange::Unanswered, guard.error());
    return guard.ok();
}

bool ComStream::flushInternal()
{
    KelErrorGuard guard(&itsErrorCache);
    // A failed driver flush is recorded, but the waiting objects still get their receive attempts.
    if (!itsDriver->flush())
        guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, TransmitFailed,
                                            QStringLiteral("An error occured during flush"), itsDriver->error()));
    if (isTracing())
        traceTelegram(&theFlush, 0, Tracing::ITraceSink::Exchange::Sent, guard.error());

    // Every waiting object gets its receive attempt, oldest first, whatever
    // happened to the ones before.
    while (itsReadListHead) {
        IComObject* toRx = itsReadListHead;
        // The tail check ends the walk even when the tail's next link is not null.
        const bool last = toRx == itsReadListTail;
        itsReadListHead = last ? nullptr : toRx->next();
        // The link is cleared before receiving, so the object can be queued again later without
        // dragging a stale chain along.
        toRx->setNext(nullptr);
        if (last)
            itsReadListTail = nullptr;
        receiveObject(toRx);
    }
    itsReadListHead = nullptr;
    itsReadListTail = nullptr;
    return guard.ok();
}

bool ComStream::executeInternal(IComObject* comObject)
{
    KEL_ASSERT_NOT_NULL(comObject);
    // Sends one object and, once it is accepted, flushes so its answer is read right away. The
    // flush also reads any objects queued earlier by append.
    KelErrorGuard guard(&itsErrorCache);
    if (!isOpen())
        guard.setError(STREAM_PLAIN_ERROR(ProcessFailed, "The comstream is not open"));
    else if (serializableOf(comObject)) {
        if (appendInternal(comObject))
            flushInternal();
    } else
        guard.setError(
            KEL_PREDEFINED_ERROR(&itsErrorCache, ProcessFailed, QStringLiteral("The ComObject type is not supported")));
    return guard.ok();
}

bool ComStream::checkComObjectInReadList(IComObject* comObject) const
{
    // The walk stops at the tail, so links beyond it left over from a dropped list are ignored.
    for (IComObject* waiting = itsReadListHead; waiting; waiting = waiting->next()) {
        if (waiting == comObject)
            return true;
        if (waiting == itsReadListTail)
            break;
    }
    return false;
}

void ComStream::traceTelegram(IComObject* comObject, unsigned int telegramType, Tracing::ITraceSink::Exchange exchange,
                              const KelError& outcome)
{
    // Callers ask isTracing() first: without a sink, or with one that would
    // drop it, no telegram text is built at all, so that tracing nobody
    // watches costs the exchange nothing.
    auto* xmlSerializable = dynamic_cast<IXmlSerializable*>(comObject);
    // Objects without an XML form are not traced.
    if (!xmlSerializable)
        return;
    QString telegram;
    QXmlStreamWriter writer(&telegram);
    writer.setAutoFormatting(true);
    // If XML serialization fails, nothing is passed to the sink.
    if (xmlSerializable->xmlSerialize(&writer, telegramType))
        itsTraceSink->traceExchange(telegram, exchange, outcome);
}

KelError ComStream::plainError(int code, const char* function, unsigned int line, QString text, const KelError& inner)
{
    // The error carries the stream's runtime type name, the calling function and line, and the
    // text exactly as given, with the inner error wrapped.
    return KelError(Tools::RttiHelper::typeName(*this), QString::fromLatin1(function), line, std::move(text), code,
                    inner);
}

} // namespace Communication
} // namespace KelCore
