// SPDX-License-Identifier: GPL-3.0-or-later
// File > "Open Measurement Log…": a recorded log played into the main
// window's views (bar chart, read-outs, 2D grid, 3D view, histograms), the
// title naming the file, measuring paused while it plays, bad lines named in
// the log window; and a log the window recorded against the simulated module
// (nimbus-evm-sim, NIMBUS_EVM_SIM_PATH) replayed frame for frame.

#include "controlpanel.h"
#include "distanceplot3d.h"
#include "evmsimprocess.h"
#include "getresultscommand.h"
#include "logformat.h"
#include "logreplay.h"
#include "logwindow.h"
#include "mainwindow.h"
#include "qdistancebars.h"
#include "qhistogramplot.h"
#include "replaycontrols.h"
#include "replayplayer.h"
#include "userdialogs.h"
#include "zonegridcell.h"

#include "controls/kelstatusfield.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Bounds the wait for the module's device type to show up in the status field after the window
// starts against the simulator.
constexpr int ActivationTimeoutMs = 30000;

// Records the title and text of every information and warning box in boxes, answers every question
// with yes, and hands back fileName to any open-file prompt after noting its caption.
class ScriptedDialogs : public UserDialogs
{
public:
    // Title and text are joined with '|', the form refusesAnotherKindOfFile looks for at the start
    // of the first box.
    void information(QWidget*, const QString& title, const QString& text) override { boxes << title + '|' + text; }
    void warning(QWidget*, const QString& title, const QString& text) override { boxes << title + '|' + text; }
    bool question(QWidget*, const QString&, const QString&) override { return true; }
    // Directory and filter are ignored; an unset fileName comes back as an empty string.
    QString openFileName(QWidget*, const QString& caption, const QString&, const QString&) override
    {
        boxes << caption;
        return fileName;
    }

    QStringList boxes;
    QString fileName;
};

// Slot s: object 0 at 1000 + s mm, confidence 100 + s; object 1 at 2000 + s
// mm, confidence s. Temperature -10 + sub-frame, photons 4000, reference
// 3000, background 100 (each + sub-frame).
QByteArray frame(qint64 time, int columns)
{
    // The "3 x 6" mode has six columns and three rows; every other mode is square.
    const int rows = columns == 6 ? 3 : columns;
    // 72 slots are four sub-frames of 18 in the 8 x 8 mode; all other modes fit one sub-frame of
    // 18.
    const int slotCount = columns == 8 ? 72 : 18;
    const int subFrames = columns == 8 ? 4 : 1;
    const QByteArray t = QByteArray::number(time);
    // The record is #OBJ;time;128;rows;columns, then four fields per slot; slot 0 adds
    // ";1000;100;2000;0".
    QByteArray text = "#OBJ;" + t + ";128;" + QByteArray::number(rows) + ';' + QByteArray::number(columns);
    for (int s = 0; s < slotCount; ++s)
        text += ';' + QByteArray::number(1000 + s) + ';' + QByteArray::number(100 + s) + ';'
                + QByteArray::number(2000 + s) + ';' + QByteArray::number(s);
    text += "\r\n";
    // One #TMP line per sub-frame, numbered from 128, so the 8 x 8 frame carries temperatures -10
    // to -7.
    for (int i = 0; i < subFrames; ++i)
        text += "#TMP;" + t + ';' + QByteArray::number(128 + i) + ';' + QByteArray::number(-10 + i) + "\r\n";
    // One #LIGHT line per sub-frame: photons, reference and background, each raised by the
    // sub-frame index.
    for (int i = 0; i < subFrames; ++i)
        text += "#LIGHT;" + t + ';' + QByteArray::number(128 + i) + ';' + QByteArray::number(4000 + i) + ';'
                + QByteArray::number(3000 + i) + ';' + QByteArray::number(100 + i) + "\r\n";
    return text;
}

// Channel 0 gives the tag "#HLONG01"; the 128 bins hold i * step, so step 2 ends at 254 and step 3
// at 381, the values replaysIntoEveryView reads from bin 127.
QByteArray longRangeHistogram(int channel, int step)
{
    QByteArray text = "#HLONG" + QByteArray::number(channel + 1).rightJustified(2, '0');
    for (int i = 0; i < 128; ++i)
        text += ';' + QByteArray::number(i * step);
    return text + "\r\n";
}

// Two 3 x 3 frames with a long-range histogram each, a garbage line (line
// 46), then an 8 x 8 frame.
QByteArray mixedLog()
{
    // Frames are 33 apart from a fixed start time; the histograms and the garbage line come
    // between frames and are not frames themselves.
    const qint64 t0 = 1700000000000;
    return LogFormat::headerBlock().toLatin1() + frame(t0, 3) + longRangeHistogram(0, 2) + frame(t0 + 33, 3)
           + longRangeHistogram(0, 3) + "this is no record\r\n" + frame(t0 + 66, 8);
}

} // namespace

