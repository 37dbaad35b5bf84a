// SPDX-License-Identifier: GPL-3.0-or-later
// The packet layer of HidComDriver against a scripted device: segmentation,
// sequence numbers, reassembly, the answer check, the error table and what
// becomes of unfinished packets and unread bytes.

#include "deathtest.h"
#include "evmusbids.h"
#include "hidcomdriver.h"
#include "kelhidpacketformatter.h"
#include "scriptedhiddevice.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace KelHid;
using KelCore::Communication::ComDriver;

namespace {

// The path is copied into the description, so the string literal passed in is all the path ever
// holds.
HidComDeviceInfo candidate(const char* path, int interfaceNumber, int usage, const wchar_t* serial,
                           uint16_t productId = EVM_USB_PRODUCT_ID)
{
    HidComDeviceInfo info(EVM_USB_VENDOR_ID, productId);
    info.setUsagePage(EVM_USAGE_PAGE);
    info.setUsage(usage);
    info.setInterfaceNumber(interfaceNumber);
    info.setSerialNr(serial);
    info.setPath(path);
    return info;
}

// Byte i is (7 * i + seed) mod 256, and since 7 is odd the values repeat only every 256 bytes.
// Seed 0 gives 0, 7, 14 ..., seed 3 gives 3, 10, 17 ..., so a lost or reordered segment changes
// the result.
QByteArray pattern(int length, int seed = 0)
{
    QByteArray data(length, 0);
    for (int i = 0; i < length; ++i)
        data[i] = char((i * 7 + seed) & 0xFF);
    return data;
}

// The pointer is valid only while the array lives and is not resized.
uchar* bytes(QByteArray& data)
{
    return reinterpret_cast<uchar*>(data.data());
}

// The driver of the module interface on a scripted device with both interfaces.
struct Rig
{
    // Declared before driver, so the device and formatter are built before it and destroyed after
    // it; the driver's initializer takes &device.
    ScriptedHidDevice device;
    KelHIDPacketFormatter formatter;
    HidComDriver driver;

    explicit Rig(int readTimeout = 200)
        : driver(candidate("", EVM_MODULE_INTERFACE, -1, L""), &device)
    {
        device.interfaces = {candidate("ctl", EVM_CONTROL_INTERFACE, EVM_CONTROL_USAGE, L"SN1"),
                             candidate("mod", EVM_MODULE_INTERFACE, EVM_MODULE_USAGE, L"SN1")};
        // The description names only the module interface number, so open has to find the matching
        // entry in device.interfaces.
        HidComDeviceInfo info(EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID);
        info.setInterfaceNumber(EVM_MODULE_INTERFACE);
        driver.setDeviceInfo(info);
        driver.setPacketFormatter(&formatter);
        // With nothing queued, a scripted read sleeps this long, so failing receives take about
        // readTimeout milliseconds.
        driver.setReadTimeout(readTimeout);
    }

    bool send(int length, int seed = 0)
    {
        QByteArray data = pattern(length, seed);
        // The flush sends the partly filled last packet, which txBuffer alone would keep back.
        return driver.txBuffer(bytes(data), length) && driver.flush();
    }

    // Sequence number of the last packet written.
    int lastSequence() const { return device.written.isEmpty() ? -1 : uchar(device.written.last().at(1)); }
};

QString messageChain(KelError error)
{
    QString text;
    // Walks the inner errors from outermost to innermost; with one inner error the text is
    // "outer|inner|".
    for (; error.isError(); error = error.innerError())
        text += error.localMessage() + QLatin1Char('|');
    return text;
}

} // namespace

// Each death case runs in a separate process; fatalPreconditions checks its crash and its message.
KEL_DEATH_CASE(nullDevice)
{
    HidComDriver driver(HidComDeviceInfo(), nullptr);
}
KEL_DEATH_CASE(txNull)
{
    HidComDriver driver;
    driver.txBuffer(nullptr, 1);
}
KEL_DEATH_CASE(rxNull)
{
    HidComDriver driver;
    driver.rxBuffer(nullptr, 1);
}
KEL_DEATH_CASE(headerNull)
{
    KelHIDPacketFormatter formatter;
    formatter.writeHeader(nullptr, 1, 0, 0);
}

