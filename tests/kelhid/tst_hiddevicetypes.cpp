// SPDX-License-Identifier: GPL-3.0-or-later
// Value types of the HID layer, the timeout rules every device shares and what
// a closed device answers.

#include "HidDevice/hidcomdeviceinfo.h"
#include "HidDevice/hiddevice.h"
#include "HidDevice/hiddevicesettings.h"
#include "deathtest.h"

#include <QtTest>

using namespace KelHid;

// Each death case is expected to abort. fatalPreconditions runs it by name through DeathTest::run
// and matches the failure message against the text in its data row.
KEL_DEATH_CASE(readTimeoutZero)
{
    HidDevice device;
    device.setTimeouts(0, 1000);
}
KEL_DEATH_CASE(writeTimeoutZero)
{
    HidDevice device;
    device.setTimeouts(1000, 0);
}
KEL_DEATH_CASE(readTimeoutTooLarge)
{
    HidDevice device;
    // 2147483648 is one above 2147483647, the largest finite timeout that timeoutsAccepted shows
    // is allowed.
    device.setTimeouts(2147483648u, 1000);
}
KEL_DEATH_CASE(writeTimeoutTooLarge)
{
    HidDevice device;
    // 4294967294 is above the finite maximum but one below 4294967295, the infinite value, so only
    // that exact value gets past the upper bound.
    device.setTimeouts(1000, 4294967294u);
}
KEL_DEATH_CASE(nullSerialNr)
{
    HidComDeviceInfo info;
    info.setSerialNr(nullptr);
}
KEL_DEATH_CASE(nullPath)
{
    HidComDeviceInfo info;
    info.setPath(nullptr);
}
KEL_DEATH_CASE(writeNullBuffer)
{
    HidDevice device;
    // The device is closed here, yet the test expects an abort rather than the
    // HID_STATUS_BUFFER_SIZE that closedDevice gets. So the null check must run before any
    // open-state or length check.
    device.write(nullptr, 65);
}
KEL_DEATH_CASE(readNullBuffer)
{
    HidDevice device;
    uint32_t n = 0;
    // The null buffer must be caught even though the count pointer is valid.
    device.read(nullptr, 65, &n);
}
KEL_DEATH_CASE(productStringNull)
{
    HidDevice device;
    device.productString(nullptr, 10);
}

class TestHidDeviceTypes : public QObject
{
    Q_OBJECT

private slots:
    void deviceInfoDefaults()
    {
        // -1 marks usage page, usage and interface number as unknown until a setter is called.
        const HidComDeviceInfo info(0x1209, 0x0C08);
        QCOMPARE(info.vendorId(), uint16_t(0x1209));
        QCOMPARE(info.productId(), uint16_t(0x0C08));
        QCOMPARE(info.usagePage(), -1);
        QCOMPARE(info.usage(), -1);
        QCOMPARE(info.interfaceNumber(), -1);
        QVERIFY(!info.hasSerialNr());
        QVERIFY(!info.hasPath());
        // Unset strings still return a non-null pointer, so callers may read them without calling
        // hasSerialNr or hasPath first.
        QVERIFY(info.serialNr() != nullptr);
        QVERIFY(info.path() != nullptr);
        QCOMPARE(info == HidComDeviceInfo(0x1209, 0x0C08), true);
    }

