// SPDX-License-Identifier: GPL-3.0-or-later
// The sensor's register file as the I2C bridge serves it: documented
// registers keep their read-only bits and read 0 in reserved bits, the
// status follows the configuration, everything else is plain memory; and the
// module's serial port as the running simulator publishes it.
// Starts NIMBUS_EVM_SIM_PATH.

#include "HidDevice/virtualhiddirectory.h"
#include "Serial/virtualserialdirectory.h"
#include "evmsimprocess.h"
#include "evmusbids.h"
#include "sensorregisterfile.h"

#include <QElapsedTimer>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

using EvmSim::SensorRegisterFile;
using KelCom::Serial::VirtualSerialDirectory;
using KelCom::Serial::VirtualSerialEntry;
using KelHid::VirtualHidDirectory;

namespace {

const QString SimPath = QStringLiteral(NIMBUS_EVM_SIM_PATH);

// Writes one byte and reads the same address back, so the result shows what the register file kept
// after its read-only and reserved-bit rules. Both return values are ignored; if the read fails,
// the result stays 0 because back starts at 0.
unsigned char writeAndRead(SensorRegisterFile& file, unsigned int address, unsigned char value)
{
    file.write(address, &value, 1);
    unsigned char back = 0;
    file.read(address, &back, 1);
    return back;
}

// Keeps only the published serial entries whose owner pid is the running simulator, so ports
// published by other processes on the same machine never enter a check.
QList<VirtualSerialEntry> serialPortsOf(const EvmSimProcess& sim)
{
    QList<VirtualSerialEntry> mine;
    for (const VirtualSerialEntry& e : VirtualSerialDirectory::list()) {
        if (e.ownerPid == sim.pid())
            mine << e;
    }
    return mine;
}

// The host's end of the simulated port, opened like a terminal.
class Port
{
public:
    // O_NONBLOCK lets read and hungUp poll instead of blocking, and O_NOCTTY keeps the pty from
    // becoming the test's controlling terminal. cfmakeraw turns off echo, line editing and byte
    // translation, so arbitrary bytes come back unchanged. If open fails, itsFd stays negative and
    // isOpen reports false.
    explicit Port(const QString& path)
    {
        itsFd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios raw{};
        if (itsFd >= 0 && ::tcgetattr(itsFd, &raw) == 0) {
            ::cfmakeraw(&raw);
            ::tcsetattr(itsFd, TCSANOW, &raw);
        }
    }
    ~Port()
    {
        if (itsFd >= 0)
            ::close(itsFd);
    }
    bool isOpen() const { return itsFd >= 0; }
    // Succeeds only when the whole buffer goes out in one call; a short or failed non-blocking
    // write counts as failure.
    bool write(const QByteArray& bytes)
    {
        return ::write(itsFd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // Gathers input until count bytes have arrived or timeoutMs has passed, polling in 20 ms
    // slices. It may return fewer bytes than asked, and a final chunk can overshoot count.
    QByteArray read(int count, int timeoutMs = 2000)
    {
        QByteArray bytes;
        QElapsedTimer clock;
        clock.start();
        while (bytes.size() < count && clock.elapsed() < timeoutMs) {
            pollfd p{itsFd, POLLIN, 0};
            // A poll timeout or error just retries until the clock runs out.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::read(itsFd, chunk, sizeof(chunk));
            if (n > 0)
                bytes.append(chunk, int(n));
        }
        return bytes;
    }
    // Whether the other end went away: a hung-up terminal reads 0 or fails.
    bool hungUp(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        // Each pass waits up to 20 ms. A plain "would block" read just loops, so false means the
        // port stayed up for the whole timeout. Bytes that are still pending are consumed by the
        // probe read.
        while (clock.elapsed() < timeoutMs) {
            pollfd p{itsFd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && (p.revents & (POLLHUP | POLLERR)))
                return true;
            char byte;
            const ssize_t n = ::read(itsFd, &byte, 1);
            if (n == 0 || (n < 0 && errno == EIO))
                return true;
        }
        return false;
    }

private:
    // -1 marks a port that failed to open; the destructor then closes nothing.
    int itsFd = -1;
};

// Sends one firmware-number request over the control interface, as one
// 64-byte packet (sequence 1, five payload bytes, filler).
bool requestFirmwareNumber(const EvmSimProcess& sim)
{
    // The socket name combines the virtual HID directory, the simulator's pid and the control
    // interface, so only this simulator's control socket is reached.
    const QString path = VirtualHidDirectory::path() + QLatin1Char('/')
                         + VirtualHidDirectory::stem(sim.pid(), EVM_CONTROL_INTERFACE) + QStringLiteral(".sock");
    // SOCK_SEQPACKET keeps message boundaries, so the 64-byte packet arrives as one report and the
    // answer is read as one message.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The copy is cut to leave room for a terminating NUL; address was zero-filled, so that byte
    // is already 0.
    std::memcpy(address.sun_path, name.constData(), size_t(qMin<int>(name.size(), sizeof(address.sun_path) - 1)));
    char accepted = 0;
    // The whole packet starts as filler, and only the first eight bytes are then overwritten by
    // the header.
    QByteArray packet(64, char(0xCB));
    const char header[] = {1, 5, 0, 0x67, 0, 0, 0, 3};
    std::memcpy(packet.data(), header, sizeof(header));
    // The chain short-circuits: connect, wait for the single accept byte the server sends first,
    // then send. Any failing step leaves sent false and skips the later calls.
    const bool sent = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
                      && ::recv(fd, &accepted, 1, 0) == 1 && accepted == VirtualHidDirectory::AcceptedByte
                      && ::send(fd, packet.constData(), size_t(packet.size()), 0) == packet.size();
    char answer[64];
    // The answer is received and thrown away. Waiting for it lets the simulator deliver its first
    // answer, which is what the disconnect fault counts before it unplugs.
    if (sent)
        ::recv(fd, answer, sizeof(answer), 0);
    if (fd >= 0)
        ::close(fd);
    return sent;
}

} // namespace

class TestSimulatedRegisters : public QObject
{
    Q_OBJECT

private slots:
    // Each row writes one byte and names the byte that must come back. For example, 0xF5 into mode
    // control reads 0x05, and 0xAB into threshold high keeps only its low nibble, 0x0B.
    void documentedRegisters_data()
    {
        QTest::addColumn<uint>("address");
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("readBack");
        QTest::newRow("chip id is read-only") << uint(SensorRegisterFile::ChipIdAddress) << 0x00 << 0x4E;
        QTest::newRow("variant is read-only") << uint(SensorRegisterFile::VariantAddress) << 0xFF << 0x02;
        QTest::newRow("revision is read-only") << uint(SensorRegisterFile::RevisionAddress) << 0x55 << 0x11;
        QTest::newRow("ic id is read-only") << uint(SensorRegisterFile::IcIdAddress) << 0x00 << 0x8E;
        QTest::newRow("mode control: reserved bits read 0")
            << uint(SensorRegisterFile::ModeControlAddress) << 0xF5 << 0x05;
        QTest::newRow("interrupt config: reserved bits read 0")
            << uint(SensorRegisterFile::InterruptConfigAddress) << 0xFF << 0x07;
        QTest::newRow("threshold low: all bits") << uint(SensorRegisterFile::ThresholdLowAddress) << 0xA5 << 0xA5;
        QTest::newRow("threshold high: low nibble") << uint(SensorRegisterFile::ThresholdHighAddress) << 0xAB << 0x0B;
        QTest::newRow("status is read-only") << uint(SensorRegisterFile::StatusAddress) << 0xFF << 0x01;
        QTest::newRow("plain memory next to it") << 0x0044u << 0xFF << 0xFF;
        // 0xFFFF is the last 16-bit address; it still behaves as plain memory.
        QTest::newRow("plain memory at the end") << 0xFFFFu << 0x5A << 0x5A;
    }

