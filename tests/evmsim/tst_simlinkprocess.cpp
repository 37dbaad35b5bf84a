// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator process through its published interfaces: raw AF_UNIX
// connections, packets as the host driver builds them, fault options and
// the unplug/replug cycle. Starts NIMBUS_EVM_SIM_PATH.

#include "HidDevice/virtualhiddirectory.h"
#include "evmsimprocess.h"
#include "evmusbids.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using KelHid::VirtualHidDirectory;
using KelHid::VirtualHidEntry;

namespace {

// Tests the simulator as a separate process, talking to it only through its AF_UNIX sockets,
// descriptor files, status keys, signals and output lines. RawInterface plays the host: frame()
// builds a request stream with a five-byte header, send() cuts that stream into 64-byte packets,
// and readAnswer() rebuilds the answer from the packets that come back. EvmSimProcess starts the
// simulator and later stops it, unplugs and plugs it in, and reads its status and printed lines.
// Each test starts its own simulator with "--packet-interval-us 0", connects, exchanges requests,
// then stops it and checks the final "answered:" line and the exit code.
constexpr int Control = EVM_CONTROL_INTERFACE;
constexpr int Module = EVM_MODULE_INTERFACE;

// Builds the header the simulator parses: the protocol byte, the payload length in two bytes (high
// byte first), and the expected answer length in two bytes, followed by the payload. For example,
// frame(0x67, {}, 3) gives 67 00 00 00 03. Only the low 16 bits of each length are kept.
QByteArray frame(unsigned char protocolByte, const QByteArray& payload, unsigned int expected)
{
    QByteArray f;
    f.append(char(protocolByte));
    f.append(char(payload.size() >> 8)).append(char(payload.size() & 0xFF));
    f.append(char(expected >> 8)).append(char(expected & 0xFF));
    return f + payload;
}

// Five bytes each, so each fits in one packet: 67 00 00 00 03 and 0F 00 00 02 F1, where 753 is
// 0x02F1.
const QByteArray FirmwareRequest = frame(0x67, QByteArray(), 3);
const QByteArray ResultsRequest = frame(0x0F, QByteArray(), 753);

// The answer as readAnswer() rebuilt it, so a test can check a partial or faulty answer as well as
// a good one.
struct Answer
{
    // True only when the stream holds exactly 5 + length bytes; extra bytes leave it false.
    bool complete = false;
    int packets = 0;
    // The high nibble of each packet's first byte, in the order the packets came.
    QList<int> nibbles;
    unsigned char protocol = 0;
    // Byte 2 of the answer stream; byte 1 is not checked.
    unsigned char status = 0;
    // Stays -1 until at least five stream bytes have arrived.
    int length = -1;
    QByteArray payload;
    // Cleared when a packet's length byte is above 61, or when any byte after the data is not
    // 0xCB.
    bool fillerOk = true;
};

// Comes from the build as a macro; commandLine() uses the macro directly.
const QString SimPath = QStringLiteral(NIMBUS_EVM_SIM_PATH);

// Where a simulator publishes an interface: named after its process.
QString socketPath(const EvmSimProcess& sim, int interfaceNumber)
{
    // The stem depends on the simulator's pid. Two simulators therefore never share a path, and a
    // dead process's pid marks its files as stale.
    return VirtualHidDirectory::path() + QLatin1Char('/') + VirtualHidDirectory::stem(sim.pid(), interfaceNumber)
           + QStringLiteral(".sock");
}

QString descriptorPath(const EvmSimProcess& sim, int interfaceNumber)
{
    // Swaps the five-character ".sock" suffix for ".iface", keeping the same stem.
    QString p = socketPath(sim, interfaceNumber);
    return p.left(p.size() - 5) + QStringLiteral(".iface");
}

// Keeps only the directory entries whose owner pid matches this simulator. Other simulators or
// stale files in the shared directory then do not affect the counts.
QList<VirtualHidEntry> entriesOf(const EvmSimProcess& sim)
{
    QList<VirtualHidEntry> mine;
    for (const VirtualHidEntry& e : VirtualHidDirectory::list()) {
        if (e.ownerPid == sim.pid())
            mine << e;
    }
    return mine;
}

// A host end of one interface, without the program's HID layer.
class RawInterface
{
public:
    // Closes the socket on destruction, so a failed QVERIFY does not leak it.
    ~RawInterface() { close(); }

