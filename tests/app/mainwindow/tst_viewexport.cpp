// SPDX-License-Identifier: GPL-3.0-or-later
// The View menu of the window against the simulated module (nimbus-evm-sim,
// NIMBUS_EVM_SIM_PATH): a picture of the 3D tab while frames arrive, a file
// that cannot be written, the frame on the clipboard; and the link figures of
// the status bar, with a healthy module and with one that refuses the results.

#include "controlpanel.h"
#include "controls/kelstatusfield.h"
#include "devicestatusbar.h"
#include "evmsimprocess.h"
#include "imageprobe.h"
#include "mainwindow.h"
#include "nimbusacolors.h"
#include "userdialogs.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using ImageProbe::Area;
using ImageProbe::distinctColours;
using ImageProbe::tintedLike;

namespace {

constexpr int ActivationTimeoutMs = 30000;
constexpr int TimeoutMs = 15000;
const QString Ellipsis(QChar(0x2026));

// Answers the file dialog with the next prepared name and keeps every box.
class ScriptedDialogs : public UserDialogs
{
public:
    void information(QWidget*, const QString& title, const QString& text) override { boxes << title + ": " + text; }
    void warning(QWidget*, const QString& title, const QString& text) override { boxes << title + ": " + text; }
    QString saveFileName(QWidget*, const QString& caption, const QString& directory, const QString& filter,
                         const QString& suffix) override
    {
        captions << caption;
        proposed << directory;
        filters << filter;
        suffixes << suffix;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }

    QStringList answers;
    QStringList boxes;
    QStringList captions;
    QStringList proposed;
    QStringList filters;
    QStringList suffixes;
};

// The number in front of a label's unit ("29.9 fps" gives 29.9); -1 for "-".
double leadingNumber(const QString& text)
{
    bool ok = false;
    const double value = text.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    return ok ? value : -1.0;
}

} // namespace

class TestViewExport : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void pictureOfThe3DTabShowsThePlates();
    void pictureThatCannotBeWrittenIsReported();
    void copyFramePutsTheZonesOnTheClipboard();
    void statusBarShowsTheMeasuredFigures();
    void failedExchangesAreCounted();

private:
    bool startModule(const QStringList& arguments);
    void execute(const QString& menuTitle, const QString& text);
    // Runs continuously until `frames` new frames have been shown.
    bool measureFrames(int frames);

    std::unique_ptr<EvmSimProcess> itsSimulator;
    std::unique_ptr<MainWindow> itsWindow;
    ScriptedDialogs itsDialogs;
    int itsNewFrames = 0;
};

void TestViewExport::cleanup()
{
    itsWindow.reset();
    itsSimulator.reset();
    itsDialogs = ScriptedDialogs();
    itsNewFrames = 0;
}

bool TestViewExport::startModule(const QStringList& arguments)
{
    itsSimulator = std::make_unique<EvmSimProcess>(QStringLiteral(NIMBUS_EVM_SIM_PATH));
    if (!itsSimulator->start(QStringList{QStringLiteral("--device-type"), QStringLiteral("b")} + arguments))
        return false;
    itsWindow = std::make_unique<MainWindow>();
    itsWindow->setDialogs(&itsDialogs);
    connect(&itsWindow->measurementCycle(), &MeasurementCycle::resultsReceived, this,
            [this](const GetResultsCommand& results) { itsNewFrames += results.isNewResult() ? 1 : 0; });
    itsWindow->show();
    if (!QTest::qWaitForWindowExposed(itsWindow.get()))
        return false;
    auto* field = itsWindow->findChild<KelStatusField*>(QStringLiteral("sfDeviceType"));
    return QTest::qWaitFor([&] { return field->text() == QLatin1String("NimbusB"); }, ActivationTimeoutMs);
}

void TestViewExport::execute(const QString& menuTitle, const QString& text)
{
    QAction* found = nullptr;
    for (QAction* menu : itsWindow->menuBar()->actions()) {
        if (!menu->menu() || menu->text() != menuTitle)
            continue;
        for (QAction* action : menu->menu()->actions()) {
            if (action->text() == text)
                found = action;
        }
    }
    QVERIFY2(found, qPrintable(text));
    QVERIFY2(found->isEnabled(), qPrintable(text));
    found->trigger();
}

