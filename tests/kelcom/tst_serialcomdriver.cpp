// SPDX-License-Identifier: GPL-3.0-or-later
// The serial com driver and its worker over pseudo-terminals standing in for
// the module's serial port, found through a lister double; the port
// descriptions and the directory of simulated ports.

#include "Serial/iserialportlister.h"
#include "Serial/serialcomdeviceinfo.h"
#include "Serial/serialcomdriver.h"
#include "Serial/serialcomdriverthread.h"
#include "Serial/virtualserialdirectory.h"

#include "HidDevice/virtualhiddirectory.h"
#include "evmusbids.h"
#include "ihidpacketformatter.h"

#include "deathtest.h"
#include "pseudoterminal.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <sys/wait.h>

using namespace KelCom::Serial;

// Registers the type with Qt's meta-type system, which lets patternMatching_data use it as a
// column type and patternMatching fetch it with QFETCH.
Q_DECLARE_METATYPE(KelCom::Serial::SerialComDeviceInfo)

namespace {

// Ports as a test sets them up.
class ListedPorts : public ISerialPortLister
{
public:
    // Hands out a copy of `list` on each call. The unplug test reassigns `list` between two opens
    // and expects the second open to find the new path, so the driver must call this again on each
    // open.
    QList<SerialComDeviceInfo> ports() override { return list; }
    QList<SerialComDeviceInfo> list;
};

// Builds a port description from the given ids and sets its name, maker and serial. The maker and
// serial are left empty when not given.
SerialComDeviceInfo port(const QString& name, unsigned short vendor, unsigned short product,
                         const QString& manufacturer = QString(), const QString& serial = QString())
{
    SerialComDeviceInfo info(vendor, product);
    info.setPortName(name);
    info.setManufacturer(manufacturer);
    info.setSerialNumber(serial);
    return info;
}

// The three-byte header of the module's HID packets, for a driver that
// frames its transfers: sequence, payload length, flags.
class TestFormatter : public KelHid::IHIDPacketFormatter
{
public:
    // The header is sequence, length and flags, one byte each. The framed test expects the request
    // bytes 11 22 with sequence 1 to go out as 01 02 00 11 22.
    int headerSize() override { return 3; }
    int maxTransferSize() override { return 200; }
    int writeHeader(uint8_t* packet, uint8_t sequence, int length, uint8_t flags) override
    {
        packet[0] = sequence;
        // The length is stored in one byte, so any length above 255 would keep only its low byte.
        // A maximum transfer of 200 keeps every length in range.
        packet[1] = uint8_t(length);
        packet[2] = flags;
        return 3;
    }
    // Any out pointer may be null, and that field is then skipped. The return value is always the
    // header size.
    int readHeader(const uint8_t* packet, uint8_t* sequence, int* length, uint8_t* flags) override
    {
        if (sequence)
            *sequence = packet[0];
        if (length)
            *length = packet[1];
        if (flags)
            *flags = packet[2];
        return 3;
    }
    bool checksSequence() override { return true; }
};

// A driver that finds only the ports of `lister`.
std::unique_ptr<SerialComDriver> driverFor(ListedPorts* lister, bool blocking = true)
{
    // The pattern is the module's ids, so only ports with those ids can be picked. The 300 ms read
    // timeout is what readingWhenNothingArrives measures against with its 290 ms lower bound.
    auto driver = std::make_unique<SerialComDriver>(SerialComDeviceInfo(EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID));
    driver->communicationThread()->setPortListers({lister});
    driver->setBlockingRead(blocking);
    driver->setReadTimeout(300);
    return driver;
}

// Walks from the outer error inward until an entry reports no error, outermost first. Each entry
// is formatted as "message (code)", for example "Channel not open (-1)".
QStringList chain(const KelError& error)
{
    QStringList messages;
    for (KelError e = error; e.isError(); e = e.innerError())
        messages << QStringLiteral("%1 (%2)").arg(e.localMessage()).arg(e.errorCode());
    return messages;
}

} // namespace