class TestReplay : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test: the window goes before the simulator, and the dialogs are reset so no
    // box or file name carries into the next test.
    void cleanup();

    void replaysIntoEveryView();
    void refusesAnotherKindOfFile();
    void windowGoesWhilePlaying();
    void replaysWhatWasRecordedAgainstTheModule();

private:
    // Each test opens its own window; the dialogs are set before show so every box the window
    // raises lands in itsDialogs.
    void startWindow();
    template <typename T>
    T* child(const QString& name) const
    {
        // Looks the widget up by object name among all descendants; the result is null if no
        // widget of that name and type exists.
        return itsWindow->findChild<T*>(name);
    }
    QList<ZoneGridCell*> gridCells() const
    {
        // The tests pick cells by index, so they rely on the order findChildren returns them in.
        return child<QWidget>(QStringLiteral("tab2D"))->findChildren<ZoneGridCell*>();
    }
    QString writeLog(const QString& name, const QByteArray& log);

    QTemporaryDir itsDir;
    ScriptedDialogs itsDialogs;
    std::unique_ptr<EvmSimProcess> itsSimulator;
    // Declared last so it is destroyed first, before the dialogs it points at and the simulator it
    // talks to.
    std::unique_ptr<MainWindow> itsWindow;
};

void TestReplay::cleanup()
{
    itsWindow.reset();
    itsSimulator.reset();
    itsDialogs = ScriptedDialogs();
}

void TestReplay::startWindow()
{
    itsWindow = std::make_unique<MainWindow>();
    itsWindow->setDialogs(&itsDialogs);
    itsWindow->show();
}

QString TestReplay::writeLog(const QString& name, const QByteArray& log)
{
    // If the file cannot be opened the path is still returned, so the failure shows up later as a
    // log that does not open.
    const QString path = itsDir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(log);
    return path;
}

