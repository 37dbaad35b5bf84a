// SPDX-License-Identifier: GPL-3.0-or-later
// The command stream over a scripted driver: request frames, the checks on
// each answer, the read list under both flush policies, queues, errors and
// telegram tracing.

#include "Communication/comobject.h"
#include "Communication/comstream.h"
#include "Communication/streamflushobject.h"

#include "deathtest.h"
#include "recordingtracesink.h"
#include "scriptedcomobject.h"
#include "scripteddriver.h"
#include "scriptednode.h"

#include <QThread>
#include <QXmlStreamWriter>
#include <QtTest>

using namespace KelCore::Communication;

namespace {

// Builds a byte array from ints, each narrowed to char, so values such as 0xE2 can be written as
// plain numbers.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values)
        result.append(char(value));
    return result;
}

// Follows the error chain from outer to inner until an entry that is no error, so the expected
// lists read outermost code first.
QList<int> codesOf(KelError error)
{
    QList<int> codes;
    for (; error.isError(); error = error.innerError())
        codes << error.errorCode();
    return codes;
}

// Same walk as codesOf, collecting each level's local message.
QStringList messagesOf(KelError error)
{
    QStringList messages;
    for (; error.isError(); error = error.innerError())
        messages << error.localMessage();
    return messages;
}

// A com object the stream cannot frame.
class PlainComObject : public ComObject
{
public:
    // Without the ISerializable side that ScriptedComObject has, the stream refuses this object in
    // unsupportedObjects.
    PlainComObject()
        : ComObject(RequestAndResponse, 0)
    {
    }
    IComObject* clone() override { return new PlainComObject(*this); }
};

// A scripted driver under an open stream, with a trace sink at hand.
struct Rig
{
    // The stream is opened here, so tests that need a closed stream build their own. The default
    // policy reads each answer at once.
    explicit Rig(const StreamPolicy& policy = ComStream::theImmediateFlushPolicy)
        : stream(&driver, policy)
    {
        stream.open();
    }

    // The driver is declared before the stream, so it is built first and destroyed last, and the
    // pointer the stream holds stays valid for the stream's whole life.
    ScriptedDriver driver;
    ComStream stream;
    // The sink records nothing until a test passes it to setTracer.
    RecordingTraceSink sink;
};

} // namespace

// The stream is never opened. The null assertion is still expected (see
// brokenPreconditionsAreFatal).
KEL_DEATH_CASE(appendNull)
{
    ScriptedDriver driver;
    ComStream stream(&driver, ComStream::theImmediateFlushPolicy);
    stream.append(nullptr);
}

KEL_DEATH_CASE(executeNull)
{
    ScriptedDriver driver;
    ComStream stream(&driver, ComStream::theImmediateFlushPolicy);
    // The cast selects the single-object overload of execute.
    stream.execute(static_cast<IComObject*>(nullptr));
}

KEL_DEATH_CASE(executeNullQueue)
{
    ScriptedDriver driver;
    ComStream stream(&driver, ComStream::theImmediateFlushPolicy);
    // The cast selects the queue overload, so the assertion names cmdQueue.
    stream.execute(static_cast<QQueue<IComObject*>*>(nullptr));
}

// The null follows a valid entry, and the expected assertion still names comObject.
KEL_DEATH_CASE(executeQueueWithNull)
{
    ScriptedDriver driver;
    ComStream stream(&driver, ComStream::theImmediateFlushPolicy);
    ScriptedComObject object(0x10, 0, 0);
    QQueue<IComObject*> queue;
    queue << &object << nullptr;
    stream.execute(&queue);
}

// A flush object has no answer, so calling deserialize at all must assert.
KEL_DEATH_CASE(deserializeFlushObject)
{
    StreamFlushObject flush;
    unsigned char buffer[1] = {0};
    flush.deserialize(buffer, 0);
}

class TestComStream : public QObject
{
    Q_OBJECT

private slots:
    void requestFrames_data();
    void requestFrames();
    void sizeLimits_data();
    void sizeLimits();
    void transmitFailures_data();
    void transmitFailures();
    void answerChecks_data();
    void answerChecks();

    void latePolicyReadsOnFlushInOrder();
    void flushObjectReadsWhatIsPending();
    void immediatePolicyReadsAtOnce();
    void appendingTwiceIsRefused();
    void failedAppendBlocksFlushUntilReset();
    void droppedObjectCanBeQueuedAgain();

    void queueStopsAtFirstFailure_data();
    void queueStopsAtFirstFailure();
    void queueOfGoodObjects();

    void openCloseFollowTheDriver();
    void driverFailuresOnOpenAndClose();
    void emptyDriverFailsEverything();
    void unsupportedObjects();
    void nextNode_data();
    void nextNode();

    void telegramsOfAnExchange();
    void nothingTracedForRefusedOrUnansweredObjects();
    void errorsArePerThread();
    void flushObject();

    void brokenPreconditionsAreFatal_data();
    void brokenPreconditionsAreFatal();
};