    void deviceInfoEquality_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<bool>("equal");
        // Each row changes one field of a copy.
        QTest::newRow("path differs") << 0 << false;
        QTest::newRow("serial differs") << 1 << false;
        QTest::newRow("interface differs") << 2 << false;
        QTest::newRow("usage differs") << 3 << false;
        QTest::newRow("usage page differs") << 4 << false;
        // An unset serial and an empty one compare equal even though hasSerialNr differs between
        // them, so equality looks only at the text.
        QTest::newRow("unset serial vs empty serial") << 5 << true;
        QTest::newRow("unset path vs empty path") << 6 << true;
    }

    void deviceInfoEquality()
    {
        QFETCH(int, field);
        QFETCH(bool, equal);
        HidComDeviceInfo a(0x1209, 0x0C08);
        a.setUsagePage(0xFF00);
        a.setUsage(1);
        a.setInterfaceNumber(3);
        // Rows 5 and 6 leave a's serial or path unset, so that b can then set it to an empty
        // string.
        if (field != 5)
            a.setSerialNr(L"SN-1");
        if (field != 6)
            a.setPath("/dev/hidraw3");
        // b starts as a copy of a, so each case differs in exactly one field and any inequality
        // comes from that field alone.
        HidComDeviceInfo b(a);
        switch (field) {
        case 0:
            b.setPath("/dev/hidraw4");
            break;
        case 1:
            b.setSerialNr(L"SN-2");
            break;
        case 2:
            b.setInterfaceNumber(4);
            break;
        case 3:
            b.setUsage(2);
            break;
        case 4:
            b.setUsagePage(0xFF01);
            break;
        case 5:
            b.setSerialNr(L"");
            break;
        case 6:
            b.setPath("");
            break;
        }
        QCOMPARE(a == b, equal);
        // Both operators are checked, because != may not be written as the negation of ==.
        QCOMPARE(a != b, !equal);
    }

    void deviceInfoCopyKeepsUnsetState()
    {
        HidComDeviceInfo unset(1, 2);
        HidComDeviceInfo target(3, 4);
        target.setSerialNr(L"x");
        target.setPath("p");
        // Assigning from an object whose strings are unset must clear the target's earlier
        // strings, not keep them.
        target = unset;
        QVERIFY(!target.hasSerialNr());
        QVERIFY(!target.hasPath());
        QCOMPARE(target.vendorId(), uint16_t(1));

        HidComDeviceInfo empty;
        empty.setSerialNr(L"");
        // The copy must keep the "set but empty" state, which is distinct from unset, while its
        // text reads as empty.
        const HidComDeviceInfo copy(empty);
        QVERIFY(copy.hasSerialNr());
        QCOMPARE(copy.serialNrText(), QString());

        HidComDeviceInfo self(5, 6);
        self.setSerialNr(L"keep");
        HidComDeviceInfo& alias = self;
        // Self-assignment through a reference must leave the stored text intact.
        self = alias;
        QCOMPARE(self.serialNrText(), QStringLiteral("keep"));
    }

    void wideTextIsNotCutAtTwoBytes()
    {
        // Characters outside the 16-bit range must survive intact.
        HidComDeviceInfo info;
        const std::wstring text = L"EVM-\U0001F600-\u00E9";
        // The string also has a non-ASCII character inside 16 bits. It is compared both as a raw
        // wide string and after conversion to QString, so both access paths are covered.
        info.setSerialNr(text.c_str());
        QCOMPARE(std::wstring(info.serialNr()), text);
        QCOMPARE(info.serialNrText(), QString::fromStdWString(text));
    }

    void settings()
    {
        const HidDeviceSettings none;
        QCOMPARE(none.outputReportId(), uint8_t(0));
        QCOMPARE(none.inputReportId(), uint8_t(0));
        // Without arguments both report ids are 0. The copy must carry over the output id 5 and
        // the input id 6 unchanged.
        HidDeviceSettings numbered(5, 6);
        const HidDeviceSettings copy = numbered;
        QCOMPARE(copy.outputReportId(), uint8_t(5));
        QCOMPARE(copy.inputReportId(), uint8_t(6));
    }

    void timeoutsAccepted_data()
    {
        QTest::addColumn<uint>("readTimeout");
        QTest::addColumn<uint>("writeTimeout");
        // Together the rows hit every accepted bound: 1 is the minimum, 2147483647 the finite
        // maximum and 4294967295 the infinite value. The order is swapped between rows so read and
        // write are each tested at both ends.
        QTest::newRow("minimum and infinite") << 1u << 4294967295u;
        QTest::newRow("maximum and minimum") << 2147483647u << 1u;
    }

    void timeoutsAccepted()
    {
        QFETCH(uint, readTimeout);
        QFETCH(uint, writeTimeout);
        HidDevice device;
        uint32_t r = 0, w = 0;
        // A new device starts with both timeouts infinite, and this is checked before any set.
        device.timeouts(&r, &w);
        QCOMPARE(r, HID_TIMEOUT_INFINITE);
        QCOMPARE(w, HID_TIMEOUT_INFINITE);
        device.setTimeouts(readTimeout, writeTimeout);
        device.timeouts(&r, &w);
        QCOMPARE(r, uint32_t(readTimeout));
        QCOMPARE(w, uint32_t(writeTimeout));
    }

    void fatalPreconditions_data()
    {
        QTest::addColumn<QByteArray>("deathCase");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("read 0") << QByteArray("readTimeoutZero")
                                << QByteArray("readTimeout must be greater or equal the minimum timeout of 1ms");
        QTest::newRow("write 0") << QByteArray("writeTimeoutZero")
                                 << QByteArray("writeTimeout must be greater or equal the minimum timeout of 1ms");
        QTest::newRow("read 2^31")
            << QByteArray("readTimeoutTooLarge")
            << QByteArray("readTimeout must be less or equal the maximum timeout or equal the infinite timeout");
        QTest::newRow("write 2^32-2")
            << QByteArray("writeTimeoutTooLarge")
            << QByteArray("writeTimeout must be less or equal the maximum timeout or equal the infinite timeout");
        QTest::newRow("null serial") << QByteArray("nullSerialNr") << QByteArray("serialNr is Null!");
        QTest::newRow("null path") << QByteArray("nullPath") << QByteArray("path is Null!");
        QTest::newRow("write null") << QByteArray("writeNullBuffer") << QByteArray("buffer is Null!");
        QTest::newRow("read null") << QByteArray("readNullBuffer") << QByteArray("buffer is Null!");
        QTest::newRow("product null") << QByteArray("productStringNull") << QByteArray("string is Null!");
    }

    void fatalPreconditions()
    {
        QFETCH(QByteArray, deathCase);
        QFETCH(QByteArray, message);
        const DeathTest::Result r = DeathTest::run(deathCase.constData());
        QVERIFY(r.crashed);
        // The child's standard error must contain "Message: " followed by the row's text. On
        // failure the whole output is printed.
        QVERIFY2(r.standardError.contains("Message: " + message), r.standardError.constData());
    }

    void closedDevice()
    {
        HidDevice device;
        QVERIFY(!device.isOpen());
        QCOMPARE(device.close(), HID_STATUS_INVALID);
        // open fails on a null info, on an info without a path and on a path that does not exist.
        // The device stays closed each time.
        QCOMPARE(device.open(nullptr), HID_STATUS_INVALID);
        const HidComDeviceInfo noPath(0x1209, 0x0C08);
        QCOMPARE(device.open(&noPath), HID_STATUS_INVALID);
        HidComDeviceInfo missing(0x1209, 0x0C08);
        missing.setPath("/dev/hidraw-that-does-not-exist");
        QCOMPARE(device.open(&missing), HID_STATUS_INVALID);
        QCOMPARE(device.inputReportLength(), uint16_t(0));
        QCOMPARE(device.outputReportLength(), uint16_t(0));

        uint8_t report[65] = {};
        // n is preset to 99, which proves that a failed read sets the count to 0.
        uint32_t n = 99;
        QCOMPARE(device.read(report, sizeof report, &n), HID_STATUS_INVALID);
        QCOMPARE(n, 0u);
        // Report lengths are 0 while closed, so any write is too long.
        QCOMPARE(device.write(report, sizeof report), HID_STATUS_BUFFER_SIZE);
        wchar_t text[8] = {L'x'};
        // productString returns false on a closed device.
        QVERIFY(!device.productString(text, 8));
    }
};

KEL_DEATH_TEST_MAIN(TestHidDeviceTypes)
#include "tst_hiddevicetypes.moc"