void TestReplay::replaysIntoEveryView()
{
    startWindow();
    // Before any log is open the window measures.
    QVERIFY(itsWindow->measurementLoop().isRunning());
    itsDialogs.fileName = writeLog(QStringLiteral("mixed.csv"), mixedLog());
    // File > "Open Measurement Log…"
    QMenu* file = itsWindow->menuBar()->actions().value(0) ? itsWindow->menuBar()->actions().value(0)->menu() : nullptr;
    QVERIFY(file);
    QAction* open = nullptr;
    for (QAction* action : file->actions()) {
        // The text must match exactly, including the single ellipsis character.
        if (action->text() == QStringLiteral("Open Measurement Log\u2026"))
            open = action;
    }
    QVERIFY(open);
    open->trigger();
    // The only box raised is the file prompt; the bad line causes no dialog.
    QCOMPARE(itsDialogs.boxes, QStringList{QStringLiteral("Open Measurement Log")});

    ReplayPlayer* player = itsWindow->logReplay()->player();
    QVERIFY(player->isOpen());
    // Three frames: the two 3 x 3 frames and the 8 x 8 one; neither the histograms nor the garbage
    // line count.
    QCOMPARE(player->frameCount(), 3);
    QCOMPARE(itsWindow->windowTitle(), QStringLiteral("NIMBUS EVM - Replay of mixed.csv"));
    // Opening a log pauses measuring until the replay is closed.
    QVERIFY(!itsWindow->measurementLoop().isRunning());
    QVERIFY(child<QWidget>(QStringLiteral("replayControls"))->isVisible());
    QVERIFY2(itsWindow->logWindow()->text().contains(QStringLiteral("line 46: not a record")),
             qPrintable(itsWindow->logWindow()->text()));

    // The controls: pause, then single steps from the start.
    child<QToolButton>(QStringLiteral("pbReplayPlay"))->click();
    QVERIFY(!player->isPlaying());
    // Frame 0 shows photon count 4000 and temperature -10, the values frame() writes for sub-frame
    // 0.
    player->seek(0);
    auto* bars = child<QDistanceBars>(QStringLiteral("plotDistanceBar"));
    QVERIFY(bars->photonCountObjectText().endsWith(QStringLiteral("4000")));
    QVERIFY(bars->temperatureText().contains(QStringLiteral("-10")));
    auto* plot = child<QHistogramPlot>(QStringLiteral("plotHistogram"));
    QCOMPARE(plot->measurementGraph(0)->data()->size(), 128);
    QCOMPARE(plot->measurementGraph(0)->data()->at(127)->value, 254.0);

    // A single step moves to frame 1; the slider follows, and bin 127 now holds 127 * 3 = 381.
    child<QToolButton>(QStringLiteral("pbReplayStep"))->click();
    QCOMPARE(player->position(), 1);
    QCOMPARE(child<QSlider>(QStringLiteral("slReplayPosition"))->value(), 1);
    QCOMPARE(plot->measurementGraph(0)->data()->at(127)->value, 381.0);

    // The 2D grid in the log's zone mode.
    child<QTabWidget>(QStringLiteral("tabWidget"))->setCurrentIndex(ControlPanel::Tab2D);
    // Seeking after the tab change lets the grid draw the frame in its 3 x 3 zone mode.
    player->seek(1);
    QList<ZoneGridCell*> cells = gridCells();
    QCOMPARE(cells.size(), 9);
    // The centre cell of the 3 x 3 grid shows slot 4: distance 1000 + 4 and confidence 100 + 4.
    QCOMPARE(cells.at(4)->text(), QStringLiteral("D1:1004\nC1:104"));

    // The 8 x 8 frame through the slider: every view follows the zone mode.
    child<QSlider>(QStringLiteral("slReplayPosition"))->setValue(2);
    QCOMPARE(player->position(), 2);
    cells = gridCells();
    QCOMPARE(cells.size(), 64);
    // Zone 63 is storage slot 70.
    QVERIFY(cells.at(63)->text().startsWith(QStringLiteral("D1:1070\nC1:170")));
    // The 3D view can be absent, as without an OpenGL context, so its grid is checked only when it
    // exists.
    if (DistancePlot3D* view = itsWindow->distancePlot3D()) {
        QCOMPARE(view->gridRows(), 8);
        QCOMPARE(view->gridColumns(), 8);
    }
    // The temperature text still holds -10, the value of sub-frame 0.
    QVERIFY(bars->temperatureText().contains(QStringLiteral("-10")));

    // Closing gives the window back to the module.
    child<QToolButton>(QStringLiteral("pbReplayClose"))->click();
    QVERIFY(!player->isOpen());
    QCOMPARE(itsWindow->windowTitle(), QStringLiteral("NIMBUS EVM"));
    QVERIFY(itsWindow->measurementLoop().isRunning());
    QVERIFY(!child<QWidget>(QStringLiteral("replayControls"))->isVisible());
    // Still only the file prompt: closing the replay raises no box.
    QVERIFY(itsDialogs.boxes.size() == 1);
}

void TestReplay::refusesAnotherKindOfFile()
{
    startWindow();
    // The log is opened directly, so no file prompt is recorded and the refusal is the first box.
    QVERIFY(!itsWindow->logReplay()->open(writeLog(QStringLiteral("trace.xml"), "<?xml version=\"1.0\"?>\n")));
    QCOMPARE(itsDialogs.boxes.size(), 1);
    QVERIFY2(itsDialogs.boxes.constFirst().startsWith(
                 QStringLiteral("Open Measurement Log|\"trace.xml\" is not a measurement log")),
             qPrintable(itsDialogs.boxes.constFirst()));
    // The refusal also goes to the log window, and the window keeps its title and its measuring.
    QVERIFY(itsWindow->logWindow()->text().contains(QStringLiteral("\"trace.xml\" is not a measurement log")));
    QCOMPARE(itsWindow->windowTitle(), QStringLiteral("NIMBUS EVM"));
    QVERIFY(itsWindow->measurementLoop().isRunning());
}

void TestReplay::windowGoesWhilePlaying()
{
    startWindow();
    QByteArray log = LogFormat::headerBlock().toLatin1();
    // 200 frames in the 8 x 8 mode, long enough to still be playing once three frames have been
    // shown.
    for (int i = 0; i < 200; ++i)
        log += frame(1700000000000 + 33 * i, 8);
    QVERIFY(itsWindow->logReplay()->open(writeLog(QStringLiteral("long.csv"), log)));
    int shown = 0;
    connect(itsWindow->logReplay()->player(), &ReplayPlayer::frameShown, this, [&shown] { ++shown; });
    QTRY_VERIFY(shown >= 3);
    QVERIFY(itsWindow->logReplay()->player()->isPlaying());
    // Taken down mid-replay: no frame may reach the half-destroyed window.
    itsWindow.reset();
    QTest::qWait(100);
}