// The 5-byte header is laid out as follows. Byte 0 is the protocol, with bit 7 set for
// FireAndForget, so 0x62 becomes 0xE2 and 0x10 becomes 0x90. Bytes 1 and 2 are the serialize size,
// big-endian, so 1088 = 0x0440 gives 04 40. Bytes 3 and 4 are the expected answer size, so 753 =
// 0x02F1 gives 02 F1. For FireAndForget they are zero even when the deserialize size is 300.
void TestComStream::requestFrames_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("callingType");
    QTest::addColumn<uint>("serializeSize");
    QTest::addColumn<uint>("deserializeSize");
    QTest::addColumn<QByteArray>("header");

    const int rr = IComObject::RequestAndResponse;
    const int ff = IComObject::FireAndForget;
    QTest::newRow("request and response") << 0x62 << rr << 8u << 0u << bytes({0x62, 0x00, 0x08, 0x00, 0x00});
    QTest::newRow("fire and forget") << 0x62 << ff << 8u << 0u << bytes({0xE2, 0x00, 0x08, 0x00, 0x00});
    QTest::newRow("results request") << 0x0F << rr << 0u << 753u << bytes({0x0F, 0x00, 0x00, 0x02, 0xF1});
    QTest::newRow("fire and forget expects nothing")
        << 0x10 << ff << 0x0102u << 300u << bytes({0x90, 0x01, 0x02, 0x00, 0x00});
    QTest::newRow("largest request") << 0x01 << rr << 1088u << 2u << bytes({0x01, 0x04, 0x40, 0x00, 0x02});
}

void TestComStream::requestFrames()
{
    QFETCH(int, protocol);
    QFETCH(int, callingType);
    QFETCH(uint, serializeSize);
    QFETCH(uint, deserializeSize);
    QFETCH(QByteArray, header);

    Rig rig;
    ScriptedComObject object(static_cast<unsigned char>(protocol), serializeSize, deserializeSize,
                             IComObject::CallingType(callingType), 0x40);
    const bool answered = callingType == IComObject::RequestAndResponse;
    // Only answered objects get a reply in the script: protocol echoed, status 0, empty payload.
    if (answered)
        rig.driver.queue(ScriptedDriver::response(static_cast<quint8>(protocol), 0, QByteArray()));

    QVERIFY(rig.stream.execute(&object));
    // Header and payload go to the driver in one call, then the driver is flushed.
    QCOMPARE(rig.driver.frames, QList<QByteArray>{header + object.requestPayload()});
    QCOMPARE(rig.driver.flushCalls, 1);
    // An answered exchange asks the driver first for the 5 header bytes, then for the payload
    // length taken from them, here 0. FireAndForget reads nothing.
    QCOMPARE(rig.driver.rxRequests, answered ? (QList<int>{5, 0}) : QList<int>());
    QVERIFY(object.finished());
    QVERIFY(!object.error().isError());
}

// 1088 bytes is the limit either way, and 1089 is refused. For FireAndForget an oversized request
// fails with -2 and the transmit text. For RequestAndResponse an oversize in either direction
// fails with -1 and the receive text.
void TestComStream::sizeLimits_data()
{
    QTest::addColumn<int>("callingType");
    QTest::addColumn<uint>("serializeSize");
    QTest::addColumn<uint>("deserializeSize");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const int rr = IComObject::RequestAndResponse;
    const int ff = IComObject::FireAndForget;
    const QString requestLimit = QStringLiteral("The serializeSize exceeds the stream limit. [Transmit failed]");
    const QString exchangeLimit =
        QStringLiteral("The serializeSize or deserializeSize exceeds the stream limit. [Receiving failed]");
    QTest::newRow("fire and forget 1088") << ff << 1088u << 0u << 0 << QString();
    QTest::newRow("fire and forget 1089") << ff << 1089u << 0u << -2 << requestLimit;
    QTest::newRow("request 1088") << rr << 1088u << 0u << 0 << QString();
    QTest::newRow("request 1089") << rr << 1089u << 0u << -1 << exchangeLimit;
    QTest::newRow("answer 1088") << rr << 0u << 1088u << 0 << QString();
    QTest::newRow("answer 1089") << rr << 0u << 1089u << -1 << exchangeLimit;
}

void TestComStream::sizeLimits()
{
    QFETCH(int, callingType);
    QFETCH(uint, serializeSize);
    QFETCH(uint, deserializeSize);
    QFETCH(int, code);
    QFETCH(QString, message);

    Rig rig;
    rig.stream.setTracer(&rig.sink);
    ScriptedComObject object(0x33, serializeSize, deserializeSize, IComObject::CallingType(callingType));
    // An answer is queued in every row, and refused rows never read it.
    rig.driver.queue(ScriptedDriver::response(0x33, 0, QByteArray(int(deserializeSize), 'x')));

    // Code 0 marks a row that should pass.
    const bool accepted = code == 0;
    QCOMPARE(rig.stream.execute(&object), accepted);
    QVERIFY(object.finished());
    if (accepted) {
        QCOMPARE(rig.driver.frames.size(), 1);
        // The frame is the payload plus the 5-byte header.
        QCOMPARE(rig.driver.frames.first().size(), int(serializeSize) + 5);
        if (callingType == IComObject::RequestAndResponse)
            QCOMPARE(object.received.size(), int(deserializeSize));
        QVERIFY(!rig.stream.error().isError());
        return;
    }
    // Refused before anything is serialized, sent or traced.
    QCOMPARE(object.serializeCalls, 0);
    QCOMPARE(rig.driver.txCalls, 0);
    QVERIFY(rig.sink.telegrams.isEmpty());
    // The stream and the object report the same error code and text.
    QCOMPARE(rig.stream.error().errorCode(), code);
    QCOMPARE(rig.stream.error().localMessage(), message);
    QCOMPARE(object.error().errorCode(), code);
    QCOMPARE(object.error().localMessage(), message);
}

