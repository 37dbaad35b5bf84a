// SPDX-License-Identifier: GPL-3.0-or-later
// The "Telegram Trace" window of the program. Against the simulated module
// (nimbus-evm-sim, NIMBUS_EVM_SIM_PATH, a process of its own): 5 s of
// continuous 8 x 8 measurement recorded with the sensor commands' filter
// hold one request and one response telegram per exchange, and replaying
// the file to a fresh module makes it answer the same commands (its own
// "answered:" counts). Without a module: the filters, the viewers following
// the window, and replays that cannot start.

#include "mainwindow.h"
#include "tracepanel.h"
#include "tracewindow.h"

#include "Communication/commandinfo.h"
#include "Communication/commandmanager.h"
#include "Tracing/traceplayer.h"
#include "Tracing/tracer.h"
#include "Tracing/tracerecorder.h"
#include "Tracing/traceviewer.h"
#include "Tracing/traceviewermodel.h"
#include "controllogic.h"
#include "controls/kelstatusfield.h"
#include "intents/intentmanager.h"
#include "sensorcommandset.h"

#include "evmsimprocess.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include <memory>

using KelCore::Communication::CommandInfo;
using KelCore::Communication::CommandManager;
using KelCore::Tracing::TracePlayer;
using KelCore::Tracing::TraceViewerModel;

namespace {

constexpr int ActivationTimeoutMs = 30000;
// Frames a recording of continuous measurement holds at least.
constexpr int RecordedFrames = 30;

struct Telegram
{
    QString name;
    QString type;
    uint32_t trace;
};

QList<Telegram> readTrace(const QString& fileName, bool* complete)
{
    QList<QString> texts;
    *complete = TracePlayer::readTelegrams(fileName, &texts);
    QList<Telegram> telegrams;
    for (const QString& text : texts) {
        std::unique_ptr<CommandInfo> info(CommandManager::instance()->convertToCommandInfo(text));
        if (!info) {
            telegrams << Telegram{QStringLiteral("(broken)"), QString(), 0};
            continue;
        }
        telegrams << Telegram{info->name, info->getPropertyValue(QStringLiteral("TelegramType")),
                              info->getPropertyValue(QStringLiteral("Trace")).toUInt(nullptr, 16)};
    }
    return telegrams;
}

} // namespace

class TestTelegramTrace : public QObject
{
    Q_OBJECT

private slots:
    void masks_data();
    void masks();
    void viewersFollowTheWindow();
    void replaysThatCannotStart();
    void recordContinuousMeasurementAndReplay();

private:
    bool waitForModule(MainWindow& window)
    {
        auto* deviceType = window.findChild<KelStatusField*>(QStringLiteral("sfDeviceType"));
        return QTest::qWaitFor([&] { return deviceType->text() == QLatin1String("NimbusC"); }, ActivationTimeoutMs);
    }
};

void TestTelegramTrace::masks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<uint>("mask");
    QTest::newRow("preset") << "0000FFFF  sensor commands" << true << 0xFFFFu;
    QTest::newRow("0x prefix") << "0x10000" << true << 0x10000u;
    QTest::newRow("lower case, spaces") << "  ffffffff " << true << 0xFFFFFFFFu;
    QTest::newRow("zero") << "0" << true << 0u;
    QTest::newRow("nine digits") << "100000000" << false << 0u;
    QTest::newRow("not hex") << "12g4" << false << 0u;
    QTest::newRow("empty") << "" << false << 0u;
    QTest::newRow("prefix only") << "0x" << false << 0u;
    QTest::newRow("negative") << "-1" << false << 0u;
}

void TestTelegramTrace::masks()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(uint, mask);
    uint32_t parsed = 0xDEADBEEF;
    QCOMPARE(TracePanel::parseMask(text, &parsed), valid);
    if (valid)
        QCOMPARE(parsed, mask);
    else
        QCOMPARE(parsed, 0xDEADBEEFu);
}

