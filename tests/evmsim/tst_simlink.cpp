// SPDX-License-Identifier: GPL-3.0-or-later
// Link layer of the simulated module, in process: packet reassembly and
// segmentation, dispatch, faults and the module's own command handlers.

#include "answercounter.h"
#include "commanddispatcher.h"
#include "faultinjector.h"
#include "firmwarehandler.h"
#include "i2cbridgehandler.h"
#include "linksession.h"
#include "modulemanagerhandler.h"
#include "packetclock.h"
#include "packetsink.h"
#include "requestassembler.h"
#include "responsesegmenter.h"
#include "sensorregisterfile.h"
#include "simoptions.h"
#include "uploadreceiver.h"

#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace EvmSim;

// Exercises the simulated module's link layer in process. Byte streams are cut into host packets
// by hostPackets and frame, then fed to RequestAssembler or to a LinkSession; the answer packets
// that CollectingSink catches are joined back together by decode. Channel wires one LinkSession to
// a CommandDispatcher, a FaultInjector and an AnswerCounter, so the session, dispatch and fault
// tests share that setup. The handler tests call I2cBridgeHandler, UploadReceiver and
// ModuleManagerHandler directly. Q_DECLARE_METATYPE lets FaultSettings be a column of data-driven
// rows.
Q_DECLARE_METATYPE(EvmSim::FaultSettings)

namespace {

using Bytes = QByteArray;

// Cuts a byte stream into host packets the way the host driver does:
// 61 payload bytes each, sequence counting up from `firstSequence`.
std::vector<Bytes> hostPackets(const Bytes& stream, int firstSequence = 1)
{
    // Each packet is a full PacketSize buffer preset to PacketFiller, and only the header and the
    // used payload bytes are overwritten, so the tail of the last packet stays filler; an empty
    // stream yields no packets at all.
    std::vector<Bytes> packets;
    int seq = firstSequence;
    for (int pos = 0; pos < stream.size(); pos += PacketPayloadSize) {
        const Bytes chunk = stream.mid(pos, PacketPayloadSize);
        Bytes p(PacketSize, char(PacketFiller));
        // Byte 0 carries the sequence in its low nibble, byte 1 the count of used payload bytes
        // (never more than PacketPayloadSize), byte 2 stays zero.
        p[0] = char(seq & 0x0F);
        p[1] = char(chunk.size());
        p[2] = 0;
        p.replace(PacketHeaderSize, chunk.size(), chunk);
        packets.push_back(p);
        // The sequence wraps from 15 to 0, which answersEchoTheLastReceivedSequence relies on.
        seq = (seq + 1) & 0x0F;
    }
    return packets;
}

// Builds a request frame: the protocol byte, then the payload length and the expected answer
// length, each as a big-endian 16-bit pair, then the payload; frame(0x21, Bytes(70, 'b'), 70)
// starts 21 00 46 00 46, and both lengths are cut to 16 bits.
Bytes frame(unsigned char protocolByte, const Bytes& payload, unsigned int expected)
{
    Bytes f;
    f.append(char(protocolByte));
    f.append(char(payload.size() >> 8)).append(char(payload.size() & 0xFF));
    f.append(char(expected >> 8)).append(char(expected & 0xFF));
    return f + payload;
}

// Keeps a full PacketSize copy of each accepted packet; with refuseAfter at n >= 0 it accepts only
// the first n and returns false afterwards, while the default -1 never refuses.
struct CollectingSink : PacketSink
{
    std::vector<Bytes> packets;
    int refuseAfter = -1;
    bool sendPacket(const unsigned char* packet) override
    {
        if (refuseAfter >= 0 && int(packets.size()) >= refuseAfter)
            return false;
        packets.emplace_back(reinterpret_cast<const char*>(packet), PacketSize);
        return true;
    }
};

// One answer as the host driver reads it.
struct Answer
{
    // valid holds only when the bytes behind the header number exactly the announced length, so
    // truncated, dropped or grown answers show up as invalid.
    bool valid = false;
    unsigned char protocol = 0;
    unsigned char status = 0;
    int length = 0;
    Bytes payload;
};

// Joins only the used bytes of each packet, as byte 1 counts them, then reads protocol at offset
// 0, status at 2 and the big-endian length at 3 and 4; a lost packet shortens the payload instead
// of failing outright.
Answer decode(const std::vector<Bytes>& packets)
{
    Bytes stream;
    for (const Bytes& p : packets)
        stream += p.mid(PacketHeaderSize, static_cast<unsigned char>(p[1]));
    Answer a;
    // Fewer bytes than a frame header leave the default Answer, which is invalid.
    if (stream.size() < FrameHeaderSize)
        return a;
    a.protocol = static_cast<unsigned char>(stream[0]);
    a.status = static_cast<unsigned char>(stream[2]);
    a.length = (static_cast<unsigned char>(stream[3]) << 8) | static_cast<unsigned char>(stream[4]);
    a.payload = stream.mid(FrameHeaderSize);
    a.valid = a.payload.size() == a.length;
    return a;
}

// Echoes its request and records what it was given.
struct EchoHandler : DeviceCommandHandler
{
    unsigned char protocol;
    int calls = 0;
    int opened = 0;
    bool lastFireAndForget = false;
    unsigned int lastExpected = 0;
    Bytes lastRequest;
    // A null answer (the default) means echo the request; any non-null value, even an empty one,
    // is sent instead.
    Bytes answer;
    explicit EchoHandler(unsigned char p)
        : protocol(p)
    {
    }
    // Claims exactly one protocol number, so which handler the dispatcher chose shows in calls and
    // lastRequest.
    bool handles(unsigned char p) const override { return p == protocol; }
    unsigned char handle(unsigned char, const QByteArray& request, unsigned int expected, bool faf,
                         QByteArray& response) override
    {
        ++calls;
        lastRequest = request;
        lastExpected = expected;
        lastFireAndForget = faf;
        response = answer.isNull() ? request : answer;
        return 0;
    }
    // Counts channelOpened calls, so tests can see that LinkSession::open reaches every handler.
    void channelOpened() override { ++opened; }
};

// A session on a small channel: firmware number 0x67, echo 0x21, results-sized 0x0F.
struct Channel
{
    // Members are built in declaration order, so dispatcher, counter and faults already exist when
    // session receives them in the initializer list; moving session above them would hand it
    // unbuilt objects.
    FirmwareHandler firmware{2, 4, 1};
    EchoHandler echo{0x21};
    EchoHandler results{0x0F};
    CommandDispatcher dispatcher;
    AnswerCounter counter;
    FaultInjector faults;
    LinkSession session;
    CollectingSink sink;

    explicit Channel(const FaultSettings& f = FaultSettings())
        : faults(f),
          session(dispatcher, &faults, &counter)
    {
        // 753 bytes make the 0x0F answer span 13 packets: 5 header bytes + 753 = 758, which is
        // twelve full packets of 61 and one of 26.
        results.answer = Bytes(753, 'r');
        dispatcher.addHandler(&firmware);
        dispatcher.addHandler(&echo);
        dispatcher.addHandler(&results);
        // open() runs after every handler has been added, so each one gets its channelOpened call.
        session.open();
    }

    // Sends a stream as packets and returns the answer packets it caused.
    std::vector<Bytes> exchange(const Bytes& stream, int firstSequence = 1, LinkSession::Result* last = nullptr)
    {
        // Only the answer packets caused by this stream are returned; r is overwritten for each
        // packet, so it holds the result of the last packet only.
        sink.packets.clear();
        LinkSession::Result r = LinkSession::Result::Ok;
        for (const Bytes& p : hostPackets(stream, firstSequence))
            r = session.handlePacket(reinterpret_cast<const unsigned char*>(p.constData()), p.size(), sink);
        if (last)
            *last = r;
        return sink.packets;
    }
};

// An empty firmware request that expects three bytes; the tests expect the payload 02 04 01 in
// answer.
const Bytes FirmwareRequest = frame(0x67, Bytes(), 3);
// Expects exactly the 753 bytes that the results handler answers, so nothing is cut.
const Bytes ResultsRequest = frame(0x0F, Bytes(), 753);

Bytes hex(const char* text)
{
    return Bytes::fromHex(text);
}

} // namespace