    // Connects and returns the byte the simulator greets with (0: none).
    char connectTo(const QString& path)
    {
        // Closing first resets the sequence, so the first packet on every new connection carries
        // number 1.
        close();
        // SOCK_SEQPACKET keeps message boundaries, so each recv returns one whole packet.
        // SOCK_CLOEXEC keeps the fd from passing across exec into processes started later.
        itsFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        // The >= check leaves room for the terminating zero that the zero-initialised address
        // supplies. Returning 0 here also covers a failed socket().
        if (itsFd < 0 || size_t(p.size()) >= sizeof(address.sun_path))
            return 0;
        memcpy(address.sun_path, p.constData(), size_t(p.size()));
        if (::connect(itsFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            return 0;
        // 'A' means accepted and 'B' means busy; any message that is not exactly one byte, or a
        // timeout, returns 0.
        const QByteArray greeting = readMessage(5000);
        return greeting.size() == 1 ? greeting.at(0) : 0;
    }

    void close()
    {
        if (itsFd >= 0)
            ::close(itsFd);
        itsFd = -1;
        itsSequence = 0;
    }

    bool sendRaw(const QByteArray& message)
    {
        // MSG_NOSIGNAL makes a send to a closed simulator fail with an error instead of raising
        // SIGPIPE in the test. On a non-blocking socket a full buffer makes this return false as
        // well.
        return ::send(itsFd, message.constData(), size_t(message.size()), MSG_NOSIGNAL) == message.size();
    }

    // Cuts the stream into packets like the host driver; false on a send failure.
    bool send(const QByteArray& stream, int packetLimit = -1)
    {
        // Each packet carries up to 61 stream bytes. The default limit of -1 never matches n, so
        // the whole stream is sent. A limit of 1 sends only the first packet and leaves the
        // request half-sent.
        for (int pos = 0, n = 0; pos < stream.size() && n != packetLimit; pos += 61, ++n) {
            const QByteArray chunk = stream.mid(pos, 61);
            // The number wraps within four bits: 1, 2, …, 15, 0, 1. The answer must carry it back
            // in the high nibble of its packets.
            itsSequence = (itsSequence + 1) & 0x0F;
            // Packet layout: sequence, data length, a zero, then the data, with the rest filled
            // with 0xCB.
            QByteArray p(64, char(0xCB));
            p[0] = char(itsSequence);
            p[1] = char(chunk.size());
            p[2] = 0;
            p.replace(3, chunk.size(), chunk);
            if (!sendRaw(p))
                return false;
        }
        return true;
    }

    // The number of the last packet sent, which tests compare with the answer's nibbles.
    int sequence() const { return itsSequence; }

    // Sends fail with EAGAIN instead of blocking once the simulator stops reading.
    void setNonBlocking() { ::fcntl(itsFd, F_SETFL, ::fcntl(itsFd, F_GETFL) | O_NONBLOCK); }

    // One message; empty on timeout or when the simulator closed the connection.
    QByteArray readMessage(int timeoutMs)
    {
        // poll returns 0 on timeout and -1 on error; both give an empty result without calling
        // recv.
        pollfd p{itsFd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return QByteArray();
        char buffer[256];
        // With SOCK_SEQPACKET, a message longer than the 256-byte buffer is cut short and its rest
        // is dropped. A recv result of 0 (peer closed) or an error both give an empty array.
        const ssize_t n = ::recv(itsFd, buffer, sizeof(buffer), 0);
        return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
    }

    // True when the simulator closed the connection within the time.
    bool closedByPeer(int timeoutMs)
    {
        pollfd p{itsFd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        char buffer[256];
        // recv returns 0 only on an orderly close. If data arrives first, this returns false even
        // if the close follows later.
        return ::recv(itsFd, buffer, sizeof(buffer), MSG_DONTWAIT) == 0;
    }

    // Reads packets until the announced payload is complete or nothing more
    // comes within `quietMs`.
    Answer readAnswer(int quietMs = 2000)
    {
        Answer a;
        QByteArray stream;
        for (;;) {
            // Any message that is not 64 bytes ends the answer, and so do a timeout and a closed
            // connection.
            const QByteArray p = readMessage(quietMs);
            if (p.size() != 64)
                break;
            ++a.packets;
            a.nibbles << (static_cast<unsigned char>(p[0]) >> 4);
            const int n = static_cast<unsigned char>(p[1]);
            // A length above 61 cannot fit in the packet, so reading stops and the answer is left
            // incomplete.
            if (n > 61) {
                a.fillerOk = false;
                break;
            }
            if (p.mid(3 + n) != QByteArray(61 - n, char(0xCB)))
                a.fillerOk = false;
            stream += p.mid(3, n);
            // The header is re-parsed after every packet until five bytes exist. From then on,
            // length decides when to stop: for 753 bytes of payload, 758 stream bytes arrive in 13
            // packets.
            if (stream.size() >= 5) {
                a.protocol = static_cast<unsigned char>(stream[0]);
                a.status = static_cast<unsigned char>(stream[2]);
                a.length = (static_cast<unsigned char>(stream[3]) << 8) | static_cast<unsigned char>(stream[4]);
                if (stream.size() >= 5 + a.length) {
                    a.payload = stream.mid(5);
                    a.complete = stream.size() == 5 + a.length;
                    break;
                }
            }
        }
        return a;
    }

private:
    // -1 while unconnected; close() relies on this to skip ::close.
    int itsFd = -1;
    int itsSequence = 0;
};

} // namespace

// Each slot starts its own simulator, so no state is carried from one test to the next.
class TestSimLinkProcess : public QObject
{
    Q_OBJECT

private slots:
    void servesBothInterfaces();
    void survivesHostMisbehaviour();
    // Rows pair the fault options with the name of the check that faultOptions() runs on the
    // answers.
    void faultOptions_data();
    void faultOptions();
    void publishedDescriptorBytes();
    void unplugAndPlugInBySignal();
    void disconnectFaultStaysUnpluggedUntilPluggedIn();
    void reconnectAfterDelay();
    void statusFileFollowsTheSensor();
    void unplugCutsACalibrationShort();
    void severalSimulatorsAndStaleEntries();
    void commandLine();
};

void TestSimLinkProcess::servesBothInterfaces()
{
    EvmSimProcess sim(SimPath);
    // Device type b is chosen because the identification registers read back later are those of
    // that type.
    QVERIFY(sim.start({"--packet-interval-us", "0", "--serial", "SIM-PROC-1", "--device-type", "b"}));

    const QList<VirtualHidEntry> entries = entriesOf(sim);
    QCOMPARE(entries.size(), 2);
    for (const VirtualHidEntry& e : entries) {
        const bool control = e.interfaceNumber == Control;
        QVERIFY(control || e.interfaceNumber == Module);
        QCOMPARE(e.vendorId, EVM_USB_VENDOR_ID);
        QCOMPARE(e.productId, EVM_USB_PRODUCT_ID);
        QCOMPARE(e.usagePage, EVM_USAGE_PAGE);
        QCOMPARE(e.usage, control ? EVM_CONTROL_USAGE : EVM_MODULE_USAGE);
        QCOMPARE(e.serialNumber, QStringLiteral("SIM-PROC-1"));
        QCOMPARE(e.inputReportLength, EVM_REPORT_LENGTH);
        QCOMPARE(e.outputReportLength, EVM_REPORT_LENGTH);
        QCOMPARE(e.socketPath, socketPath(sim, e.interfaceNumber));
    }

    RawInterface control, module, second;
    // Both interfaces accept one host each at the same time.
    QCOMPARE(control.connectTo(socketPath(sim, Control)), 'A');
    QCOMPARE(module.connectTo(socketPath(sim, Module)), 'A');
    // Exclusive: a second host is turned away, the first keeps working.
    QCOMPARE(second.connectTo(socketPath(sim, Module)), 'B');
    QVERIFY(second.closedByPeer(2000));

    QVERIFY(control.send(FirmwareRequest));
    Answer a = control.readAnswer();
    QVERIFY(a.complete);
    QCOMPARE(a.packets, 1);
    // The first packet after connecting is number 1, and the one-packet answer carries it back.
    QCOMPARE(a.nibbles, QList<int>{1});
    QVERIFY(a.fillerOk);
    QCOMPARE(a.protocol, static_cast<unsigned char>(0x67));
    QCOMPARE(a.status, static_cast<unsigned char>(0));
    QCOMPARE(a.payload, QByteArray::fromHex("020401"));

    for (int i = 0; i < 3; ++i) {
        QVERIFY(module.send(FirmwareRequest));
        a = module.readAnswer();
        QVERIFY(a.complete);
        // The sequence advances on each loop pass, so this checks that the answer follows the
        // current number and is not fixed at 1.
        QCOMPARE(a.nibbles, QList<int>{module.sequence()});
        QCOMPARE(a.payload, QByteArray::fromHex("020401"));
    }

    // Results from the sensor: a multi-packet answer, every packet naming the request packet.
    QVERIFY(module.send(ResultsRequest));
    a = module.readAnswer();
    QVERIFY(a.complete);
    QVERIFY(a.fillerOk);
    QCOMPARE(a.protocol, static_cast<unsigned char>(0x0F));
    QCOMPARE(a.status, static_cast<unsigned char>(0));
    QVERIFY(a.length > 0 && a.length <= 753);
    // The ceiling of (5 + length) / 61, the number of packets the answer stream needs. For 753
    // bytes: (758 + 60) / 61 = 13.
    QCOMPARE(a.packets, (5 + a.length + 60) / 61);
    QCOMPARE(a.nibbles, QList<int>(QVector<int>(a.packets, module.sequence()).toList()));

    // A register write (no answer) and its read-back in one packet.
    QVERIFY(
        module.send(frame(0xE1, QByteArray::fromHex("801234a5"), 0) + frame(0x61, QByteArray::fromHex("80123481"), 1)));
    a = module.readAnswer();
    QVERIFY(a.complete);
    QCOMPARE(a.protocol, static_cast<unsigned char>(0x61));
    QCOMPARE(a.payload, QByteArray::fromHex("a5"));
    // The identification registers of device type b.
    QVERIFY(module.send(frame(0x61, QByteArray::fromHex("80000081"), 2)));
    QCOMPARE(module.readAnswer().payload, QByteArray::fromHex("4e02"));
    // Wrong slave: the I2C error status, no data.
    QVERIFY(module.send(frame(0x61, QByteArray::fromHex("82000083"), 2)));
    a = module.readAnswer();
    QCOMPARE(a.status, static_cast<unsigned char>(0xFD));
    QCOMPARE(a.length, 0);
    // The bus configuration the host sends on every open.
    QVERIFY(module.send(frame(0x62, QByteArray::fromHex("0201020000000000"), 0)));
    a = module.readAnswer();
    QVERIFY(a.complete);
    QCOMPARE(a.status, static_cast<unsigned char>(0));

    // A request spread over two packets is answered with the second's number.
    QVERIFY(module.send(frame(0x33, QByteArray(100, 'x'), 0)));
    a = module.readAnswer();
    QCOMPARE(a.nibbles, QList<int>{module.sequence()});
    QCOMPARE(a.status, static_cast<unsigned char>(1));

    const QMap<int, qulonglong> answered = sim.stop(SIGTERM);
    // The counts follow the requests above: three register reads, and four firmware requests (one
    // on control, three on module). The register write got no answer and does not appear.
    QCOMPARE(sim.answeredLine(), QByteArray("answered: 0f=1 33=1 61=3 62=1 67=4"));
    QCOMPARE(sim.exitCode(), 0);
    // The same counts as the tests of the program read them.
    QCOMPARE(answered, (QMap<int, qulonglong>{{0x0F, 1}, {0x33, 1}, {0x61, 3}, {0x62, 1}, {0x67, 4}}));
    // A clean SIGTERM exit removes both the socket files and the descriptor files.
    QVERIFY(!QFile::exists(socketPath(sim, Control)));
    QVERIFY(!QFile::exists(descriptorPath(sim, Module)));
}

void TestSimLinkProcess::survivesHostMisbehaviour()
{
    EvmSimProcess sim(SimPath);
    QVERIFY(sim.start({"--packet-interval-us", "0", "--serial", "SIM-PROC-2"}));
    RawInterface module;
    QCOMPARE(module.connectTo(socketPath(sim, Module)), 'A');

    // Garbage of every kind gets no answer ...
    QVERIFY(module.sendRaw(QByteArray::fromHex("01050067000003"))); // short message
    QVERIFY(module.sendRaw(QByteArray(64, char(0xFF))));            // length byte 255
    QVERIFY(module.sendRaw(QByteArray(200, '\x01')));               // too long
    QVERIFY(module.sendRaw(QByteArray()));                          // empty
    QVERIFY(module.readMessage(200).isEmpty());
    // ... except a request whose lengths are beyond the limits: status 3.
    QVERIFY(module.send(QByteArray::fromHex("21ffff0010")));
    Answer a = module.readAnswer();
    QVERIFY(a.complete);
    QCOMPARE(a.protocol, static_cast<unsigned char>(0x21));
    QCOMPARE(a.status, static_cast<unsigned char>(3));
    QVERIFY(module.send(FirmwareRequest));
    QCOMPARE(module.readAnswer().payload, QByteArray::fromHex("020401"));

    // Gone in the middle of a request: the next host starts clean.
    QVERIFY(module.send(frame(0x61, QByteArray(70, '\0'), 1), 1));
    module.close();
    RawInterface next;
    // Retried because the simulator may not have seen the close yet; until it does, a new host
    // gets 'B' and is closed. Each retry closes the previous socket.
    QVERIFY(QTest::qWaitFor([&] { return next.connectTo(socketPath(sim, Module)) == 'A'; }, 5000));
    QVERIFY(next.send(FirmwareRequest));
    a = next.readAnswer();
    QVERIFY(a.complete);
    // A fresh number 1 answered shows the half-sent request was thrown away and not joined to the
    // new one.
    QCOMPARE(a.nibbles, QList<int>{1});
    QCOMPARE(a.payload, QByteArray::fromHex("020401"));

    // A host that sends but never reads does not wedge the simulator.
    RawInterface control;
    QCOMPARE(control.connectTo(socketPath(sim, Control)), 'A');
    // Without this, the loop would block once the socket buffer fills. With it, send fails and the
    // loop ends, after at most 5000 requests.
    control.setNonBlocking();
    for (int i = 0; i < 5000; ++i) {
        if (!control.send(FirmwareRequest))
            break;
    }
    // The exit code of 0 after SIGINT shows the simulator did not hang on the unread answers.
    sim.stop(SIGINT);
    QVERIFY(sim.answeredLine().startsWith("answered:"));
    QCOMPARE(sim.exitCode(), 0);
}

void TestSimLinkProcess::faultOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("check");

    QTest::newRow("wrong sequence") << QStringList{"--fault-seq"} << "sequence";
    QTest::newRow("wrong protocol") << QStringList{"--fault-protocol"} << "protocol";
    QTest::newRow("oversize") << QStringList{"--fault-oversize"} << "oversize";
    QTest::newRow("status -3") << QStringList{"--fault-status", "-3"} << "status";
    QTest::newRow("truncate results only") << QStringList{"--fault-truncate", "--fault-only", "0f"} << "truncate";
    // The drop check expects the whole answer minus every second packet, for example 13 - 6 = 7
    // packets.
    QTest::newRow("drop every 2nd results packet") << QStringList{"--fault-drop", "2", "--fault-only", "0f"} << "drop";
    // With "--fault-after 1", the first answer is normal and only later answers carry status 4.
    QTest::newRow("status after one answer") << QStringList{"--fault-status", "4", "--fault-after", "1"} << "after";
}

void TestSimLinkProcess::faultOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, check);