void TestTelegramTrace::viewersFollowTheWindow()
{
    MainWindow window;
    ControlLogic& logic = window.controlLogic();
    QVERIFY(!logic.moduleTracer()->viewer()->isEnabled());
    QVERIFY(KelGui::Intents::IntentManager::instance()->executeIntent(QStringLiteral("intShowTelegramTrace")));
    TraceWindow* trace = window.traceWindow();
    QVERIFY(trace && trace->isVisible());
    QVERIFY(logic.moduleTracer()->viewer()->isEnabled());
    QVERIFY(logic.controlTracer()->viewer()->isEnabled());

    // The filter reaches viewer and recorder, the hide mask the viewer.
    trace->modulePanel()->setFilter(SensorCommandSet::TraceMask);
    QCOMPARE(logic.moduleTracer()->viewer()->filter(), SensorCommandSet::TraceMask);
    QCOMPARE(logic.moduleTracer()->recorder()->filter(), SensorCommandSet::TraceMask);
    QCOMPARE(logic.controlTracer()->viewer()->filter(), 0xFFFFFFFFu);
    auto* filterBox = trace->modulePanel()->findChild<QComboBox*>(QStringLiteral("cbTraceFilter"));
    QVERIFY(filterBox->currentText().startsWith("0000FFFF"));
    trace->modulePanel()->setNegativeFilter(0x80000000);
    QCOMPARE(logic.moduleTracer()->viewer()->negativeFilter(), 0x80000000u);

    trace->hide();
    QVERIFY(!logic.moduleTracer()->viewer()->isEnabled());
    QVERIFY(!logic.moduleTracer()->isTracing());
    trace->show();
    QVERIFY(logic.moduleTracer()->isTracing());
    trace->close();
    QVERIFY(!logic.controlTracer()->isTracing());
}

void TestTelegramTrace::replaysThatCannotStart()
{
    QTemporaryDir dir;
    const QString trace = dir.filePath("trace.xml");
    QVERIFY(KelCore::Tracing::TraceRecorder::writeTelegrams(
        trace, {"<Telegram Pid=\"f\" CallingType=\"RequestAndResponse\" TelegramType=\"Request\" "
                "Trace=\"0000000f\"><GetResults/></Telegram>"}));
    const QString notATrace = dir.filePath("notes.txt");
    QFile notes(notATrace);
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("no trace");
    notes.close();

    {
        // A control logic that never built its stack: no stream to replay on.
        ControlLogic logic;
        TraceWindow window(&logic);
        QVERIFY(!window.modulePanel()->startReplay(trace));
        QCOMPARE(window.modulePanel()->statusText(), QStringLiteral("There is no stream to replay on."));
    }
    // No module: the stream is closed, nothing is sent.
    MainWindow window;
    QVERIFY(KelGui::Intents::IntentManager::instance()->executeIntent(QStringLiteral("intShowTelegramTrace")));
    TracePanel* panel = window.traceWindow()->modulePanel();
    QVERIFY(!panel->startReplay(notATrace));
    QCOMPARE(panel->statusText(), notATrace + QStringLiteral(" is no trace file."));
    const QString empty = dir.filePath("empty.xml");
    QVERIFY(KelCore::Tracing::TraceRecorder::writeTelegrams(empty, {}));
    QVERIFY(!panel->startReplay(empty));
    QCOMPARE(panel->statusText(), empty + QStringLiteral(" holds no telegram."));
    QVERIFY(!panel->startReplay(trace));
    QCOMPARE(panel->statusText(), QStringLiteral("The module is not connected: nothing was sent."));
    QVERIFY(!panel->isReplaying());
    // A recording that cannot be written says why and records nothing.
    QVERIFY(!panel->startRecording(dir.filePath("missing/folder/trace.xml")));
    QVERIFY(panel->statusText().startsWith("Could not record to"));
    QVERIFY(!panel->isRecording());
}