bool TestViewExport::measureFrames(int frames)
{
    const int target = itsNewFrames + frames;
    itsWindow->findChild<QCheckBox*>(QStringLiteral("cbContinuousMode"))->setChecked(true);
    return QTest::qWaitFor([&] { return itsNewFrames >= target; }, TimeoutMs);
}

void TestViewExport::pictureOfThe3DTabShowsThePlates()
{
    QVERIFY(startModule({}));
    QVERIFY2(itsWindow->distancePlot3D(), "the 3D view needs OpenGL");
    auto* tabs = itsWindow->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    tabs->setCurrentIndex(ControlPanel::Tab3D);
    QVERIFY(measureFrames(10));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("scene.png"));
    itsDialogs.answers << file;
    execute(QStringLiteral("View"), QStringLiteral("Save View as Picture") + Ellipsis);
    QCOMPARE(itsDialogs.captions, QStringList{"Save View as Picture"});
    QCOMPARE(itsDialogs.suffixes, QStringList{"png"});
    QVERIFY2(itsDialogs.proposed.value(0).endsWith(QLatin1String(".png")), qPrintable(itsDialogs.proposed.value(0)));
    QVERIFY2(itsDialogs.boxes.isEmpty(), qPrintable(itsDialogs.boxes.join('\n')));
    QVERIFY(itsWindow->statusBar()->currentMessage().startsWith(QLatin1String("Picture saved to ")));

    const QImage saved(file);
    QVERIFY2(!saved.isNull(), "not a PNG file");
    QWidget* page = tabs->currentWidget();
    QCOMPARE(saved.size(), page->size() * saved.devicePixelRatio());
    // Where the 3D view sits on the tab: the scene, not a blank area.
    QWidget* host = nullptr;
    for (QWidget* child : page->findChildren<QWidget*>()) {
        if (child->inherits("DistanceViewHost"))
            host = child;
    }
    QVERIFY(host);
    const QRect area(host->mapTo(page, QPoint(0, 0)), host->size());
    QVERIFY2(distinctColours(saved, area) >= 8, qPrintable(QString::number(distinctColours(saved, area))));
    // The simulated scene fills the view with plates in the zone colours.
    const ZoneMode& mode = itsWindow->zoneMode();
    int zoneColoursFound = 0;
    for (int zone : {0, mode.zones() / 2, mode.zones() - 1}) {
        const QColor colour = NimbusAColors::zoneColor(zone % mode.columns, zone / mode.columns, mode.columns);
        const Area plate = ImageProbe::measure(
            saved, [&colour](const QColor& pixel) { return tintedLike(pixel, colour); }, area);
        zoneColoursFound += plate.pixels > 30 ? 1 : 0;
    }
    QVERIFY2(zoneColoursFound >= 2, qPrintable(QString::number(zoneColoursFound)));
}