void TestReplay::replaysWhatWasRecordedAgainstTheModule()
{
    itsSimulator = std::make_unique<EvmSimProcess>(QStringLiteral(NIMBUS_EVM_SIM_PATH));
    QVERIFY(itsSimulator->start({QStringLiteral("--device-type"), QStringLiteral("c")}));
    startWindow();
    auto* field = child<KelStatusField>(QStringLiteral("sfDeviceType"));
    // The device type field reads NimbusC once the window has identified the simulated module.
    QVERIFY(QTest::qWaitFor([&] { return field->text() == QStringLiteral("NimbusC"); }, ActivationTimeoutMs));
    auto* pixels = child<QComboBox>(QStringLiteral("cbPixels"));
    // The 4 x 4 mode with long range on gives 16 long-range histograms per frame.
    pixels->setCurrentIndex(pixels->findText(QStringLiteral("4 x 4")));
    child<QCheckBox>(QStringLiteral("cbLongRange"))->setChecked(true);

    // Every new frame the window showed while it recorded, zone by zone.
    QList<QVector<int>> measured;
    connect(&itsWindow->measurementCycle(), &MeasurementCycle::resultsReceived, this,
            [&](const GetResultsCommand& results) {
                // Only new results while a logger exists are kept, so measured holds just the
                // frames that were recorded.
                if (!results.isNewResult() || !itsWindow->logger())
                    return;
                QVector<int> zones;
                // Per frame, 16 zones of four values plus temperature, photon count and background
                // light: 67 numbers.
                for (int zone = 0; zone < 16; ++zone)
                    zones << results.object0Distance(uint8_t(zone)) << results.object0Confidence(uint8_t(zone))
                          << results.object1Distance(uint8_t(zone)) << results.object1Confidence(uint8_t(zone));
                zones << results.temperature() << int(results.photonCount()) << int(results.backgroundLight());
                measured << zones;
            });
    const QString path = itsDir.filePath(QStringLiteral("recorded.csv"));
    // The file name is set before logging is switched on, and switching it on creates the logger.
    child<QLineEdit>(QStringLiteral("leDataFile"))->setText(path);
    child<QCheckBox>(QStringLiteral("cbSaveData"))->setChecked(true);
    QVERIFY(itsWindow->logger());
    // Continuous mode starts after the logger exists, and the wait lasts until 40 recorded frames
    // are collected.
    child<QCheckBox>(QStringLiteral("cbContinuousMode"))->setChecked(true);
    QVERIFY(QTest::qWaitFor([&] { return measured.size() >= 40; }, 20000));
    // Switching logging off drops the logger, so later results are no longer collected.
    child<QCheckBox>(QStringLiteral("cbSaveData"))->setChecked(false);
    QVERIFY(!itsWindow->logger());

    QList<QVector<int>> replayed;
    int histograms = 0;
    ReplayPlayer* player = itsWindow->logReplay()->player();
    // The replayed results are packed exactly like the measured ones, so the two lists compare
    // entry by entry.
    connect(player, &ReplayPlayer::resultsReceived, this, [&](const GetResultsCommand& results) {
        QVector<int> zones;
        for (int zone = 0; zone < 16; ++zone)
            zones << results.object0Distance(uint8_t(zone)) << results.object0Confidence(uint8_t(zone))
                  << results.object1Distance(uint8_t(zone)) << results.object1Confidence(uint8_t(zone));
        zones << results.temperature() << int(results.photonCount()) << int(results.backgroundLight());
        replayed << zones;
    });
    connect(player, &ReplayPlayer::histogramReceived, this, [&] { ++histograms; });
    // Opening measures nothing more and starts playing at once; the pause, clear and seek start
    // the count again from frame 0.
    QVERIFY(itsWindow->logReplay()->open(path));
    QVERIFY(!itsWindow->measurementLoop().isRunning());
    QCOMPARE(player->reader().badLineCount(), 0);
    QCOMPARE(player->frameCount(), measured.size());
    player->pause();
    replayed.clear();
    histograms = 0;
    player->seek(0);
    // seek(0) shows frame 0 and each step one more, so frameCount - 1 steps cover every frame
    // once.
    for (int i = 1; i < player->frameCount(); ++i)
        player->step();
    QCOMPARE(replayed.size(), measured.size());
    for (int i = 0; i < measured.size(); ++i)
        QCOMPARE(replayed.at(i), measured.at(i));
    // 16 long-range channels in the 4 x 4 mode, on every frame but those whose histograms the module had not renewed.
    QVERIFY2(histograms >= 16 * (measured.size() - 2), qPrintable(QString::number(histograms)));
    itsWindow->logReplay()->close();
    // Closing the replay starts measuring again.
    QVERIFY(itsWindow->measurementLoop().isRunning());
}

QTEST_MAIN(TestReplay)
#include "tst_replay.moc"
