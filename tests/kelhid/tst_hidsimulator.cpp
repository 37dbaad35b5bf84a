// SPDX-License-Identifier: GPL-3.0-or-later
// The program's HID path end to end: HidDevice, HidComDriver and ComStream
// against the simulated module running as a process of its own
// (NIMBUS_EVM_SIM_PATH), on both interfaces, with every fault it can inject.

#include "Communication/comstream.h"
#include "HidDevice/hiddevice.h"
#include "answerprobe.h"
#include "evmsimprocess.h"
#include "evmusbids.h"
#include "hidcomdriver.h"
#include "kelhidpacketformatter.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace KelHid;
using KelCore::Communication::ComStream;

namespace {

// The simulator executable's path is fixed at build time by the NIMBUS_EVM_SIM_PATH macro, and
// every test starts its own process from it.
const QString SimPath = QStringLiteral(NIMBUS_EVM_SIM_PATH);

// Lists all HID interfaces afresh on each call through a temporary HidDevice and keeps only those
// whose serial text matches. A running simulator yields two entries and a withdrawn one yields
// none. The order follows the enumeration, so callers that index the result sort it first.
QList<HidComDeviceInfo> interfacesOf(const QString& serial)
{
    QList<HidComDeviceInfo> result;
    HidDevice device;
    for (const HidComDeviceInfo& info : device.enumerateDevices()) {
        if (info.serialNrText() == serial)
            result.append(info);
    }
    return result;
}

// Polls every 20 ms until exactly count interfaces carry the serial, and returns false once
// timeoutMs has passed. A count of 0 waits for withdrawal. Because the comparison is exact,
// finding more entries than count also keeps it waiting.
bool waitForInterfaces(const QString& serial, int count, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (interfacesOf(serial).size() == count)
            return true;
        QThread::msleep(20);
    }
    return false;
}

// Flattens an error and all of its inner errors into one text, outermost first, with each local
// message followed by " | ". A non-error gives an empty string. Tests search this text with
// contains(), so an expected message may sit at any depth of the chain.
QString chain(KelError error)
{
    QString text;
    for (; error.isError(); error = error.innerError())
        text += error.localMessage() + QLatin1String(" | ");
    return text;
}

// One interface of the module as the program reaches it: driver and stream.
struct Channel
{
    // Members are built in declaration order and destroyed in reverse. The stream, which holds the
    // driver's address, is therefore torn down first, and the formatter handed to the driver
    // outlives it.
    KelHIDPacketFormatter formatter;
    HidComDriver driver;
    ComStream stream;

    // The driver is built for one interface of one serial and the stream is bound to it. The
    // formatter and the read timeout are set before anyone can call open. With the default of 1000
    // ms, a missing answer fails after about a second.
    Channel(const QString& serial, int interfaceNumber, int readTimeout = 1000)
        : driver(description(serial, interfaceNumber)),
          stream(&driver, ComStream::theImmediateFlushPolicy)
    {
        driver.setPacketFormatter(&formatter);
        driver.setReadTimeout(readTimeout);
    }

    // Builds the lookup key from the module's vendor and product id, narrowed to one interface
    // number and one serial. setSerialNr takes a wide C string, and the temporary std::wstring
    // lives until the end of that statement.
    static HidComDeviceInfo description(const QString& serial, int interfaceNumber)
    {
        HidComDeviceInfo info(EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID);
        info.setInterfaceNumber(interfaceNumber);
        info.setSerialNr(serial.toStdWString().c_str());
        return info;
    }
};

} // namespace

class TestHidSimulator : public QObject
{
    Q_OBJECT

private slots:
    // Starts a simulator with no delay between packets and checks that it publishes exactly two
    // interfaces with the expected ids and usages. It then opens both interfaces through the
    // program's stack, checks that a second opener is refused, and runs 20 rounds of exchanges
    // against the simulator's own tally.
    void enumerationAndExchanges()
    {
        const QString serial = EvmSimProcess::uniqueSerial("main");
        EvmSimProcess sim(SimPath);
        // If starting fails, the simulator's captured output becomes the failure message.
        QVERIFY2(sim.start({"--serial", serial, "--packet-interval-us", "0"}), sim.output().constData());

        QList<HidComDeviceInfo> found = interfacesOf(serial);
        QCOMPARE(found.size(), 2);
        // Sorting by interface number lines the list up with the arrays below, which put the
        // control interface first; the comparison of interface numbers in the loop confirms that
        // order.
        std::sort(found.begin(), found.end(), [](const HidComDeviceInfo& a, const HidComDeviceInfo& b) {
            return a.interfaceNumber() < b.interfaceNumber();
        });
        const int interfaces[] = {EVM_CONTROL_INTERFACE, EVM_MODULE_INTERFACE};
        const int usages[] = {EVM_CONTROL_USAGE, EVM_MODULE_USAGE};
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(found[i].vendorId(), EVM_USB_VENDOR_ID);
            QCOMPARE(found[i].productId(), EVM_USB_PRODUCT_ID);
            QCOMPARE(found[i].usagePage(), int(EVM_USAGE_PAGE));
            QCOMPARE(found[i].usage(), usages[i]);
            QCOMPARE(found[i].interfaceNumber(), interfaces[i]);
        }