void TestViewExport::pictureThatCannotBeWrittenIsReported()
{
    QVERIFY(startModule({}));
    QTemporaryDir dir;
    itsDialogs.answers << dir.filePath(QStringLiteral("no such folder/view.png"));
    execute(QStringLiteral("View"), QStringLiteral("Save View as Picture") + Ellipsis);
    QCOMPARE(itsDialogs.boxes.size(), 1);
    QVERIFY2(
        itsDialogs.boxes.first().startsWith(QLatin1String("Save View as Picture: The picture could not be saved to ")),
        qPrintable(itsDialogs.boxes.first()));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("no such folder"))));

    // Cancelling the dialog writes nothing and says nothing.
    execute(QStringLiteral("View"), QStringLiteral("Save View as Picture") + Ellipsis);
    QCOMPARE(itsDialogs.boxes.size(), 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestViewExport::copyFramePutsTheZonesOnTheClipboard()
{
    QVERIFY(startModule({}));
    // No frame measured yet: nothing is copied.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    execute(QStringLiteral("View"), QStringLiteral("Copy Frame"));
    QCOMPARE(itsWindow->statusBar()->currentMessage(), QStringLiteral("No frame to copy."));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    QVERIFY(measureFrames(3));
    itsWindow->findChild<QCheckBox*>(QStringLiteral("cbContinuousMode"))->setChecked(false);
    // The last cycle may still be running; its frame is the one shown.
    QTest::qWait(200);
    const GetResultsCommand& results = itsWindow->resultsCommand();
    QVERIFY(results.isResultValid());

    execute(QStringLiteral("View"), QStringLiteral("Copy Frame"));
    QCOMPARE(itsWindow->statusBar()->currentMessage(), QStringLiteral("Frame copied to the clipboard."));
    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    // Four blocks of a title and one line per zone column, with an empty line between them.
    const ZoneMode& mode = itsWindow->zoneMode();
    QCOMPARE(lines.size(), 4 * (1 + mode.columns) + 3 + 1);
    QCOMPARE(lines.at(0), QStringLiteral("Object0 Distance (mm)"));
    QCOMPARE(lines.at(1 + mode.columns), QString());
    QCOMPARE(lines.at(2 + mode.columns), QStringLiteral("Object0 Confidence"));
    // Zone k of the grid's layout holds the frame's value of zone k.
    for (int line = 0; line < mode.columns; ++line) {
        const QStringList distances = lines.at(1 + line).split(QLatin1Char('\t'));
        QCOMPARE(distances.size(), int(mode.rows));
        for (int cell = 0; cell < mode.rows; ++cell)
            QCOMPARE(distances.at(cell).toInt(), int(results.object0Distance(uint8_t(line * mode.rows + cell))));
    }
}

void TestViewExport::statusBarShowsTheMeasuredFigures()
{
    QVERIFY(startModule({}));
    auto* bar = itsWindow->findChild<DeviceStatusBar*>();
    QVERIFY(bar);
    for (QLabel* label : {bar->frameRateLabel(), bar->cycleTimeLabel(), bar->failuresLabel()})
        QVERIFY2(!label->toolTip().isEmpty(), qPrintable(label->objectName()));
    QVERIFY(bar->frameRateLabel()->toolTip().contains(QLatin1String("3 s")));
    QVERIFY(bar->failuresLabel()->toolTip().contains(QLatin1String("60 s")));

    QVERIFY(measureFrames(20));
    QTRY_VERIFY_WITH_TIMEOUT(leadingNumber(bar->frameRateLabel()->text()) > 1.0, TimeoutMs);
    QVERIFY(bar->frameRateLabel()->text().endsWith(QLatin1String(" fps")));
    // No more than the timer asks for.
    QVERIFY2(leadingNumber(bar->frameRateLabel()->text()) < 1000.0 / MainWindow::MeasurementIntervalMs + 3.0,
             qPrintable(bar->frameRateLabel()->text()));
    QVERIFY(leadingNumber(bar->cycleTimeLabel()->text()) > 0.0);
    QVERIFY(bar->cycleTimeLabel()->text().endsWith(QLatin1String(" ms/cycle")));
    QCOMPARE(bar->failuresLabel()->text(), QStringLiteral("0 failed/min"));

    // Stopped: no new frames, no cycles, once the window has passed.
    itsWindow->findChild<QCheckBox*>(QStringLiteral("cbContinuousMode"))->setChecked(false);
    QTRY_COMPARE_WITH_TIMEOUT(bar->frameRateLabel()->text(), QStringLiteral("0.0 fps"), TimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(bar->cycleTimeLabel()->text(), QStringLiteral("- ms/cycle"), TimeoutMs);
}

void TestViewExport::failedExchangesAreCounted()
{
    // The sensor answers every results request with an error status: the
    // cycles run, no frame arrives, every one of them is a failed exchange.
    QVERIFY(startModule(
        {QStringLiteral("--fault-only"), QStringLiteral("0f"), QStringLiteral("--fault-status"), QStringLiteral("1")}));
    int failures = 0;
    connect(&itsWindow->measurementCycle(), &MeasurementCycle::exchangeFailed, this, [&failures] { ++failures; });
    auto* bar = itsWindow->findChild<DeviceStatusBar*>();
    itsWindow->findChild<QCheckBox*>(QStringLiteral("cbContinuousMode"))->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(leadingNumber(bar->failuresLabel()->text()) >= 5, TimeoutMs);
    itsWindow->findChild<QCheckBox*>(QStringLiteral("cbContinuousMode"))->setChecked(false);
    QTest::qWait(LinkHealth::PublishIntervalMs * 2);
    // Every failure of the last minute, as the cycle reported them (the test is shorter than a minute).
    QCOMPARE(int(leadingNumber(bar->failuresLabel()->text())), failures);
    QCOMPARE(itsWindow->linkHealth().figures().failedExchanges, failures);
    QCOMPARE(bar->frameRateLabel()->text(), QStringLiteral("0.0 fps"));
    QVERIFY(!bar->failuresLabel()->styleSheet().isEmpty());
}

QTEST_MAIN(TestViewExport)
#include "tst_viewexport.moc"