// Failure 0 makes the object's serialize fail, leaving a single error level. Failure 1 makes the
// first driver transmit fail, and failure 2 makes the driver flush fail. Both of those add a
// second -2 level below the stream's error.
void TestComStream::transmitFailures_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("deserializeCalls");

    QTest::newRow("object cannot serialize")
        << 0 << QStringLiteral("Could not serialize ComObject [Transmit failed]") << QList<int>{-2} << 0 << 0;
    QTest::newRow("driver refuses the frame")
        << 1 << QStringLiteral("Could not send data [Transmit failed]") << QList<int>{-2, -2} << 0 << 0;
    // The answer is read all the same.
    QTest::newRow("driver flush fails") << 2 << QStringLiteral("An error occured during flush [Transmit failed]")
                                        << QList<int>{-2, -2} << 1 << 1;
}

void TestComStream::transmitFailures()
{
    QFETCH(int, failure);
    QFETCH(QString, message);
    QFETCH(QList<int>, codes);
    QFETCH(int, frames);
    QFETCH(int, deserializeCalls);

    Rig rig;
    ScriptedComObject object(0x44, 3, 2);
    rig.driver.queue(ScriptedDriver::response(0x44, 0, "ok"));
    object.failSerialize = failure == 0;
    // failTxOnCall counts transmit calls from 1. With 0, every transmit succeeds, which is why the
    // flush-failure row still sends its frame.
    rig.driver.failTxOnCall = failure == 1 ? 1 : 0;
    rig.driver.failFlush = failure == 2;

    QVERIFY(!rig.stream.execute(&object));
    QCOMPARE(rig.stream.error().localMessage(), message);
    QCOMPARE(codesOf(rig.stream.error()), codes);
    QCOMPARE(object.error().localMessage(), message);
    QCOMPARE(rig.driver.frames.size(), frames);
    QCOMPARE(object.deserializeCalls, deserializeCalls);
    QVERIFY(object.finished());
    // After any transmit failure, no object is left waiting in the read list.
    QVERIFY(!rig.stream.isResultPending());
}

