// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's sensor operations end to end against the simulated
// module (nimbus-evm-sim, NIMBUS_EVM_SIM_PATH): commands the sensor refuses,
// calibration that takes longer than an ordinary exchange, the configuration
// bytes the sensor receives from the controls, and the module going away in
// the middle of a sequence or a calibration. The simulator's status file
// tells what the sensor received; SIGUSR1/SIGUSR2 unplug and plug it in.

#include "evmsimprocess.h"
#include "mainwindow.h"

#include "Communication/comstream.h"
#include "controls/kelstatusfield.h"
#include "hidcomdriver.h"
#include "logwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

constexpr int ActivationTimeoutMs = 30000;
constexpr int FrameTimeoutMs = 15000;

// Every "#ERR;" line of a log window text.
QStringList errorLines(const QString& log)
{
    QStringList lines;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("#ERR;")))
            lines << line.trimmed();
    }
    return lines;
}

} // namespace

class TestSensorOperations : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void refusedCommandIsReportedAndTheLoopGoesOn_data();
    void refusedCommandIsReportedAndTheLoopGoesOn();
    void calibrateAndClearTakeTheirTime();
    void targetConfigurationFollowsTheControls();
    void interruptConfigurationFollowsTheControls();
    void losingTheModuleDuringASequence();
    void losingTheModuleDuringACalibration();

private:
    bool startModule(const QString& deviceType, const QString& variantName, const QStringList& moreArguments = {});
    bool waitForCycles(int cycles);

    template <typename T>
    T* child(const QString& name) const
    {
        T* widget = itsWindow->findChild<T*>(name);
        if (!widget)
            qWarning("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
        return widget;
    }
    QString deviceTypeText() const { return child<KelStatusField>(QStringLiteral("sfDeviceType"))->text(); }
    void setRunning(bool run) { child<QCheckBox>(QStringLiteral("cbContinuousMode"))->setChecked(run); }
    KelHid::HidComDriver* moduleDriver()
    {
        KelCore::Communication::ComStream* stream = itsWindow->controlLogic().moduleStream();
        return stream ? dynamic_cast<KelHid::HidComDriver*>(stream->comDriver()) : nullptr;
    }
    // The last target or interrupt configuration the sensor received.
    QByteArray received(const char* which) const { return QByteArray::fromHex(itsSimulator->status(which)); }
    QStringList errors() const { return errorLines(itsWindow->logWindow()->text()); }

    std::unique_ptr<EvmSimProcess> itsSimulator;
    std::unique_ptr<MainWindow> itsWindow;
    int itsCycles = 0;
};

void TestSensorOperations::cleanup()
{
    itsWindow.reset();
    itsSimulator.reset();
}

bool TestSensorOperations::startModule(const QString& deviceType, const QString& variantName,
                                       const QStringList& moreArguments)
{
    itsSimulator = std::make_unique<EvmSimProcess>(QStringLiteral(NIMBUS_EVM_SIM_PATH));
    if (!itsSimulator->start(QStringList{QStringLiteral("--device-type"), deviceType} + moreArguments))
        return false;
    itsCycles = 0;
    itsWindow = std::make_unique<MainWindow>();
    // Every cycle of the loop is a click of the hidden start button.
    connect(child<QPushButton>(QStringLiteral("pbStart")), &QPushButton::clicked, this, [this] { ++itsCycles; });
    itsWindow->show();
    return QTest::qWaitFor([&] { return deviceTypeText() == variantName; }, ActivationTimeoutMs);
}

bool TestSensorOperations::waitForCycles(int cycles)
{
    const int target = itsCycles + cycles;
    return QTest::qWaitFor([&] { return itsCycles >= target; }, FrameTimeoutMs);
}

void TestSensorOperations::refusedCommandIsReportedAndTheLoopGoesOn_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("line");

    // Whatever status the sensor answers, the command's own error is the
    // firmware error (code 2) around the status error.
    QTest::newRow("results") << "0f"
                             << "#ERR;Get results. Command failed. Error code: 2";
    QTest::newRow("reference histogram") << "01"
                                         << "#ERR;Get reference histogram. Command failed. Error code: 2";
    QTest::newRow("target configuration") << "07"
                                          << "#ERR;Set target configuration. Command failed. Error code: 2";
}