// Each private slot is one test case; a slot with a _data twin runs once for each row that the
// twin adds.
class TestSimLink : public QObject
{
    Q_OBJECT

private slots:
    // --- reassembly -------------------------------------------------------
    void assemblesFramesFromPackets_data();
    void assemblesFramesFromPackets();
    void malformedPacketsDropThePartialFrame_data();
    void malformedPacketsDropThePartialFrame();
    void oversizedHeaderIsRejectedAndResynchronises();
    void resetForgetsPartialFrameAndSequence();

    // --- segmentation -----------------------------------------------------
    void segmentsAnswersIntoPackets_data();
    void segmentsAnswersIntoPackets();

    // --- session and dispatch ---------------------------------------------
    void answersEchoTheLastReceivedSequence();
    void dispatchRules();
    void fireAndForgetGetsNoAnswer();
    void oversizedRequestAnswersSizeStatus();
    void refusedPacketEndsTheAnswer();
    void garbageNeverBreaksTheSession();
    void answeredSummary();

    // --- faults -----------------------------------------------------------
    void faults_data();
    void faults();
    void disconnectFaultFiresOnce();
    void uploadDisconnectReplacesTheAnswer();

    // --- module handlers --------------------------------------------------
    void i2cBridge_data();
    void i2cBridge();
    void i2cConfigAndReset();
    void upload();
    void uploadRejectsBadInput();
    void uploadFaultsFireOnce();
    void moduleManager_data();
    void moduleManager();

    // --- options and clock ------------------------------------------------
    void options_data();
    void options();
    void faultWindowOpensAndCloses();
    void clockBooksBackToBackSlots();
};

void TestSimLink::assemblesFramesFromPackets_data()
{
    QTest::addColumn<Bytes>("stream");
    QTest::addColumn<QList<int>>("requestLengths");

    QTest::newRow("empty request") << FirmwareRequest << QList<int>{0};
    // 56 payload bytes plus the 5-byte header fill exactly the 61 payload bytes of one packet; 57
    // spill one byte into a second packet.
    QTest::newRow("fills one packet exactly") << frame(0x21, Bytes(56, 'x'), 56) << QList<int>{56};
    QTest::newRow("one byte into a second packet") << frame(0x21, Bytes(57, 'x'), 57) << QList<int>{57};
    // 1088 + 5 = 1093 bytes need 18 packets of 61; the expected length of 10 is unrelated to the
    // payload and is still accepted.
    QTest::newRow("largest request, 18 packets")
        << frame(0x21, Bytes(MaxFramePayload, 'y'), 10) << QList<int>{MaxFramePayload};
    // Without a flush in between, the host packs several frames into one packet.
    QTest::newRow("three frames in one packet")
        << frame(0xA1, hex("8012"), 0) + frame(0x21, hex("0102030405"), 5) + FirmwareRequest << QList<int>{2, 5, 0};
    // The second header straddles the packet border (bytes 59..63 of the stream).
    QTest::newRow("header split across packets")
        << frame(0xA1, Bytes(54, 'a'), 0) + frame(0x21, Bytes(70, 'b'), 70) << QList<int>{54, 70};
}

// Only Accepted is expected, and every event between packets must be Request, so a stray Rejected
// or a split frame fails here.
void TestSimLink::assemblesFramesFromPackets()
{
    QFETCH(Bytes, stream);
    QFETCH(QList<int>, requestLengths);

    RequestAssembler a;
    QList<int> seen;
    QList<Bytes> payloads;
    for (const Bytes& p : hostPackets(stream)) {
        QCOMPARE(a.takePacket(reinterpret_cast<const unsigned char*>(p.constData()), p.size()),
                 RequestAssembler::PacketCheck::Accepted);
        // next() is drained until NeedMore after each packet, since one packet can complete
        // several frames and one frame can need several packets.
        for (RequestAssembler::Event e; (e = a.next()) != RequestAssembler::Event::NeedMore;) {
            QCOMPARE(e, RequestAssembler::Event::Request);
            seen << int(a.request().requestLength);
            payloads << Bytes(reinterpret_cast<const char*>(a.request().payload), int(a.request().requestLength));
        }
    }
    QCOMPARE(seen, requestLengths);
    // After the last frame no bytes may linger as a partial frame, including when several frames
    // shared a packet.
    QVERIFY(!a.hasPartialFrame());
    // The payloads are the stream's bytes, in order, behind each header.
    int pos = 0;
    // Walks the stream header by header: each payload must be exactly the bytes right after its
    // own header, which catches an off-by-one at a packet border.
    for (const Bytes& payload : payloads) {
        pos += FrameHeaderSize;
        QCOMPARE(payload, stream.mid(pos, payload.size()));
        pos += payload.size();
    }
}

void TestSimLink::malformedPacketsDropThePartialFrame_data()
{
    QTest::addColumn<Bytes>("bad");
    QTest::addColumn<int>("check");

    Bytes longLength(PacketSize, char(PacketFiller));
    // A full-size packet with sequence 2 whose length byte claims 62 used bytes, one more than a
    // packet can carry.
    longLength[0] = 2;
    longLength[1] = char(62);
    longLength[2] = 0;
    QTest::newRow("length byte 62") << longLength << int(RequestAssembler::PacketCheck::WrongLength);
    QTest::newRow("length byte 255") << Bytes(longLength).replace(1, 1, "\xff")
                                     << int(RequestAssembler::PacketCheck::WrongLength);
    // Any message size other than PacketSize is WrongSize: five bytes here, PacketSize + 1 when a
    // report id byte leads, and zero bytes.
    QTest::newRow("short message") << hex("0205006700") << int(RequestAssembler::PacketCheck::WrongSize);
    QTest::newRow("with a report id byte")
        << Bytes(1, '\0') + longLength << int(RequestAssembler::PacketCheck::WrongSize);
    QTest::newRow("empty message") << Bytes() << int(RequestAssembler::PacketCheck::WrongSize);
}

void TestSimLink::malformedPacketsDropThePartialFrame()
{
    QFETCH(Bytes, bad);
    QFETCH(int, check);

    RequestAssembler a;
    // Only the first packet of a 105-byte frame is fed, leaving 44 bytes outstanding.
    const std::vector<Bytes> first = hostPackets(frame(0x21, Bytes(100, 'p'), 100));
    a.takePacket(reinterpret_cast<const unsigned char*>(first[0].constData()), first[0].size());
    QCOMPARE(a.next(), RequestAssembler::Event::NeedMore);
    QVERIFY(a.hasPartialFrame());

    QCOMPARE(int(a.takePacket(reinterpret_cast<const unsigned char*>(bad.constData()), bad.size())), check);
    QCOMPARE(a.next(), RequestAssembler::Event::NeedMore);
    QVERIFY(!a.hasPartialFrame());
    // The bad packet's sequence 2 is not recorded; the last good sequence, 1, stays.
    QCOMPARE(a.lastSequence(), static_cast<unsigned char>(1));

    // The next packet starts a fresh frame instead of completing the lost one.
    const Bytes next = hostPackets(FirmwareRequest, 3)[0];
    // Sequence 3 follows the last good 1 with a gap, and the assembler still starts a fresh frame
    // from it.
    a.takePacket(reinterpret_cast<const unsigned char*>(next.constData()), next.size());
    QCOMPARE(a.next(), RequestAssembler::Event::Request);
    QCOMPARE(a.request().protocol, static_cast<unsigned char>(0x67));
    QCOMPARE(a.lastSequence(), static_cast<unsigned char>(3));
}