// Passes a null sent-count pointer. fatalAssertions expects this to crash with "sentBytes is
// Null!".
KEL_DEATH_CASE(rawTxNullCount)
{
    SerialComDriver driver;
    uint8_t byte = 0;
    driver.rawTx(&byte, 1, nullptr);
}
// Starts the worker with no device description. fatalAssertions expects the message "deviceInfo is
// Null!".
KEL_DEATH_CASE(startWithoutDescription)
{
    SerialComDriverThread thread;
    thread.startCommmunicationThread(nullptr);
}

class TestSerialComDriver : public QObject
{
    Q_OBJECT

private slots:
    // The default description lists every field on one line with the 115200 baud rate.
    void descriptionIsOneLine()
    {
        SerialComDeviceInfo info;
        QCOMPARE(info.toString(), QStringLiteral("COM Device:  Manufacturer:   Description:   Serial Number:   Port: "
                                                 "  Vendor ID: 0  Product ID: 0  Baudrate: 115200"));
        info.setManufacturer(QStringLiteral("two\nlines"));
        info.setVendorId(0x1209);
        // A manufacturer containing a newline must not break the line.
        QVERIFY(!info.toString().contains(QLatin1Char('\n')));
        // The vendor id is printed in decimal: 0x1209 is 4096 + 512 + 9 = 4617.
        QVERIFY(info.toString().contains(QStringLiteral("  Vendor ID: 4617")));
    }

    void patternMatching_data()
    {
        QTest::addColumn<SerialComDeviceInfo>("pattern");
        QTest::addColumn<QStringList>("found");
        SerialComDeviceInfo evm(EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID);
        SerialComDeviceInfo any;
        SerialComDeviceInfo maker;
        maker.setManufacturer(QStringLiteral("Nimbus"));
        SerialComDeviceInfo serial(EVM_USB_VENDOR_ID, 0);
        serial.setSerialNumber(QStringLiteral("0002"));
        // ttyACM2 is left out because its product id 0x0C09 differs from the module's.
        QTest::newRow("module ids") << evm << QStringList{"ttyACM1", "ttyACM3"};
        // An all-zero pattern matches every port and keeps the lister's order.
        QTest::newRow("anything: the first listed first")
            << any << QStringList{"ttyS0", "ttyACM1", "ttyACM2", "ttyACM3"};
        // Only "Nimbus Labs" contains "Nimbus". "NIMBUS LABS" and "nimbus" are rejected because
        // the match is case-sensitive.
        QTest::newRow("manufacturer contained, case-sensitive") << maker << QStringList{"ttyACM1"};
        // A zero product id matches any product, so the vendor and the serial "0002" leave only
        // ttyACM3.
        QTest::newRow("vendor and serial part") << serial << QStringList{"ttyACM3"};
    }

    void patternMatching()
    {
        QFETCH(SerialComDeviceInfo, pattern);
        ListedPorts lister;
        lister.list = {port("ttyS0", 0, 0),
                       port("ttyACM1", EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID, "Nimbus Labs", "0001"),
                       port("ttyACM2", EVM_USB_VENDOR_ID, 0x0C09, "NIMBUS LABS"),
                       port("ttyACM3", EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID, "nimbus", "0002")};
        QStringList names;
        // listPorts is static: it takes the pattern and the listers directly, with no driver.
        for (const SerialComDeviceInfo& found : SerialComDriverThread::listPorts(&pattern, {&lister}))
            names << found.portName();
        QTEST(names, "found");
    }