void TestSensorOperations::refusedCommandIsReportedAndTheLoopGoesOn()
{
    QFETCH(QString, protocol);
    QFETCH(QString, line);

    QVERIFY(
        startModule(QStringLiteral("a"), QStringLiteral("NimbusA"),
                    {QStringLiteral("--fault-only"), protocol, QStringLiteral("--fault-status"), QStringLiteral("4")}));
    // Only the reference histogram on the main tab (3 x 3: one channel).
    child<QCheckBox>(QStringLiteral("cbLongRange"))->setChecked(false);
    child<QSpinBox>(QStringLiteral("sbThreshold"))->setValue(7);
    setRunning(true);
    QTRY_VERIFY_WITH_TIMEOUT(errors().count(line) >= 1, FrameTimeoutMs);

    // The loop goes on: more cycles, and the failing command keeps being
    // tried (the configuration again on the next change).
    const int failures = errors().count(line);
    QVERIFY(waitForCycles(10));
    child<QSpinBox>(QStringLiteral("sbThreshold"))->setValue(8);
    QTRY_VERIFY_WITH_TIMEOUT(errors().count(line) > failures, FrameTimeoutMs);
    // Nothing else failed, and what the sensor did answer is shown.
    const QStringList all = errors();
    QCOMPARE(all.count(line), all.size());
    if (protocol != QLatin1String("0f"))
        QTRY_VERIFY_WITH_TIMEOUT(child<QLineEdit>(QStringLiteral("leMeasureDistance0"))->text().toInt() > 0,
                                 FrameTimeoutMs);
    setRunning(false);

    const QMap<int, qulonglong> answered = itsSimulator->stop();
    QVERIFY(answered.value(protocol.toInt(nullptr, 16)) >= 2);
    QVERIFY(answered.value(0x0F) >= 10);
}

void TestSensorOperations::calibrateAndClearTakeTheirTime()
{
    // Longer than the ordinary read timeout, shorter than the long one.
    QVERIFY(startModule(QStringLiteral("b"), QStringLiteral("NimbusB"),
                        {QStringLiteral("--calibration-ms"), QStringLiteral("2500")}));
    KelHid::HidComDriver* driver = moduleDriver();
    QVERIFY(driver);
    const int ordinaryTimeout = driver->readTimeout();
    QCOMPARE(ordinaryTimeout, KelHid::HidComDriver::DefaultTimeout);
    setRunning(true);
    QVERIFY(waitForCycles(3));
    auto* led = child<QCheckBox>(QStringLiteral("ledCalibration"));

    child<QPushButton>(QStringLiteral("pbClearCalibration"))->click();
    QCOMPARE(itsWindow->statusBar()->currentMessage(), QStringLiteral("Calibration cleared."));
    QVERIFY(!led->isChecked());
    QCOMPARE(itsSimulator->status("calibration"), QByteArray("idle"));

    QElapsedTimer clock;
    clock.start();
    child<QPushButton>(QStringLiteral("pbNewCalibration"))->click();
    const qint64 took = clock.elapsed();
    QVERIFY2(took >= 2500, QByteArray::number(took));
    QVERIFY2(took > ordinaryTimeout, QByteArray::number(took));
    QCOMPARE(itsWindow->statusBar()->currentMessage(), QStringLiteral("Calibration initialized."));
    QVERIFY(led->isChecked());
    QCOMPARE(itsSimulator->status("calibration"), QByteArray("idle"));
    QCOMPARE(errors(), QStringList());
    // The ordinary timeouts are back and the loop runs on.
    QCOMPARE(driver->readTimeout(), ordinaryTimeout);
    QVERIFY(itsWindow->measurementLoop().isRunning());
    QVERIFY(waitForCycles(3));
    setRunning(false);

    const QMap<int, qulonglong> answered = itsSimulator->stop();
    QCOMPARE(answered.value(0x09), 2ull);
}

