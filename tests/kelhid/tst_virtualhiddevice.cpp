// SPDX-License-Identifier: GPL-3.0-or-later
// HidDevice on interfaces published by another process, played here by an
// in-process publisher: listing, exclusive open, whole reports both ways,
// timeouts and unplugging.

#include "HidDevice/hiddevice.h"
#include "HidDevice/virtualhiddirectory.h"
#include "fakevirtualhid.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <thread>

using namespace KelHid;

namespace {

// Joins the process id, the tag and a per-process counter, as in "T4242-enum-1" for pid 4242 and
// the first call. Serials therefore differ between test processes running at the same time and
// between calls in one process.
QString uniqueSerial(const char* tag)
{
    static int counter = 0;
    return QStringLiteral("T%1-%2-%3").arg(QCoreApplication::applicationPid()).arg(tag).arg(++counter);
}

// Lists all interfaces afresh and keeps those whose serial text matches. The order follows the
// enumeration.
QList<HidComDeviceInfo> withSerial(const QString& serial)
{
    QList<HidComDeviceInfo> result;
    HidDevice device;
    for (const HidComDeviceInfo& info : device.enumerateDevices()) {
        if (info.serialNrText() == serial)
            result.append(info);
    }
    return result;
}

// Byte i is i*3+1 truncated to a char, giving 1, 4, 7 and so on, and the first byte is then
// overwritten. packet(0x30) thus starts 0x30, 0x04, 0x07, so distinct first bytes give distinct
// packets with a recognisable body.
QByteArray packet(unsigned char first)
{
    QByteArray p(EVM_PACKET_SIZE, 0);
    for (int i = 0; i < p.size(); ++i)
        p[i] = char(i * 3 + 1);
    p[0] = char(first);
    return p;
}

} // namespace

class TestVirtualHidDevice : public QObject
{
    Q_OBJECT

private slots:
    // Two publishers share one serial and differ in interface and usage. Both must be listed with
    // ids, a path inside the virtual directory, and, for the module, exactly its socket path.
    void enumerationListsPublishedInterfaces()
    {
        const QString serial = uniqueSerial("enum");
        FakeVirtualHid control(serial, EVM_CONTROL_INTERFACE, EVM_CONTROL_USAGE);
        FakeVirtualHid module(serial, EVM_MODULE_INTERFACE, EVM_MODULE_USAGE);
        QVERIFY(control.start());
        QVERIFY(module.start());

        QList<HidComDeviceInfo> found = withSerial(serial);
        QCOMPARE(found.size(), 2);
        std::sort(found.begin(), found.end(), [](const HidComDeviceInfo& a, const HidComDeviceInfo& b) {
            return a.interfaceNumber() < b.interfaceNumber();
        });
        QCOMPARE(found[0].interfaceNumber(), EVM_CONTROL_INTERFACE);
        QCOMPARE(found[0].usage(), int(EVM_CONTROL_USAGE));
        QCOMPARE(found[1].interfaceNumber(), EVM_MODULE_INTERFACE);
        QCOMPARE(found[1].usage(), int(EVM_MODULE_USAGE));
        for (const HidComDeviceInfo& info : found) {
            QCOMPARE(info.vendorId(), EVM_USB_VENDOR_ID);
            QCOMPARE(info.productId(), EVM_USB_PRODUCT_ID);
            QCOMPARE(info.usagePage(), int(EVM_USAGE_PAGE));
            QVERIFY(info.hasPath());
            QVERIFY(VirtualHidDirectory::isVirtualPath(QFile::decodeName(info.path())));
        }
        QCOMPARE(QFile::decodeName(found[1].path()), module.entry().socketPath);

        // Unplugging withdraws only the module's entry, so the control entry is still listed.
        module.unplug();
        QCOMPARE(withSerial(serial).size(), 1);
    }