// In an answer, bytes 3 and 4 hold the payload length and byte 1 is ignored, as the 0xEE row
// shows. A nonzero status still counts as executed: the payload is read (rxRequests 5 then 4), but
// the error stays on the object and deserialize is skipped. A wrong protocol, including 0xA1,
// whose low seven bits match, or an answer over 4 bytes fails before its payload is read.
void TestComStream::answerChecks_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("executed");
    QTest::addColumn<QStringList>("streamMessages");
    QTest::addColumn<QList<int>>("objectCodes");
    QTest::addColumn<QStringList>("objectMessages");
    QTest::addColumn<int>("deserializeCalls");
    QTest::addColumn<QList<int>>("rxRequests");

    // The object: protocol 0x21, request and response, at most 4 answer bytes.
    const int accept = ScriptedComObject::Accept;
    const QString firmware = QStringLiteral("Firmware error occured");
    const QString wrongProtocol =
        QStringLiteral("Received wrong protocol [Received protocol does not match the one received]");
    const QString noData = QStringLiteral("Could not receive data from driver [Receiving failed]");

    QTest::newRow("accepted") << ScriptedDriver::response(0x21, 0, "ABCD") << accept << true << QStringList()
                              << QList<int>() << QStringList() << 1 << QList<int>{5, 4};
    QTest::newRow("shorter answer") << ScriptedDriver::response(0x21, 0, "AB") << accept << true << QStringList()
                                    << QList<int>() << QStringList() << 1 << QList<int>{5, 2};
    QTest::newRow("byte 1 not interpreted") << bytes({0x21, 0xEE, 0x00, 0x00, 0x01, 'Z'}) << accept << true
                                            << QStringList() << QList<int>() << QStringList() << 1 << QList<int>{5, 1};
    QTest::newRow("status 3") << ScriptedDriver::response(0x21, 3, "ABCD") << accept << true << QStringList()
                              << QList<int>{2, 3}
                              << QStringList{firmware, QStringLiteral("The rx/tx size is out of allowed range.")} << 0
                              << QList<int>{5, 4};
    QTest::newRow("status 0x85") << ScriptedDriver::response(0x21, 0x85, "") << accept << true << QStringList()
                                 << QList<int>{2, -123}
                                 << QStringList{firmware, QStringLiteral("Firmware error occurred")} << 0
                                 << QList<int>{5, 0};
    QTest::newRow("protocol with bit 7 set")
        << ScriptedDriver::response(0xA1, 0, "ABCD") << accept << false << QStringList{wrongProtocol} << QList<int>{-5}
        << QStringList{wrongProtocol} << 0 << QList<int>{5};
    QTest::newRow("other protocol") << ScriptedDriver::response(0x22, 0, "ABCD") << accept << false
                                    << QStringList{wrongProtocol} << QList<int>{-5} << QStringList{wrongProtocol} << 0
                                    << QList<int>{5};
    const QString tooLong = QStringLiteral("Deserialize size is bigger than expected");
    QTest::newRow("answer longer than accepted")
        << ScriptedDriver::response(0x21, 0, "ABCDE") << accept << false << QStringList{tooLong} << QList<int>{-1}
        << QStringList{tooLong} << 0 << QList<int>{5};
    const QString unhandled = QStringLiteral("ComObject deserialize failed and error was not handled by the object");
    // RejectSilently means deserialize fails without setting an error, so the stream supplies its
    // own -1 text.
    QTest::newRow("payload rejected silently")
        << ScriptedDriver::response(0x21, 0, "ABCD") << int(ScriptedComObject::RejectSilently) << false
        << QStringList{unhandled} << QList<int>{-1} << QStringList{unhandled} << 1 << QList<int>{5, 4};
    // When the object records its own error, execute still returns true and the stream reports
    // nothing. The object's error gains the bracketed wrapper text.
    QTest::newRow("payload rejected by the object")
        << ScriptedDriver::response(0x21, 0, "ABCD") << int(ScriptedComObject::RejectWithOwnError) << true
        << QStringList() << QList<int>{1}
        << QStringList{QStringLiteral("bad payload [General error during comobject processing]")} << 1
        << QList<int>{5, 4};
    // An empty script fails the header read, and the driver's -3 error ends up under the stream's
    // -1.
    QTest::newRow("no answer") << QByteArray() << accept << false
                               << QStringList{noData, "script exhausted [Receive failed]"} << QList<int>{-1, -3}
                               << QStringList{noData, "script exhausted [Receive failed]"} << 0 << QList<int>{5};
    // The header promises 4 payload bytes but only two follow, so the payload read of 4 fails the
    // same way as a missing answer.
    QTest::newRow("answer cut short") << ScriptedDriver::response(0x21, 0, "AB", 4) << accept << false
                                      << QStringList{noData, "script exhausted [Receive failed]"} << QList<int>{-1, -3}
                                      << QStringList{noData, "script exhausted [Receive failed]"} << 0
                                      << QList<int>{5, 4};
}

void TestComStream::answerChecks()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, outcome);
    QFETCH(bool, executed);
    QFETCH(QStringList, streamMessages);
    QFETCH(QList<int>, objectCodes);
    QFETCH(QStringList, objectMessages);
    QFETCH(int, deserializeCalls);
    QFETCH(QList<int>, rxRequests);

    Rig rig;
    ScriptedComObject object(0x21, 0, 4);
    // Sets whether the scripted deserialize accepts the payload or how it rejects it.
    object.outcome = ScriptedComObject::DeserializeOutcome(outcome);
    rig.driver.queue(answer);

    QCOMPARE(rig.stream.execute(&object), executed);
    QCOMPARE(messagesOf(rig.stream.error()), streamMessages);
    QCOMPARE(codesOf(object.error()), objectCodes);
    QCOMPARE(messagesOf(object.error()), objectMessages);
    QCOMPARE(object.deserializeCalls, deserializeCalls);
    // Whatever is not asked for stays with the driver.
    QCOMPARE(rig.driver.rxRequests, rxRequests);
    QVERIFY(object.finished());
    // Whatever the outcome, the object ends unlinked from any read list and marked finished.
    QVERIFY(!object.next());
    QVERIFY(!rig.stream.isResultPending());
    if (deserializeCalls > 0)
        QCOMPARE(object.received, answer.mid(5));
}

// Under the late policy each frame is sent at once, but the driver is neither flushed nor read.
// FireAndForget objects finish immediately, and answered ones are chained through next in sending
// order. flush then reads the answers in that order, unlinks them, and flushes the driver once.
void TestComStream::latePolicyReadsOnFlushInOrder()
{
    Rig rig(ComStream::theLateFlushPolicy);
    ScriptedComObject first(0x11, 1, 2), second(0x12, 0, 2);
    ScriptedComObject command(0x13, 2, 0, IComObject::FireAndForget);
    rig.stream << first << second << command;

    QCOMPARE(rig.driver.frames.size(), 3);
    QCOMPARE(rig.driver.flushCalls, 0);
    QVERIFY(rig.driver.rxRequests.isEmpty());
    QVERIFY(rig.stream.isResultPending());
    QVERIFY(!first.finished());
    QVERIFY(!second.finished());
    QVERIFY(command.finished());
    QCOMPARE(first.next(), static_cast<IComObject*>(&second));

    rig.driver.queue(ScriptedDriver::response(0x11, 0, "A1"));
    rig.driver.queue(ScriptedDriver::response(0x12, 0, "B1"));
    QVERIFY(rig.stream.flush());
    QCOMPARE(first.received, QByteArray("A1"));
    QCOMPARE(second.received, QByteArray("B1"));
    QVERIFY(first.finished() && second.finished());
    QVERIFY(!first.next() && !second.next());
    QVERIFY(!rig.stream.isResultPending());
    QCOMPARE(rig.driver.flushCalls, 1);
}