void TestSensorOperations::targetConfigurationFollowsTheControls()
{
    QVERIFY(startModule(QStringLiteral("c"), QStringLiteral("NimbusC")));
    auto* pixels = child<QComboBox>(QStringLiteral("cbPixels"));
    pixels->setCurrentIndex(pixels->findText(QStringLiteral("4 x 4")));
    QByteArray bytes = received("target_configuration");
    QCOMPARE(bytes.size(), 13);
    QCOMPARE(int(bytes[7]), 4); // rows
    QCOMPARE(int(bytes[8]), 4); // columns
    QCOMPARE(int(bytes[9]), 7); // the first 4 x 4 map, "41°x52°"

    child<QComboBox>(QStringLiteral("cbMapID"))->setCurrentIndex(3); // "33°x42°, Narrow"
    QCOMPARE(int(received("target_configuration")[9]), 13);
    child<QComboBox>(QStringLiteral("cbRange"))->setCurrentIndex(0);
    QCOMPARE(int(received("target_configuration")[1]), 0);
    child<QSpinBox>(QStringLiteral("sbIterations"))->setValue(1234);
    QCOMPARE(received("target_configuration").mid(2, 4).toHex(), QByteArray("00481300")); // 1234 x 1024
    child<QSpinBox>(QStringLiteral("sbThreshold"))->setValue(20);
    QCOMPARE(int(received("target_configuration")[6]), 20);
    child<QCheckBox>(QStringLiteral("cbLongRange"))->setChecked(true);
    QCOMPARE(int(received("target_configuration")[0]), 1);
    child<QCheckBox>(QStringLiteral("cbLongReference"))->setChecked(true);
    child<QCheckBox>(QStringLiteral("cbLongRange"))->setChecked(false);
    QCOMPARE(int(received("target_configuration")[0]), 1); // the reference histogram still needs them
    child<QCheckBox>(QStringLiteral("cbEnableShortRangeMode"))->setChecked(true);
    QCOMPARE(received("target_configuration").toHex(), QByteArray("0100004813001404040d000100"));

    // The de-scattering box changes nothing the sensor gets: byte 10 stays 0.
    child<QCheckBox>(QStringLiteral("cbEnableDescattering"))->setChecked(true);
    child<QSpinBox>(QStringLiteral("sbThreshold"))->setValue(21);
    QCOMPARE(received("target_configuration").toHex(), QByteArray("0100004813001504040d000100"));
    QCOMPARE(errors(), QStringList());
}

void TestSensorOperations::interruptConfigurationFollowsTheControls()
{
    QVERIFY(startModule(QStringLiteral("b"), QStringLiteral("NimbusB")));
    auto* pixels = child<QComboBox>(QStringLiteral("cbPixels"));
    pixels->setCurrentIndex(pixels->findText(QStringLiteral("4 x 4")));
    auto* tabs = child<QTabWidget>(QStringLiteral("tabWidget"));

    // In the interrupt tab the mask holds the checked zones by storage slot:
    // all sixteen of 4 x 4 are slots 0..7 and 9..16.
    tabs->setCurrentIndex(tabs->indexOf(child<QWidget>(QStringLiteral("tabInterrupt"))));
    QCOMPARE(received("interrupt_configuration").mid(6).toHex(), QByteArray("fffe01"));
    child<QSpinBox>(QStringLiteral("sbInterruptMinimumDistance"))->setValue(100);
    child<QSpinBox>(QStringLiteral("sbInterruptMaximumDistance"))->setValue(2000);
    child<QSpinBox>(QStringLiteral("sbInterruptPersistance"))->setValue(3);
    QCOMPARE(received("interrupt_configuration").left(6).toHex(), QByteArray("6400d0070300"));
    // Only zones 0 and 8 left: slots 0 and 9.
    for (int box = 1; box < 16; ++box) {
        if (box != 8)
            child<QCheckBox>(QStringLiteral("cbPixel%1").arg(box, 2, 10, QLatin1Char('0')))->setChecked(false);
    }
    QCOMPARE(received("interrupt_configuration").toHex(), QByteArray("6400d0070300010200"));

    // Leaving the tab lets every zone interrupt again, without persistence.
    tabs->setCurrentIndex(0);
    QCOMPARE(received("interrupt_configuration").toHex(), QByteArray("6400d0070000ffffff"));
    QCOMPARE(errors(), QStringList());
}