    void bytesTravelBothWays()
    {
        PseudoTerminal device;
        QVERIFY(device.isValid());
        ListedPorts lister;
        lister.list = {port(device.path(), EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID, "NIMBUS simulation", "S1")};
        auto driver = driverFor(&lister);
        QSignalSpy status(driver->communicationThread(), &SerialComDriverThread::statusChanged);
        QVERIFY2(driver->open(), qPrintable(driver->error().message()));
        QVERIFY(driver->isOpen());
        // 4 is the state the test expects while the port is open; after close it expects 2.
        QCOMPARE(driver->updateDeviceState(), 4);
        QCOMPARE(driver->deviceInfo().portName(), device.path());
        QCOMPARE(driver->deviceInfo().serialNumber(), QStringLiteral("S1"));
        // Opening must report at least one status change from the worker.
        QVERIFY(status.count() >= 1);

        int64_t sent = 0;
        uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
        QVERIFY(driver->rawTx(hello, 5, &sent));
        QCOMPARE(sent, int64_t(5));
        QCOMPARE(device.read(5), QByteArray("hello"));

        // A message larger than the driver's buffer goes out whole, in order.
        QByteArray message;
        // char(i * 7) wraps modulo 256 (i = 37 gives 259, stored as 3), so a lost or reordered
        // chunk changes the compared bytes.
        for (int i = 0; i < 3000; ++i)
            message.append(char(i * 7));
        QVERIFY(driver->txBuffer(reinterpret_cast<unsigned char*>(message.data()), message.size()));
        // flush must push out every queued byte before device.read collects the 3000 bytes.
        QVERIFY(driver->flush());
        QCOMPARE(device.read(message.size()), message);

        QVERIFY(device.write("answer bytes"));
        unsigned char answer[12] = {};
        // The 12 bytes arrive at once but are read as "answer" and then " bytes". The driver must
        // keep the unread half between calls.
        QVERIFY2(driver->rxBuffer(answer, 6), qPrintable(driver->error().message()));
        QVERIFY2(driver->rxBuffer(answer + 6, 6), qPrintable(driver->error().message()));
        QCOMPARE(QByteArray(reinterpret_cast<char*>(answer), 12), QByteArray("answer bytes"));

        QElapsedTimer clock;
        clock.start();
        QVERIFY(driver->close());
        // Close must finish within a second.
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(!driver->isOpen());
        QCOMPARE(driver->updateDeviceState(), 2);
        // After close, a send fails, sets the sent count to -1 and leaves error code -1.
        QVERIFY(!driver->rawTx(hello, 5, &sent));
        QCOMPARE(sent, int64_t(-1));
        QCOMPARE(driver->error().errorCode(), -1);
    }

    void framedTransfersTakeOnlyTheirAnswer()
    {
        PseudoTerminal device;
        QVERIFY(device.isValid());
        ListedPorts lister;
        lister.list = {port(device.path(), EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID)};
        auto driver = driverFor(&lister);
        TestFormatter formatter;
        driver->setPacketFormatter(&formatter);
        QVERIFY(driver->open());
        unsigned char request[] = {0x11, 0x22};
        QVERIFY(driver->txBuffer(request, 2));
        QVERIFY(driver->flush());
        // Header 01 02 00 (sequence 1, two bytes, no flags) comes before the payload.
        QCOMPARE(device.read(5), QByteArray::fromHex("0102001122"));
        // An answer to an earlier transfer (sequence 0), then the right one.
        QVERIFY(device.write(QByteArray::fromHex("000200dead") + QByteArray::fromHex("100300abcdef")));
        unsigned char answer[3] = {};
        QVERIFY2(driver->rxBuffer(answer, 3), qPrintable(driver->error().message()));
        // Only the second frame's payload reaches the caller; the sequence-0 frame is skipped.
        QCOMPARE(QByteArray(reinterpret_cast<char*>(answer), 3), QByteArray::fromHex("abcdef"));
    }

