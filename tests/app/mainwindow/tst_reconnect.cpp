// SPDX-License-Identifier: GPL-3.0-or-later
// The main window losing the simulated module (nimbus-evm-sim,
// NIMBUS_EVM_SIM_PATH) and getting it back: a replug at several moments after
// the window noticed the loss re-activates and re-configures the module, and
// every answer fault of the simulator shows as "#ERR;" lines or a logged
// deactivation, never freezes the window for more than about one read
// timeout, and is over once the fault stops.

#include "evmsimprocess.h"
#include "freezeprobe.h"
#include "mainwindow.h"

#include "Communication/nodestatemanager.h"
#include "controls/kelstatusfield.h"
#include "hidcomdriver.h"
#include "logwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

constexpr int ActivationTimeoutMs = 30000;
constexpr int FrameTimeoutMs = 15000;
// One read timeout of the module channel and some room for the rest of a
// pass: the window never waits for the module twice in a row. Measured as
// the time the window's thread itself held its event loop, without the time
// a busy machine kept it from a processor (FreezeProbe).
constexpr qint64 LongestFreezeMs = 1300;
const QString LossLine = QStringLiteral("Module deactivated: ");

// The scene is a wall about 2 m away with a person in front of it; every zone
// sees one of them, nothing is nearer than half a metre or beyond 3.5 m.
constexpr int NearestSceneMm = 500;
constexpr int FarthestSceneMm = 3500;

} // namespace

class TestReconnect : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void replugReactivatesAndReconfigures_data();
    void replugReactivatesAndReconfigures();
    void answerFaultsAreReportedAndOutlived_data();
    void answerFaultsAreReportedAndOutlived();

private:
    bool startModule(const QStringList& moreArguments = {});
    template <typename T>
    T* child(const char* name) const
    {
        return itsWindow->findChild<T*>(QLatin1String(name));
    }
    QString deviceTypeText() const { return child<KelStatusField>("sfDeviceType")->text(); }
    QStringList logLines() const { return itsWindow->logWindow()->text().split(QLatin1Char('\n')); }
    int linesStartingWith(const QString& start) const
    {
        const QStringList lines = logLines();
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); }));
    }
    // Selects the zone mode and runs continuously, as the user does after an activation.
    void measure(const QString& zoneMode);
    // The last frame shows the scene in every zone of the zone mode.
    bool showsTheScene() const;

    std::unique_ptr<EvmSimProcess> itsSimulator;
    std::unique_ptr<MainWindow> itsWindow;
};

void TestReconnect::cleanup()
{
    itsWindow.reset();
    itsSimulator.reset();
}

bool TestReconnect::startModule(const QStringList& moreArguments)
{
    itsSimulator = std::make_unique<EvmSimProcess>(QStringLiteral(NIMBUS_EVM_SIM_PATH));
    if (!itsSimulator->start(QStringList{QStringLiteral("--device-type"), QStringLiteral("c")} + moreArguments))
        return false;
    itsWindow = std::make_unique<MainWindow>();
    itsWindow->show();
    return QTest::qWaitFor([&] { return deviceTypeText() == QLatin1String("NimbusC"); }, ActivationTimeoutMs);
}

void TestReconnect::measure(const QString& zoneMode)
{
    auto* pixels = child<QComboBox>("cbPixels");
    const int index = pixels->findText(zoneMode);
    QVERIFY2(index >= 0, qPrintable(zoneMode));
    pixels->setCurrentIndex(index);
    child<QCheckBox>("cbContinuousMode")->setChecked(true);
}

bool TestReconnect::showsTheScene() const
{
    const GetResultsCommand& results = itsWindow->resultsCommand();
    if (!results.isResultValid())
        return false;
    const int zones = results.zoneColumns() * results.zoneRows();
    for (int zone = 0; zone < zones; ++zone) {
        const int distance = results.object0Distance(uint8_t(zone));
        if (results.object0Confidence(uint8_t(zone)) == 0 || distance < NearestSceneMm || distance > FarthestSceneMm)
            return false;
    }
    return zones > 0;
}

