// SPDX-License-Identifier: GPL-3.0-or-later
// What the Linux HID layer reads about kernel interfaces: report descriptors
// (report lengths, report ids, top-level usage) and sysfs.

#include "HidDevice/linux/hidrawsysfs.h"
#include "HidDevice/linux/hidreportdescriptor.h"
#include "evmusbids.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace KelHid;

namespace {

// 64-byte vendor reports in both directions, no report ids, as the module has.
const QByteArray EvmDescriptor = QByteArray::fromHex("0600FF 0901 A101"
                                                     "  150026FF00 7508 9540"
                                                     "  0901 8102"
                                                     "  0901 9102"
                                                     "C0");

} // namespace

class TestHidrawPlatform : public QObject
{
    Q_OBJECT

private slots:
    void descriptor_data()
    {
        QTest::addColumn<QByteArray>("descriptor");
        QTest::addColumn<int>("inputLength");
        QTest::addColumn<int>("outputLength");
        QTest::addColumn<bool>("usesIds");
        QTest::addColumn<int>("usagePage");
        QTest::addColumn<int>("usage");

        // Expected lengths are one more than the longest report in bytes. The module's 64-byte
        // reports give 65 each way, and the 8 input bytes and single output byte of the next row
        // give 9 and 2.
        QTest::newRow("module interface") << EvmDescriptor << 65 << 65 << false << 0xFF00 << 1;
        // Keyboard-like: report 1 has 8 input bytes, report 2 has 5+3 output bits.
        QTest::newRow("numbered reports")
            << QByteArray::fromHex("0501 0906 A101 8501 7508 9508 8100 8502 7501 9505 9102 7503 9501 9101 C0") << 9 << 2
            << true << 0x01 << 0x06;
        // Only the longest input report sets the length: 17 is 16 bytes plus one. With no output
        // report the output length stays 0 instead of 1.
        QTest::newRow("longest of several reports counts")
            << QByteArray::fromHex("0600FF 0902 A101 8501 7508 9504 8102 8502 7508 9510 8102 C0") << 17 << 0 << true
            << 0xFF00 << 2;
        QTest::newRow("four-byte usage names its page")
            << QByteArray::fromHex("0B020000FF A101 7508 9540 8102 9102 C0") << 65 << 65 << false << 0xFF00 << 2;
        QTest::newRow("push and pop restore the report size")
            << QByteArray::fromHex("0600FF 0901 A101 7508 9520 A4 7510 9501 8102 B4 8102 9102 C0") << 35 << 33 << false
            << 0xFF00 << 1;
        // Feature reports are left out of both maxima, so only input and output items decide the
        // expected lengths.
        QTest::newRow("feature reports do not count")
            << QByteArray::fromHex("0600FF 0901 A101 7508 9540 B102 9501 8102 C0") << 2 << 0 << false << 0xFF00 << 1;
        QTest::newRow("long item is skipped")
            << QByteArray::fromHex("FE0201AABB 0600FF 0901 A101 7508 9540 8102 9102 C0") << 65 << 65 << false << 0xFF00
            << 1;
        QTest::newRow("nested collection keeps the top usage")
            << QByteArray::fromHex("0600FF 0903 A101 0905 A100 7508 9540 8102 9102 C0 C0") << 65 << 65 << false
            << 0xFF00 << 3;
    }

    void descriptor()
    {
        QFETCH(QByteArray, descriptor);
        HidReportDescriptor parsed;
        // Each row must parse. QTEST then compares each getter with the row column of the given
        // name.
        QVERIFY(parsed.parse(descriptor));
        QTEST(parsed.inputReportLength(), "inputLength");
        QTEST(parsed.outputReportLength(), "outputLength");
        QTEST(parsed.usesReportIds(), "usesIds");
        QTEST(parsed.usagePage(), "usagePage");
        QTEST(parsed.usage(), "usage");
    }

    void malformedDescriptor_data()
    {
        QTest::addColumn<QByteArray>("descriptor");
        // Dropping the tail and appending a truncated item leaves a last item that claims more
        // data than remains.
        QTest::newRow("item cut off") << EvmDescriptor.left(EvmDescriptor.size() - 3) + QByteArray::fromHex("26FF");
        QTest::newRow("pop without push") << QByteArray::fromHex("0600FF 0901 A101 B4 C0");
        QTest::newRow("end without collection") << QByteArray::fromHex("C0");
        QTest::newRow("collection never ends") << QByteArray::fromHex("0600FF 0901 A101 7508 9540 8102");
        QTest::newRow("report id 0") << QByteArray::fromHex("0600FF 0901 A101 8500 7508 9501 8102 C0");
        QTest::newRow("long item cut off") << QByteArray::fromHex("FE0501AABB");
        QTest::newRow("absurd report size") << QByteArray::fromHex("0600FF 0901 A101 77FFFFFF00 97FFFFFF00 8102 C0");
    }

    void malformedDescriptor()
    {
        QFETCH(QByteArray, descriptor);
        HidReportDescriptor parsed;
        // A valid parse comes first, so the failed parse has earlier state that it must discard.
        QVERIFY(parsed.parse(EvmDescriptor));
        QVERIFY(!parsed.parse(descriptor));
        // Nothing of the earlier parse survives.
        QCOMPARE(parsed.inputReportLength(), 0);
        QCOMPARE(parsed.outputReportLength(), 0);
        // After a failed parse, usage returns -1, the same value that marks an unknown usage
        // elsewhere.
        QCOMPARE(parsed.usage(), -1);
    }