// A StreamFlushObject under the late policy reads only the answers pending before it, here first
// and second. Objects appended after it, like later, stay in the read list.
void TestComStream::flushObjectReadsWhatIsPending()
{
    Rig rig(ComStream::theLateFlushPolicy);
    ScriptedComObject first(0x11, 0, 1), second(0x12, 0, 1), later(0x13, 0, 1);
    StreamFlushObject marker;
    rig.driver.queue(ScriptedDriver::response(0x11, 0, "a"));
    rig.driver.queue(ScriptedDriver::response(0x12, 0, "b"));

    rig.stream << first << second << marker << later;
    QCOMPARE(first.received, QByteArray("a"));
    QCOMPARE(second.received, QByteArray("b"));
    QVERIFY(marker.finished());
    QVERIFY(!later.finished());
    QVERIFY(rig.stream.isResultPending());
    // The marker itself is never framed.
    QCOMPARE(rig.driver.frames.size(), 3);
    QCOMPARE(rig.driver.flushCalls, 1);

    // Under the immediate policy the marker does not flush twice.
    rig.stream.setPolicy(ComStream::theImmediateFlushPolicy);
    rig.driver.queue(ScriptedDriver::response(0x13, 0, "c"));
    // Under the immediate policy the marker's own flush drains what is still pending, so later is
    // read and the driver has been flushed twice in all.
    rig.stream << marker;
    QCOMPARE(later.received, QByteArray("c"));
    QCOMPARE(rig.driver.flushCalls, 2);
}

void TestComStream::immediatePolicyReadsAtOnce()
{
    Rig rig;
    ScriptedComObject object(0x15, 2, 3);
    rig.driver.queue(ScriptedDriver::response(0x15, 0, "xyz"));
    rig.stream << object;
    QVERIFY(object.finished());
    QCOMPARE(object.received, QByteArray("xyz"));
    QVERIFY(!rig.stream.isResultPending());
    QCOMPARE(rig.driver.flushCalls, 1);
}

// An object already in the read list is refused with -1 and is not sent again.
void TestComStream::appendingTwiceIsRefused()
{
    Rig rig(ComStream::theLateFlushPolicy);
    ScriptedComObject object(0x16, 0, 1);
    QVERIFY(rig.stream.append(&object));
    QVERIFY(!rig.stream.append(&object));
    QCOMPARE(rig.stream.error().errorCode(), -1);
    QCOMPARE(rig.stream.error().localMessage(),
             QStringLiteral("The ComObject is already in the read queue [Receiving failed]"));
    // Still waiting for its one answer.
    QVERIFY(!object.finished());
    QCOMPARE(rig.driver.frames.size(), 1);
    QVERIFY(!object.next());
}

// A failed append leaves an error that makes flush fail at once, without reading answers or
// flushing the driver. close followed by open drops both the pending list and the error.
void TestComStream::failedAppendBlocksFlushUntilReset()
{
    Rig rig(ComStream::theLateFlushPolicy);
    ScriptedComObject waiting(0x17, 0, 1), tooBig(0x18, 2000, 0);
    rig.driver.queue(ScriptedDriver::response(0x17, 0, "w"));
    QVERIFY(rig.stream.append(&waiting));
    QVERIFY(!rig.stream.append(&tooBig));
    QVERIFY(tooBig.finished()); // never got into the read list

    QVERIFY(!rig.stream.flush());
    QVERIFY(rig.driver.rxRequests.isEmpty());
    QVERIFY(rig.stream.isResultPending());
    QCOMPARE(rig.driver.flushCalls, 0);

    QVERIFY(rig.stream.close());
    QVERIFY(rig.stream.open());
    QVERIFY(!rig.stream.isResultPending());
    QVERIFY(!rig.stream.error().isError());
    QVERIFY(rig.stream.flush());
    // The waiting object was dropped on reopening, so this flush has nothing to read.
    QVERIFY(rig.driver.rxRequests.isEmpty());
}

// Reopening discards the read list. An object queued again starts a fresh chain, so its stale link
// to second does not pull second's answer in.
void TestComStream::droppedObjectCanBeQueuedAgain()
{
    Rig rig(ComStream::theLateFlushPolicy);
    ScriptedComObject first(0x19, 0, 1), second(0x1A, 0, 1);
    QVERIFY(rig.stream.append(&first));
    QVERIFY(rig.stream.append(&second));
    QVERIFY(rig.stream.close());
    QVERIFY(rig.stream.open());

    // `first` was linked to `second`; queued again alone it is read alone.
    rig.driver.queue(ScriptedDriver::response(0x19, 0, "f"));
    QVERIFY(rig.stream.append(&first));
    QVERIFY(rig.stream.flush());
    QCOMPARE(first.received, QByteArray("f"));
    QCOMPARE(second.deserializeCalls, 0);
    QCOMPARE(rig.driver.rxRequests, (QList<int>{5, 1}));
    QVERIFY(!rig.stream.isResultPending());
}