void TestSimLink::oversizedHeaderIsRejectedAndResynchronises()
{
    struct Case
    {
        Bytes header;
        bool rejected;
    };
    const Case cases[] = {
        {hex("2104410000"), true},  // request length 1089
        {hex("21ffff0000"), true},  // request length 65535
        {hex("2100000441"), true},  // expects 1089 bytes
        {hex("a100100441"), false}, // fire-and-forget: the expected length means nothing
        {hex("2104400440"), false}, // 1088 both ways is the limit, not beyond it
    };
    for (const Case& c : cases) {
        RequestAssembler a;
        // Header plus a few bytes that would be garbage headers if parsed.
        const Bytes p = hostPackets(c.header + hex("6700000003"))[0];
        a.takePacket(reinterpret_cast<const unsigned char*>(p.constData()), p.size());
        const RequestAssembler::Event e = a.next();
        if (c.rejected) {
            QCOMPARE(e, RequestAssembler::Event::Rejected);
            // After rejection the offending frame's protocol is still readable through request().
            QCOMPARE(a.request().protocol, static_cast<unsigned char>(0x21));
            // NeedMore here shows that the trailing 67 00 00 00 03, which is FirmwareRequest's
            // complete header, was thrown away with the rejected frame.
            QCOMPARE(a.next(), RequestAssembler::Event::NeedMore);
            QVERIFY(!a.hasPartialFrame());
            const Bytes next = hostPackets(FirmwareRequest, 2)[0];
            a.takePacket(reinterpret_cast<const unsigned char*>(next.constData()), next.size());
            QCOMPARE(a.next(), RequestAssembler::Event::Request);
            QCOMPARE(a.request().protocol, static_cast<unsigned char>(0x67));
        } else {
            // Accepted headers wait for their payload: 0x10 bytes in the fire-and-forget case,
            // 1088 in the limit case.
            QCOMPARE(e, RequestAssembler::Event::NeedMore);
            QVERIFY(a.hasPartialFrame());
        }
    }
}

void TestSimLink::resetForgetsPartialFrameAndSequence()
{
    RequestAssembler a;
    // An 80-byte payload needs 85 bytes, so the first packet, sequence 9, holds only part of the
    // frame.
    const Bytes p = hostPackets(frame(0x21, Bytes(80, 'q'), 0), 9)[0];
    a.takePacket(reinterpret_cast<const unsigned char*>(p.constData()), p.size());
    QCOMPARE(a.next(), RequestAssembler::Event::NeedMore);
    QCOMPARE(a.lastSequence(), static_cast<unsigned char>(9));
    a.reset();
    QVERIFY(!a.hasPartialFrame());
    // reset() returns lastSequence to 0, the value before any packet.
    QCOMPARE(a.lastSequence(), static_cast<unsigned char>(0));
}

void TestSimLink::segmentsAnswersIntoPackets_data()
{
    QTest::addColumn<int>("payloadLength");
    QTest::addColumn<QList<int>>("packetLengths");

    // The packet length is byte 1 of each answer packet: 5 header bytes plus the payload, at most
    // 61 per packet.
    QTest::newRow("status only") << 0 << QList<int>{5};
    QTest::newRow("firmware number") << 3 << QList<int>{8};
    QTest::newRow("exactly one packet") << 56 << QList<int>{61};
    QTest::newRow("one byte more") << 57 << QList<int>{61, 1};
    QList<int> results;
    for (int i = 0; i < 12; ++i)
        results << 61;
    results << 26;
    QTest::newRow("results frame") << 753 << results;
    QList<int> largest;
    for (int i = 0; i < 17; ++i)
        largest << 61;
    largest << 56;
    // 1088 + 5 = 1093 = 17 × 61 + 56.
    QTest::newRow("largest answer") << MaxFramePayload << largest;
}

void TestSimLink::segmentsAnswersIntoPackets()
{
    QFETCH(int, payloadLength);
    QFETCH(QList<int>, packetLengths);

    Bytes payload(payloadLength, '\0');
    // i * 7 makes the bytes vary along the payload, so segments put out of order fail the final
    // compare.
    for (int i = 0; i < payloadLength; ++i)
        payload[i] = char(i * 7);
    ResponseSegmenter s;
    // The status passed here, 0, is what decode later reads at byte 2 of the frame.
    s.start(0x0F, 0, reinterpret_cast<const unsigned char*>(payload.constData()), payload.size());
    // The packet count is known right after start(), before any packet is taken.
    QCOMPARE(s.packetCount(), packetLengths.size());

    std::vector<Bytes> packets;
    unsigned char p[PacketSize];
    // The second argument becomes the high nibble of byte 0 in every packet; nextPacket returns
    // false once all packets are out.
    while (s.nextPacket(p, 0x0B))
        packets.emplace_back(reinterpret_cast<const char*>(p), PacketSize);
    QCOMPARE(int(packets.size()), packetLengths.size());
    for (size_t i = 0; i < packets.size(); ++i) {
        const Bytes& packet = packets[i];
        QCOMPARE(static_cast<unsigned char>(packet[0]) >> 4, 0x0B);
        QCOMPARE(int(static_cast<unsigned char>(packet[1])), packetLengths.at(int(i)));
        QCOMPARE(packet[2], '\0');
        const int used = PacketHeaderSize + packetLengths.at(int(i));
        // p is reused for every packet, so the filler tail proves that the segmenter overwrites
        // the bytes a previous, fuller packet left behind.
        QCOMPARE(packet.mid(used), Bytes(PacketSize - used, char(PacketFiller)));
    }
    const Answer a = decode(packets);
    QVERIFY(a.valid);
    QCOMPARE(a.protocol, static_cast<unsigned char>(0x0F));
    QCOMPARE(a.length, payloadLength);
    QCOMPARE(a.payload, payload);
}

void TestSimLink::answersEchoTheLastReceivedSequence()
{
    Channel c;
    // A two-packet request: the answer names the second packet.
    std::vector<Bytes> out = c.exchange(frame(0x21, Bytes(100, 'e'), 100), 14);
    QCOMPARE(out.size(), size_t(2));
    // Every answer packet, not only the first, carries the echoed sequence.
    for (const Bytes& p : out)
        QCOMPARE(static_cast<unsigned char>(p[0]) >> 4, 15);
    QCOMPARE(decode(out).payload, Bytes(100, 'e'));
    // Wrap-around: sequence 0 follows 15.
    out = c.exchange(FirmwareRequest, 0);
    QCOMPARE(out.size(), size_t(1));
    QCOMPARE(static_cast<unsigned char>(out[0][0]) >> 4, 0);
    const Answer a = decode(out);
    QVERIFY(a.valid);
    QCOMPARE(a.protocol, static_cast<unsigned char>(0x67));
    QCOMPARE(a.status, static_cast<unsigned char>(0));
    QCOMPARE(a.payload, hex("020401"));

    // A new connection starts clean: no partial frame, handlers told.
    const int openedBefore = c.echo.opened;
    // The first packet of a 105-byte frame leaves 44 bytes pending; open() must discard them, or
    // the firmware request that follows would be read as their continuation.
    const Bytes half = hostPackets(frame(0x21, Bytes(100, 'z'), 100))[0];
    c.session.handlePacket(reinterpret_cast<const unsigned char*>(half.constData()), half.size(), c.sink);
    c.session.open();
    QCOMPARE(c.echo.opened, openedBefore + 1);
    // Sequence 1 is accepted again after open(), as on a new connection.
    out = c.exchange(FirmwareRequest, 1);
    QCOMPARE(decode(out).protocol, static_cast<unsigned char>(0x67));
}