void TestTelegramTrace::recordContinuousMeasurementAndReplay()
{
    QTemporaryDir dir;
    const QString traceFile = dir.filePath("measurement.xml");
    const QStringList arguments{"--serial", EvmSimProcess::uniqueSerial("trace"), "--device-type", "c"};

    // Record.
    QMap<int, qulonglong> recording;
    int frames = 0; // outlives the window, which counts into it
    auto window = std::make_unique<MainWindow>();
    {
        EvmSimProcess sim(QStringLiteral(NIMBUS_EVM_SIM_PATH));
        QVERIFY(sim.start(arguments));
        window->show();
        QVERIFY(waitForModule(*window));
        auto* pixels = window->findChild<QComboBox*>(QStringLiteral("cbPixels"));
        pixels->setCurrentIndex(pixels->findText(QStringLiteral("8 x 8")));
        QCOMPARE(window->zoneColumns(), 8);

        QVERIFY(KelGui::Intents::IntentManager::instance()->executeIntent(QStringLiteral("intShowTelegramTrace")));
        TracePanel* panel = window->traceWindow()->modulePanel();
        panel->setFilter(SensorCommandSet::TraceMask);
        QVERIFY(panel->startRecording(traceFile));
        QVERIFY(panel->isRecording());

        // Thirty frames of continuous measurement (a second on a quiet
        // machine), counted as they arrive rather than slept for.
        connect(&window->measurementCycle(), &MeasurementCycle::resultsReceived, this, [&frames] { ++frames; });
        auto* continuous = window->findChild<QCheckBox*>(QStringLiteral("cbContinuousMode"));
        continuous->setChecked(true);
        QTRY_VERIFY_WITH_TIMEOUT(frames >= RecordedFrames, 15000);
        // Cycles run in this thread: none is under way once this returns.
        continuous->setChecked(false);
        QTest::qWait(100);
        panel->stopRecording();
        QVERIFY(!panel->isRecording());
        QVERIFY2(panel->statusText().startsWith("Recorded to"), qPrintable(panel->statusText()));

        // The table shows the results exchanges by their responses.
        TraceViewerModel* model = panel->model();
        QVERIFY(model->rowCount() > 0);
        const int last = model->rowCount() - 1;
        QCOMPARE(model->index(last, TraceViewerModel::CommandColumn).data().toString(), QStringLiteral("GetResults"));
        QCOMPARE(model->index(last, TraceViewerModel::DirectionColumn).data().toString(), QStringLiteral("Response"));
        QCOMPARE(model->index(last, TraceViewerModel::StatusColumn).data().toString(), QStringLiteral("OK"));
        recording = sim.stop();
    }
    // Gone, as far as the program is concerned, before the next module comes.
    QTRY_COMPARE_WITH_TIMEOUT(window->findChild<KelStatusField*>(QStringLiteral("sfDeviceType"))->text(),
                              QStringLiteral("-"), 15000);

    bool complete = false;
    const QList<Telegram> telegrams = readTrace(traceFile, &complete);
    QVERIFY(complete);
    // One request and one response per exchange, each matched by the filter.
    QVERIFY(telegrams.size() % 2 == 0);
    int results = 0;
    for (int i = 0; i < telegrams.size(); i += 2) {
        const Telegram& request = telegrams.at(i);
        const Telegram& response = telegrams.at(i + 1);
        QCOMPARE(request.type, QStringLiteral("Request"));
        QCOMPARE(response.type, QStringLiteral("Response"));
        QCOMPARE(response.name, request.name);
        QVERIFY((request.trace & SensorCommandSet::TraceMask) != 0);
        QCOMPARE(request.name, QStringLiteral("GetResults")); // 8 x 8: no histograms
        ++results;
    }
    qInfo("continuous 8 x 8 measurement: %d exchanges recorded; the module answered %s", results,
          qPrintable(EvmSimProcess::describeCounts(recording)));
    QVERIFY(results >= RecordedFrames);
    QCOMPARE(qulonglong(results), recording.value(0x0F));

    // Replay to a fresh module, with continuous mode off.
    QMap<int, qulonglong> replay;
    {
        EvmSimProcess sim(QStringLiteral(NIMBUS_EVM_SIM_PATH));
        QVERIFY(sim.start(arguments));
        QVERIFY(waitForModule(*window));
        TracePanel* panel = window->traceWindow()->modulePanel();
        QSignalSpy finished(panel, &TracePanel::replayFinished);
        QVERIFY2(panel->startReplay(traceFile), qPrintable(panel->statusText()));
        QVERIFY(panel->isReplaying());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(finished.at(0).at(1).toInt(), results);
        QVERIFY2(panel->statusText().contains(QString::number(results)), qPrintable(panel->statusText()));
        replay = sim.stop();
    }
    qInfo("after the replay the module answered %s", qPrintable(EvmSimProcess::describeCounts(replay)));
    QCOMPARE(replay.value(0x0F), recording.value(0x0F));
    window.reset();
}

QTEST_MAIN(TestTelegramTrace)
#include "tst_telegramtrace.moc"