    void documentedRegisters()
    {
        QFETCH(uint, address);
        QFETCH(int, written);
        // The constructor argument 2 equals the read-back expected for the variant register.
        SensorRegisterFile file(2);
        QTEST(int(writeAndRead(file, address, static_cast<unsigned char>(written))), "readBack");
    }

    void statusFollowsTheConfiguration()
    {
        SensorRegisterFile file;
        // At power-up the status reads 0x01 with nothing configured.
        QCOMPARE(int(file.at(SensorRegisterFile::StatusAddress)), 0x01);
        const unsigned char continuous = SensorRegisterFile::ContinuousBit;
        const unsigned char all = 0xFF;
        // A mask of 0xFF takes every bit from the value, so this sets only the continuous bit in
        // mode control.
        QVERIFY(file.modify(SensorRegisterFile::ModeControlAddress, &continuous, &all, 1));
        QCOMPARE(int(file.at(SensorRegisterFile::StatusAddress)), 0x03);
        // A block read sees the same as single reads.
        unsigned char block[0x11] = {};
        // 0x11 bytes from mode control reach the status at offset 0x10. The first byte shows the
        // continuous bit as written (0x08), and the last shows the updated status 0x03.
        QVERIFY(file.read(SensorRegisterFile::ModeControlAddress, block, sizeof(block)));
        QCOMPARE(int(block[0]), 0x08);
        QCOMPARE(int(block[0x10]), 0x03);
        // Reset returns both mode control and the derived status to their power-up values.
        file.reset();
        QCOMPARE(int(file.at(SensorRegisterFile::ModeControlAddress)), 0x00);
        QCOMPARE(int(file.at(SensorRegisterFile::StatusAddress)), 0x01);
    }