void TestSimLink::dispatchRules()
{
    Channel c;
    // Unknown protocol: status 1, nothing else.
    Answer a = decode(c.exchange(frame(0x33, hex("0102"), 10)));
    QVERIFY(a.valid);
    QCOMPARE(a.protocol, static_cast<unsigned char>(0x33));
    QCOMPARE(a.status, StatusUnknownProtocol);
    QCOMPARE(a.length, 0);

    // A handler answering more than the host accepts is cut to the expected length.
    a = decode(c.exchange(frame(0x21, Bytes(40, 'l'), 16)));
    QVERIFY(a.valid);
    QCOMPARE(a.length, 16);
    QCOMPARE(c.echo.lastExpected, 16u);
    QVERIFY(!c.echo.lastFireAndForget);

    // The results frame travels as 13 packets.
    const std::vector<Bytes> out = c.exchange(ResultsRequest);
    QCOMPARE(out.size(), size_t(13));
    a = decode(out);
    QVERIFY(a.valid);
    QCOMPARE(a.length, 753);
    // The counter keeps one entry per protocol answered, including the unknown 0x33 that got only
    // a status.
    QCOMPARE(c.counter.count(0x0F), 1ull);
    QCOMPARE(c.counter.count(0x21), 1ull);
    QCOMPARE(c.counter.count(0x33), 1ull);
}

void TestSimLink::fireAndForgetGetsNoAnswer()
{
    Channel c;
    // 0xA1 is 0x21 with the top bit set: the echo handler receives it flagged fire-and-forget with
    // the bare payload, and nothing goes back for it.
    const std::vector<Bytes> out = c.exchange(frame(0xA1, hex("aabbcc"), 0) + FirmwareRequest);
    QCOMPARE(c.echo.calls, 1);
    QVERIFY(c.echo.lastFireAndForget);
    QCOMPARE(c.echo.lastRequest, hex("aabbcc"));
    // Only the firmware number is answered, and only it is counted.
    QCOMPARE(out.size(), size_t(1));
    QCOMPARE(decode(out).protocol, static_cast<unsigned char>(0x67));
    // Only answers that were sent are counted, so the fire-and-forget frame adds nothing.
    QCOMPARE(c.counter.total(), 1ull);
}

void TestSimLink::oversizedRequestAnswersSizeStatus()
{
    Channel c;
    // A header alone: protocol 0x21, payload length 0xFFFF, expected 0x0010; that is far beyond
    // MaxFramePayload, so the frame is rejected before any payload arrives and answered with a
    // status only.
    const Answer a = decode(c.exchange(hex("21ffff0010")));
    QVERIFY(a.valid);
    QCOMPARE(a.protocol, static_cast<unsigned char>(0x21));
    QCOMPARE(a.status, StatusSizeOutOfRange);
    QCOMPARE(a.length, 0);
    // The handler is never called for a rejected frame.
    QCOMPARE(c.echo.calls, 0);
    QCOMPARE(c.session.rejectedFrames(), 1ull);
    // Sequence 2 follows, and the session keeps answering after the rejection.
    QCOMPARE(decode(c.exchange(FirmwareRequest, 2)).payload, hex("020401"));
}

void TestSimLink::refusedPacketEndsTheAnswer()
{
    Channel c;
    // The first three packets of the 13-packet results answer go out, and the fourth is refused.
    c.sink.refuseAfter = 3;
    LinkSession::Result r = LinkSession::Result::Ok;
    const std::vector<Bytes> out = c.exchange(ResultsRequest, 1, &r);
    // A refused packet ends the exchange as LinkLost, and the partly sent answer is not counted.
    QCOMPARE(r, LinkSession::Result::LinkLost);
    QCOMPARE(out.size(), size_t(3));
    QCOMPARE(c.counter.total(), 0ull);
}

void TestSimLink::garbageNeverBreaksTheSession()
{
    Channel c;
    // A fixed seed keeps the 3000 rounds the same on every run.
    QRandomGenerator random(20260613);
    for (int round = 0; round < 3000; ++round) {
        // Every 50th round the size is random in 0..129, so these packets are nearly always
        // WrongSize; the other rounds are full-size.
        Bytes p(round % 50 == 0 ? int(random.bounded(130)) : PacketSize, '\0');
        for (char& b : p)
            b = char(random.bounded(256));
        // Mostly plausible length bytes, so the frame parser gets exercised.
        if (p.size() == PacketSize && round % 3)
            p[1] = char(random.bounded(PacketPayloadSize + 1));
        c.sink.packets.clear();
        const LinkSession::Result r =
            c.session.handlePacket(reinterpret_cast<const unsigned char*>(p.constData()), p.size(), c.sink);
        // No faults are configured and the sink never refuses, so garbage may only ever yield Ok
        // or BadPacket.
        QVERIFY(r == LinkSession::Result::Ok || r == LinkSession::Result::BadPacket);
        for (const Bytes& out : c.sink.packets) {
            QVERIFY(static_cast<unsigned char>(out[1]) <= PacketPayloadSize);
            // Whatever answers a garbage packet causes, each must echo the low nibble of that
            // packet's byte 0.
            QCOMPARE(static_cast<unsigned char>(out[0]) >> 4, static_cast<unsigned char>(p[0]) & 0x0F);
        }
    }
    // After a reconnect the channel works as new.
    c.session.open();
    const Answer a = decode(c.exchange(FirmwareRequest));
    QVERIFY(a.valid);
    QCOMPARE(a.payload, hex("020401"));
}

void TestSimLink::answeredSummary()
{
    AnswerCounter counter;
    // With nothing counted, the summary is the bare prefix.
    QCOMPARE(counter.summary(), QStringLiteral("answered:"));
    counter.add(0x67);
    counter.add(0x0F);
    counter.add(0x67);
    counter.add(0x61);
    // Entries come in ascending protocol order as two lowercase hex digits, whatever order add was
    // called in.
    QCOMPARE(counter.summary(), QStringLiteral("answered: 0f=1 61=1 67=2"));
}

void TestSimLink::faults_data()
{
    QTest::addColumn<FaultSettings>("settings");
    QTest::addColumn<Bytes>("request");
    QTest::addColumn<int>("packets");        // answer packets seen
    QTest::addColumn<int>("sequenceNibble"); // of the first answer packet
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("length"); // announced payload length

    FaultSettings none;
    // With no fault: one packet with sequence 1 echoed, and the 3-byte firmware answer.
    QTest::newRow("no fault") << none << FirmwareRequest << 1 << 1 << 0x67 << 0 << 3;
    FaultSettings f;
    f.wrongSequence = true;
    // wrongSequence makes the answer carry 9 instead of the host's 1.
    QTest::newRow("wrong sequence") << f << FirmwareRequest << 1 << 9 << 0x67 << 0 << 3;
    f = none;
    f.wrongProtocol = true;
    QTest::newRow("wrong protocol") << f << FirmwareRequest << 1 << 1 << 0x68 << 0 << 3;
    f = none;
    f.oversize = true;
    // oversize announces one byte more (3 to 4, 753 to 754); the packet count still fits the
    // announced size, 759 bytes in 13 packets, so faults() expects a valid answer, meaning the
    // extra byte is really sent.
    QTest::newRow("oversize") << f << FirmwareRequest << 1 << 1 << 0x67 << 0 << 4;
    QTest::newRow("oversize results") << f << ResultsRequest << 13 << 1 << 0x0F << 0 << 754;
    f = none;
    f.status = 0xFD;
    QTest::newRow("status") << f << FirmwareRequest << 1 << 1 << 0x67 << 0xFD << 3;
    f = none;
    f.truncate = true;
    // truncate sends only the first of the 13 packets, while the header still announces 753.
    QTest::newRow("truncate") << f << ResultsRequest << 1 << 1 << 0x0F << 0 << 753;
    f = none;
    f.dropEvery = 2;
    // Dropping every second of 13 packets loses 6, so 7 arrive.
    QTest::newRow("drop every 2nd") << f << ResultsRequest << 7 << 1 << 0x0F << 0 << 753;
    f = none;
    f.status = 4;
    f.onlyProtocol = 0x0F;
    // onlyProtocol limits the status fault to 0x0F answers: the firmware answer passes untouched,
    // and the results answer gets status 4.
    QTest::newRow("only another protocol") << f << FirmwareRequest << 1 << 1 << 0x67 << 0 << 3;
    QTest::newRow("only this protocol") << f << ResultsRequest << 13 << 1 << 0x0F << 4 << 753;
    f = none;
    f.status = 4;
    f.after = 1;
    // after = 1 spares the first matching answer, which is the only one sent here.
    QTest::newRow("not yet") << f << FirmwareRequest << 1 << 1 << 0x67 << 0 << 3;
}