// The second object fails, either on its transmit or through an answer with another protocol,
// giving -2 or -5.
void TestComStream::queueStopsAtFirstFailure_data()
{
    QTest::addColumn<bool>("failToSend");
    QTest::addColumn<int>("code");
    QTest::newRow("second not sent") << true << -2;
    QTest::newRow("second answered wrongly") << false << -5;
}

void TestComStream::queueStopsAtFirstFailure()
{
    QFETCH(bool, failToSend);
    QFETCH(int, code);

    Rig rig;
    ScriptedComObject first(0x31, 1, 1), second(0x32, 1, 1), third(0x33, 1, 1);
    rig.driver.queue(ScriptedDriver::response(0x31, 0, "1"));
    if (failToSend)
        rig.driver.failTxOnCall = 2;
    else
        rig.driver.queue(ScriptedDriver::response(0x7F, 0, "2"));
    rig.driver.queue(ScriptedDriver::response(0x33, 0, "3"));
    QQueue<IComObject*> queue;
    queue << &first << &second << &third;

    // Processing stops at the second object, and the caller's queue is not emptied.
    QVERIFY(!rig.stream.execute(&queue));
    QCOMPARE(queue.size(), 3);
    QCOMPARE(rig.driver.txCalls, 2);
    // The third object is never serialized, yet it is still marked finished.
    QCOMPARE(third.serializeCalls, 0);
    QVERIFY(first.finished() && second.finished() && third.finished());

    QCOMPARE(rig.stream.error().errorCode(), code);
    QCOMPARE(second.error().errorCode(), code);
    // The one never sent carries the failure that stopped the queue.
    QCOMPARE(third.error().message(), rig.stream.error().message());
    // The one that completed keeps its own, clean result.
    QVERIFY(!first.error().isError());
    QCOMPARE(first.received, QByteArray("1"));
}

// The FireAndForget command in the middle consumes no answer, so the two queued answers go to
// first and last in order.
void TestComStream::queueOfGoodObjects()
{
    Rig rig;
    ScriptedComObject first(0x31, 0, 1), command(0x32, 1, 0, IComObject::FireAndForget), last(0x33, 0, 1);
    // A stale error from an earlier exchange does not survive a good one.
    last.errorCache()->setError(KelError(QString(), QString(), 0, QStringLiteral("old"), 9));
    rig.driver.queue(ScriptedDriver::response(0x31, 0, "1"));
    rig.driver.queue(ScriptedDriver::response(0x33, 0, "3"));
    QQueue<IComObject*> queue;
    queue << &first << &command << &last;
    QVERIFY(rig.stream.execute(&queue));
    QCOMPARE(rig.driver.frames.size(), 3);
    QCOMPARE(last.received, QByteArray("3"));
    QVERIFY(!last.error().isError());
    QVERIFY(first.finished() && command.finished() && last.finished());
}

// A closed stream refuses execute and append with code -4. The error goes to both the stream and
// the object, and the object is still marked finished.
void TestComStream::openCloseFollowTheDriver()
{
    ScriptedDriver driver;
    ComStream stream(&driver, ComStream::theImmediateFlushPolicy);
    QVERIFY(!stream.isOpen());

    ScriptedComObject object(0x20, 0, 0);
    const QString notOpen = QStringLiteral("The comstream is not open");
    QVERIFY(!stream.execute(&object));
    QCOMPARE(stream.error().localMessage(), notOpen);
    QCOMPARE(stream.error().errorCode(), -4);
    QCOMPARE(object.error().localMessage(), notOpen);
    QVERIFY(!stream.append(&object));
    QCOMPARE(stream.error().localMessage(), notOpen);
    QVERIFY(object.finished());
    stream.reset(); // the pending error of the failed append would block the flush
    QVERIFY(!stream.flush());
    QCOMPARE(stream.error().localMessage(), notOpen);

    QVERIFY(stream.open());
    QVERIFY(stream.isOpen());
    // Opening an open stream, or closing a closed one, succeeds without calling the driver again.
    QVERIFY(stream.open()); // already open: the driver is not asked again
    QCOMPARE(driver.openCalls, 1);
    QVERIFY(stream.close());
    QVERIFY(!driver.isOpen());
    QVERIFY(stream.close());
    QCOMPARE(driver.closeCalls, 1);
}

// A failed driver open is wrapped one level deep under "The driver could not be opened", both with
// code -4. A failed close reports its own text with -4.
void TestComStream::driverFailuresOnOpenAndClose()
{
    ScriptedDriver driver;
    ComStream stream(&driver, ComStream::theImmediateFlushPolicy);
    driver.openSucceeds = false;
    QVERIFY(!stream.open());
    QCOMPARE(messagesOf(stream.error()), (QStringList{QStringLiteral("The driver could not be opened"),
                                                      QStringLiteral("scripted open failure [Channel not open]")}));
    QCOMPARE(stream.error().errorCode(), -4);

    driver.openSucceeds = true;
    QVERIFY(stream.open());
    driver.closeSucceeds = false;
    QVERIFY(!stream.close());
    QCOMPARE(stream.error().localMessage(), QStringLiteral("The driver could not be closed"));
    QCOMPARE(stream.error().errorCode(), -4);
}