        Channel control(serial, EVM_CONTROL_INTERFACE);
        Channel module(serial, EVM_MODULE_INTERFACE);
        QVERIFY2(control.stream.open(), qPrintable(chain(control.stream.error())));
        QVERIFY2(module.stream.open(), qPrintable(chain(module.stream.error())));
        QCOMPARE(control.driver.deviceInfo().interfaceNumber(), EVM_CONTROL_INTERFACE);
        QCOMPARE(module.driver.deviceInfo().usage(), int(EVM_MODULE_USAGE));
        QCOMPARE(control.driver.updateDeviceState(), 4);

        // The interface is this process's now; nobody else gets it.
        Channel intruder(serial, EVM_MODULE_INTERFACE);
        // A second driver on an interface this process already holds must fail to open, and it
        // reports hid status 2.
        QVERIFY(!intruder.driver.open());
        QCOMPARE(intruder.driver.error().localMessage(),
                 QStringLiteral("Open failed with hid status 2 [Channel not open]"));

        // Enough exchanges for the sequence numbers to wrap on both interfaces.
        QByteArray firmware;
        // Each round makes one firmware query on the control interface and a firmware query plus a
        // results query on the module interface. The control answer must be 3 bytes and identical
        // in every round, measured against the answer from the first round.
        for (int i = 0; i < 20; ++i) {
            AnswerProbe controlFirmware = AnswerProbe::firmwareNumber();
            QVERIFY2(control.stream.execute(&controlFirmware), qPrintable(chain(control.stream.error())));
            QVERIFY(!controlFirmware.error().isError());
            QCOMPARE(controlFirmware.answer.size(), 3);
            // A default QByteArray is null, so only the first round stores the reference answer.
            if (firmware.isNull())
                firmware = controlFirmware.answer;
            QCOMPARE(controlFirmware.answer, firmware);

            AnswerProbe moduleFirmware = AnswerProbe::firmwareNumber();
            QVERIFY2(module.stream.execute(&moduleFirmware), qPrintable(chain(module.stream.error())));
            QCOMPARE(moduleFirmware.answer.size(), 3);

            AnswerProbe results = AnswerProbe::results();
            QVERIFY2(module.stream.execute(&results), qPrintable(chain(module.stream.error())));
            QVERIFY2(!results.error().isError(), qPrintable(chain(results.error())));
            QVERIFY(results.answer.size() >= AnswerProbe::MinResultsSize);
            // A results answer may be shorter than the full ResultsSize but never shorter than
            // MinResultsSize.
            QVERIFY(results.answer.size() <= int(AnswerProbe::ResultsSize));
        }
        QVERIFY(control.stream.close());
        QVERIFY(module.stream.close());
        // stop() returns the simulator's tally of answers per command code. The code 0x0F, the one
        // the fault options aim at result frames, must show 20, one per round.
        const QMap<int, qulonglong> answered = sim.stop();
        // An empty tally line means the simulator never reported before exiting; its output then
        // explains why.
        QVERIFY2(!sim.answeredLine().isEmpty(), sim.output().constData());
        QCOMPARE(answered.value(0x0F), 20ull);
    }

    // Each row names simulator options and what the second results exchange must produce. That
    // covers whether execute succeeds, text expected in the stream's and the command's error
    // chains, and whether failure only shows after the read timeout. Faults that leave the answer
    // incomplete (wrong sequence, truncation, drops) wait out the timeout. Complete but malformed
    // answers fail at once. A bad status reaches only the command, and the stream reports success.
    void faults_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("executes");       // the stream reports success
        QTest::addColumn<QString>("streamError"); // expected in the stream's error chain
        QTest::addColumn<QString>("objectError"); // expected in the command's error chain
        QTest::addColumn<bool>("waitsForTimeout");

        const QString noAnswer = QStringLiteral("Read from device did not succeed [Receive failed]");
        QTest::newRow("wrong sequence") << QStringList{"--fault-seq"} << false << noAnswer << noAnswer << true;
        QTest::newRow("wrong protocol") << QStringList{"--fault-protocol"} << false << "Received wrong protocol"
                                        << "Received wrong protocol" << false;
        QTest::newRow("answer too long") << QStringList{"--fault-oversize"} << false
                                         << "Deserialize size is bigger than expected"
                                         << "Deserialize size is bigger than expected" << false;
        QTest::newRow("answer cut short") << QStringList{"--fault-truncate"} << false << noAnswer << noAnswer << true;
        QTest::newRow("status 3") << QStringList{"--fault-status", "3"} << true << QString()
                                  << "The rx/tx size is out of allowed range." << false;
        QTest::newRow("status -3") << QStringList{"--fault-status", "-3"} << true << QString()
                                   << "Firmware error occured" << false;
        QTest::newRow("packets dropped") << QStringList{"--fault-drop", "4"} << false << noAnswer << noAnswer << true;
    }

    void faults()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, executes);
        QFETCH(QString, streamError);
        QFETCH(QString, objectError);
        QFETCH(bool, waitsForTimeout);
        // Kept short so that rows which wait for the timeout stay quick.
        const int readTimeout = 600;
        // Only the second result frame is spoiled; firmware numbers stay clean,
        // so recovery can be checked on the same stream.
        const QString serial = EvmSimProcess::uniqueSerial("fault");
        EvmSimProcess sim(SimPath);
        // The fault options from the row come last, after the serial, pacing and targeting
        // options.
        QVERIFY2(sim.start(QStringList{"--serial", serial, "--packet-interval-us", "0", "--fault-only", "0f",
                                       "--fault-after", "1"}
                           + options),
                 sim.output().constData());
        Channel module(serial, EVM_MODULE_INTERFACE, readTimeout);
        QVERIFY2(module.stream.open(), qPrintable(chain(module.stream.error())));

        // This first, clean results exchange proves the channel works and uses up the one frame
        // left unspoiled.
        AnswerProbe clean = AnswerProbe::results();
        QVERIFY(module.stream.execute(&clean));
        QVERIFY(clean.answer.size() >= AnswerProbe::MinResultsSize);

        AnswerProbe spoiled = AnswerProbe::results();
        QElapsedTimer clock;
        clock.start();
        // Only the spoiled exchange is timed.
        QCOMPARE(module.stream.execute(&spoiled), executes);
        const qint64 elapsed = clock.elapsed();
        // An empty streamError, as in the status rows, skips the stream check.
        if (!streamError.isEmpty())
            QVERIFY2(chain(module.stream.error()).contains(streamError), qPrintable(chain(module.stream.error())));
        QVERIFY2(chain(spoiled.error()).contains(objectError), qPrintable(chain(spoiled.error())));
        // With 600 ms, a timeout row must take between 580 and 1599 ms, which allows timer slack.
        // Every other row must finish under 600 ms, which proves it did not wait for the read
        // timeout.
        if (waitsForTimeout)
            QVERIFY2(elapsed >= readTimeout - 20 && elapsed < readTimeout + 1000, QByteArray::number(elapsed));
        else
            QVERIFY2(elapsed < readTimeout, QByteArray::number(elapsed));

        // Nothing of the spoiled answer leaks into the next exchange.
        for (int i = 0; i < 3; ++i) {
            // Three clean firmware queries afterwards show that no stale bytes of the spoiled
            // answer shift later answers.
            AnswerProbe firmware = AnswerProbe::firmwareNumber();
            QVERIFY2(module.stream.execute(&firmware), qPrintable(chain(module.stream.error())));
            QVERIFY2(!firmware.error().isError(), qPrintable(chain(firmware.error())));
            QCOMPARE(firmware.answer.size(), 3);
        }
        // None of these faults may close the driver.
        QVERIFY(module.driver.isOpen());
    }

    void unplugAndReplug()
    {
        const QString serial = EvmSimProcess::uniqueSerial("unplug");
        EvmSimProcess sim(SimPath);
        // Unplugged by the fault after the first answer; plugged in again only
        // when the checks below are done, however long they take.
        QVERIFY2(sim.start({"--serial", serial, "--packet-interval-us", "0", "--fault-disconnect-after", "1"}),
                 sim.output().constData());
        // A read timeout of 500 ms.
        Channel control(serial, EVM_CONTROL_INTERFACE, 500);
        QVERIFY(control.stream.open());

        AnswerProbe before = AnswerProbe::firmwareNumber();
        QVERIFY(control.stream.execute(&before));
        // The first answer was the last before the module went away.
        QVERIFY(sim.waitForLine("nimbus-evm-sim: unplugged", 1));
        // Up to 2 s for both of the serial's interfaces to disappear from the listing.
        // updateDeviceState then gives 2, where an open, present module gave 4.
        QVERIFY(waitForInterfaces(serial, 0, 2000));
        QCOMPARE(control.driver.updateDeviceState(), 2);

        AnswerProbe lost = AnswerProbe::firmwareNumber();
        QElapsedTimer clock;
        clock.start();
        // Execute must fail in under a second, report "Channel not open" in its chain, and leave
        // both the driver and the stream closed.
        QVERIFY(!control.stream.execute(&lost));
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY2(chain(control.stream.error()).contains("Channel not open"), qPrintable(chain(control.stream.error())));
        QVERIFY(!control.driver.isOpen());
        QVERIFY(!control.stream.isOpen());
        // Opening fails cleanly while the module is away.
        QVERIFY(!control.stream.open());
        QVERIFY2(chain(control.stream.error()).contains("Could not find the given device"),
                 qPrintable(chain(control.stream.error())));

        QVERIFY(sim.plugIn());
        QVERIFY(waitForInterfaces(serial, 2, 5000));
        // Another program on this machine may look at the returning module
        // for a moment; it is ours once that has passed.
        bool reopened = false;
        // Up to 30 attempts, 100 ms apart, which is about 3 s.
        for (int tries = 0; tries < 30 && !reopened; ++tries) {
            reopened = control.stream.open();
            if (!reopened)
                QThread::msleep(100);
        }
        QVERIFY2(reopened, qPrintable(chain(control.stream.error())));
        AnswerProbe after = AnswerProbe::firmwareNumber();
        QVERIFY2(control.stream.execute(&after), qPrintable(chain(control.stream.error())));
        // The module after replugging answers exactly as it did before.
        QCOMPARE(after.answer, before.answer);
    }

    void moduleVanishesWhileAnswerIsAwaited()
    {
        // Killed outright: no withdrawal, its entries stay behind.
        const QString serial = EvmSimProcess::uniqueSerial("kill");
        EvmSimProcess sim(SimPath);
        // Packets are spaced 1000 µs apart, so the answer trickles out and the kill can land while
        // it is still arriving.
        QVERIFY(sim.start({"--serial", serial, "--packet-interval-us", "1000"}));
        Channel module(serial, EVM_MODULE_INTERFACE, 5000);
        QVERIFY(module.stream.open());
        QCOMPARE(interfacesOf(serial).size(), 2);

        // A raw five-byte request goes straight through txBuffer and flush, bypassing ComStream,
        // so the reads below see the driver's own error.
        QByteArray request("\x0F\x00\x00\x02\xF1", 5);
        QVERIFY(module.driver.txBuffer(reinterpret_cast<unsigned char*>(request.data()), 5));
        QVERIFY(module.driver.flush());
        sim.kill();
        QByteArray header(5, 0);
        QByteArray payload(753, 0);
        QElapsedTimer clock;
        clock.start();
        // The answer may have arrived before the end; then the next read fails.
        bool ok = module.driver.rxBuffer(reinterpret_cast<unsigned char*>(header.data()), 5)
                  && module.driver.rxBuffer(reinterpret_cast<unsigned char*>(payload.data()), 753)
                  && module.driver.rxBuffer(reinterpret_cast<unsigned char*>(header.data()), 1);
        QVERIFY(!ok);
        // Even with a 5000 ms read timeout, the failure must come within 2 s: the driver notices
        // the vanished process instead of waiting out its timeout.
        QVERIFY2(clock.elapsed() < 2000, QByteArray::number(clock.elapsed()));
        QVERIFY(chain(module.driver.error()).contains("Receive failed"));
        // The killed process left its entries behind, yet enumeration lists none of them.
        QVERIFY(interfacesOf(serial).isEmpty());
        QCOMPARE(module.driver.updateDeviceState(), 2);
    }
};

QTEST_GUILESS_MAIN(TestHidSimulator)
#include "tst_hidsimulator.moc"