void TestSimLink::faults()
{
    QFETCH(FaultSettings, settings);
    QFETCH(Bytes, request);
    QFETCH(int, packets);
    QFETCH(int, sequenceNibble);
    QFETCH(int, protocol);
    QFETCH(int, status);
    QFETCH(int, length);

    Channel c(settings);
    const std::vector<Bytes> out = c.exchange(request);
    QCOMPARE(int(out.size()), packets);
    QCOMPARE(static_cast<unsigned char>(out[0][0]) >> 4, sequenceNibble);
    const Answer a = decode(out);
    QCOMPARE(int(a.protocol), protocol);
    QCOMPARE(int(a.status), status);
    QCOMPARE(a.length, length);
    // An answer whose length is announced as L needs ceil((5 + L) / 61) packets; when fewer
    // arrive, decode must flag it invalid. With every 2nd packet dropped, 753 bytes need 13
    // packets and only 7 arrive, so the answer is invalid.
    if (packets == int((FrameHeaderSize + length + PacketPayloadSize - 1) / PacketPayloadSize))
        QVERIFY(a.valid);
    else
        QVERIFY(!a.valid);
    // A faulty answer is still an answer.
    QCOMPARE(c.counter.total(), 1ull);
}

void TestSimLink::disconnectFaultFiresOnce()
{
    FaultSettings f;
    f.disconnectAfter = 2;
    f.onlyProtocol = 0x0F;
    Channel c(f);
    LinkSession::Result r;
    // The firmware answer is not 0x0F, so it does not count toward disconnectAfter.
    c.exchange(FirmwareRequest, 1, &r);
    QCOMPARE(r, LinkSession::Result::Ok);
    c.exchange(ResultsRequest, 2, &r);
    QCOMPARE(r, LinkSession::Result::Ok);
    // The second 0x0F answer reaches the count of 2: all 13 packets still go out, and then the
    // session reports Unplug.
    QCOMPARE(c.exchange(ResultsRequest, 3, &r).size(), size_t(13));
    QCOMPARE(r, LinkSession::Result::Unplug);
    c.exchange(ResultsRequest, 4, &r);
    // The fault has fired, so later results answers pass normally.
    QCOMPARE(r, LinkSession::Result::Ok);

    // The unplug comes after the answer that reaches the count, and the rest
    // of the packet is not served.
    FaultSettings g;
    g.disconnectAfter = 1;
    Channel d(g);
    // Two firmware requests share one packet, so the unplug after the first leaves the second
    // unanswered.
    const std::vector<Bytes> out = d.exchange(FirmwareRequest + FirmwareRequest, 1, &r);
    QCOMPARE(r, LinkSession::Result::Unplug);
    QCOMPARE(out.size(), size_t(1));
}

void TestSimLink::uploadDisconnectReplacesTheAnswer()
{
    FaultSettings f;
    f.uploadDisconnectPacket = 2;
    Channel c(f);
    EchoHandler upload{0x40};
    // A non-null empty answer, so this upload handler replies with an empty payload instead of
    // echoing.
    upload.answer = Bytes("");
    c.dispatcher.addHandler(&upload);
    // 0x40 lacks the top bit, so each upload packet normally gets an answer packet.
    const Bytes packet = frame(0x40, hex("00040002ff"), 0);
    LinkSession::Result r;
    // The first upload packet counts as upload packet 1 and is answered.
    QCOMPARE(c.exchange(packet, 1, &r).size(), size_t(1));
    QCOMPARE(r, LinkSession::Result::Ok);
    // Other protocols do not count.
    QCOMPARE(c.exchange(FirmwareRequest, 2, &r).size(), size_t(1));
    // The second upload packet reaches the module, but its answer never leaves.
    QCOMPARE(c.exchange(packet, 3, &r).size(), size_t(0));
    QCOMPARE(r, LinkSession::Result::Unplug);
    QCOMPARE(upload.calls, 2);
    // Only the first upload answer is counted; the swallowed one is not.
    QCOMPARE(c.counter.count(0x40), 1ull);
    // The fault fires once: the next upload packet is answered again.
    QCOMPARE(c.exchange(packet, 4, &r).size(), size_t(1));
    QCOMPARE(r, LinkSession::Result::Ok);
}

void TestSimLink::i2cBridge_data()
{
    QTest::addColumn<bool>("fireAndForget");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<Bytes>("request");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("status");
    QTest::addColumn<Bytes>("response");

    // Identification registers at 0x0000: chip id, variant (b = 2), revision.
    QTest::newRow("read, 1 address byte") << false << 0x61 << hex("800081") << 1 << 0 << hex("4e");
    QTest::newRow("block read, 2 address bytes") << false << 0x61 << hex("80000081") << 3 << 0 << hex("4e0211");
    // A slave address other than the bridge's gives status 0xFD and no data.
    QTest::newRow("read, other slave") << false << 0x61 << hex("820084") << 1 << 0xFD << Bytes();
    QTest::newRow("read, read address does not follow") << false << 0x61 << hex("800080") << 1 << 0xFD << Bytes();
    // The last address, 0xFFFF, can be read for one byte; two would run past the register space.
    QTest::newRow("read, end of register space") << false << 0x61 << hex("80ffff81") << 1 << 0 << hex("00");
    QTest::newRow("read, beyond register space") << false << 0x61 << hex("80ffff81") << 2 << 0xFD << Bytes();
    // Requests whose layout does not parse give status 3, distinct from the 0xFD the test expects
    // for well-formed requests to the wrong slave or range.
    QTest::newRow("read, address too wide") << false << 0x61 << hex("80000000000081") << 1 << 3 << Bytes();
    QTest::newRow("read, too short") << false << 0x61 << hex("80") << 1 << 3 << Bytes();
    // Writes and modifies are sent fire-and-forget with an expected length of 0 and produce no
    // data.
    QTest::newRow("write") << true << 0x61 << hex("801234a5") << 0 << 0 << Bytes();
    QTest::newRow("write, other slave") << true << 0x61 << hex("821234a5") << 0 << 0xFD << Bytes();
    QTest::newRow("write, no value") << true << 0x61 << hex("801234") << 0 << 3 << Bytes();
    QTest::newRow("write, beyond register space") << true << 0x61 << hex("80ffffa5a5") << 0 << 0xFD << Bytes();
    QTest::newRow("modify") << true << 0x6C << hex("0201401234f00f") << 0 << 0 << Bytes();
    QTest::newRow("modify, other slave") << true << 0x6C << hex("0201411234f00f") << 0 << 0xFD << Bytes();
    QTest::newRow("modify, length mismatch") << true << 0x6C << hex("0201401234f0") << 0 << 3 << Bytes();
    QTest::newRow("modify, width 0") << true << 0x6C << hex("0001401234f0") << 0 << 0xF9 << Bytes();
}