    void modifyKeepsReadOnlyAndReservedBits()
    {
        SensorRegisterFile file;
        const unsigned char value[2] = {0xFF, 0xFF};
        const unsigned char mask[2] = {0xF3, 0xFF};
        // The two-byte modify starts one byte before mode control. The plain byte takes 0xFF under
        // mask 0xF3, giving 0xF3. Mode control takes 0xFF under mask 0xFF, but only its low nibble
        // survives, giving 0x0F.
        QVERIFY(file.modify(SensorRegisterFile::ModeControlAddress - 1, value, mask, 2));
        QCOMPARE(int(file.at(SensorRegisterFile::ModeControlAddress - 1)), 0xF3); // plain memory
        QCOMPARE(int(file.at(SensorRegisterFile::ModeControlAddress)), 0x0F);
        const unsigned char id = 0;
        const unsigned char bits = 0xFF;
        // Even with every mask bit set, the chip id stays 0x4E.
        QVERIFY(file.modify(SensorRegisterFile::ChipIdAddress, &id, &bits, 1));
        QCOMPARE(int(file.at(SensorRegisterFile::ChipIdAddress)), 0x4E);
    }

    // The module's serial port: found by its ids, echoes what it receives,
    // goes away with the HID interfaces and comes back with them.
    void serialPortEchoesAndFollowsUnplug()
    {
        EvmSimProcess sim(SimPath);
        // Unplugged by the fault after the first answer, plugged in again when
        // the checks of the unplugged state are done.
        QVERIFY(sim.start({"--packet-interval-us", "0", "--serial", "SIM-CDC", "--fault-disconnect-after", "1"}));
        const QList<VirtualSerialEntry> ports = serialPortsOf(sim);
        QCOMPARE(ports.size(), 1);
        const VirtualSerialEntry entry = ports.first();
        QCOMPARE(entry.vendorId, EVM_USB_VENDOR_ID);
        QCOMPARE(entry.productId, EVM_USB_PRODUCT_ID);
        QCOMPARE(entry.serialNumber, QStringLiteral("SIM-CDC"));
        // The published port is a pseudo-terminal; Port opens the host's end of it.
        QVERIFY(entry.portPath.startsWith("/dev/pts/"));

        // Held through a unique_ptr so the host's end can be closed before the replug while the
        // test goes on.
        auto port = std::make_unique<Port>(entry.portPath);
        QVERIFY(port->isOpen());
        QByteArray bytes;
        // 5000 bytes counting up modulo 256, sent in pieces of 2000 and 3000. The echo must come
        // back complete and in order across both writes, and the total is larger than one
        // 4096-byte read chunk.
        for (int i = 0; i < 5000; ++i)
            bytes.append(char(i));
        QVERIFY(port->write(bytes.left(2000)));
        QVERIFY(port->write(bytes.mid(2000)));
        QCOMPARE(port->read(bytes.size()), bytes);

        // An unplug (here the disconnect fault after the first answer)
        // withdraws the port: its descriptor goes, the host's end hangs up.
        QVERIFY(requestFirmwareNumber(sim));
        QVERIFY(sim.waitForLine("nimbus-evm-sim: unplugged", 1));
        // The entry disappears as soon as the unplug line appears.
        QVERIFY(serialPortsOf(sim).isEmpty());
        QVERIFY(port->hungUp(3000));
        // Closes the old descriptor before the simulator is plugged in again.
        port.reset();

        // Plugged in again: a new port that works like the first.
        QVERIFY(sim.plugIn());
        // The new port may take a moment to be published, so the test polls for up to 5 s.
        QVERIFY(QTest::qWaitFor([&] { return serialPortsOf(sim).size() == 1; }, 5000));
        Port again(serialPortsOf(sim).first().portPath);
        QVERIFY(again.isOpen());
        QVERIFY(again.write("again"));
        QCOMPARE(again.read(5), QByteArray("again"));
        sim.stop();
        // Stopping the simulator withdraws its port, and it must exit with code 0.
        QVERIFY(QTest::qWaitFor([&] { return serialPortsOf(sim).isEmpty(); }, 3000));
        QCOMPARE(sim.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSimulatedRegisters)
#include "tst_simulatedregisters.moc"