    void openingWhatCannotBeOpened()
    {
        ListedPorts nothing;
        auto driver = driverFor(&nothing);
        // With no listed port, open fails with three nested errors, outermost first.
        QVERIFY(!driver->open());
        QCOMPARE(chain(driver->error()),
                 (QStringList{"Channel not open (-1)", "Could not setup device (3)", "No matching devices found (1)"}));
        QVERIFY(!driver->isOpen());

        PseudoTerminal device;
        ListedPorts one;
        one.list = {port(device.path(), EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID)};
        auto twice = driverFor(&one);
        QVERIFY(twice->open());
        // A second open fails, but the first stays open, as the next check confirms.
        QVERIFY(!twice->open());
        QCOMPARE(chain(twice->error()), (QStringList{"Channel not open (-1)", "Device already opened (3)"}));
        QVERIFY(twice->isOpen());

        ListedPorts gone;
        gone.list = {port(QStringLiteral("/dev/pts/no-such-terminal"), EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID)};
        auto missing = driverFor(&gone);
        QVERIFY(!missing->open());
        // A path that does not exist is only required to show "Could not open device (3)"
        // somewhere in the chain.
        QVERIFY2(chain(missing->error()).contains("Could not open device (3)"), qPrintable(missing->error().message()));
    }

    void readingWhenNothingArrives()
    {
        PseudoTerminal device;
        ListedPorts lister;
        lister.list = {port(device.path(), EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID)};
        auto blocking = driverFor(&lister);
        QVERIFY(blocking->open());
        uint8_t buffer[8];
        int64_t received = 0;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!blocking->rawRx(buffer, 8, &received));
        // The bound is 290 rather than 300 to leave room for timer granularity.
        QVERIFY(clock.elapsed() >= 290);
        QCOMPARE(received, int64_t(-1));
        QVERIFY2(blocking->error().localMessage().startsWith("Timeout occurred"),
                 qPrintable(blocking->error().message()));
        blocking->close();