void TestSimLink::i2cBridge()
{
    QFETCH(bool, fireAndForget);
    QFETCH(int, protocol);
    QFETCH(Bytes, request);
    QFETCH(int, expected);
    QFETCH(int, status);
    QFETCH(Bytes, response);

    // A register file built with 2 serves every row, so the variant register reads 02 in the block
    // read.
    SensorRegisterFile registers(2);
    I2cBridgeHandler bridge(registers);
    QVERIFY(bridge.handles(static_cast<unsigned char>(protocol)));
    QByteArray out;
    QCOMPARE(int(bridge.handle(static_cast<unsigned char>(protocol), request, unsigned(expected), fireAndForget, out)),
             status);
    QCOMPARE(out, response);
}

void TestSimLink::i2cConfigAndReset()
{
    SensorRegisterFile registers(3);
    I2cBridgeHandler bridge(registers);
    CommandDispatcher dispatcher;
    dispatcher.addHandler(&bridge);
    QByteArray out;
    // out is shared and overwritten by each call, so every compare right after a read checks that
    // read's data.
    auto run = [&](unsigned char p, const Bytes& request, unsigned expected, bool faf) {
        return int(dispatcher.dispatch(p, request, expected, faf, out));
    };

    // The host's configuration: bus 2, 400 kHz.
    QCOMPARE(run(0x62, hex("0201020000000000"), 0, false), 0);
    QVERIFY(bridge.isConfigured());
    QCOMPARE(bridge.clockMode(), static_cast<unsigned char>(2));
    QCOMPARE(run(0x62, hex("0201090000000000"), 0, false), 0xF9); // unknown clock mode
    QCOMPARE(run(0x62, hex("0202020000000000"), 0, false), 0xF9); // constant byte wrong
    QCOMPARE(run(0x62, hex("0201ff0000000000"), 0, false), 0xF9); // custom speed 0
    QCOMPARE(run(0x62, hex("0201ff00061a8000"), 0, false), 0);    // custom 400000
    QCOMPARE(run(0x62, hex("02010200000000"), 0, false), 3);      // 7 bytes
    // channelOpened on the dispatcher reaches the bridge and clears its configuration.
    dispatcher.channelOpened();
    QVERIFY(!bridge.isConfigured());

    // Write, modify, read back; reset restores power-on contents.
    QCOMPARE(run(0x61, hex("80002a5a"), 0, true), 0);
    QCOMPARE(run(0x6C, hex("0101402af0f0"), 0, true), 0); // W=1, V=1: address 0x2a
    QCOMPARE(run(0x61, hex("80002a81"), 1, false), 0);
    QCOMPARE(out, hex("fa")); // high nibble from the value, low nibble kept
    QCOMPARE(run(0x61, hex("80000181"), 1, false), 0);
    QCOMPARE(out, hex("03")); // variant of device type c
    // The 0x65 request resets the whole register file: the written address 0x2a goes back to 0,
    // and the id register back to ChipId.
    QCOMPARE(run(0x65, hex("00"), 0, true), 0);
    QCOMPARE(registers.at(0x2a), static_cast<unsigned char>(0));
    QCOMPARE(registers.at(0), SensorRegisterFile::ChipId);

    // Writes with one address byte when so configured.
    SensorRegisterFile narrow;
    // The third argument 1 makes the bridge take one address byte, so 80 10 a5 writes 0xA5 to
    // register 0x10.
    I2cBridgeHandler narrowBridge(narrow, 0x40, 1);
    QCOMPARE(int(narrowBridge.handle(0x61, hex("8010a5"), 0, true, out)), 0);
    QCOMPARE(narrow.at(0x10), static_cast<unsigned char>(0xA5));
}

namespace {
// An upload as the host cuts it: CRC appended, first packet with the name.
QList<Bytes> uploadPackets(const Bytes& file, const QString& target, int firstContent)
{
    Bytes data = file;
    // CRC-16 (ISO 3309) over the file alone, appended big-endian, so the receiver can check the
    // whole upload once it is complete.
    const quint16 crc = qChecksum(file.constData(), uint(file.size()), Qt::ChecksumIso3309);
    data.append(char(crc >> 8)).append(char(crc & 0xFF));
    QList<Bytes> packets;
    int pos = 0;
    bool first = true;
    // `|| first` guarantees at least one packet; since the CRC is always appended, data is never
    // empty anyway.
    while (pos < data.size() || first) {
        // The first packet carries firstContent data bytes, and each later one up to 1020.
        const int take = first ? firstContent : 1020;
        const Bytes content = data.mid(pos, take);
        pos += content.size();
        // Option bit 1 marks the first packet and bit 2 the last; a single-packet upload carries
        // both, 3.
        unsigned options = (first ? 1u : 0u) | (pos >= data.size() ? 2u : 0u);
        Bytes p;
        const QByteArray name = target.toLatin1();
        // A first header has 2 bytes of header length, 2 of options, 4 of total size, 2 of name
        // length, then the name and its NUL, which is name + 11 bytes; later packets carry only
        // the first two fields, 4 bytes.
        const int header = first ? name.size() + 11 : 4;
        p.append(char(header >> 8)).append(char(header & 0xFF));
        p.append(char(options >> 8)).append(char(options & 0xFF));
        if (first) {
            // The announced total size includes the two CRC bytes.
            const quint32 size = quint32(data.size());
            for (int s = 24; s >= 0; s -= 8)
                p.append(char((size >> s) & 0xFF));
            p.append(char((name.size() + 1) >> 8)).append(char((name.size() + 1) & 0xFF));
            p.append(name).append('\0');
        }
        packets << p + content;
        first = false;
    }
    return packets;
}
} // namespace

void TestSimLink::upload()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    UploadReceiver receiver(dir.path() + QStringLiteral("/uploads"));
    QByteArray out;

    Bytes file(2000, '\0');
    for (int i = 0; i < file.size(); ++i)
        file[i] = char(i * 13 + 1);
    const QString target = QStringLiteral("/home/kel/KEL_INSTALL.zip");
    // The target has 25 characters, so the first header is 36 bytes and carries 1024 - 36 = 988
    // data bytes; the remaining 2002 - 988 = 1014 bytes fit in one continuation.
    const QList<Bytes> packets = uploadPackets(file, target, 1024 - (target.size() + 11));
    QCOMPARE(packets.size(), 2);
    QCOMPARE(int(receiver.handle(0x40, packets[0], 0, false, out)), 0);
    // Nothing is stored until the last packet arrives.
    QVERIFY(receiver.lastStoredPath().isEmpty());
    QCOMPARE(int(receiver.handle(0x40, packets[1], 0, false, out)), 0);
    // Only the part of the name after the last slash is kept, below the receiver's directory.
    QCOMPARE(receiver.lastStoredPath(), dir.path() + QStringLiteral("/uploads/KEL_INSTALL.zip"));
    QFile stored(receiver.lastStoredPath());
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), file);
    // The stored file must be neither readable nor writable by others.
    QCOMPARE(stored.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther), QFileDevice::Permissions());
    // Upload answers carry no payload.
    QVERIFY(out.isEmpty());

    // A name that tries to leave the upload directory stays inside it.
    const QList<Bytes> escape = uploadPackets(Bytes("x"), QStringLiteral("../../outside"), 100);
    QCOMPARE(escape.size(), 1);
    QCOMPARE(int(receiver.handle(0x40, escape[0], 0, false, out)), 0);
    QCOMPARE(receiver.lastStoredPath(), dir.path() + QStringLiteral("/uploads/outside"));
    QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/../outside")));
}