// A null driver is replaced by the shared ComStream::theEmptyDriver, which cannot open and adds no
// inner error. setComDriver(nullptr) falls back to it as well.
void TestComStream::emptyDriverFailsEverything()
{
    ComStream stream(nullptr, ComStream::theImmediateFlushPolicy);
    QCOMPARE(stream.comDriver(), static_cast<IComDriver*>(&ComStream::theEmptyDriver));
    QVERIFY(!stream.isOpen());
    QVERIFY(!stream.open());
    QCOMPARE(stream.error().localMessage(), QStringLiteral("The driver could not be opened"));
    QVERIFY(!stream.error().hasInnerError()); // the empty driver records nothing
    ScriptedComObject object(0x20, 0, 0);
    QVERIFY(!stream.execute(&object));
    QCOMPARE(stream.error().localMessage(), QStringLiteral("The comstream is not open"));

    ScriptedDriver driver;
    stream.setComDriver(&driver);
    QCOMPARE(stream.comDriver(), static_cast<IComDriver*>(&driver));
    stream.setComDriver(nullptr);
    QCOMPARE(stream.comDriver(), static_cast<IComDriver*>(&ComStream::theEmptyDriver));
}

// execute and append refuse an object without serialization with different texts, and each still
// marks the object finished.
void TestComStream::unsupportedObjects()
{
    Rig rig;
    PlainComObject object;
    QVERIFY(!rig.stream.execute(&object));
    QCOMPARE(rig.stream.error().localMessage(), QStringLiteral("The ComObject type is not supported [Process failed]"));
    QCOMPARE(object.error().errorCode(), -4);
    QVERIFY(object.finished());

    QVERIFY(!rig.stream.append(&object));
    QCOMPARE(rig.stream.error().localMessage(), QStringLiteral("ComObject not serializable. [Process failed]"));
    QVERIFY(object.finished());
    QVERIFY(rig.driver.frames.isEmpty());
}

void TestComStream::nextNode_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("driver") << 0;
    QTest::newRow("node that is no driver") << 1;
    QTest::newRow("null") << 2;
}

// setNextNode switches drivers only when the node is a driver. A node that is no driver and a null
// pointer both keep the old driver and report the same -4 text.
void TestComStream::nextNode()
{
    QFETCH(int, kind);
    ScriptedDriver first, second;
    ScriptedNode node;
    ComStream stream(&first, ComStream::theImmediateFlushPolicy);
    ICommunicationNode* next = nullptr;
    IComDriver* expectedDriver = &first;
    if (kind == 0) {
        next = &second;
        expectedDriver = &second;
    } else if (kind == 1) {
        next = &node;
    }
    QCOMPARE(stream.setNextNode(next), kind == 0);
    QCOMPARE(stream.comDriver(), expectedDriver);
    if (kind != 0) {
        QCOMPARE(stream.error().errorCode(), -4);
        QCOMPARE(stream.error().localMessage(), QStringLiteral("The next node was null [Process failed]"));
    }
}

// An exchange traces three telegrams in this order. The request carries the object's trace pattern
// 5, zero-padded. Next comes a stream flush telegram with the flush object's trace 0x80000000, and
// last the response.
void TestComStream::telegramsOfAnExchange()
{
    Rig rig;
    rig.stream.setTracer(&rig.sink);
    ScriptedComObject object(0x62, 1, 1);
    object.setTracePattern(5);
    rig.driver.queue(ScriptedDriver::response(0x62, 0, "r"));
    QVERIFY(rig.stream.execute(&object));

    const QStringList& telegrams = rig.sink.telegrams;
    QCOMPARE(telegrams.size(), 3);
    QVERIFY(telegrams[0].contains(QStringLiteral("TelegramType=\"Request\"")));
    QVERIFY(telegrams[0].contains(QStringLiteral("Pid=\"62\"")));
    QVERIFY(telegrams[0].contains(QStringLiteral("Trace=\"00000005\"")));
    QVERIFY(telegrams[1].contains(QStringLiteral("<StreamFlush/>")));
    QVERIFY(telegrams[1].contains(QStringLiteral("Trace=\"80000000\"")));
    QVERIFY(telegrams[2].contains(QStringLiteral("TelegramType=\"Response\"")));
    // Auto-formatted, one element per line.
    QVERIFY(telegrams[0].contains(QLatin1Char('\n')));
}

// A refused object is traced not at all. An unanswered request is traced as request and flush
// only.
void TestComStream::nothingTracedForRefusedOrUnansweredObjects()
{
    Rig rig;
    rig.stream.setTracer(&rig.sink);
    ScriptedComObject tooBig(0x23, 1089, 0, IComObject::FireAndForget);
    QVERIFY(!rig.stream.execute(&tooBig));
    QVERIFY(rig.sink.telegrams.isEmpty());

    // A request that got no answer: request and flush, but no response telegram.
    ScriptedComObject unanswered(0x24, 0, 1);
    QVERIFY(!rig.stream.execute(&unanswered));
    QCOMPARE(rig.sink.telegrams.size(), 2);
    QVERIFY(rig.sink.telegrams[0].contains(QStringLiteral("TelegramType=\"Request\"")));
    QVERIFY(rig.sink.telegrams[1].contains(QStringLiteral("StreamFlush")));
}