    void entriesOfDeadPublishersAreSkipped()
    {
        // A publisher that died without cleaning up: its pid is gone.
        QProcess gone;
        // The process is run to its end so that its pid stops naming a live process. The stale
        // entry then points at a regular file, not a listening socket.
        gone.start(QStringLiteral("true"), QStringList());
        QVERIFY(gone.waitForFinished(5000));
        VirtualHidEntry dead;
        dead.vendorId = EVM_USB_VENDOR_ID;
        dead.productId = EVM_USB_PRODUCT_ID;
        dead.usagePage = EVM_USAGE_PAGE;
        dead.usage = EVM_CONTROL_USAGE;
        dead.interfaceNumber = EVM_CONTROL_INTERFACE;
        dead.serialNumber = uniqueSerial("dead");
        dead.inputReportLength = dead.outputReportLength = EVM_REPORT_LENGTH;
        dead.ownerPid = gone.processId();
        QVERIFY(VirtualHidDirectory::ensure());
        dead.socketPath = VirtualHidDirectory::path() + QStringLiteral("/evm-%1-if3.sock").arg(dead.ownerPid);
        QFile socketFile(dead.socketPath);
        QVERIFY(socketFile.open(QIODevice::WriteOnly));
        socketFile.close();
        QVERIFY(VirtualHidDirectory::publish(dead));

        // A pid that lives (this process, as after pid reuse) but nobody listens.
        const QString silentSerial = uniqueSerial("silent");
        FakeVirtualHid silent(silentSerial, EVM_CONTROL_INTERFACE, EVM_CONTROL_USAGE);
        // Because this publisher's pid is the test process itself, the pid check alone cannot
        // reject its entry.
        QVERIFY(silent.start(false));

        // Neither stale entry is listed, and opening either one directly by path returns
        // HID_STATUS_INVALID without leaving the device open.
        QVERIFY(withSerial(dead.serialNumber).isEmpty());
        QVERIFY(withSerial(silentSerial).isEmpty());
        HidDevice device;
        HidComDeviceInfo info;
        info.setPath(QFile::encodeName(silent.entry().socketPath).constData());
        QCOMPARE(device.open(&info), HID_STATUS_INVALID);
        info.setPath(QFile::encodeName(dead.socketPath).constData());
        QCOMPARE(device.open(&info), HID_STATUS_INVALID);
        QVERIFY(!device.isOpen());
        // Withdrawing the hand-made entry keeps it from lingering in the shared directory after
        // the test.
        VirtualHidDirectory::withdraw(dead);
    }

    void openIsExclusive()
    {
        FakeVirtualHid fake(uniqueSerial("excl"), EVM_MODULE_INTERFACE, EVM_MODULE_USAGE);
        QVERIFY(fake.start());
        HidComDeviceInfo info;
        info.setPath(QFile::encodeName(fake.entry().socketPath).constData());

        HidDevice first;
        // A successful open reports the report lengths from the entry. Opening again through the
        // same handle gives HID_STATUS_ALREADY_OPEN and leaves it open.
        QCOMPARE(first.open(&info), HID_STATUS_SUCCESS);
        QVERIFY(first.isOpen());
        QCOMPARE(first.inputReportLength(), uint16_t(EVM_REPORT_LENGTH));
        QCOMPARE(first.outputReportLength(), uint16_t(EVM_REPORT_LENGTH));
        QCOMPARE(first.open(&info), HID_STATUS_ALREADY_OPEN);
        QVERIFY(first.isOpen());

        HidDevice second;
        // A second handle is refused while the first holds the interface, its report length stays
        // 0, and the publisher counts exactly one refused connection.
        QCOMPARE(second.open(&info), HID_STATUS_INVALID);
        QVERIFY(!second.isOpen());
        QCOMPARE(second.inputReportLength(), uint16_t(0));
        QCOMPARE(fake.refusedConnections(), 1);

        QCOMPARE(first.close(), HID_STATUS_SUCCESS);
        // Closing an already closed handle gives HID_STATUS_INVALID, and the report lengths fall
        // back to 0.
        QCOMPARE(first.close(), HID_STATUS_INVALID);
        QCOMPARE(first.inputReportLength(), uint16_t(0));
        // The publisher frees the interface once it sees the hang-up.
        HidStatus status = HID_STATUS_INVALID;
        // Up to 100 attempts, 20 ms apart, which is about 2 s. qWait keeps events flowing while it
        // waits.
        for (int tries = 0; tries < 100 && status != HID_STATUS_SUCCESS; ++tries) {
            status = second.open(&info);
            if (status != HID_STATUS_SUCCESS)
                QTest::qWait(20);
        }
        QCOMPARE(status, HID_STATUS_SUCCESS);
    }

    void reportsArriveWhole_data()
    {
        QTest::addColumn<int>("firstByte");
        // A packet whose first byte is 0 (sequence 0 after the wrap) is data,
        // not a report id.
        QTest::newRow("first byte 0") << 0x00;
        QTest::newRow("first byte 0x30") << 0x30;
        QTest::newRow("first byte 0xFF") << 0xFF;
    }