void TestSimLink::uploadRejectsBadInput()
{
    QTemporaryDir dir;
    UploadReceiver receiver(dir.path());
    QByteArray out;
    const Bytes file(300, 'f');
    const QString target = QStringLiteral("/t/a.zip");

    // 302 bytes with the CRC: 200 in the first packet, 102 in the second.
    QList<Bytes> p = uploadPackets(file, target, 200);
    // A continuation with no upload in progress gives 2.
    QCOMPARE(int(receiver.handle(0x40, p[1], 0, false, out)), 2); // continuation without a start

    Bytes corrupt = p[1];
    // Byte 10 lies in the data, past the 4-byte continuation header, so flipping one bit there
    // breaks the CRC.
    corrupt[10] = char(corrupt[10] ^ 0x40);
    QCOMPARE(int(receiver.handle(0x40, p[0], 0, false, out)), 0);
    QCOMPARE(int(receiver.handle(0x40, corrupt, 0, false, out)), 4); // checksum
    // A failed checksum leaves no file behind.
    QVERIFY(!QFile::exists(receiver.storagePath(target)));

    QCOMPARE(int(receiver.handle(0x40, p[0], 0, false, out)), 0);
    // Bytes beyond the announced total give 3.
    QCOMPARE(int(receiver.handle(0x40, p[1] + "extra", 0, false, out)), 3); // more than announced

    Bytes unterminated = p[0];
    // Ten header bytes precede the name, so offset 10 + name length is the NUL after it; replacing
    // that byte gives 2.
    unterminated[10 + target.size()] = 'x';
    QCOMPARE(int(receiver.handle(0x40, unterminated, 0, false, out)), 2);
    // A header length of 11 and the first-packet flag with none of the fields behind them give 3,
    // as does a single byte.
    QCOMPARE(int(receiver.handle(0x40, hex("000b0001"), 0, false, out)), 3); // first packet cut short
    QCOMPARE(int(receiver.handle(0x40, hex("00"), 0, false, out)), 3);

    // A reconnect drops an upload in progress.
    QCOMPARE(int(receiver.handle(0x40, p[0], 0, false, out)), 0);
    receiver.channelOpened();
    QCOMPARE(int(receiver.handle(0x40, p[1], 0, false, out)), 2);
    QVERIFY(!QFile::exists(receiver.storagePath(target)));
}

void TestSimLink::uploadFaultsFireOnce()
{
    QTemporaryDir dir;
    FaultSettings f;
    f.uploadRefusePacket = 2;
    f.uploadChecksum = true;
    UploadReceiver receiver(dir.path(), f);
    QByteArray out;
    const Bytes file(3000, 'z');
    const QString target = QStringLiteral("/t/a.zip");
    // 3002 bytes with the CRC: 1000, 1020 and 982 data bytes in three packets.
    const QList<Bytes> p = uploadPackets(file, target, 1000);
    QCOMPARE(p.size(), 3);

    // Packet 2 is refused and the upload dropped: its continuation has no start.
    QCOMPARE(int(receiver.handle(0x40, p[0], 0, false, out)), 0);
    // uploadRefusePacket = 2 refuses the second packet received with status 4 and drops the
    // upload.
    QCOMPARE(int(receiver.handle(0x40, p[1], 0, false, out)), 4);
    QCOMPARE(int(receiver.handle(0x40, p[2], 0, false, out)), 2);
    // The first upload to complete is spoiled on the way: checksum.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(int(receiver.handle(0x40, p[i], 0, false, out)), 0);
    QCOMPARE(int(receiver.handle(0x40, p[2], 0, false, out)), 4);
    QVERIFY(!QFile::exists(receiver.storagePath(target)));
    // Both have fired: the next upload arrives intact.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(int(receiver.handle(0x40, p[i], 0, false, out)), 0);
    QCOMPARE(int(receiver.handle(0x40, p[2], 0, false, out)), 0);
    QFile stored(receiver.storagePath(target));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), file);
}

void TestSimLink::moduleManager_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<Bytes>("request");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("status");
    QTest::addColumn<Bytes>("response");
    QTest::addColumn<QString>("state"); // active modules of types 1 and 2, and the manager, after the request

    const QString initial = QStringLiteral("NimbusB||");
    // Type 1 starts with an active module, which is answered as its NUL-terminated name, 8 bytes.
    QTest::newRow("sensor active at start") << 0x42 << hex("01") << 1088 << 0 << Bytes("NimbusB\0", 8) << initial;
    QTest::newRow("type without module") << 0x42 << hex("02") << 1088 << 0 << Bytes(1, '\0') << initial;
    // A limit of 7 is one short of those 8 bytes: status 3, and nothing is sent.
    QTest::newRow("answer limit too small") << 0x42 << hex("01") << 7 << 3 << Bytes() << initial;
    QTest::newRow("type missing") << 0x42 << Bytes() << 1088 << 3 << Bytes() << initial;
    QTest::newRow("activate") << 0x41 << hex("010263616d00") << 0 << 0 << Bytes() << "NimbusB|cam|";
    QTest::newRow("activate without name") << 0x41 << hex("010200") << 0 << 4 << Bytes() << initial;
    QTest::newRow("deactivate the active one") << 0x41 << hex("00014e696d6275734200") << 0 << 0 << Bytes() << "||";
    // Naming a module that is not the active one gives 4 and changes nothing.
    QTest::newRow("deactivate another one") << 0x41 << hex("000163616d00") << 0 << 4 << Bytes() << initial;
    QTest::newRow("deactivate by type") << 0x41 << hex("000100") << 0 << 0 << Bytes() << "||";
    QTest::newRow("unknown action") << 0x41 << hex("050263616d00") << 0 << 2 << Bytes() << initial;
    QTest::newRow("name not terminated") << 0x41 << hex("010263616d") << 0 << 2 << Bytes() << initial;
    QTest::newRow("zero inside the name") << 0x41 << hex("010263006d00") << 0 << 2 << Bytes() << initial;
    QTest::newRow("too short") << 0x41 << hex("0102") << 0 << 3 << Bytes() << initial;
    // 0x43 sets the communication manager; the test passes it as fire-and-forget.
    QTest::newRow("communication manager") << 0x43 << hex("75736200") << 0 << 0 << Bytes() << "NimbusB||usb";
}

void TestSimLink::moduleManager()
{
    QFETCH(int, protocol);
    QFETCH(Bytes, request);
    QFETCH(int, expected);
    QFETCH(int, status);
    QFETCH(Bytes, response);
    QFETCH(QString, state);

    // A fresh handler for every row, so each row starts from the initial state.
    ModuleManagerHandler handler('b');
    QVERIFY(handler.handles(0x41) && handler.handles(0x42) && handler.handles(0x43) && !handler.handles(0x40));
    QByteArray out;
    QCOMPARE(
        int(handler.handle(static_cast<unsigned char>(protocol), request, unsigned(expected), protocol == 0x43, out)),
        status);
    QCOMPARE(out, response);
    // state joins the type 1 module, the type 2 module and the manager with '|'; an empty field
    // means none.
    QCOMPARE(QString::fromLatin1(handler.activeModule(1) + '|' + handler.activeModule(2) + '|' + handler.comManager()),
             state);
}