    void sysfs_data()
    {
        QTest::addColumn<QByteArray>("interfaceFile");
        QTest::addColumn<int>("interfaceNumber");
        QTest::newRow("interface 3") << QByteArray("03\n") << 3;
        // bInterfaceNumber is read as hexadecimal: "1a" gives 26, while "03" gives 3 in either
        // base.
        QTest::newRow("hexadecimal") << QByteArray("1a\n") << 26;
        QTest::newRow("garbage") << QByteArray("zz\n") << -1;
        // A null QByteArray means no bInterfaceNumber file is written, so the lookup must fail
        // with -1 rather than read a missing file.
        QTest::newRow("not a USB interface") << QByteArray() << -1;
    }

    void sysfs()
    {
        QFETCH(QByteArray, interfaceFile);
        QFETCH(int, interfaceNumber);
        // The kernel's layout: class/hidraw/hidrawN/device links to the HID
        // device, which sits in the directory of its USB interface.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString usbInterface = root.path() + "/devices/pci0/usb1/1-1/1-1:1.3";
        const QString hidDevice = usbInterface + "/0003:1209:0C08.0001";
        QVERIFY(QDir().mkpath(hidDevice));
        QVERIFY(QDir().mkpath(root.path() + "/class/hidraw/hidraw7"));
        // The interface number is found one directory above the HID device that the link points
        // to. The report descriptor lies inside that HID device's directory.
        QVERIFY(QFile::link(hidDevice, root.path() + "/class/hidraw/hidraw7/device"));
        QFile descriptor(hidDevice + "/report_descriptor");
        QVERIFY(descriptor.open(QIODevice::WriteOnly));
        descriptor.write(EvmDescriptor);
        descriptor.close();
        if (!interfaceFile.isNull()) {
            QFile number(usbInterface + "/bInterfaceNumber");
            QVERIFY(number.open(QIODevice::WriteOnly));
            number.write(interfaceFile);
        }

        // The sysfs root is passed in, so the test points the lookup at the temporary tree instead
        // of the system's sysfs.
        const HidrawSysfs sysfs(root.path());
        QCOMPARE(sysfs.interfaceNumber("/dev/hidraw7"), interfaceNumber);
        QCOMPARE(sysfs.reportDescriptor("/dev/hidraw7"), EvmDescriptor);
        // Only hidraw nodes are looked up.
        QCOMPARE(sysfs.interfaceNumber("/dev/hidraw8"), -1);
        // The node name must be exactly hidraw with a number. A name with trailing characters,
        // reached through "..", must not resolve to hidraw7.
        QCOMPARE(sysfs.interfaceNumber("/dev/../hidraw7x"), -1);
        // A path that is not a hidraw node gives an empty descriptor instead of an error.
        QVERIFY(sysfs.reportDescriptor("/tmp/evm.sock").isEmpty());
    }

    void udevRuleNamesTheModule()
    {
        // The rule must follow the ids the program looks for.
        const QString path = QStringLiteral(KEL_UDEV_RULE_PATH);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        // Ids are formatted as four zero-padded lowercase hex digits, the form the rule must use
        // for the substring match to succeed.
        const QString vendor =
            QStringLiteral("ATTRS{idVendor}==\"%1\"").arg(EVM_USB_VENDOR_ID, 4, 16, QLatin1Char('0'));
        const QString product =
            QStringLiteral("ATTRS{idProduct}==\"%1\"").arg(EVM_USB_PRODUCT_ID, 4, 16, QLatin1Char('0'));
        bool hidraw = false;
        bool modemManager = false;
        bool serialPort = false;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            // Comments and lines for other devices are skipped, so every flag can only be set by a
            // line that names both the vendor and the product id.
            if (line.startsWith(QLatin1Char('#')) || !line.contains(vendor) || !line.contains(product))
                continue;
            // The flags are ORed across lines, so any one matching line is enough. Within a line,
            // the subsystem and the tag must appear together.
            hidraw |= line.contains(QLatin1String("SUBSYSTEM==\"hidraw\""))
                      && line.contains(QLatin1String("TAG+=\"uaccess\""));
            modemManager |= line.contains(QLatin1String("ENV{ID_MM_DEVICE_IGNORE}=\"1\""));
            // ModemManager must leave the module's serial port itself alone,
            // and the user at the seat may open it.
            serialPort |= line.contains(QLatin1String("SUBSYSTEM==\"tty\""))
                          && line.contains(QLatin1String("ENV{ID_MM_DEVICE_IGNORE}=\"1\""))
                          && line.contains(QLatin1String("TAG+=\"uaccess\""));
        }
        // All three rules must be present: hidraw access, ModemManager ignoring the device, and
        // the serial port rule.
        QVERIFY(hidraw);
        QVERIFY(modemManager);
        QVERIFY(serialPort);
    }
};

QTEST_GUILESS_MAIN(TestHidrawPlatform)
#include "tst_hidrawplatform.moc"