    EvmSimProcess sim(SimPath);
    QVERIFY(sim.start(QStringList{"--packet-interval-us", "0", "--serial", "SIM-FAULT"} + arguments));
    RawInterface module;
    QCOMPARE(module.connectTo(socketPath(sim, Module)), 'A');

    QVERIFY(module.send(FirmwareRequest));
    // A short quiet time, because faulty answers may never complete and would otherwise make the
    // read wait out the full default.
    Answer a = module.readAnswer(300);
    if (check == "sequence") {
        QCOMPARE(a.packets, 1);
        // One packet arrives, but its nibble differs from the request's number.
        QVERIFY(a.nibbles.first() != module.sequence());
    } else if (check == "protocol") {
        QVERIFY(a.complete);
        QVERIFY(a.protocol != 0x67);
    } else if (check == "oversize") {
        QVERIFY(a.complete);
        // The announced length and the payload agree at four bytes, against three for a normal
        // firmware answer.
        QCOMPARE(a.length, 4);
        QCOMPARE(a.payload.size(), 4);
    } else if (check == "status") {
        QVERIFY(a.complete);
        QCOMPARE(a.status, static_cast<unsigned char>(0xFD));
    } else if (check == "after") {
        QCOMPARE(a.status, static_cast<unsigned char>(0));
        QVERIFY(module.send(FirmwareRequest));
        QCOMPARE(module.readAnswer(300).status, static_cast<unsigned char>(4));
    } else {
        // Restricted to the results: the firmware number still works.
        QVERIFY(a.complete);
        QCOMPARE(a.payload, QByteArray::fromHex("020401"));
        QVERIFY(module.send(ResultsRequest));
        a = module.readAnswer(300);
        QVERIFY(!a.complete);
        QVERIFY(a.length > 0);
        // Packets the whole results answer would need, by the same ceiling as in
        // servesBothInterfaces.
        const int wholeAnswer = (5 + a.length + 60) / 61;
        QVERIFY(wholeAnswer > 1);
        // Truncation stops after the first packet. Dropping every 2nd packet keeps wholeAnswer
        // minus wholeAnswer / 2, for example 13 - 6 = 7.
        QCOMPARE(a.packets, check == "truncate" ? 1 : wholeAnswer - wholeAnswer / 2);
    }
    sim.stop(SIGTERM);
    QVERIFY(sim.answeredLine().startsWith("answered:"));
    QCOMPARE(sim.exitCode(), 0);
}

void TestSimLinkProcess::publishedDescriptorBytes()
{
    // The simulator writes and the program reads the descriptor with the same
    // code, so only bytes written out here catch a change of the format.
    EvmSimProcess sim(SimPath);
    QVERIFY(sim.start({"--packet-interval-us", "0", "--serial", "SIM-DESC-7"}));
    // The descriptor ends with the simulator's pid, so the expected text is built with it.
    const QByteArray pid = QByteArray::number(sim.pid());
    for (const int interfaceNumber : {Control, Module}) {
        QFile file(descriptorPath(sim, interfaceNumber));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray expected =
            QByteArray("vendor_id=0x1209\n"
                       "product_id=0xc08\n"
                       "usage_page=0xff00\n")
            + (interfaceNumber == Control ? "usage=0x1\ninterface=3\n" : "usage=0x2\ninterface=4\n")
            + "serial=SIM-DESC-7\n"
              "manufacturer=NIMBUS simulation\n"
              "product=NIMBUS EVM (simulated)\n"
              "input_report_length=65\n"
              "output_report_length=65\n"
              "pid="
            + pid + "\n";
        // Compares the whole file, so any extra, missing or reordered key fails the test.
        QCOMPARE(file.readAll(), expected);
    }
}

void TestSimLinkProcess::unplugAndPlugInBySignal()
{
    EvmSimProcess sim(SimPath);
    QVERIFY(sim.start({"--packet-interval-us", "0", "--serial", "SIM-SIGNAL"}));
    RawInterface control, module;
    QCOMPARE(control.connectTo(socketPath(sim, Control)), 'A');
    QCOMPARE(module.connectTo(socketPath(sim, Module)), 'A');
    QVERIFY(module.send(FirmwareRequest));
    QVERIFY(module.readAnswer().complete);
    // The status key reads "1" while plugged in and "0" once unplugged.
    QCOMPARE(sim.status("plugged"), QByteArray("1"));

    // Unplugged: connections cut, entries gone, nobody can connect; it stays
    // so for as long as the test likes.
    QVERIFY(sim.unplug());
    QCOMPARE(sim.status("plugged"), QByteArray("0"));
    QVERIFY(control.closedByPeer(2000));
    QVERIFY(module.closedByPeer(2000));
    QVERIFY(entriesOf(sim).isEmpty());
    QVERIFY(!QFile::exists(descriptorPath(sim, Module)));
    RawInterface refused;
    // Both the Control and Module sockets refuse connections while unplugged, which returns 0.
    QCOMPARE(refused.connectTo(socketPath(sim, Control)), '\0');
    QVERIFY(sim.unplug()); // unplugging twice is harmless
    QVERIFY(entriesOf(sim).isEmpty());
    QCOMPARE(refused.connectTo(socketPath(sim, Module)), '\0');

    // Plugged in again: both interfaces are back once the line is printed.
    QVERIFY(sim.plugIn());
    QCOMPARE(sim.status("plugged"), QByteArray("1"));
    QCOMPARE(entriesOf(sim).size(), 2);
    // connectTo closes the socket the unplug cut before opening a new one.
    QCOMPARE(module.connectTo(socketPath(sim, Module)), 'A');
    QCOMPARE(control.connectTo(socketPath(sim, Control)), 'A');
    QVERIFY(module.send(FirmwareRequest));
    QCOMPARE(module.readAnswer().payload, QByteArray::fromHex("020401"));
    QVERIFY(sim.plugIn()); // plugged in already: still confirmed
    QCOMPARE(entriesOf(sim).size(), 2);

    sim.stop(SIGTERM);
    // Each of the two unplug() and two plugIn() calls is expected to print its line, including the
    // repeated ones.
    QCOMPARE(sim.lineCount("nimbus-evm-sim: unplugged"), 2);
    QCOMPARE(sim.lineCount("nimbus-evm-sim: plugged in"), 2);
    // Two firmware requests were answered, one before and one after the unplug.
    QCOMPARE(sim.answeredLine(), QByteArray("answered: 67=2"));
    QCOMPARE(sim.exitCode(), 0);
}

void TestSimLinkProcess::disconnectFaultStaysUnpluggedUntilPluggedIn()
{
    EvmSimProcess sim(SimPath);
    // The fault is limited to protocol 67, so the second answered firmware request triggers the
    // unplug, on either interface.
    QVERIFY(sim.start({"--packet-interval-us", "0", "--serial", "SIM-UNPLUG", "--fault-disconnect-after", "2",
                       "--fault-only", "67"}));
    RawInterface control, module;
    QCOMPARE(control.connectTo(socketPath(sim, Control)), 'A');
    QCOMPARE(module.connectTo(socketPath(sim, Module)), 'A');

    QVERIFY(module.send(FirmwareRequest));
    QVERIFY(module.readAnswer().complete);
    QVERIFY(control.send(FirmwareRequest));
    QVERIFY(control.readAnswer().complete); // the second one: then the unplug
    QVERIFY(sim.waitForLine("nimbus-evm-sim: unplugged", 1));
    QVERIFY(control.closedByPeer(2000));
    QVERIFY(module.closedByPeer(2000));
    QVERIFY(entriesOf(sim).isEmpty());
    QVERIFY(!QFile::exists(socketPath(sim, Module)));
    RawInterface refused;
    QCOMPARE(refused.connectTo(socketPath(sim, Control)), '\0');

    // Back when the test says so, and the fault does not repeat.
    QVERIFY(sim.plugIn());
    QCOMPARE(entriesOf(sim).size(), 2);
    QCOMPARE(module.connectTo(socketPath(sim, Module)), 'A');
    for (int i = 0; i < 3; ++i) {
        QVERIFY(module.send(FirmwareRequest));
        QCOMPARE(module.readAnswer().payload, QByteArray::fromHex("020401"));
    }
    sim.stop(SIGTERM);
    QCOMPARE(sim.lineCount("nimbus-evm-sim: unplugged"), 1);
    // Two answers before the unplug plus three after it make 5. The single "unplugged" line shows
    // the fault fired only once.
    QCOMPARE(sim.answeredLine(), QByteArray("answered: 67=5"));
    QCOMPARE(sim.exitCode(), 0);
}

void TestSimLinkProcess::reconnectAfterDelay()
{
    EvmSimProcess sim(SimPath);
    QVERIFY(sim.start({"--packet-interval-us", "0", "--serial", "SIM-RECONNECT", "--fault-disconnect-after", "1",
                       "--reconnect-after-ms", "300"}));
    RawInterface module;
    QCOMPARE(module.connectTo(socketPath(sim, Module)), 'A');
    // Started before the request, so the elapsed time also covers the wait from the unplug to the
    // replug.
    QElapsedTimer sinceRequest; // the unplug comes later than this
    sinceRequest.start();
    QVERIFY(module.send(FirmwareRequest));
    QVERIFY(module.readAnswer().complete);
    QVERIFY(sim.waitForLine("nimbus-evm-sim: unplugged", 1));
    QVERIFY(module.closedByPeer(2000));
    // Only a lower bound: how late the simulator gets to it is up to the machine.
    QVERIFY(sim.waitForLine("nimbus-evm-sim: plugged in", 1));
    // The unplug follows the request, so at least 300 ms must have passed since the request by the
    // time of the "plugged in" line.
    QVERIFY2(sinceRequest.elapsed() >= 300, QByteArray::number(sinceRequest.elapsed()));
    QCOMPARE(entriesOf(sim).size(), 2);
    QCOMPARE(module.connectTo(socketPath(sim, Module)), 'A');
    QVERIFY(module.send(FirmwareRequest));
    QVERIFY(module.readAnswer().complete);
    sim.stop(SIGTERM);
    QCOMPARE(sim.answeredLine(), QByteArray("answered: 67=2"));
}

void TestSimLinkProcess::statusFileFollowsTheSensor()
{
    EvmSimProcess sim(SimPath);
    QVERIFY(sim.start(
        {"--packet-interval-us", "0", "--serial", "SIM-STATUS", "--device-type", "b", "--calibration-ms", "200"}));
    QCOMPARE(sim.status("plugged"), QByteArray("1"));
    QCOMPARE(sim.status("calibration"), QByteArray("idle"));
    // A configuration key reads empty until the sensor has received one.
    QCOMPARE(sim.status("target_configuration"), QByteArray());
    QCOMPARE(sim.status("interrupt_configuration"), QByteArray());
    RawInterface module;
    QCOMPARE(module.connectTo(socketPath(sim, Module)), 'A');

    // The bytes as received: 4 x 4, 550 k iterations, threshold 6, map 7.
    const QByteArray target = QByteArray::fromHex("00010098080006040407000000");
    QVERIFY(module.send(frame(0x07, target, 0)));
    QCOMPARE(module.readAnswer().status, static_cast<unsigned char>(0));
    QCOMPARE(sim.status("target_configuration"), QByteArray("00010098080006040407000000"));
    const QByteArray interrupts = QByteArray::fromHex("6400d0070300ffff00");
    QVERIFY(module.send(frame(0x05, interrupts, 0)));
    QCOMPARE(module.readAnswer().status, static_cast<unsigned char>(0));
    QCOMPARE(sim.status("interrupt_configuration"), QByteArray("6400d0070300ffff00"));
    // A refused one (8 x 8 on a NimbusB) is still what the sensor received last.
    QVERIFY(module.send(frame(0x07, QByteArray::fromHex("0001009808000608080f000000"), 0)));
    // Status 2 is the refusal, yet the status key records these bytes as the last ones received.
    QCOMPARE(module.readAnswer().status, static_cast<unsigned char>(2));
    QCOMPARE(sim.status("target_configuration"), QByteArray("0001009808000608080f000000"));

    // A calibration shows while it runs.
    QVERIFY(module.send(frame(0x09, QByteArray(1, '\0'), 753)));
    // Checked while the answer is still pending; with "--calibration-ms 200", readAnswer gets a
    // 5000 ms quiet time to outlast it.
    QVERIFY(sim.waitForStatus("calibration", "running"));
    const Answer a = module.readAnswer(5000);
    QVERIFY(a.complete);
    QCOMPARE(a.status, static_cast<unsigned char>(0));
    QCOMPARE(sim.status("calibration"), QByteArray("idle"));
    sim.stop(SIGTERM);
    // The refused configuration counts as answered, which gives 07=2.
    QCOMPARE(sim.answeredLine(), QByteArray("answered: 05=1 07=2 09=1"));
}

void TestSimLinkProcess::unplugCutsACalibrationShort()
{
    // A calibration far longer than the test: the unplug must not wait for it.
    EvmSimProcess sim(SimPath);
    // 600000 ms is ten minutes, far past any wait in this test.
    QVERIFY(sim.start({"--packet-interval-us", "0", "--serial", "SIM-CALIBRATION-CUT", "--calibration-ms", "600000"}));
    RawInterface module;
    QCOMPARE(module.connectTo(socketPath(sim, Module)), 'A');
    QVERIFY(module.send(frame(0x09, QByteArray(1, '\0'), 753)));
    QVERIFY(sim.waitForStatus("calibration", "running"));
    QVERIFY(sim.unplug());
    // A longer wait than elsewhere, because the unplug has to interrupt the running calibration
    // first.
    QVERIFY(module.closedByPeer(10000));
    QVERIFY(sim.waitForStatus("calibration", "idle"));
    // The module answers again once plugged in; the cut calibration was never answered.
    QVERIFY(sim.plugIn());
    QCOMPARE(module.connectTo(socketPath(sim, Module)), 'A');
    QVERIFY(module.send(frame(0x09, QByteArray(1, '\2'), 753)));
    const Answer a = module.readAnswer();
    QVERIFY(a.complete);
    QCOMPARE(a.status, static_cast<unsigned char>(0));
    sim.stop(SIGTERM);
    // Only the calibration after the replug is counted; the cut one got no answer.
    QCOMPARE(sim.answeredLine(), QByteArray("answered: 09=1"));
}

void TestSimLinkProcess::severalSimulatorsAndStaleEntries()
{
    QVERIFY(VirtualHidDirectory::ensure());
    // Entries of a simulator that died without cleaning up.
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const QString stale = VirtualHidDirectory::path() + QLatin1Char('/') + VirtualHidDirectory::stem(dead, Module);
    // Empty .iface and .sock files under the dead pid's stem look like leftovers of a simulator
    // that crashed.
    for (const char* suffix : {".iface", ".sock"}) {
        QFile f(stale + QLatin1String(suffix));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    EvmSimProcess first(SimPath);
    EvmSimProcess second(SimPath);
    QVERIFY(first.start({"--packet-interval-us", "0"}));
    // Checked before the second simulator starts, so this shows the first start alone removed the
    // stale files.
    QVERIFY(!QFile::exists(stale + QStringLiteral(".iface")));
    QVERIFY(!QFile::exists(stale + QStringLiteral(".sock")));
    QVERIFY(second.start({"--packet-interval-us", "0"}));

    const QList<VirtualHidEntry> a = entriesOf(first);
    const QList<VirtualHidEntry> b = entriesOf(second);
    QCOMPARE(a.size(), 2);
    QCOMPARE(b.size(), 2);
    QVERIFY(a.first().serialNumber.startsWith(QStringLiteral("NIMBUS-SIM-")));
    QVERIFY(b.first().serialNumber.startsWith(QStringLiteral("NIMBUS-SIM-")));
    // Without "--serial", each simulator gets a default serial with a common prefix, and the two
    // serials differ.
    QVERIFY(a.first().serialNumber != b.first().serialNumber);

    // Both serve at once.
    RawInterface one, two;
    QCOMPARE(one.connectTo(socketPath(first, Module)), 'A');
    QCOMPARE(two.connectTo(socketPath(second, Module)), 'A');
    QVERIFY(one.send(FirmwareRequest));
    QVERIFY(two.send(FirmwareRequest));
    QVERIFY(one.readAnswer().complete);
    QVERIFY(two.readAnswer().complete);

    // Stopping the second simulator first shows that the first one keeps its own answer count.
    second.stop(SIGTERM);
    QCOMPARE(second.answeredLine(), QByteArray("answered: 67=1"));
    first.stop(SIGTERM);
    QCOMPARE(first.answeredLine(), QByteArray("answered: 67=1"));
}

void TestSimLinkProcess::commandLine()
{
    QProcess help;
    help.start(QStringLiteral(NIMBUS_EVM_SIM_PATH), {"--help"});
    QVERIFY(help.waitForFinished(10000));
    QCOMPARE(help.exitCode(), 0);
    const QByteArray text = help.readAllStandardOutput();
    for (const char* option :
         {"--packet-interval-us", "--device-type", "--serial", "--fault-seq", "--fault-protocol", "--fault-oversize",
          "--fault-truncate", "--fault-status", "--fault-drop", "--fault-disconnect-after", "--reconnect-after-ms",
          "--fault-only", "--fault-after", "--calibration-ms", "--status-file", "SIGUSR1", "SIGUSR2"})
        QVERIFY2(text.contains(option), option);

    QProcess bad;
    bad.start(QStringLiteral(NIMBUS_EVM_SIM_PATH), {"--device-type", "x"});
    QVERIFY(bad.waitForFinished(10000));
    // An unknown device type ends the simulator with exit code 2. The error names the option on
    // stderr and leaves stdout empty.
    QCOMPARE(bad.exitCode(), 2);
    QVERIFY(bad.readAllStandardError().contains("--device-type"));
    QVERIFY(bad.readAllStandardOutput().isEmpty());
}

QTEST_GUILESS_MAIN(TestSimLinkProcess)
#include "tst_simlinkprocess.moc"