void TestSimLink::options_data()
{
    // In the check strings, -1 marks status, protocol filter and calibration time as unset.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("check"); // field=value of the parsed options

    QTest::newRow("defaults") << QStringList() << true
                              << "interval=1000 type=a serial= status=-1 only=-1 calibration=-1 statusfile=";
    QTest::newRow("calibration time and status file")
        << QStringList{"--calibration-ms", "7000", "--status-file", "/tmp/x y/status"} << true
        << "calibration=7000 statusfile=/tmp/x y/status";
    QTest::newRow("calibration time 0") << QStringList{"--calibration-ms=0"} << true << "calibration=0";
    // 600001 ms lies past the accepted limit.
    QTest::newRow("calibration time over ten minutes") << QStringList{"--calibration-ms", "600001"} << false << "";
    QTest::newRow("status file empty") << QStringList{"--status-file="} << false << "";
    // A status of -3 ends up stored as 253, and --fault-only reads 0f as hexadecimal 15;
    // fault-after is not among the checked keys.
    QTest::newRow("all values")
        << QStringList{"--packet-interval-us", "0",  "--device-type", "c",  "--serial",      "SIM 7",
                       "--fault-status",       "-3", "--fault-only",  "0f", "--fault-after", "2"}
        << true << "interval=0 type=c serial=SIM 7 status=253 only=15";
    // A 0x prefix is accepted too: 0x67 gives 103.
    QTest::newRow("inline values") << QStringList{"--packet-interval-us=250", "--fault-only=0x67"} << true
                                   << "interval=250 type=a serial= status=-1 only=103";
    QTest::newRow("faults") << QStringList{"--fault-seq",
                                           "--fault-protocol",
                                           "--fault-oversize",
                                           "--fault-truncate",
                                           "--fault-drop",
                                           "3",
                                           "--fault-disconnect-after",
                                           "5",
                                           "--reconnect-after-ms",
                                           "100"}
                            << true << "seq=1 protocol=1 oversize=1 truncate=1 drop=3 disconnect=5 reconnect=100";
    QTest::newRow("unknown option") << QStringList{"--fault-everything"} << false << "";
    QTest::newRow("missing value") << QStringList{"--serial"} << false << "";
    QTest::newRow("negative interval") << QStringList{"--packet-interval-us", "-1"} << false << "";
    QTest::newRow("device type d") << QStringList{"--device-type", "d"} << false << "";
    QTest::newRow("protocol 80") << QStringList{"--fault-only", "80"} << false << "";
    QTest::newRow("status 256") << QStringList{"--fault-status", "256"} << false << "";
    QTest::newRow("drop 0") << QStringList{"--fault-drop", "0"} << false << "";
    QTest::newRow("serial with newline") << QStringList{"--serial", "a\nb"} << false << "";
    QTest::newRow("flag with value") << QStringList{"--fault-seq=1"} << false << "";
    // --reconnect-after-ms is refused unless a disconnect fault is also given; compare the faults
    // and upload faults rows.
    QTest::newRow("reconnect alone") << QStringList{"--reconnect-after-ms", "10"} << false << "";
    // disconnect=0 in the check shows that the upload unplug fault leaves disconnectAfter at 0.
    QTest::newRow("upload faults") << QStringList{"--fault-upload-refuse",   "7",
                                                  "--fault-upload-checksum", "--fault-upload-disconnect=9",
                                                  "--reconnect-after-ms",    "50"}
                                   << true << "refuse=7 checksum=1 unplug=9 reconnect=50 disconnect=0";
    QTest::newRow("fault window") << QStringList{"--fault-seq", "--fault-after", "3", "--fault-until", "5"} << true
                                  << "after=3 until=5";
    // until must exceed after; equal values are refused.
    QTest::newRow("fault window closed before it opens")
        << QStringList{"--fault-seq", "--fault-after", "5", "--fault-until", "5"} << false << "";
    QTest::newRow("fault until 0") << QStringList{"--fault-until", "0"} << false << "";
    QTest::newRow("refuse packet 0") << QStringList{"--fault-upload-refuse", "0"} << false << "";
    QTest::newRow("checksum with value") << QStringList{"--fault-upload-checksum=1"} << false << "";
}

void TestSimLink::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, ok);
    QFETCH(QString, check);

    SimOptions o;
    QString error;
    QCOMPARE(o.parse(arguments, &error), ok);
    if (!ok) {
        // Every refusal must come with a message.
        QVERIFY(!error.isEmpty());
        return;
    }
    const FaultSettings& f = o.faults;
    // Only the keys named in the check string are compared, so each row tests just the fields it
    // lists.
    const QMap<QString, QString> fields{
        {"interval", QString::number(o.packetIntervalUs)},
        {"type", QString(QLatin1Char(o.deviceType))},
        {"serial", o.serial},
        {"status", QString::number(f.status)},
        {"only", QString::number(f.onlyProtocol)},
        {"seq", QString::number(f.wrongSequence)},
        {"protocol", QString::number(f.wrongProtocol)},
        {"oversize", QString::number(f.oversize)},
        {"truncate", QString::number(f.truncate)},
        {"drop", QString::number(f.dropEvery)},
        {"disconnect", QString::number(f.disconnectAfter)},
        {"reconnect", QString::number(f.reconnectAfterMs)},
        {"after", QString::number(f.after)},
        {"until", QString::number(f.until)},
        {"refuse", QString::number(f.uploadRefusePacket)},
        {"checksum", QString::number(f.uploadChecksum)},
        {"unplug", QString::number(f.uploadDisconnectPacket)},
        {"calibration", QString::number(o.calibrationMs)},
        {"statusfile", o.statusFile},
    };
    // "key=value" pairs; values may hold spaces up to the next key.
    const QRegularExpression pair(QStringLiteral("(\\w+)=(.*?)(?= \\w+=|$)"));
    auto it = pair.globalMatch(check);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Unknown keys map to "?", so a typo in a check string fails instead of passing unnoticed.
        QCOMPARE(fields.value(m.captured(1), QStringLiteral("?")), m.captured(2));
    }
    QVERIFY(SimOptions::helpText().contains(QStringLiteral("--fault-disconnect-after")));
    QVERIFY(SimOptions::helpText().contains(QStringLiteral("--fault-upload-disconnect")));
    QVERIFY(SimOptions::helpText().contains(QStringLiteral("--fault-until")));
}

void TestSimLink::faultWindowOpensAndCloses()
{
    // Answers 1 and 2 are sound, 3 and 4 spoiled, from 5 on sound again; with
    // --fault-only only the answers of that protocol count.
    FaultSettings settings;
    settings.wrongSequence = true;
    settings.onlyProtocol = 0x0F;
    settings.after = 2;
    settings.until = 4;
    FaultInjector faults(settings);
    QList<bool> spoiled;
    for (int answer = 0; answer < 6; ++answer) {
        // Each 0x67 plan is inactive; interleaving them with the 0x0F plans checks that they leave
        // the window where it is.
        QVERIFY(!faults.planAnswer(0x67).active);
        spoiled << faults.planAnswer(0x0F).wrongSequence;
    }
    // after = 2 spares answers 1 and 2, and until = 4 ends the window after answer 4.
    QCOMPARE(spoiled, (QList<bool>{false, false, true, true, false, false}));
}

void TestSimLink::clockBooksBackToBackSlots()
{
    PacketClock clock(1000);
    const int64_t before = PacketClock::nowNs();
    const int64_t first = clock.nextSlot();
    const int64_t second = clock.nextSlot();
    // nextSlot() with no argument books from the current time, so the first slot ends at least one
    // interval, 1000 us or 1 000 000 ns, after before.
    QVERIFY(first >= before + 1000000);
    // Booked while the link is still busy: the slots do not overlap.
    QVERIFY(second >= first + 1000000);

    // Slots are booked from when a packet is ready, never before the link
    // is free: the packets of one answer, each ready when the previous slot
    // ends, follow at exact intervals however late the sender woke up.
    PacketClock link(250);
    const int64_t t0 = 5000000000;
    // Each slot ends one interval after the later of the ready time and the end of the previous
    // slot: here that is t0 + 250 us.
    QCOMPARE(link.nextSlot(t0), t0 + 250000);
    QCOMPARE(link.nextSlot(t0 + 250000), t0 + 500000);
    QCOMPARE(link.nextSlot(t0), t0 + 750000);            // ready earlier: waits for the link
    QCOMPARE(link.nextSlot(t0 + 9000000), t0 + 9250000); // idle link: starts when ready

    PacketClock immediate(0);
    // An interval of 0 is kept as 0, not replaced by a default.
    QCOMPARE(immediate.intervalUs(), int64_t(0));
}

// Runs the tests under a QCoreApplication, since no GUI is needed.
QTEST_GUILESS_MAIN(TestSimLink)
#include "tst_simlink.moc"