class TestHidComDriver : public QObject
{
    Q_OBJECT

private slots:
    void formatter()
    {
        KelHIDPacketFormatter formatter;
        QCOMPARE(formatter.headerSize(), 3);
        // 1093 bytes fill 17 packets of 61 plus one of 56, which is the largest message in
        // segmentation.
        QCOMPARE(formatter.maxTransferSize(), 1093);
        QVERIFY(formatter.checksSequence());
        uint8_t packet[64] = {};
        // Only the low four bits of the sequence are written, so 0x1F becomes 0x0F; the return
        // value is the header size.
        QCOMPARE(formatter.writeHeader(packet, 0x1F, 61, 0), 3);
        QCOMPARE(packet[0], uint8_t(0x0F));
        QCOMPARE(packet[1], uint8_t(61));
        packet[0] = 0x3A;
        uint8_t sequence = 0;
        int length = 0;
        // Outputs that are not wanted may be null, and the sequence comes back as the whole first
        // byte, 0x3A, not shifted.
        QCOMPARE(formatter.readHeader(packet, &sequence, nullptr, nullptr), 3);
        QCOMPARE(sequence, uint8_t(0x3A));
        formatter.readHeader(packet, nullptr, &length, nullptr);
        QCOMPARE(length, 61);
    }

    void segmentation_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("packets");
        QTest::addColumn<int>("lastLength");
        QTest::newRow("one byte") << 1 << 1 << 1;
        QTest::newRow("exactly one packet") << 61 << 1 << 61;
        // 100 = 61 + 39, so two packets with the last holding 39 bytes; 1093 = 17 * 61 + 56.
        QTest::newRow("100 bytes") << 100 << 2 << 39;
        QTest::newRow("two full packets") << 122 << 2 << 61;
        QTest::newRow("largest message") << 1093 << 18 << 56;
    }

    void segmentation()
    {
        QFETCH(int, length);
        QFETCH(int, packets);
        QFETCH(int, lastLength);
        Rig rig;
        QVERIFY(rig.driver.open());
        QByteArray data = pattern(length);
        QVERIFY(rig.driver.txBuffer(bytes(data), length));
        // Full packets leave at once; only a partly filled one waits for flush.
        QCOMPARE(rig.device.written.size(), length / 61);
        QVERIFY(rig.driver.flush());
        QCOMPARE(rig.device.written.size(), packets);

        QByteArray joined;
        for (int i = 0; i < packets; ++i) {
            const QByteArray& report = rig.device.written.at(i);
            QCOMPARE(report.size(), 65);
            QCOMPARE(report.at(0), char(0));           // report id
            // The first packet after open has sequence 1, and the count wraps modulo 16.
            QCOMPARE(int(report.at(1)), (i + 1) % 16); // sequence
            const int n = uchar(report.at(2));
            QCOMPARE(n, i == packets - 1 ? lastLength : 61);
            QCOMPARE(report.at(3), char(0)); // flags
            joined += report.mid(4, n);
            QCOMPARE(report.mid(4 + n), QByteArray(61 - n, char(0xCB)));
        }
        QCOMPARE(joined, data);
        // Nothing is left to flush.
        QVERIFY(rig.driver.flush());
        QCOMPARE(rig.device.written.size(), packets);
    }

    void oversizedMessageIsRefused()
    {
        Rig rig;
        QVERIFY(rig.driver.open());
        // One byte over the 1093 maximum.
        QByteArray data = pattern(1094);
        QVERIFY(!rig.driver.txBuffer(bytes(data), data.size()));
        QCOMPARE(rig.driver.error().errorCode(), int(ComDriver::TransmitDataOverflow));
        QCOMPARE(rig.driver.error().localMessage(), QStringLiteral("Transmit data overflow"));
        // The pending error makes flush refuse as well.
        QVERIFY(!rig.driver.flush());
        QVERIFY(rig.device.written.isEmpty());
    }

    void sequenceNumbers()
    {
        Rig rig;
        QVERIFY(rig.driver.open());
        QList<int> sequences;
        for (int i = 0; i < 17; ++i) {
            QVERIFY(rig.send(1));
            sequences << rig.lastSequence();
        }
        // The sequence runs 1 to 15 and then wraps to 0 before 1 again.
        QCOMPARE(sequences, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1}));
        QVERIFY(rig.driver.close());
        // Closing a closed driver fails.
        QVERIFY(!rig.driver.close());
        QVERIFY(rig.driver.open());
        QVERIFY(rig.send(1));
        // Reopening starts the count at 1 again.
        QCOMPARE(rig.lastSequence(), 1);
    }

    void reassembly()
    {
        Rig rig;
        QVERIFY(rig.driver.open());
        QVERIFY(rig.send(5));
        const QByteArray answer = pattern(100, 3);
        // Both packets echo sequence 1, that of the only packet sent, and together carry 61 + 39
        // bytes.
        rig.device.incoming << ScriptedHidDevice::answer(1, answer.left(61))
                            << ScriptedHidDevice::answer(1, answer.mid(61));
        QByteArray received(100, 0);
        QVERIFY(rig.driver.rxBuffer(bytes(received), 100));
        QCOMPARE(received, answer);
        QCOMPARE(rig.device.reads, 2);

        // Bytes not asked for stay for the next call, without another read.
        QVERIFY(rig.send(5));
        const QByteArray small = pattern(25, 9);
        rig.device.incoming << ScriptedHidDevice::answer(2, small);
        QByteArray first(10, 0), second(15, 0);
        QVERIFY(rig.driver.rxBuffer(bytes(first), 10));
        QVERIFY(rig.driver.rxBuffer(bytes(second), 15));
        QCOMPARE(first + second, small);
        // Only one more device read: the second request is served from the 15 bytes left over from
        // the first.
        QCOMPARE(rig.device.reads, 3);
        QVERIFY(rig.driver.rxBuffer(bytes(first), 0));
        // Asking for zero bytes succeeds without touching the device.
        QCOMPARE(rig.device.reads, 3);
    }

    void answerAfterSequenceWrapStartsWithZero()
    {
        Rig rig;
        QVERIFY(rig.driver.open());
        // Sixteen sends go through sequences 1 to 15 and then 0.
        for (int i = 0; i < 16; ++i)
            QVERIFY(rig.send(1));
        QCOMPARE(rig.lastSequence(), 0);
        // The whole packet, first byte 0, is the answer.
        rig.device.incoming << ScriptedHidDevice::answer(0, QByteArray("\x0F\x00\x00\x00\x01", 5));
        QByteArray received(5, 0);
        QVERIFY(rig.driver.rxBuffer(bytes(received), 5));
        QCOMPARE(received, QByteArray("\x0F\x00\x00\x00\x01", 5));
    }

    void staleAnswersAreSkipped()
    {
        Rig rig;
        QVERIFY(rig.driver.open());
        for (int i = 0; i < 4; ++i)
            QVERIFY(rig.send(1));
        // After four sends the last sequence is 4, so the packet echoing 3 is dropped unread and
        // the next one is used.
        rig.device.incoming << ScriptedHidDevice::answer(3, "old answer") << ScriptedHidDevice::answer(4, "new answer");
        QByteArray received(10, 0);
        QVERIFY(rig.driver.rxBuffer(bytes(received), 10));
        QCOMPARE(received, QByteArray("new answer"));
    }

    void receiveFailures_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("minMs");
        const QString readFailed = QStringLiteral("Read from device did not succeed");
        // minMs 180 marks cases where the driver waits out the 200 ms read timeout; 0 marks cases
        // that fail at once. Every case must end within a second.
        QTest::newRow("nothing arrives") << "silent" << readFailed << 180;
        QTest::newRow("only a stale answer") << "stale once" << readFailed << 180;
        // A device that keeps talking must not hold the caller beyond the timeout.
        QTest::newRow("endless stale answers") << "stale forever" << readFailed << 180;
        QTest::newRow("answer without payload") << "empty once" << readFailed << 180;
        QTest::newRow("endless answers without payload") << "empty forever" << readFailed << 180;
        QTest::newRow("device error") << "io error" << readFailed << 0;
        QTest::newRow("empty delivery") << "zero bytes" << readFailed << 0;
        QTest::newRow("delivery longer than a packet") << "overlong"
                                                       << "Report ID does not match" << 0;
    }

    void receiveFailures()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, detail);
        QFETCH(int, minMs);
        Rig rig(200);
        QVERIFY(rig.driver.open());
        QVERIFY(rig.send(1));
        // Sequence 0 does not match the 1 just sent.
        if (scenario == "stale once")
            rig.device.incoming << ScriptedHidDevice::answer(0, "x");
        else if (scenario == "stale forever")
            rig.device.source = [](QByteArray* p) {
                *p = ScriptedHidDevice::answer(7, "stale");
                QThread::usleep(100);
                return true;
            };
        else if (scenario == "empty once")
            rig.device.incoming << ScriptedHidDevice::answer(1, QByteArray());
        else if (scenario == "empty forever")
            rig.device.source = [](QByteArray* p) {
                *p = ScriptedHidDevice::answer(1, QByteArray());
                QThread::usleep(100);
                return true;
            };
        else if (scenario == "io error")
            rig.device.readStatus = HID_STATUS_IO_ERROR;
        else if (scenario == "zero bytes")
            rig.device.incoming << QByteArray();
        else if (scenario == "overlong")
            rig.device.incoming << ScriptedHidDevice::answer(1, "x") + QByteArray(1, 'z');

        QByteArray received(4, 0);
        QElapsedTimer clock;
        clock.start();
        // Four bytes are asked for while the single send expects an answer with sequence 1.
        QVERIFY(!rig.driver.rxBuffer(bytes(received), 4));
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= minMs && elapsed < 1000, QByteArray::number(elapsed));
        const KelError error = rig.driver.error();
        QCOMPARE(error.errorCode(), int(ComDriver::ReceiveFailed));
        QCOMPARE(error.localMessage(), QStringLiteral("Receive failed"));
        QVERIFY2(messageChain(error).contains(detail + " [Receive failed]"), qPrintable(messageChain(error)));
        // The device is still present, so a failed receive leaves the driver open.
        QVERIFY(rig.driver.isOpen());
    }

    void answerThenEmptyPacketThenRest()
    {
        Rig rig;
        QVERIFY(rig.driver.open());
        QVERIFY(rig.send(1));
        // The empty middle packet is skipped and does not end the message, so "def" is joined on.
        rig.device.incoming << ScriptedHidDevice::answer(1, "abc") << ScriptedHidDevice::answer(1, QByteArray())
                            << ScriptedHidDevice::answer(1, "def");
        QByteArray received(6, 0);
        QVERIFY(rig.driver.rxBuffer(bytes(received), 6));
        QCOMPARE(received, QByteArray("abcdef"));
    }

    void lengthBeyondThePacketIsClipped()
    {
        Rig rig;
        QVERIFY(rig.driver.open());
        QVERIFY(rig.send(1));
        const QByteArray payload = pattern(61, 5);
        // A length byte of 200 claims more than a packet can hold; only the 61 bytes present are
        // handed out.
        rig.device.incoming << ScriptedHidDevice::answer(1, payload, 200);
        QByteArray received(61, 0);
        QVERIFY(rig.driver.rxBuffer(bytes(received), 61));
        QCOMPARE(received, payload);
        // Nothing beyond the packet is handed out.
        QVERIFY(!rig.driver.rxBuffer(bytes(received), 1));
    }

    void staleBytesNeverJoinALaterMessage_data()
    {
        QTest::addColumn<QString>("between");
        QTest::newRow("new message") << "send";
        QTest::newRow("close and open") << "reopen";
    }

    void staleBytesNeverJoinALaterMessage()
    {
        QFETCH(QString, between);
        Rig rig;
        QVERIFY(rig.driver.open());
        QVERIFY(rig.send(1));
        rig.device.incoming << ScriptedHidDevice::answer(1, "0123456789");
        QByteArray part(4, 0);
        QVERIFY(rig.driver.rxBuffer(bytes(part), 4)); // "456789" stays unread
        if (between == "reopen") {
            rig.driver.close();
            QVERIFY(rig.driver.open());
        }
        QVERIFY(rig.send(1));
        // Answers the new send with its current sequence: 2 after a further send, or 1 after
        // reopening.
        rig.device.incoming << ScriptedHidDevice::answer(rig.lastSequence(), "fresh!");
        QByteArray received(6, 0);
        QVERIFY(rig.driver.rxBuffer(bytes(received), 6));
        // The result must be exactly "fresh!", so the six old bytes were dropped and not handed
        // out first.
        QCOMPARE(received, QByteArray("fresh!"));
    }

    void unfinishedPacketIsDropped_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("txBuffer overflow") << "overflow";
        QTest::newRow("close and open") << "reopen";
        QTest::newRow("failed flush") << "flush";
    }

    void unfinishedPacketIsDropped()
    {
        QFETCH(QString, failure);
        Rig rig;
        QVERIFY(rig.driver.open());
        QByteArray early = pattern(10, 1);
        QVERIFY(rig.driver.txBuffer(bytes(early), 10));
        if (failure == "overflow") {
            QByteArray big(1094, 0);
            // The overflow drops the 10 bytes already buffered as well, and the pending error
            // makes flush fail.
            QVERIFY(!rig.driver.txBuffer(bytes(big), big.size()));
            QVERIFY(!rig.driver.flush());
        } else if (failure == "reopen") {
            rig.driver.close();
            QVERIFY(rig.driver.open());
        } else {
            // A timed-out write makes flush fail; the 10 bytes are dropped, not kept for another
            // try.
            rig.device.writeStatus = HID_STATUS_TIMEOUT;
            QVERIFY(!rig.driver.flush());
            QCOMPARE(rig.driver.error().errorCode(), int(ComDriver::TransmitFailed));
            QVERIFY(rig.driver.isOpen()); // the device is still there
            rig.device.writeStatus = HID_STATUS_SUCCESS;
        }
        // In all three cases the early bytes never reached the device.
        QVERIFY(rig.device.written.isEmpty());
        QByteArray late = pattern(5, 2);
        QVERIFY(rig.driver.txBuffer(bytes(late), 5));
        QVERIFY(rig.driver.flush());
        QCOMPARE(rig.device.written.size(), 1);
        // A single packet of 5 bytes shows that the dropped 10 were not joined to the new message.
        QCOMPARE(int(rig.device.written.first().at(2)), 5);
        QCOMPARE(rig.device.written.first().mid(4, 5), late);
    }

    void unplugBetweenPackets()
    {
        Rig rig;
        QVERIFY(rig.driver.open());
        QVERIFY(rig.send(5));
        // The device is gone and writes fail, so the driver must close and report the device as
        // missing.
        rig.device.present = false;
        rig.device.writeStatus = HID_STATUS_IO_ERROR;
        QByteArray data = pattern(100);
        // The first full packet of 61 is written inside txBuffer, so the failure shows up there
        // already.
        QVERIFY(!rig.driver.txBuffer(bytes(data), 100));
        const KelError error = rig.driver.error();
        QCOMPARE(error.errorCode(), int(ComDriver::TransmitFailed));
        QCOMPARE(error.innerError().errorCode(), int(ComDriver::ChannelNotOpen));
        QCOMPARE(error.innerError().localMessage(), QStringLiteral("Channel not open"));
        QVERIFY(!rig.driver.isOpen());
        QVERIFY(!rig.device.isOpen());
        QCOMPARE(rig.driver.deviceState(), int(ComDriver::DeviceMissing));

        QVERIFY(!rig.driver.txBuffer(bytes(data), 1));
        QCOMPARE(rig.driver.error().errorCode(), int(ComDriver::ChannelNotOpen));
        QVERIFY(!rig.driver.rxBuffer(bytes(data), 1));
        QCOMPARE(rig.driver.error().errorCode(), int(ComDriver::ChannelNotOpen));
        // Clears the error left by rxBuffer, so the error checked next can only come from flush.
        rig.driver.errorCache()->clear();
        QVERIFY(!rig.driver.flush());
        QCOMPARE(rig.driver.error().errorCode(), int(ComDriver::ChannelNotOpen));
    }

    // Unplugged while an answer is awaited: the read fails, and the driver
    // closes like after a failed write, so its users see the loss at once.
    // A device error on a device that is still there leaves it open
    // (receiveFailures).
    void unplugWhileReading()
    {
        Rig rig;
        QVERIFY(rig.driver.open());
        QVERIFY(rig.send(1));
        rig.device.present = false;
        rig.device.readStatus = HID_STATUS_IO_ERROR;
        QByteArray received(4, 0);
        QVERIFY(!rig.driver.rxBuffer(bytes(received), 4));
        const KelError error = rig.driver.error();
        QCOMPARE(error.errorCode(), int(ComDriver::ReceiveFailed));
        QCOMPARE(error.innerError().errorCode(), int(ComDriver::ChannelNotOpen));
        QVERIFY(!rig.driver.isOpen());
        QVERIFY(!rig.device.isOpen());
        QCOMPARE(rig.driver.deviceState(), int(ComDriver::DeviceMissing));
    }

    void openChoosesTheInterface_data()
    {
        QTest::addColumn<int>("interfaceNumber");
        QTest::addColumn<int>("usage");
        QTest::addColumn<QString>("serial"); // "-" = no filter
        QTest::addColumn<QByteArray>("expectedPath");
        // Rows against the list below: interface 3 gives "b", because "other" has the wrong
        // product id; no filter gives the first EVM entry "a"; usage 2 gives "c", the first with
        // that usage; interface 4 with serial SN2 gives "d"; the last two rows find nothing.
        QTest::newRow("interface 3") << 3 << -1 << "-" << QByteArray("b");
        QTest::newRow("any interface takes the first") << -1 << -1 << "-" << QByteArray("a");
        QTest::newRow("by usage") << -1 << 2 << "-" << QByteArray("c");
        QTest::newRow("interface and serial") << 4 << -1 << "SN2" << QByteArray("d");
        QTest::newRow("no such interface") << 5 << -1 << "-" << QByteArray();
        QTest::newRow("no such serial") << 3 << -1 << "SN9" << QByteArray();
    }

    void openChoosesTheInterface()
    {
        QFETCH(int, interfaceNumber);
        QFETCH(int, usage);
        QFETCH(QString, serial);
        QFETCH(QByteArray, expectedPath);
        ScriptedHidDevice device;
        // "other" comes first and matches interface 3 and usage 1, so it is skipped only because
        // of its product id.
        device.interfaces = {candidate("other", 3, 1, L"SN1", 0x1234), candidate("a", 2, 0, L"SN1"),
                             candidate("b", 3, 1, L"SN1"), candidate("c", 4, 2, L"SN1"), candidate("d", 4, 2, L"SN2")};
        HidComDeviceInfo wanted(EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID);
        wanted.setInterfaceNumber(interfaceNumber);
        wanted.setUsage(usage);
        if (serial != "-")
            wanted.setSerialNr(serial.toStdWString().c_str());
        HidComDriver driver(wanted, &device);
        // The serial is used as a filter only when one was set.
        QCOMPARE(driver.useSerialNr(), serial != "-");
        if (expectedPath.isEmpty()) {
            QVERIFY(!driver.open());
            QCOMPARE(driver.error().localMessage(),
                     QStringLiteral("Could not find the given device [Channel not open]"));
            QVERIFY(!driver.isOpen());
            return;
        }
        QVERIFY(driver.open());
        QCOMPARE(device.openedPath, expectedPath);
        // The description now names the interface found.
        QCOMPARE(QByteArray(driver.deviceInfo().path()), expectedPath);
        // The description taken from the list carries the serial, even when the search did not ask
        // for one.
        QVERIFY(driver.deviceInfo().hasSerialNr());
        QCOMPARE(driver.updateDeviceState(), int(ComDriver::DeviceUsable));
    }

    void openFailures()
    {
        ScriptedHidDevice device;
        device.interfaces = {candidate("a", 4, 2, L"SN1")};
        HidComDriver driver;
        QVERIFY(!driver.open());
        QCOMPARE(driver.error().errorCode(), int(ComDriver::ChannelNotOpen));
        // A default-constructed driver has no device info, so open fails before any device is
        // asked.
        QCOMPARE(driver.error().localMessage(), QStringLiteral("No device info was given [Channel not open]"));
        QCOMPARE(driver.updateDeviceState(), int(ComDriver::DeviceMissing));

        HidComDriver refused(HidComDeviceInfo(EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID), &device);
        device.openStatus = HID_STATUS_INVALID;
        QVERIFY(!refused.open());
        // The message carries the numeric status returned by the scripted open.
        QCOMPARE(refused.error().localMessage(), QStringLiteral("Open failed with hid status 2 [Channel not open]"));
        QVERIFY(!refused.isOpen());
        device.present = false;
        QCOMPARE(refused.updateDeviceState(), int(ComDriver::DeviceMissing));
        QCOMPARE(refused.deviceState(), int(ComDriver::DeviceMissing));
    }

    void settingsAndTimeouts()
    {
        ScriptedHidDevice device;
        HidComDriver driver(HidComDeviceInfo(1, 2), &device);
        uint32_t r = 0, w = 0;
        // Before any setter, the device reports 1000 ms for both timeouts.
        device.timeouts(&r, &w);
        QCOMPARE(r, 1000u);
        QCOMPARE(w, 1000u);
        // The driver's setters are passed on to the device, as the next timeouts call shows.
        driver.setReadTimeout(5000);
        driver.setWriteTimeout(4000);
        device.timeouts(&r, &w);
        QCOMPARE(r, 5000u);
        QCOMPARE(w, 4000u);
        QCOMPARE(driver.readTimeout(), 5000);
        driver.setSettings(HidDeviceSettings(0, 0));
        QCOMPARE(driver.settings().outputReportId(), uint8_t(0));
        KelHIDPacketFormatter formatter;
        driver.setPacketFormatter(&formatter);
        QCOMPARE(driver.packetFormatter(), static_cast<IHIDPacketFormatter*>(&formatter));
        QVERIFY(driver.setNextNode(nullptr));
    }

    void withoutFormatterPacketsAreRaw()
    {
        Rig rig;
        // Without a formatter the driver writes no header: each report carries 64 data bytes after
        // the report id, so 100 bytes go out as 64 + 36.
        rig.driver.setPacketFormatter(nullptr);
        QVERIFY(rig.driver.open());
        QByteArray data = pattern(100);
        QVERIFY(rig.driver.txBuffer(bytes(data), 100));
        QVERIFY(rig.driver.flush());
        QCOMPARE(rig.device.written.size(), 2);
        QCOMPARE(rig.device.written.at(0).mid(1), data.left(64));
        QCOMPARE(rig.device.written.at(1).mid(1, 36), data.mid(64));
        // The raw answer is returned as it was delivered, with no sequence check.
        rig.device.incoming << pattern(64, 4);
        QByteArray received(64, 0);
        QVERIFY(rig.driver.rxBuffer(bytes(received), 64));
        QCOMPARE(received, pattern(64, 4));
    }

    void devicesAndRawTransfers()
    {
        Rig rig;
        rig.device.interfaces << candidate("x", 4, 2, L"SN2") << candidate("y", 1, 1, L"SN1", 0x1111);
        // Four entries: ctl, mod, x and y all share the vendor id; with the product id and SN1
        // only ctl and mod remain; a null serial adds x, which gives 3.
        QCOMPARE(rig.driver.devices().size(), 4);
        QCOMPARE(rig.driver.devices(EVM_USB_VENDOR_ID).size(), 4);
        QCOMPARE(rig.driver.devices(0x9999).size(), 0);
        const QList<HidComDeviceInfo> sn1 = rig.driver.devices(EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID, L"SN1");
        QCOMPARE(sn1.size(), 2);
        QCOMPARE(QByteArray(sn1.at(0).path()), QByteArray("ctl"));
        QCOMPARE(rig.driver.devices(EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID, nullptr).size(), 3);

        QByteArray report(65, 'r');
        // Before open, rawTx fails with ChannelNotOpen and rawRx returns -1.
        QVERIFY(!rig.driver.rawTx(bytes(report), 65));
        QCOMPARE(rig.driver.error().errorCode(), int(ComDriver::ChannelNotOpen));
        QCOMPARE(rig.driver.rawRx(bytes(report), 65), int64_t(-1));
        QVERIFY(rig.driver.open());
        QVERIFY(rig.driver.rawTx(bytes(report), 65));
        QCOMPARE(rig.device.written.last(), report);
        // 66 bytes exceed the 65-byte report length, so the device refuses and the driver reports
        // TransmitFailed.
        QVERIFY(!rig.driver.rawTx(bytes(report), 64 + 2));
        QCOMPARE(rig.driver.error().errorCode(), int(ComDriver::TransmitFailed));
        rig.device.incoming << QByteArray("raw");
        // rawRx returns the number of bytes delivered, here 3.
        QCOMPARE(rig.driver.rawRx(bytes(report), 65), int64_t(3));
        QCOMPARE(report.left(4), QByteArray("raw\0", 4));
        rig.device.readStatus = HID_STATUS_IO_ERROR;
        QCOMPARE(rig.driver.rawRx(bytes(report), 65), int64_t(-1));
        QCOMPARE(rig.driver.error().errorCode(), int(ComDriver::ReceiveFailed));
    }

    void fatalPreconditions_data()
    {
        QTest::addColumn<QByteArray>("deathCase");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("null device") << QByteArray("nullDevice") << QByteArray("hidDevice is Null!");
        QTest::newRow("txBuffer null") << QByteArray("txNull") << QByteArray("buffer is Null!");
        QTest::newRow("rxBuffer null") << QByteArray("rxNull") << QByteArray("buffer is Null!");
        QTest::newRow("header null") << QByteArray("headerNull") << QByteArray("buffer is Null!");
    }

    void fatalPreconditions()
    {
        QFETCH(QByteArray, deathCase);
        QFETCH(QByteArray, message);
        // The named death case is run through DeathTest::run; the crash and the message are
        // checked in the output of that run.
        const DeathTest::Result r = DeathTest::run(deathCase.constData());
        QVERIFY(r.crashed);
        QVERIFY2(r.standardError.contains("Message: " + message), r.standardError.constData());
    }
};

KEL_DEATH_TEST_MAIN(TestHidComDriver)
#include "tst_hidcomdriver.moc"