void TestSensorOperations::losingTheModuleDuringASequence()
{
    QVERIFY(startModule(QStringLiteral("a"), QStringLiteral("NimbusA")));
    child<QSpinBox>(QStringLiteral("sbSamples"))->setValue(1000);
    child<QPushButton>(QStringLiteral("pbSequence"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(itsWindow->measurementLoop().pendingMeasurements() <= 997, FrameTimeoutMs);

    QVERIFY(itsSimulator->unplug());
    QTRY_COMPARE_WITH_TIMEOUT(deviceTypeText(), QStringLiteral("-"), ActivationTimeoutMs);
    // The sequence is over: nothing pending, the controls back on the next tick.
    QCOMPARE(itsWindow->measurementLoop().pendingMeasurements(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(child<QWidget>(QStringLiteral("pbarSequence"))->isHidden(), FrameTimeoutMs);
    QVERIFY(!child<QWidget>(QStringLiteral("pbSequence"))->isHidden());
    QVERIFY(!child<QWidget>(QStringLiteral("sbSamples"))->isHidden());
    QVERIFY(!child<QWidget>(QStringLiteral("cbContinuousMode"))->isHidden());

    // Plugged in again, a new sequence runs to its end.
    QVERIFY(itsSimulator->plugIn());
    QTRY_COMPARE_WITH_TIMEOUT(deviceTypeText(), QStringLiteral("NimbusA"), ActivationTimeoutMs);
    itsWindow->logWindow()->on_pbClearErrorLog_clicked();
    child<QSpinBox>(QStringLiteral("sbSamples"))->setValue(3);
    child<QPushButton>(QStringLiteral("pbSequence"))->click();
    QCOMPARE(itsWindow->measurementLoop().pendingMeasurements(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(itsWindow->measurementLoop().pendingMeasurements(), 0, FrameTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(child<QWidget>(QStringLiteral("pbarSequence"))->isHidden(), FrameTimeoutMs);
    QCOMPARE(errors(), QStringList());
}

void TestSensorOperations::losingTheModuleDuringACalibration()
{
    // A calibration far longer than any timeout: only the unplug ends it.
    QVERIFY(startModule(QStringLiteral("b"), QStringLiteral("NimbusB"),
                        {QStringLiteral("--calibration-ms"), QStringLiteral("600000")}));
    KelHid::HidComDriver* driver = moduleDriver();
    QVERIFY(driver);
    setRunning(true);
    QVERIFY(waitForCycles(3));

    QSignalSpy deactivated(&itsWindow->controlLogic(), &ControlLogic::tofModuleDeactivated);
    QSignalSpy activated(&itsWindow->controlLogic(), &ControlLogic::tofModuleActivated);

    // The window's thread is inside the calibration; another one pulls the plug.
    const EvmSimProcess* simulator = itsSimulator.get();
    bool sawCalibration = false;
    std::thread unplugger([simulator, &sawCalibration] {
        sawCalibration = simulator->waitForStatus("calibration", "running", 60000);
        simulator->requestUnplug();
    });
    QElapsedTimer clock;
    clock.start();
    child<QPushButton>(QStringLiteral("pbNewCalibration"))->click();
    const qint64 took = clock.elapsed();
    unplugger.join();
    QVERIFY(sawCalibration);
    QVERIFY(itsSimulator->waitForLine("nimbus-evm-sim: unplugged", 1));
    // Ended by the loss, not by a timeout: the long read timeout is 5 s.
    QVERIFY2(took < MainWindow::LongOperationTimeoutMs, QByteArray::number(took));

    QVERIFY2(errors().contains(QStringLiteral("#ERR;Retrieve calibration data. Command execution failed.")),
             qPrintable(itsWindow->logWindow()->text()));
    QVERIFY(!child<QCheckBox>(QStringLiteral("ledCalibration"))->isChecked());
    QCOMPARE(driver->readTimeout(), KelHid::HidComDriver::DefaultTimeout);
    QVERIFY(itsWindow->measurementLoop().isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(deviceTypeText(), QStringLiteral("-"), ActivationTimeoutMs);

    // Back again, it measures.
    QVERIFY(itsSimulator->plugIn());
    QTRY_COMPARE_WITH_TIMEOUT(deviceTypeText(), QStringLiteral("NimbusB"), ActivationTimeoutMs);
    itsWindow->logWindow()->on_pbClearErrorLog_clicked();
    child<QLineEdit>(QStringLiteral("leMeasureDistance0"))->clear();
    setRunning(true);
    QVERIFY(waitForCycles(5));
    QTRY_VERIFY_WITH_TIMEOUT(child<QLineEdit>(QStringLiteral("leMeasureDistance0"))->text().toInt() > 0,
                             FrameTimeoutMs);
    setRunning(false);
    QCOMPARE(errors(), QStringList());
    // One loss and one return. The module plugged in again at once must not
    // come back on the module side before the control side has seen it go:
    // that side's late loss would stop the measurement just started.
    QCOMPARE(deactivated.count(), 1);
    QCOMPARE(activated.count(), 1);
}

QTEST_MAIN(TestSensorOperations)
#include "tst_sensoroperations.moc"