        // The same pseudo-terminal is reused. Its kept-open slave means the close above caused no
        // hang-up on the master.
        auto polling = driverFor(&lister, false);
        QVERIFY(polling->open());
        clock.restart();
        // In non-blocking mode an empty read succeeds with 0 bytes.
        QVERIFY(polling->rawRx(buffer, 8, &received));
        QCOMPARE(received, int64_t(0));
        // rxBuffer needs a header and finds none, so it fails at once.
        QVERIFY(!polling->rxBuffer(buffer, 1));
        // The failure must come well under the 300 ms read timeout.
        QVERIFY(clock.elapsed() < 250);
        QCOMPARE(chain(polling->error()).value(1),
                 QStringLiteral("Read header from device did not succeed [Receive failed] (-3)"));
    }

    void unplugEndsTheWorkerAndAReopenStartsClean()
    {
        // Held by pointer so the test can destroy it and plug a fresh terminal in later.
        auto device = std::make_unique<PseudoTerminal>();
        ListedPorts lister;
        lister.list = {port(device->path(), EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID)};
        auto driver = driverFor(&lister);
        QSignalSpy status(driver->communicationThread(), &SerialComDriverThread::statusChanged);
        QVERIFY(driver->open());
        status.clear();
        device->unplug();
        // Unplugging closes both ends. The worker must notice and close the driver within three
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!driver->isOpen(), 3000);
        QVERIFY(status.count() >= 1);
        // The worker says why it stopped.
        QVERIFY2(driver->communicationThread()->error().localMessage() == "A receiving error occured",
                 qPrintable(driver->communicationThread()->error().message()));
        uint8_t byte = 1;
        int64_t sent = 0;
        // A send after the unplug fails with -1, and its chain carries the worker's reason.
        QVERIFY(!driver->rawTx(&byte, 1, &sent));
        QCOMPARE(driver->error().errorCode(), -1);
        QVERIFY(chain(driver->error()).join('|').contains("A receiving error occured"));

        // Plugged in again: the worker's old error does not end the new run.
        device = std::make_unique<PseudoTerminal>();
        lister.list = {port(device->path(), EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID)};
        // The lister now names the new terminal's path, picked up by this open.
        QVERIFY2(driver->open(), qPrintable(driver->error().message()));
        // Gives the new worker time to run. A leftover error from the last run would close the
        // driver before the next check.
        QTest::qWait(50);
        QVERIFY(driver->isOpen());
        QVERIFY(driver->rawTx(&byte, 1, &sent));
        QCOMPARE(device->read(1), QByteArray(1, char(1)));
    }

    void closeIsPromptWhileTheDeviceReadsNothing()
    {
        // Nothing drains the master, so once the terminal's buffers are full, writes to the port
        // cannot proceed.
        PseudoTerminal device; // never read: the terminal's buffers fill up
        ListedPorts lister;
        lister.list = {port(device.path(), EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID)};
        auto driver = driverFor(&lister);
        QVERIFY(driver->open());
        // 256 KiB is more than the terminal buffers. The test expects rawTx to return at once with
        // the data still pending.
        QByteArray lots(256 * 1024, 'x');
        int64_t sent = 0;
        QVERIFY(driver->rawTx(reinterpret_cast<uint8_t*>(lots.data()), lots.size(), &sent));
        // Lets the worker start writing and fill the terminal before close is timed.
        QTest::qWait(100);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(driver->close());
        // Close must return within a second even with unsent data stuck behind a full terminal.
        QVERIFY2(clock.elapsed() < 1000, QByteArray::number(clock.elapsed()));
        QVERIFY(!driver->isOpen());
    }

    void bufferLimits()
    {
        PseudoTerminal device;
        ListedPorts lister;
        lister.list = {port(device.path(), EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID)};
        auto driver = driverFor(&lister, false);
        // A 5-byte send is refused while 20 received bytes end the worker. The test therefore
        // takes the second limit (4) for sending and the first (8) for receiving.
        driver->communicationThread()->setBufferLimits(8, 4);
        QVERIFY(driver->open());
        uint8_t five[5] = {1, 2, 3, 4, 5};
        int64_t sent = 0;
        QVERIFY(!driver->rawTx(five, 5, &sent));
        QCOMPARE(sent, int64_t(-1));
        // A refused send reports error code -2 and a sent count of -1.
        QCOMPARE(driver->error().errorCode(), -2);
        // More than the receive buffer may hold ends the worker.
        QVERIFY(device.write(QByteArray(20, 'y')));
        // An oversized arrival closes the driver from the worker side with error code 8.
        QTRY_VERIFY_WITH_TIMEOUT(!driver->isOpen(), 3000);
        QCOMPARE(driver->communicationThread()->error().errorCode(), 8);
        QCOMPARE(driver->communicationThread()->error().localMessage(),
                 QStringLiteral("The received size is bigger than the maximum receive buffer size"));
    }

    void notifyThreshold()
    {
        PseudoTerminal device;
        ListedPorts lister;
        lister.list = {port(device.path(), EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID)};
        auto driver = driverFor(&lister);
        // bytesReceived should fire only once 4 bytes have gathered.
        driver->communicationThread()->setNotifyThreshold(4);
        QSignalSpy received(driver->communicationThread(), &SerialComDriverThread::bytesReceived);
        QVERIFY(driver->open());
        QVERIFY(device.write("ab"));
        QTest::qWait(100);
        // Two bytes are below the threshold, so no signal comes within 100 ms.
        QCOMPARE(received.count(), 0);
        QVERIFY(device.write("cd"));
        QTRY_VERIFY(received.count() >= 1);
        // The second pair brings the total to 4, and the signal carries that count.
        QCOMPARE(received.first().first().toLongLong(), 4ll);
    }

    void simulatedPortsAreTrustedOnlyWhenTheyArePseudoTerminals()
    {
        // Makes sure the shared directory exists before anything is published.
        QVERIFY(KelHid::VirtualHidDirectory::ensure());
        PseudoTerminal device;
        VirtualSerialEntry entry;
        entry.portPath = device.path();
        entry.vendorId = EVM_USB_VENDOR_ID;
        entry.productId = EVM_USB_PRODUCT_ID;
        entry.serialNumber = QStringLiteral("SERIAL-TEST");
        entry.manufacturer = QStringLiteral("line\nbreak");
        entry.ownerPid = QCoreApplication::applicationPid();
        VirtualSerialEntry parsed;
        // Formatting then parsing must give back the same path and ids.
        QVERIFY(VirtualSerialDirectory::parseDescriptor(VirtualSerialDirectory::formatDescriptor(entry), parsed));
        QCOMPARE(parsed.portPath, entry.portPath);
        QCOMPARE(parsed.vendorId, entry.vendorId);
        // The newline in the manufacturer becomes a space.
        QCOMPARE(parsed.manufacturer, QStringLiteral("line break"));

        QVERIFY(VirtualSerialDirectory::publish(entry));
        auto ours = [] {
            QStringList found;
            for (const VirtualSerialEntry& e : VirtualSerialDirectory::list())
                if (e.ownerPid == QCoreApplication::applicationPid())
                    found << e.portPath;
            return found;
        };
        // ours() keeps only entries published by this process, so entries from other processes do
        // not disturb the check.
        QCOMPARE(ours(), QStringList{device.path()});

        // A descriptor naming anything but a pseudo-terminal is ignored.
        for (const char* path : {"/etc/passwd", "/dev/null", "/dev/pts/../../etc/passwd", "/dev/pts/999999"}) {
            // Each publish under this pid replaces the last. ours() turning empty shows the
            // earlier valid entry is gone and the new path was filtered out.
            entry.portPath = QString::fromLatin1(path);
            QVERIFY(VirtualSerialDirectory::publish(entry));
            QVERIFY2(ours().isEmpty(), path);
            QVERIFY(!VirtualSerialDirectory::isUsablePort(entry.portPath));
        }
        // So is one of a publisher that is gone.
        const pid_t dead = ::fork();
        // The child exits at once. After waitpid reaps it, its pid belongs to no running process.
        if (dead == 0)
            ::_exit(0);
        ::waitpid(dead, nullptr, 0);
        VirtualSerialEntry stale = entry;
        stale.portPath = device.path();
        stale.ownerPid = dead;
        // Publishing succeeds, yet list() must leave out this entry whose owner no longer runs.
        QVERIFY(VirtualSerialDirectory::publish(stale));
        for (const VirtualSerialEntry& e : VirtualSerialDirectory::list())
            QVERIFY(e.ownerPid != dead);
        VirtualSerialDirectory::withdraw(stale);
        VirtualSerialDirectory::withdraw(entry);
        // Withdrawing must remove this process's descriptor file.
        QVERIFY(!QFile::exists(VirtualSerialDirectory::descriptorPath(QCoreApplication::applicationPid())));
    }

    void fatalAssertions_data()
    {
        QTest::addColumn<QByteArray>("deathCase");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("sent bytes") << QByteArray("rawTxNullCount") << QByteArray("sentBytes is Null!");
        QTest::newRow("device info") << QByteArray("startWithoutDescription") << QByteArray("deviceInfo is Null!");
    }

    void fatalAssertions()
    {
        QFETCH(QByteArray, deathCase);
        QFETCH(QByteArray, message);
        // Runs the named death case and collects whether it crashed and what it wrote to standard
        // error.
        const DeathTest::Result r = DeathTest::run(deathCase.constData());
        QVERIFY(r.crashed);
        // The assertion text starts with the source path and ends with "Message: " and the case's
        // message.
        QVERIFY2(r.standardError.startsWith("Assert in: Serial/serialcomdriver"), r.standardError);
        QVERIFY2(r.standardError.endsWith("Message: " + message + "\n"), r.standardError);
    }
};

// Entry point for the test class. The death cases run from here by name through DeathTest::run in
// fatalAssertions.
KEL_DEATH_TEST_MAIN(TestSerialComDriver)
#include "tst_serialcomdriver.moc"