void TestReconnect::replugReactivatesAndReconfigures_data()
{
    QTest::addColumn<int>("delayMs");
    // The window's supervision checks every 500 ms: the module comes back
    // before the next check, at about the check, and after one or two.
    QTest::newRow("at once") << 0;
    QTest::newRow("100 ms") << 100;
    QTest::newRow("300 ms") << 300;
    QTest::newRow("600 ms") << 600;
}

void TestReconnect::replugReactivatesAndReconfigures()
{
    QFETCH(int, delayMs);
    QVERIFY(startModule());
    measure(QStringLiteral("8 x 8"));
    QTRY_VERIFY_WITH_TIMEOUT(showsTheScene(), FrameTimeoutMs);
    QSignalSpy deactivated(&itsWindow->controlLogic(), &ControlLogic::tofModuleDeactivated);
    QSignalSpy activated(&itsWindow->controlLogic(), &ControlLogic::tofModuleActivated);
    itsWindow->logWindow()->on_pbClearErrorLog_clicked();

    // Unplugged: the sensor loses its power and its configuration. The
    // window notices with the first exchange that fails.
    QVERIFY(itsSimulator->unplug());
    QVERIFY(itsSimulator->status("target_configuration").isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(linesStartingWith(QStringLiteral("#ERR;Get results.")) > 0 || deactivated.count() > 0,
                             FrameTimeoutMs);
    if (delayMs > 0)
        QTest::qWait(delayMs);
    QVERIFY(itsSimulator->plugIn());

    // The window went through a deactivation, said why, and activated the new module.
    QTRY_VERIFY_WITH_TIMEOUT(activated.count() > 0, ActivationTimeoutMs);
    QVERIFY(deactivated.count() > 0);
    QVERIFY2(linesStartingWith(LossLine) >= 1, qPrintable(itsWindow->logWindow()->text()));
    QTRY_VERIFY_WITH_TIMEOUT(deviceTypeText() == QLatin1String("NimbusC"), ActivationTimeoutMs);
    if (deviceTypeText() != QLatin1String("NimbusC")) {
        QString states;
        for (const char* name : {"CONTROL_HID", "CONTROL_STREAM", "MODULE_HID", "MODULE_STREAM"})
            states += QString::fromLatin1(name) + QLatin1Char('=')
                      + QString::number(itsWindow->controlLogic().stateManager(QString::fromLatin1(name))->lastState())
                      + QLatin1Char(' ');
        QFAIL(qPrintable(states + QString::number(activated.count()) + QLatin1Char('/')
                         + QString::number(deactivated.count()) + QLatin1Char('\n') + itsWindow->logWindow()->text()));
    }
    // The activation configured the sensor again.
    QTRY_VERIFY_WITH_TIMEOUT(!itsSimulator->status("target_configuration").isEmpty(), ActivationTimeoutMs);
    QVERIFY(!child<QCheckBox>("cbContinuousMode")->isChecked());

    // Measuring again in 8 x 8 shows the scene, not a misread power-on frame.
    measure(QStringLiteral("8 x 8"));
    QTRY_VERIFY_WITH_TIMEOUT(showsTheScene(), FrameTimeoutMs);
    child<QCheckBox>("cbContinuousMode")->setChecked(false);
    // One loss and one return. A module back on the module side before the
    // control side had seen it go would be lost a second time by that side's
    // late check, stopping the measurement just started.
    QCOMPARE(deactivated.count(), 1);
    QCOMPARE(activated.count(), 1);

    // The I2C configuration went out once per activation: the first and the one after the replug.
    const QMap<int, qulonglong> answered = itsSimulator->stop();
    QCOMPARE(answered.value(0x62), qulonglong(1 + activated.count()));
}

void TestReconnect::answerFaultsAreReportedAndOutlived_data()
{
    QTest::addColumn<QStringList>("fault");
    // Whether the module's supervision check fails too, so that the module is
    // deactivated (with a line saying why) instead of only its commands failing.
    QTest::addColumn<bool>("deactivates");

    // Results answers only (the supervision check keeps working): the cycle
    // reports each failure and carries on once the answers are sound again.
    // Two failures in a row show that; each one that times out costs a read
    // timeout and the rest after it.
    const QStringList results{QStringLiteral("--fault-only"),  QStringLiteral("0f"),
                              QStringLiteral("--fault-after"), QStringLiteral("10"),
                              QStringLiteral("--fault-until"), QStringLiteral("12")};
    QTest::newRow("results: wrong sequence") << results + QStringList{"--fault-seq"} << false;
    QTest::newRow("results: wrong protocol") << results + QStringList{"--fault-protocol"} << false;
    QTest::newRow("results: oversize") << results + QStringList{"--fault-oversize"} << false;
    QTest::newRow("results: truncated") << results + QStringList{"--fault-truncate"} << false;
    QTest::newRow("results: error status") << results + QStringList{"--fault-status", "-3"} << false;
    QTest::newRow("results: dropped packets") << results + QStringList{"--fault-drop", "3"} << false;
    // Faults of every answer start after 40 answered requests: the activation
    // takes about ten and the supervision two a second, so they start while
    // the window measures, after a second or so of it.
    // Every answer: multi-packet answers (results, histograms) time out while
    // the one-packet checks still pass. Eight of them: the checks' answers
    // count too, and a cycle's first failure may be a histogram's; some of
    // the rest must be results answers.
    QTest::newRow("all: truncated") << QStringList{"--fault-truncate", "--fault-after", "40", "--fault-until", "48"}
                                    << false;
    // Every answer, the checks too: the module is deactivated until the fault stops.
    QTest::newRow("all: wrong sequence") << QStringList{"--fault-seq", "--fault-after", "40", "--fault-until", "46"}
                                         << true;
    QTest::newRow("unplugged and back") << QStringList{"--fault-disconnect-after", "40", "--reconnect-after-ms", "300"}
                                        << true;
}

void TestReconnect::answerFaultsAreReportedAndOutlived()
{
    QFETCH(QStringList, fault);
    QFETCH(bool, deactivates);
    // 3 x 3 fetches histograms after the results: a cycle of many exchanges.
    QVERIFY(startModule(fault));
    FreezeProbe probe;
    probe.start();
    QSignalSpy activated(&itsWindow->controlLogic(), &ControlLogic::tofModuleActivated);
    itsWindow->logWindow()->on_pbClearErrorLog_clicked();
    measure(QStringLiteral("3 x 3"));

    // The fault shows: failed commands or a deactivation with its reason.
    if (deactivates) {
        QTRY_VERIFY_WITH_TIMEOUT(linesStartingWith(LossLine) > 0, ActivationTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(activated.count() > 0, ActivationTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(deviceTypeText(), QStringLiteral("NimbusC"), ActivationTimeoutMs);
        measure(QStringLiteral("3 x 3"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(linesStartingWith(QStringLiteral("#ERR;Get results.")) > 0, ActivationTimeoutMs);
        QCOMPARE(linesStartingWith(LossLine), 0);
    }

    // Once the fault stops, the frames show the scene again: a poll without
    // a new error line and with the scene in every zone.
    const auto recovered = [this] {
        if (linesStartingWith(QStringLiteral("#ERR;")) > 0) {
            itsWindow->logWindow()->on_pbClearErrorLog_clicked();
            return false;
        }
        return showsTheScene();
    };
    QTRY_VERIFY_WITH_TIMEOUT(recovered(), ActivationTimeoutMs);
    itsWindow->logWindow()->on_pbClearErrorLog_clicked();
    // Five more cycles, counted rather than slept for: none of them fails.
    QSignalSpy cycles(&itsWindow->measurementCycle(), &MeasurementCycle::cycleFinished);
    QTRY_VERIFY_WITH_TIMEOUT(cycles.count() >= 5, FrameTimeoutMs);
    QVERIFY2(linesStartingWith(QStringLiteral("#ERR;")) == 0, qPrintable(itsWindow->logWindow()->text()));
    QVERIFY(child<QCheckBox>("cbContinuousMode")->isChecked());
    QVERIFY(probe.ticks() > 0);
    QVERIFY2(
        probe.longestMs() <= LongestFreezeMs,
        qPrintable(QStringLiteral("%1 ms held, longest gap %2 ms").arg(probe.longestMs()).arg(probe.longestGapMs())));
}

QTEST_MAIN(TestReconnect)
#include "tst_reconnect.moc"