// The stream's error is per thread. A failure recorded here is invisible to a second thread, whose
// flush succeeds, while this thread's flush stays blocked.
void TestComStream::errorsArePerThread()
{
    Rig rig(ComStream::theLateFlushPolicy);
    ScriptedComObject tooBig(0x25, 2000, 0);
    QVERIFY(!rig.stream.append(&tooBig));
    QVERIFY(rig.stream.error().isError());

    bool otherFlushed = false;
    bool otherSawError = true;
    // Capturing by reference is sound because wait returns only after the lambda has run or the
    // timeout expires.
    QThread* other = QThread::create([&] {
        otherSawError = rig.stream.error().isError();
        otherFlushed = rig.stream.flush();
    });
    other->start();
    // The thread is joined (wait up to 10 seconds) before it is deleted.
    QVERIFY(other->wait(10000));
    delete other;
    QVERIFY(!otherSawError);
    QVERIFY(otherFlushed);
    // This thread's failure still blocks this thread's flush.
    QVERIFY(!rig.stream.flush());
}

// The flush object uses protocol 127, sizes 0, FireAndForget and trace 0x80000000. serialize with
// capacity 0 succeeds and leaves the buffer untouched.
void TestComStream::flushObject()
{
    StreamFlushObject flush;
    QCOMPARE(int(flush.protocol()), 127);
    QCOMPARE(flush.serializeSize(), 0u);
    QCOMPARE(flush.deserializeSize(), 0u);
    QCOMPARE(flush.callingType(), IComObject::FireAndForget);
    QCOMPARE(flush.tracePattern(), 0x80000000u);
    unsigned char buffer[1] = {0xAA};
    QVERIFY(flush.serialize(buffer, 0));
    QCOMPARE(buffer[0], 0xAA);

    QString text;
    QXmlStreamWriter writer(&text);
    // A valid writer yields a Telegram element with an empty StreamFlush child. A null writer
    // returns false instead.
    QVERIFY(flush.xmlSerialize(&writer, 0));
    QVERIFY(!flush.xmlSerialize(nullptr, 0));
    QCOMPARE(text, QStringLiteral("<Telegram Pid=\"7f\" CallingType=\"FireAndForget\" TelegramType=\"Request\" "
                                  "Trace=\"80000000\"><StreamFlush/></Telegram>"));

    QXmlStreamReader reader(QStringLiteral("<root><StreamFlush><x/></StreamFlush><next/></root>"));
    // Two steps move the reader to the root element, then onto StreamFlush, where xmlDeserialize
    // expects to start.
    reader.readNextStartElement();
    reader.readNextStartElement();
    QVERIFY(flush.xmlDeserialize(&reader));
    // xmlDeserialize skips the element's children, so the next start element is the sibling
    // <next/>.
    QVERIFY(reader.readNextStartElement());
    QCOMPARE(reader.name(), QStringLiteral("next"));
    QVERIFY(!flush.xmlDeserialize(nullptr));

    QScopedPointer<IComObject> copy(flush.clone());
    QVERIFY(dynamic_cast<StreamFlushObject*>(copy.data()));
}

// Each row names a death case, the source path its assertion reports, and the expected message.
void TestComStream::brokenPreconditionsAreFatal_data()
{
    QTest::addColumn<QByteArray>("deathCase");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("message");
    const QByteArray stream("Communication/comstream");
    QTest::newRow("append null") << QByteArray("appendNull") << stream << QByteArray("comObject is Null!");
    QTest::newRow("execute null") << QByteArray("executeNull") << stream << QByteArray("comObject is Null!");
    QTest::newRow("execute null queue") << QByteArray("executeNullQueue") << stream << QByteArray("cmdQueue is Null!");
    QTest::newRow("queue holding null") << QByteArray("executeQueueWithNull") << stream
                                        << QByteArray("comObject is Null!");
    QTest::newRow("flush object answer") << QByteArray("deserializeFlushObject")
                                         << QByteArray("Communication/streamflushobject")
                                         << QByteArray("StreamFlushObject has no result. Deserialize not supported.");
}

void TestComStream::brokenPreconditionsAreFatal()
{
    QFETCH(QByteArray, deathCase);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, message);
    const DeathTest::Result result = DeathTest::run(deathCase.constData());
    QVERIFY(result.crashed);
    // The message and the "Assert in:" prefix are both matched with contains, so other output
    // around them does not matter.
    QVERIFY2(result.standardError.contains("Message: " + message + "\n"), result.standardError.constData());
    QVERIFY(result.standardError.contains("Assert in: " + source + ", line "));
}

KEL_DEATH_TEST_MAIN(TestComStream)
#include "tst_comstream.moc"