    void reportsArriveWhole()
    {
        QFETCH(int, firstByte);
        FakeVirtualHid fake(uniqueSerial("whole"), EVM_MODULE_INTERFACE, EVM_MODULE_USAGE);
        QVERIFY(fake.start());
        HidComDeviceInfo info;
        info.setPath(QFile::encodeName(fake.entry().socketPath).constData());
        HidDevice device;
        device.setTimeouts(2000, 2000);
        QCOMPARE(device.open(&info), HID_STATUS_SUCCESS);
        // Waits until the publisher has accepted the connection, so that the packet sent next has
        // a receiver.
        QVERIFY(fake.waitForClient(2000));

        const QByteArray sent = packet(uchar(firstByte));
        QVERIFY(fake.send(sent));
        // Eight spare bytes, all 0xEE, catch any write past the report length.
        uint8_t buffer[EVM_REPORT_LENGTH + 8];
        std::memset(buffer, 0xEE, sizeof buffer);
        uint32_t n = 0;
        // A read into a buffer of report length returns just the EVM_PACKET_SIZE packet bytes,
        // with no report id in front.
        QCOMPARE(device.read(buffer, EVM_REPORT_LENGTH, &n), HID_STATUS_SUCCESS);
        QCOMPARE(int(n), EVM_PACKET_SIZE);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(buffer), EVM_PACKET_SIZE), sent);
        QCOMPARE(buffer[EVM_REPORT_LENGTH], uint8_t(0xEE));

        // Out: the zero report id goes, the 64 packet bytes arrive.
        QByteArray report(1, 0);
        report += sent;
        QCOMPARE(device.write(reinterpret_cast<const uint8_t*>(report.constData()), uint32_t(report.size())),
                 HID_STATUS_SUCCESS);
        QCOMPARE(fake.receive(2000), sent);
    }

    void sizesAndReportIds()
    {
        FakeVirtualHid fake(uniqueSerial("sizes"), EVM_MODULE_INTERFACE, EVM_MODULE_USAGE);
        QVERIFY(fake.start());
        HidComDeviceInfo info;
        info.setPath(QFile::encodeName(fake.entry().socketPath).constData());
        HidDevice device;
        // Short timeouts keep the check that nothing arrives fast.
        device.setTimeouts(100, 100);
        QCOMPARE(device.open(&info), HID_STATUS_SUCCESS);
        QVERIFY(fake.waitForClient(2000));

        uint8_t report[EVM_REPORT_LENGTH + 1] = {};
        // Writing more than the report length, or reading into less than it, gives
        // HID_STATUS_BUFFER_SIZE before any I/O.
        QCOMPARE(device.write(report, EVM_REPORT_LENGTH + 1), HID_STATUS_BUFFER_SIZE);
        uint32_t n = 0;
        QCOMPARE(device.read(report, EVM_REPORT_LENGTH - 1, &n), HID_STATUS_BUFFER_SIZE);
        // The interface has no report ids.
        report[0] = 5;
        QCOMPARE(device.write(report, EVM_REPORT_LENGTH), HID_STATUS_IO_ERROR);
        // A null result within 50 ms means the refused report never reached the publisher.
        QVERIFY(fake.receive(50).isNull());
        // A short report is padded to the full length.
        report[0] = 0;
        report[1] = 0x42;
        // Two bytes are the zero report id plus one data byte. The publisher receives a full
        // packet: 0x42 followed by EVM_PACKET_SIZE-1 zeros.
        QCOMPARE(device.write(report, 2), HID_STATUS_SUCCESS);
        const QByteArray received = fake.receive(2000);
        QCOMPARE(received.size(), EVM_PACKET_SIZE);
        QCOMPARE(received.at(0), char(0x42));
        QCOMPARE(received.count(char(0)), EVM_PACKET_SIZE - 1);
    }

    void overlongMessages()
    {
        FakeVirtualHid fake(uniqueSerial("long"), EVM_MODULE_INTERFACE, EVM_MODULE_USAGE);
        QVERIFY(fake.start());
        HidComDeviceInfo info;
        info.setPath(QFile::encodeName(fake.entry().socketPath).constData());
        HidDevice device;
        device.setTimeouts(1000, 1000);
        QCOMPARE(device.open(&info), HID_STATUS_SUCCESS);
        QVERIFY(fake.waitForClient(2000));

        // One byte more than a packet still fits the caller's report buffer;
        // judging it is the caller's business.
        QVERIFY(fake.send(QByteArray(EVM_REPORT_LENGTH, 'x')));
        uint8_t buffer[EVM_REPORT_LENGTH + 4];
        std::memset(buffer, 0xEE, sizeof buffer);
        uint32_t n = 0;
        QCOMPARE(device.read(buffer, EVM_REPORT_LENGTH, &n), HID_STATUS_SUCCESS);
        // The whole message is returned, with n equal to the report length, and the guard byte
        // just past the buffer is untouched.
        QCOMPARE(int(n), EVM_REPORT_LENGTH);
        QCOMPARE(buffer[EVM_REPORT_LENGTH], uint8_t(0xEE));
        // More than the caller can take is refused, nothing written past it.
        QVERIFY(fake.send(QByteArray(200, 'y')));
        // A 200-byte message is refused with HID_STATUS_IO_ERROR, n is set to 0, and the guard
        // byte survives.
        QCOMPARE(device.read(buffer, EVM_REPORT_LENGTH, &n), HID_STATUS_IO_ERROR);
        QCOMPARE(n, 0u);
        QCOMPARE(buffer[EVM_REPORT_LENGTH], uint8_t(0xEE));
        // The next message is read whole.
        QVERIFY(fake.send(packet(0x10)));
        // The next read returns exactly the following packet, so the refused message was dropped
        // whole rather than split across reads.
        QCOMPARE(device.read(buffer, EVM_REPORT_LENGTH, &n), HID_STATUS_SUCCESS);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(buffer), int(n)), packet(0x10));
    }

    void readTimeouts()
    {
        FakeVirtualHid fake(uniqueSerial("timeout"), EVM_MODULE_INTERFACE, EVM_MODULE_USAGE);
        QVERIFY(fake.start());
        HidComDeviceInfo info;
        info.setPath(QFile::encodeName(fake.entry().socketPath).constData());
        HidDevice device;
        QCOMPARE(device.open(&info), HID_STATUS_SUCCESS);
        QVERIFY(fake.waitForClient(2000));
        uint8_t buffer[EVM_REPORT_LENGTH];
        uint32_t n = 0;

        device.setTimeouts(150, 1000);
        QElapsedTimer clock;
        clock.start();
        // The 150 ms read timeout must expire no earlier than 145 ms, which allows timer slack,
        // and well before a second.
        QCOMPARE(device.read(buffer, sizeof buffer, &n), HID_STATUS_TIMEOUT);
        QVERIFY2(clock.elapsed() >= 145 && clock.elapsed() < 1000, QByteArray::number(clock.elapsed()));

        // Without a limit the read waits for the report, however late.
        device.setTimeouts(HID_TIMEOUT_INFINITE, 1000);
        // The sender thread waits 300 ms. The check below accepts from 250 ms, which allows clock
        // slack.
        std::thread late([&fake] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            fake.send(packet(0x20));
        });
        clock.restart();
        const HidStatus status = device.read(buffer, sizeof buffer, &n);
        // The thread is joined before any QCOMPARE can return early. Destroying a joinable
        // std::thread would call std::terminate.
        late.join();
        QCOMPARE(status, HID_STATUS_SUCCESS);
        QVERIFY(clock.elapsed() >= 250);
        QCOMPARE(int(n), EVM_PACKET_SIZE);
        // Nothing stays pending: the next read sees only what comes next.
        device.setTimeouts(50, 1000);
        // A 50 ms read must time out, which shows the late packet was consumed once and nothing
        // queued behind it.
        QCOMPARE(device.read(buffer, sizeof buffer, &n), HID_STATUS_TIMEOUT);
    }

    void unplugging()
    {
        const QString serial = uniqueSerial("unplug");
        FakeVirtualHid fake(serial, EVM_CONTROL_INTERFACE, EVM_CONTROL_USAGE);
        QVERIFY(fake.start());
        const QList<HidComDeviceInfo> found = withSerial(serial);
        QCOMPARE(found.size(), 1);
        const HidComDeviceInfo info = found.first();

        HidDevice device;
        device.setTimeouts(5000, 1000);
        QCOMPARE(device.open(&info), HID_STATUS_SUCCESS);
        QVERIFY(fake.waitForClient(2000));
        QVERIFY(device.isConnected(info));
        // Five wide characters hold "Fake" plus its terminator.
        wchar_t text[5];
        QVERIFY(device.productString(text, 5));
        QCOMPARE(std::wstring(text), std::wstring(L"Fake"));

        fake.unplug();
        uint8_t buffer[EVM_REPORT_LENGTH] = {};
        uint32_t n = 0;
        QElapsedTimer clock;
        clock.start();
        // Despite the 5000 ms read timeout, the read fails in under a second with
        // HID_STATUS_IO_ERROR. A write fails the same way and isConnected turns false.
        QCOMPARE(device.read(buffer, sizeof buffer, &n), HID_STATUS_IO_ERROR);
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(device.write(buffer, sizeof buffer), HID_STATUS_IO_ERROR);
        QVERIFY(!device.isConnected(info));

        // Plugged in again under the same name: listed, but a new connection
        // that the old handle cannot reach, so the handle's device is gone.
        fake.stop();
        QVERIFY(fake.start());
        // The restarted publisher is listed with an equal description, but the old open handle
        // still counts as disconnected. Once the handle is closed, isConnected finds the listed
        // device again.
        QVERIFY(withSerial(serial).contains(info));
        QVERIFY(!device.isConnected(info));
        device.close();
        QVERIFY(device.isConnected(info));
    }
};

QTEST_GUILESS_MAIN(TestVirtualHidDevice)
#include "tst_virtualhiddevice.moc"
