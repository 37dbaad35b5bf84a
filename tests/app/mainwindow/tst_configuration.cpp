// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's menu and tool bar (intents) and its configuration files,
// against the simulated evaluation module (nimbus-evm-sim, NIMBUS_EVM_SIM_PATH,
// a separate process): save and load through a fresh window, the 8 x 8 case,
// stored indexes beyond the items offered, files that cannot be written or
// read, "Save Configuration As...", "Open Configuration..." and the recent
// files. The user's configuration folder (XDG_CONFIG_HOME) is a temporary
// folder of this test, set before anything reads it.

#include "evmsimprocess.h"
#include "mainwindow.h"

#include "controls/aboutdialog.h"
#include "controls/kelstatusfield.h"
#include "intents/intentmanager.h"
#include "logwindow.h"
#include "recentfilesmenu.h"
#include "userdialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Limit for startWindow's wait until the device type field shows the expected variant.
constexpr int ActivationTimeoutMs = 30000;
// The single ellipsis character that the menu texts end with, not three dots.
const QString Ellipsis = QString(QChar(0x2026));

// The configuration's widgets, in the order a file is applied (written out
// here, not taken from the program).
const QStringList ComboBoxes = {"cbPixels", "cbRange", "cbIterationSelector", "cbMeasurementZone"};
// The spin boxes' part of the snapshot order, after the combo boxes.
const QStringList SpinBoxes = {"sbIterations",
                               "sbThreshold",
                               "sbHistogramYAxis",
                               "sbInterruptMinimumDistance",
                               "sbInterruptMaximumDistance",
                               "sbInterruptPersistance",
                               "sbSamples",
                               "sbMaximumDistance",
                               "sbMinimumDistance2D",
                               "sbMaximumDistance2D"};
// Fourteen named boxes, then eighteen zone boxes cbPixel00 to cbPixel17.
QStringList checkBoxes()
{
    QStringList boxes = {"cbContinuousMode",
                         "cbSaveData",
                         "cbLongRange",
                         "cbLongReference",
                         "cbLegendHistogram",
                         "cbAutoScaleHistogramYAxis",
                         "cbLogarithmicHistogramYAxis",
                         "cbEnableDescattering",
                         "cbEnableShortRangeMode",
                         "cb3DShowZones",
                         "cb3DShowObjectCenter",
                         "cbConfidenceMode",
                         "cbSecondObjectData",
                         "cbColorMode"};
    // Two digits, zero-padded: box 2 becomes "cbPixel02".
    for (int box = 0; box < 18; ++box)
        boxes << QStringLiteral("cbPixel%1").arg(box, 2, 10, QLatin1Char('0'));
    return boxes;
}

// Root may write into any folder and read any file. While one of these
// lives, the process runs as "nobody" (real and effective user id, so that
// access() answers for that user too) and keeps root as its saved id, to
// come back; a process that is not root stays what it is.
class WithoutRoot
{
public:
    // itsSwitched is true only if the process was root and setresuid succeeded. itsReady is
    // initialised after it in declaration order, so it already sees the switch. It is true when
    // the process is no longer root, whether switched or never root, and false only when root
    // could not step down.
    WithoutRoot()
        : itsSwitched(geteuid() == 0 && setresuid(Nobody, Nobody, 0) == 0),
          itsReady(geteuid() != 0)
    {
    }
    // Saved set-user-ID 0 lets the process become root again. If that fails, the rest of the run
    // would continue unprivileged, so it stops with qFatal.
    ~WithoutRoot()
    {
        if (itsSwitched && setresuid(0, 0, 0) != 0)
            qFatal("could not become root again");
    }
    // Not copyable, so only one object switches back.
    WithoutRoot(const WithoutRoot&) = delete;
    WithoutRoot& operator=(const WithoutRoot&) = delete;

    // False when the permissions cannot be shown here.
    bool isReady() const { return itsReady; }

private:
    // The user ID the constructor switches to.
    static constexpr uid_t Nobody = 65534;
    bool itsSwitched;
    bool itsReady;
};

// Answers in place of the user and notes every box.
class ScriptedDialogs : public UserDialogs
{
public:
    struct Box
    {
        QString kind;
        QString title;
        QString text;
    };

    // Records the box instead of showing it, so the test can read kind, title and text afterwards.
    void information(QWidget*, const QString& title, const QString& text) override
    {
        boxes.append({QStringLiteral("information"), title, text});
    }
    void warning(QWidget*, const QString& title, const QString& text) override
    {
        boxes.append({QStringLiteral("warning"), title, text});
    }
    // Answers are used first in, first out. An empty list gives an empty name, which the window
    // handles as a cancelled dialog (see saveAsOpenAndRecentFiles).
    QString openFileName(QWidget*, const QString& caption, const QString&, const QString& filter) override
    {
        captions << caption;
        filters << filter;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    // Also notes the default suffix so the test can check it is "ini".
    QString saveFileName(QWidget*, const QString& caption, const QString&, const QString& filter,
                         const QString& suffix) override
    {
        captions << caption;
        filters << filter;
        suffixes << suffix;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }

    // The log file's overwrite question (a loaded configuration may start
    // logging to a file that exists); answered Yes, noted apart from the boxes.
    bool question(QWidget*, const QString& title, const QString& text) override
    {
        questions << title + QStringLiteral(": ") + text;
        return true;
    }

    // Gives a default Box when none was shown, so comparisons fail on empty strings instead of
    // reading past the list.
    Box last() const { return boxes.isEmpty() ? Box() : boxes.last(); }

    QList<Box> boxes;
    // Names to return from the file dialogs, one per call.
    QStringList answers;
    QStringList captions;
    QStringList filters;
    QStringList suffixes;
    QStringList questions;
};

} // namespace

class TestConfiguration : public QObject
{
    Q_OBJECT

public:
    // Receives the temporary folder that main set as XDG_CONFIG_HOME.
    explicit TestConfiguration(QString configHome)
        : itsConfigHome(std::move(configHome))
    {
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuAndToolBarCarryTheIntents();
    void aboutDialogAndLogWindowFromTheMenu();
    void saveAndLoadThroughAFreshWindow_data();
    void saveAndLoadThroughAFreshWindow();
    void eightByEightKeepsItsIterations();
    void laterZoneModeChangeKeepsItsSettings();
    void storedIndexesBeyondTheItems_data();
    void storedIndexesBeyondTheItems();
    void saveIntoAFolderThatCannotExist();
    void saveIntoAReadOnlyFolder();
    void loadFailuresChangeNothing_data();
    void loadFailuresChangeNothing();
    void loadLeavesADisabledSaveDataBoxAlone();
    void saveAsOpenAndRecentFiles();
    void recentFilesAreBoundedAndForgetMissingFiles();
    void fileChangedOutsideIsReadAgain();
    void lockedConfigurationRefusesCommands();
    void fileFiltersMatchBothCases_data();
    void fileFiltersMatchBothCases();

private:
    // A window, and with `deviceType` a simulator it waits to see activated.
    bool startWindow(const QString& deviceType = QString());
    void newWindow();
    QString userFile() const;

    template <typename T>
    T* child(const QString& name) const
    {
        return itsWindow->findChild<T*>(name);
    }
    QMenu* menu(const QString& title) const;
    QAction* menuAction(const QString& menuTitle, const QString& text) const;
    // Every widget's value as "name=value", in list order.
    QStringList snapshot() const;
    void selectZoneMode(const QString& text);
    void execute(const QString& menuTitle, const QString& text);

    // Removed and recreated by init, so each case starts with no saved configuration.
    QString itsConfigHome;
    // Holds the files the user "picks". It lives for the whole run, so files from earlier cases
    // may remain.
    QTemporaryDir itsFiles;
    ScriptedDialogs itsDialogs;
    // Started by the first startWindow that names a device type, and kept until cleanup.
    std::unique_ptr<EvmSimProcess> itsSimulator;
    std::unique_ptr<MainWindow> itsWindow;
};

// Fails if Qt's configuration location is not under the temporary folder, that is, if the
// environment variable had no effect.
void TestConfiguration::initTestCase()
{
    QVERIFY(itsFiles.isValid());
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).startsWith(itsConfigHome));
}

void TestConfiguration::init()
{
    // Fresh dialogs each case: no boxes, answers or notes left over from the previous case.
    itsDialogs = ScriptedDialogs();
    // Every case starts without a saved configuration.
    QDir(itsConfigHome).removeRecursively();
    QDir().mkpath(itsConfigHome);
}

void TestConfiguration::cleanup()
{
    // The window goes first, then the simulator.
    itsWindow.reset();
    itsSimulator.reset();
}

// The scripted dialogs are installed before the window is shown, so no real box ever appears.
void TestConfiguration::newWindow()
{
    itsWindow = std::make_unique<MainWindow>();
    itsWindow->configuration().setDialogs(&itsDialogs);
    itsWindow->show();
}

// Without a device type, only a window with no module. The simulator is started once per case, so
// a second call after resetting the window reuses the running one.
bool TestConfiguration::startWindow(const QString& deviceType)
{
    if (!deviceType.isEmpty() && !itsSimulator) {
        itsSimulator = std::make_unique<EvmSimProcess>(QStringLiteral(NIMBUS_EVM_SIM_PATH));
        if (!itsSimulator->start({QStringLiteral("--device-type"), deviceType}))
            return false;
    }
    newWindow();
    if (deviceType.isEmpty())
        return true;
    // "c" is expected to appear as "NimbusC", "b" as "NimbusB".
    const QString variant = QStringLiteral("Nimbus") + deviceType.toUpper();
    return QTest::qWaitFor([&] { return child<KelStatusField>(QStringLiteral("sfDeviceType"))->text() == variant; },
                           ActivationTimeoutMs);
}

// Where the window's own configuration is expected under the configuration folder. The test reads,
// writes and blocks this path directly.
QString TestConfiguration::userFile() const
{
    return itsConfigHome + QStringLiteral("/NIMBUS EVM developers/NIMBUS EVM GUI.ini");
}

// Matches the exact menu title; nullptr when no menu bar entry has that text.
QMenu* TestConfiguration::menu(const QString& title) const
{
    for (QAction* action : itsWindow->menuBar()->actions()) {
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    return nullptr;
}

QAction* TestConfiguration::menuAction(const QString& menuTitle, const QString& text) const
{
    QMenu* found = menu(menuTitle);
    if (!found)
        return nullptr;
    for (QAction* action : found->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// A failed QVERIFY here leaves only this helper. The caller keeps running, but the case is already
// marked failed.
void TestConfiguration::execute(const QString& menuTitle, const QString& text)
{
    QAction* action = menuAction(menuTitle, text);
    QVERIFY2(action, qPrintable(text));
    QVERIFY2(action->isEnabled(), qPrintable(text));
    // trigger() runs the command at once, so its dialog box is recorded when this returns.
    action->trigger();
}

// Combo boxes are recorded by text, not index. The list order is fixed, and comparisons between
// snapshots depend on it.
QStringList TestConfiguration::snapshot() const
{
    QStringList values;
    for (const QString& name : ComboBoxes) {
        auto* box = child<QComboBox>(name);
        values << name + QLatin1Char('=') + box->currentText();
    }
    for (const QString& name : SpinBoxes)
        values << name + QLatin1Char('=') + QString::number(child<QSpinBox>(name)->value());
    for (const QString& name : checkBoxes())
        values << name + QLatin1Char('=') + (child<QCheckBox>(name)->isChecked() ? "checked" : "unchecked");
    values << QStringLiteral("leDataFile=") + child<QLineEdit>(QStringLiteral("leDataFile"))->text();
    return values;
}

void TestConfiguration::selectZoneMode(const QString& text)
{
    auto* pixels = child<QComboBox>(QStringLiteral("cbPixels"));
    // findText gives -1 for a mode that is not offered, for example anything but 3 x 3 without a
    // module.
    const int index = pixels->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    pixels->setCurrentIndex(index);
}

void TestConfiguration::menuAndToolBarCarryTheIntents()
{
    QVERIFY(startWindow());
    QMenuBar* bar = itsWindow->menuBar();
    QStringList titles;
    for (QAction* action : bar->actions())
        titles << action->text();
    QCOMPARE(titles, (QStringList{"File", "View", "Tools", "Help"}));

    // The texts of the menu commands; "" is a separator.
    QStringList file;
    // A separator is recorded as an empty string, so the expected list shows where the separators
    // sit.
    for (QAction* action : menu(QStringLiteral("File"))->actions())
        file << (action->isSeparator() ? QString() : action->text());
    QCOMPARE(file, (QStringList{"Load Configuration", "Save Configuration", "", "Open Configuration" + Ellipsis,
                                "Save Configuration As" + Ellipsis, "Recent Configurations", "",
                                "Open Measurement Log" + Ellipsis, "", "Show Log Window", "", "Exit"}));
    QStringList view;
    for (QAction* action : menu(QStringLiteral("View"))->actions())
        view << action->text();
    QCOMPARE(view, (QStringList{"Save View as Picture" + Ellipsis, "Copy Frame"}));
    QStringList toolsMenu;
    for (QAction* action : menu(QStringLiteral("Tools"))->actions())
        toolsMenu << action->text();
    QCOMPARE(toolsMenu, (QStringList{"Registers", "Telegram Trace"}));
    QStringList help;
    for (QAction* action : menu(QStringLiteral("Help"))->actions())
        help << action->text();
    QCOMPARE(help, QStringList{"About Dialog"});

    // Descriptions as tool and status tips; no icons in menus.
    const QList<QStringList> tips = {
        {"Load Configuration", "Loads the GUI configuration"},
        {"Save Configuration", "Saves the GUI configuration"},
        {"Show Log Window", "Shows the log window"},
        {"Exit", "Quits this instance of the program"},
    };
    for (const QStringList& row : tips) {
        QAction* action = menuAction(QStringLiteral("File"), row[0]);
        QVERIFY2(action, qPrintable(row[0]));
        QCOMPARE(action->toolTip(), row[1]);
        QCOMPARE(action->statusTip(), row[1]);
        // Each of these commands has the same description as tool tip and status tip, and no icon.
        QVERIFY(action->icon().isNull());
    }
    QCOMPARE(menuAction(QStringLiteral("Help"), QStringLiteral("About Dialog"))->statusTip(),
             QStringLiteral("Opens the About Dialog"));

    auto* tools = itsWindow->findChild<QToolBar*>(QStringLiteral("toolBar"));
    QVERIFY(tools);
    QVERIFY(!tools->isHidden());
    QStringList buttons;
    for (QAction* action : tools->actions())
        buttons << (action->isSeparator() ? QString() : action->text());
    // The separator is at index 2, so Show Log Window is the action at index 3.
    QCOMPARE(buttons, (QStringList{"Load Configuration", "Save Configuration", "", "Show Log Window"}));

    // Menu and tool bar reach the same command.
    tools->actions().at(1)->trigger();
    QCOMPARE(itsDialogs.last().text, QStringLiteral("Configuration saved."));
    QCOMPARE(itsDialogs.last().title, QStringLiteral("NIMBUS EVM GUI"));
    QVERIFY(QFileInfo::exists(userFile()));
}

void TestConfiguration::aboutDialogAndLogWindowFromTheMenu()
{
    QVERIFY(startWindow());
    // Counts AboutDialog objects among the top-level widgets.
    auto aboutDialogs = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<KelGui::Controls::AboutDialog*>(widget) != nullptr;
        return count;
    };
    const int before = aboutDialogs();
    execute(QStringLiteral("Help"), QStringLiteral("About Dialog"));
    QCOMPARE(aboutDialogs(), before + 1);
    QWidget* about = nullptr;
    // Keeps the last matching dialog found.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<KelGui::Controls::AboutDialog*>(widget))
            about = widget;
    }
    QVERIFY(about && about->isVisible());
    // A top-level window with no parent, yet it still goes away with the main window (checked at
    // the end).
    QVERIFY(!about->parentWidget());
    about->close();
    // The same dialog comes back.
    execute(QStringLiteral("Help"), QStringLiteral("About Dialog"));
    QCOMPARE(aboutDialogs(), before + 1);
    QVERIFY(about->isVisible());

    QVERIFY(!itsWindow->logWindow()->isVisible());
    execute(QStringLiteral("File"), QStringLiteral("Show Log Window"));
    QVERIFY(itsWindow->logWindow()->isVisible());

    // Gone with the window.
    itsWindow.reset();
    QCOMPARE(aboutDialogs(), before);
}

void TestConfiguration::saveAndLoadThroughAFreshWindow_data()
{
    QTest::addColumn<QString>("deviceType");
    QTest::addColumn<QString>("zoneMode");
    // The zone mode's index as the file stores it, for example index 1 for "4 x 4" on NimbusC.
    QTest::addColumn<int>("zoneModeIndex"); // what the file holds for cbPixels
    QTest::addColumn<int>("measurementZone");
    QTest::addColumn<bool>("confidenceMode");

    // NimbusC at 4 x 4, with measurement zone index 12 (shown as "13").
    QTest::newRow("NimbusC, 4 x 4") << "c"
                                    << "4 x 4" << 1 << 12 << false;
    // Confidence mode turns the 3D view's two boxes off and locks them.
    QTest::newRow("NimbusB, 3 x 6, confidence mode") << "b"
                                                     << "3 x 6" << 2 << 17 << true;
}

void TestConfiguration::saveAndLoadThroughAFreshWindow()
{
    QFETCH(QString, deviceType);
    QFETCH(QString, zoneMode);
    QFETCH(int, zoneModeIndex);
    QFETCH(int, measurementZone);
    QFETCH(bool, confidenceMode);

    // Starts the simulator for this row's device type and waits for activation.
    QVERIFY(startWindow(deviceType));
    // Away from every default, in an order the handlers leave alone.
    selectZoneMode(zoneMode);
    // Iteration selector index 2, range index 0 ("2.5 m") and the row's zone index.
    child<QComboBox>(QStringLiteral("cbIterationSelector"))->setCurrentIndex(2);
    child<QComboBox>(QStringLiteral("cbRange"))->setCurrentIndex(0);
    child<QComboBox>(QStringLiteral("cbMeasurementZone"))->setCurrentIndex(measurementZone);
    const QList<QPair<QString, int>> values = {
        {"sbIterations", 1234},
        {"sbThreshold", 9},
        {"sbHistogramYAxis", 23456},
        {"sbInterruptMinimumDistance", 120},
        {"sbInterruptMaximumDistance", 3456},
        {"sbInterruptPersistance", 7},
        {"sbSamples", 37},
        {"sbMaximumDistance", 4321},
        {"sbMinimumDistance2D", 200},
        {"sbMaximumDistance2D", 2900},
    };
    for (const auto& value : values)
        child<QSpinBox>(value.first)->setValue(value.second);
    const QList<QPair<QString, bool>> boxes = {
        {"cbContinuousMode", true},
        {"cbSaveData", true},
        {"cbLongRange", false},
        {"cbLongReference", true},
        {"cbLegendHistogram", true},
        {"cbAutoScaleHistogramYAxis", false},
        {"cbLogarithmicHistogramYAxis", true},
        {"cbEnableDescattering", true},
        {"cbEnableShortRangeMode", true},
        {"cb3DShowZones", false},
        {"cb3DShowObjectCenter", true},
        {"cbSecondObjectData", true},
        {"cbColorMode", true},
        {"cbPixel02", false},
        {"cbPixel09", false},
        {"cbPixel15", false},
    };
    // Checking "Save Data To File" starts logging, which needs the file's name first.
    child<QLineEdit>(QStringLiteral("leDataFile"))->setText(itsFiles.filePath(QStringLiteral("run 7; lab & desk.csv")));
    // Set after the data file name, in list order.
    for (const auto& box : boxes)
        child<QCheckBox>(box.first)->setChecked(box.second);
    // Set last, after the 3D boxes. In the row with confidence mode it turns cb3DShowObjectCenter
    // off even though it was just checked.
    child<QCheckBox>(QStringLiteral("cbConfidenceMode"))->setChecked(confidenceMode);
    // Includes leDataFile, whose semicolon, ampersand and spaces must come back unchanged from the
    // INI file for the final comparison.
    const QStringList saved = snapshot();
    // The state really is away from the defaults.
    QVERIFY(saved.contains("cbPixels=" + zoneMode));
    QVERIFY(saved.contains(QStringLiteral("sbIterations=1234")));
    // The box shows index + 1: index 12 reads "13".
    QVERIFY(saved.contains("cbMeasurementZone=" + QString::number(measurementZone + 1)));
    QVERIFY(saved.contains(QStringLiteral("cbRange=2.5 m")));
    QVERIFY(saved.contains(QStringLiteral("cbPixel09=unchecked")));
    QCOMPARE(saved.contains(QStringLiteral("cb3DShowObjectCenter=checked")), !confidenceMode);

    execute(QStringLiteral("File"), QStringLiteral("Save Configuration"));
    QCOMPARE(itsDialogs.boxes.size(), 1);
    QCOMPARE(itsDialogs.last().kind, QStringLiteral("information"));
    QCOMPARE(itsDialogs.last().text, QStringLiteral("Configuration saved."));

    // One flat group, a key per widget named after it, and nothing else.
    QSettings file(userFile(), QSettings::IniFormat);
    // Comparing the sorted key lists rules out both a group prefix (keys would read "Group/name")
    // and any extra key.
    QStringList expectedKeys = ComboBoxes + SpinBoxes + checkBoxes() + QStringList{"leDataFile"};
    expectedKeys.sort();
    QStringList keys = file.allKeys();
    keys.sort();
    QCOMPARE(keys, expectedKeys);
    // The zone mode is stored as its index, not its text.
    QCOMPARE(file.value(QStringLiteral("cbPixels")).toInt(), zoneModeIndex);
    QCOMPARE(file.value(QStringLiteral("sbIterations")).toInt(), 1234);
    QCOMPARE(file.value(QStringLiteral("cbPixel09")).toBool(), false);

    itsWindow.reset();
    QVERIFY(startWindow(deviceType));
    // The fresh window differs from the saved state, so the load has something visible to restore.
    QVERIFY(snapshot() != saved);
    itsDialogs.boxes.clear();
    execute(QStringLiteral("File"), QStringLiteral("Load Configuration"));
    QCOMPARE(itsDialogs.boxes.size(), 1);
    QCOMPARE(itsDialogs.last().kind, QStringLiteral("information"));
    QCOMPARE(itsDialogs.last().text, QStringLiteral("Configuration loaded."));
    QCOMPARE(itsDialogs.last().title, QStringLiteral("NIMBUS EVM GUI"));
    QCOMPARE(snapshot(), saved);
    // The zone columns equal the last character of the mode text: "3 x 6" gives 6, and "4 x 4"
    // gives 4.
    QCOMPARE(QString::number(itsWindow->zoneColumns()), zoneMode.right(1));
    // The 3D zone box is disabled while confidence mode is on.
    QCOMPARE(child<QCheckBox>(QStringLiteral("cb3DShowZones"))->isEnabled(), !confidenceMode);
}

void TestConfiguration::eightByEightKeepsItsIterations()
{
    QVERIFY(startWindow(QStringLiteral("c")));
    selectZoneMode(QStringLiteral("8 x 8"));
    // The zone mode sets its own iterations; the user's differ.
    QCOMPARE(child<QSpinBox>(QStringLiteral("sbIterations"))->value(), 125);
    child<QSpinBox>(QStringLiteral("sbIterations"))->setValue(333);
    execute(QStringLiteral("File"), QStringLiteral("Save Configuration"));
    QCOMPARE(itsDialogs.last().text, QStringLiteral("Configuration saved."));

    itsWindow.reset();
    QVERIFY(startWindow(QStringLiteral("c")));
    // A fresh window starts at 3 x 3, so the load has to change the zone mode.
    QCOMPARE(child<QComboBox>(QStringLiteral("cbPixels"))->currentText(), QStringLiteral("3 x 3"));
    execute(QStringLiteral("File"), QStringLiteral("Load Configuration"));
    QCOMPARE(itsDialogs.last().text, QStringLiteral("Configuration loaded."));
    QCOMPARE(child<QComboBox>(QStringLiteral("cbPixels"))->currentText(), QStringLiteral("8 x 8"));
    // The stored iterations are applied after the zone mode, so 8 x 8's own 125 does not overwrite
    // them.
    QCOMPARE(child<QSpinBox>(QStringLiteral("sbIterations"))->value(), 333);
}

void TestConfiguration::laterZoneModeChangeKeepsItsSettings()
{
    // A zone mode change processes events. A client's next commands served
    // meanwhile (another zone mode, then a threshold) are what stays: the
    // first change must not apply its zone mode's presets over them.
    QVERIFY(startWindow(QStringLiteral("c")));
    auto* pixels = child<QComboBox>(QStringLiteral("cbPixels"));
    auto* threshold = child<QSpinBox>(QStringLiteral("sbThreshold"));
    const int fourByFour = pixels->findText(QStringLiteral("4 x 4"));
    const int eightByEight = pixels->findText(QStringLiteral("8 x 8"));
    QVERIFY(fourByFour >= 0 && eightByEight >= 0);
    // Set by the queued lambda so the test can prove it ran inside the zone mode change.
    bool served = false;
    // Queued, so it runs only when the 8 x 8 change below processes events, standing in for a
    // client's later commands.
    QMetaObject::invokeMethod(
        itsWindow.get(),
        [&] {
            pixels->setCurrentIndex(fourByFour);
            threshold->setValue(9);
            served = true;
        },
        Qt::QueuedConnection);
    // Returns only after the handler, so by now the queued lambda has run in the middle of the
    // change.
    pixels->setCurrentIndex(eightByEight);
    QVERIFY(served);
    // The later 4 x 4 and threshold 9 stay, and measuring goes on.
    QCOMPARE(pixels->currentText(), QStringLiteral("4 x 4"));
    QCOMPARE(threshold->value(), 9);
    QVERIFY(itsWindow->measurementLoop().isRunning());
}

void TestConfiguration::storedIndexesBeyondTheItems_data()
{
    QTest::addColumn<QString>("deviceType");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QString>("zoneMode");
    QTest::addColumn<QString>("iterationSelector");
    QTest::addColumn<int>("measurementZones");

    // Before a module is there only 3 x 3 is offered: a stored 8 x 8 (index 3) selects it.
    QTest::newRow("8 x 8 without a module") << QString() << 3 << "3 x 3"
                                            << "High Performance" << 9;
    // Indexes far past the end and negative ones fall back in the same way.
    QTest::newRow("far beyond, without a module") << QString() << 1000 << "3 x 3"
                                                  << "High Performance" << 9;
    QTest::newRow("negative, without a module") << QString() << -2 << "3 x 3"
                                                << "High Performance" << 9;
    // Index 3 is past NimbusB's modes and selects its last, 3 x 6, with 18 zones.
    QTest::newRow("beyond the NimbusB modes") << "b" << 3 << "3 x 6"
                                              << "High Performance" << 18;
    // Index 9 on NimbusC selects 8 x 8 with 64 zones.
    QTest::newRow("beyond the NimbusC modes") << "c" << 9 << "8 x 8"
                                              << "High Performance" << 64;
}

void TestConfiguration::storedIndexesBeyondTheItems()
{
    QFETCH(QString, deviceType);
    QFETCH(int, pixels);
    QFETCH(QString, zoneMode);
    QFETCH(QString, iterationSelector);
    QFETCH(int, measurementZones);

    {
        QSettings file(userFile(), QSettings::IniFormat);
        file.setValue(QStringLiteral("cbPixels"), pixels);
        // Out of range on purpose: range -7 ends on "2.5 m", selector 77 on "High Performance",
        // and zone 5000 on the last zone.
        file.setValue(QStringLiteral("cbRange"), -7);
        file.setValue(QStringLiteral("cbIterationSelector"), 77);
        file.setValue(QStringLiteral("cbMeasurementZone"), 5000);
        file.setValue(QStringLiteral("sbIterations"), 700);
        file.sync();
        // Checks that the file was written without error.
        QCOMPARE(file.status(), QSettings::NoError);
    }
    QVERIFY(startWindow(deviceType));
    execute(QStringLiteral("File"), QStringLiteral("Load Configuration"));
    QCOMPARE(itsDialogs.last().text, QStringLiteral("Configuration loaded."));

    auto* box = child<QComboBox>(QStringLiteral("cbPixels"));
    QCOMPARE(box->currentText(), zoneMode);
    QCOMPARE(QString::number(itsWindow->zoneColumns()), zoneMode.right(1));
    QCOMPARE(child<QComboBox>(QStringLiteral("cbRange"))->currentText(), QStringLiteral("2.5 m"));
    QCOMPARE(child<QComboBox>(QStringLiteral("cbIterationSelector"))->currentText(), iterationSelector);
    auto* zones = child<QComboBox>(QStringLiteral("cbMeasurementZone"));
    QCOMPARE(zones->count(), measurementZones);
    // The zone index lands on the last item, count - 1.
    QCOMPARE(zones->currentIndex(), measurementZones - 1);
    // The iterations come after the zone mode (8 x 8 would force 125).
    QCOMPARE(child<QSpinBox>(QStringLiteral("sbIterations"))->value(), 700);
    // The window goes on measuring in that zone mode.
    child<QCheckBox>(QStringLiteral("cbContinuousMode"))->setChecked(true);
    QTest::qWait(300);
    QCOMPARE(box->currentText(), zoneMode);
}

void TestConfiguration::saveIntoAFolderThatCannotExist()
{
    QVERIFY(startWindow());
    // The user's configuration folder is taken by a file: no one, not even
    // root, can write below it.
    const QString folder = QFileInfo(userFile()).absolutePath();
    QVERIFY(!QFileInfo::exists(folder));
    {
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder\n");
    }
    execute(QStringLiteral("File"), QStringLiteral("Save Configuration"));
    QCOMPARE(itsDialogs.boxes.size(), 1);
    QCOMPARE(itsDialogs.last().kind, QStringLiteral("warning"));
    QCOMPARE(itsDialogs.last().title, QStringLiteral("NIMBUS EVM GUI"));
    // The warning names both the target file and the path that is a file.
    QCOMPARE(itsDialogs.last().text,
             QStringLiteral("Could not save the configuration to\n%1\n\n%2 is a file, not a folder.")
                 .arg(userFile(), folder));

    // The same for a file the user picks.
    const QString picked = itsFiles.filePath(QStringLiteral("blocker/set-up.ini"));
    {
        QFile blocker(itsFiles.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    itsDialogs.answers = QStringList{picked};
    execute(QStringLiteral("File"), "Save Configuration As" + Ellipsis);
    QCOMPARE(itsDialogs.boxes.size(), 2);
    QCOMPARE(itsDialogs.last().kind, QStringLiteral("warning"));
    QVERIFY2(itsDialogs.last().text.startsWith(QStringLiteral("Could not save the configuration to\n") + picked),
             qPrintable(itsDialogs.last().text));
    // A failed save adds nothing to the recent files.
    QVERIFY(itsWindow->configuration().store().recentFiles().isEmpty());

    // Saving works again once the folder can exist.
    QVERIFY(QFile::remove(folder));
    execute(QStringLiteral("File"), QStringLiteral("Save Configuration"));
    QCOMPARE(itsDialogs.last().text, QStringLiteral("Configuration saved."));
}

void TestConfiguration::saveIntoAReadOnlyFolder()
{
    QVERIFY(startWindow());
    // Both target folders exist, so the failure can only come from permissions.
    const QString folder = QFileInfo(userFile()).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    const QString picked = itsFiles.filePath(QStringLiteral("read-only/set-up.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(picked).absolutePath()));
    // Readable and searchable by everyone, writable by no one.
    for (const QString& path : {itsConfigHome, itsFiles.path()})
        QCOMPARE(chmod(QFile::encodeName(path).constData(), 0755), 0);
    // Makes the two target folders read-only for everyone.
    for (const QString& path : {folder, QFileInfo(picked).absolutePath()})
        QCOMPARE(chmod(QFile::encodeName(path).constData(), 0555), 0);
    {
        // Scoped, so the process is root again before the checks and the chmod below.
        WithoutRoot user;
        // Only when running as root and unable to step down; the destructor then has nothing to
        // undo.
        if (!user.isReady())
            QSKIP("cannot give up root's right to write anywhere");
        execute(QStringLiteral("File"), QStringLiteral("Save Configuration"));
        itsDialogs.answers = QStringList{picked};
        execute(QStringLiteral("File"), "Save Configuration As" + Ellipsis);
    }
    // Two warnings, one per save, each naming the folder without write permission.
    QCOMPARE(itsDialogs.boxes.size(), 2);
    QCOMPARE(itsDialogs.boxes.at(0).kind, QStringLiteral("warning"));
    QCOMPARE(itsDialogs.boxes.at(0).title, QStringLiteral("NIMBUS EVM GUI"));
    QCOMPARE(itsDialogs.boxes.at(0).text,
             QStringLiteral("Could not save the configuration to\n%1\n\nThere is no permission to write in %2.")
                 .arg(userFile(), folder));
    QCOMPARE(itsDialogs.boxes.at(1).kind, QStringLiteral("warning"));
    QCOMPARE(itsDialogs.boxes.at(1).text,
             QStringLiteral("Could not save the configuration to\n%1\n\nThere is no permission to write in %2.")
                 .arg(picked, QFileInfo(picked).absolutePath()));
    // Neither save left a file behind.
    QVERIFY(!QFileInfo::exists(userFile()));
    QVERIFY(!QFileInfo::exists(picked));
    QVERIFY(itsWindow->configuration().store().recentFiles().isEmpty());

    // Writable again: saved.
    QCOMPARE(chmod(QFile::encodeName(folder).constData(), 0755), 0);
    execute(QStringLiteral("File"), QStringLiteral("Save Configuration"));
    QCOMPARE(itsDialogs.last().text, QStringLiteral("Configuration saved."));
}

void TestConfiguration::loadFailuresChangeNothing_data()
{
    QTest::addColumn<QString>("command"); // "load": the user's file; "open": a picked file
    QTest::addColumn<QString>("fileName");
    // A null array means no file is created, and "/" means a folder is made at the path.
    QTest::addColumn<QByteArray>("content"); // null: no file; "/": a folder
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("unreadable");

    // No file exists at the user's configuration path.
    QTest::newRow("never saved") << "load" << QString() << QByteArray() << "No configuration has been saved yet."
                                 << false;
    QTest::newRow("user file unreadable as INI")
        << "load" << QString() << QByteArray("[General\ncbPixels=1\n") << "The file is not in INI format." << false;
    QTest::newRow("missing file") << "open"
                                  << "gone.ini" << QByteArray() << "The file does not exist." << false;
    QTest::newRow("folder") << "open"
                            << "folder.ini" << QByteArray("/") << "It is a folder, not a file." << false;
    // Read in the data function from the source tree; the PNG bytes become a row's file content.
    QFile picture(QStringLiteral(KEL_SOURCE_DIR "/kelgui/resources/logos/kel_banner.png"));
    QVERIFY(picture.open(QIODevice::ReadOnly));
    QTest::newRow("picture") << "open"
                             << "picture.INI" << picture.readAll() << "The file is not in INI format." << false;
    // The explicit length keeps the bytes after the embedded zeros, which a plain C string would
    // cut off.
    QTest::newRow("a few binary bytes") << "open"
                                        << "bytes.ini" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                        << "The file is not in INI format." << false;
    QTest::newRow("unterminated section")
        << "open"
        << "broken.ini" << QByteArray("[General\ncbPixels=1\n") << "The file is not in INI format." << false;
    // Valid INI whose keys belong to no widget of this window.
    QTest::newRow("another program's settings")
        << "open"
        << "other.ini" << QByteArray("[General]\nwindowWidth=800\n[Paths]\nlast=/tmp\n")
        << "The file holds no configuration of this program." << false;
    // An empty but non-null array, so an empty file is written, unlike a null one.
    QTest::newRow("empty file") << "open"
                                << "empty.ini" << QByteArray("") << "The file holds no configuration of this program."
                                << false;
    // Readable INI, made unreadable below for the unprivileged user.
    QTest::newRow("no permission to read") << "open"
                                           << "private.ini" << QByteArray("[General]\nsbThreshold=30\n")
                                           << "The file could not be read: Permission denied" << true;
}

void TestConfiguration::loadFailuresChangeNothing()
{
    QFETCH(QString, command);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QFETCH(bool, unreadable);

    // "load" uses the user's file, while "open" uses a file in itsFiles that the scripted dialog
    // returns.
    const QString path = command == QLatin1String("load") ? userFile() : itsFiles.filePath(fileName);
    if (content == "/") {
        QVERIFY(QDir().mkpath(path));
    } else if (!content.isNull()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QVERIFY(startWindow());
    // Known non-default values, so an unwanted change would show in the snapshot.
    child<QSpinBox>(QStringLiteral("sbThreshold"))->setValue(11);
    child<QLineEdit>(QStringLiteral("leDataFile"))->setText(QStringLiteral("kept.csv"));
    const QStringList before = snapshot();

    // Only the unreadable row gives up root, and only from here until the reset below.
    std::unique_ptr<WithoutRoot> user;
    if (unreadable) {
        // The folder is opened to everyone, while the file gets no permission at all, so the
        // unprivileged user is stopped by the file and not by the folder.
        QCOMPARE(chmod(QFile::encodeName(itsFiles.path()).constData(), 0755), 0);
        QCOMPARE(chmod(QFile::encodeName(path).constData(), 0), 0);
        user = std::make_unique<WithoutRoot>();
        if (!user->isReady())
            QSKIP("cannot give up root's right to read anything");
    }
    if (command == QLatin1String("load")) {
        execute(QStringLiteral("File"), QStringLiteral("Load Configuration"));
    } else {
        itsDialogs.answers = QStringList{path};
        execute(QStringLiteral("File"), "Open Configuration" + Ellipsis);
        QCOMPARE(itsDialogs.filters, QStringList{"Configuration Files (*.ini *.INI)"});
    }
    // Becomes root again before the checks.
    user.reset();
    QCOMPARE(itsDialogs.boxes.size(), 1);
    QCOMPARE(itsDialogs.last().kind, QStringLiteral("warning"));
    QCOMPARE(itsDialogs.last().text,
             QStringLiteral("Could not load the configuration from\n%1\n\n%2").arg(path, reason));
    // A failed load changes no widget and adds nothing to the recent files.
    QCOMPARE(snapshot(), before);
    QVERIFY(itsWindow->configuration().store().recentFiles().isEmpty());
}

void TestConfiguration::loadLeavesADisabledSaveDataBoxAlone()
{
    QVERIFY(startWindow());
    auto* saveData = child<QCheckBox>(QStringLiteral("cbSaveData"));
    // Saved with the box checked and threshold 12, then the box is unchecked and the threshold set
    // to 6.
    child<QLineEdit>(QStringLiteral("leDataFile"))->setText(itsFiles.filePath(QStringLiteral("disabled box.csv")));
    saveData->setChecked(true);
    child<QSpinBox>(QStringLiteral("sbThreshold"))->setValue(12);
    execute(QStringLiteral("File"), QStringLiteral("Save Configuration"));
    saveData->setChecked(false);
    child<QSpinBox>(QStringLiteral("sbThreshold"))->setValue(6);

    // While an automation client logs, the box is disabled and its log file is the client's.
    saveData->setEnabled(false);
    execute(QStringLiteral("File"), QStringLiteral("Load Configuration"));
    QCOMPARE(itsDialogs.last().text, QStringLiteral("Configuration loaded."));
    // The disabled box stays unchecked, while the other values, such as threshold 12, are still
    // applied.
    QVERIFY(!saveData->isChecked());
    QCOMPARE(child<QSpinBox>(QStringLiteral("sbThreshold"))->value(), 12);

    saveData->setEnabled(true);
    execute(QStringLiteral("File"), QStringLiteral("Load Configuration"));
    // With the box enabled again, the stored checked state is applied.
    QVERIFY(saveData->isChecked());
}

void TestConfiguration::saveAsOpenAndRecentFiles()
{
    QVERIFY(startWindow());
    auto* threshold = child<QSpinBox>(QStringLiteral("sbThreshold"));
    const QString first = itsFiles.filePath(QStringLiteral("bench A.ini"));
    // An ampersand in the name and an upper-case extension.
    const QString second = itsFiles.filePath(QStringLiteral("lab & desk.INI"));

    threshold->setValue(21);
    itsDialogs.answers = QStringList{first};
    execute(QStringLiteral("File"), "Save Configuration As" + Ellipsis);
    QCOMPARE(itsDialogs.last().text, QStringLiteral("Configuration saved."));
    QCOMPARE(itsDialogs.captions.last(), QStringLiteral("Save Configuration As"));
    QCOMPARE(itsDialogs.filters.last(), QStringLiteral("Configuration Files (*.ini *.INI)"));
    // The save dialog was asked for the "ini" default suffix.
    QCOMPARE(itsDialogs.suffixes.last(), QStringLiteral("ini"));
    // The picked file holds the configuration, the user's own file is untouched.
    QCOMPARE(QSettings(first, QSettings::IniFormat).value(QStringLiteral("sbThreshold")).toInt(), 21);
    QVERIFY(!QSettings(userFile(), QSettings::IniFormat).contains(QStringLiteral("sbThreshold")));

    threshold->setValue(22);
    itsDialogs.answers = QStringList{second};
    execute(QStringLiteral("File"), "Save Configuration As" + Ellipsis);
    // Saving again replaces what the file held.
    {
        // A foreign key added after the save must be gone once the file is saved again.
        QSettings extra(second, QSettings::IniFormat);
        extra.setValue(QStringLiteral("stale"), 1);
    }
    itsDialogs.answers = QStringList{second};
    execute(QStringLiteral("File"), "Save Configuration As" + Ellipsis);
    QVERIFY(!QSettings(second, QSettings::IniFormat).contains(QStringLiteral("stale")));
    // Newest first; saving the same file twice lists it once.
    QCOMPARE(itsWindow->configuration().store().recentFiles(), (QStringList{second, first}));

    // Cancelling the dialog does nothing.
    const int boxes = itsDialogs.boxes.size();
    execute(QStringLiteral("File"), "Open Configuration" + Ellipsis);
    QCOMPARE(itsDialogs.boxes.size(), boxes);

    itsDialogs.answers = QStringList{first};
    execute(QStringLiteral("File"), "Open Configuration" + Ellipsis);
    QCOMPARE(itsDialogs.last().text, QStringLiteral("Configuration loaded."));
    QCOMPARE(threshold->value(), 21);
    QCOMPARE(itsDialogs.captions.last(), QStringLiteral("Open Configuration"));
    // Opening a file moves it to the front of the recent files.
    QCOMPARE(itsWindow->configuration().store().recentFiles(), (QStringList{first, second}));

    // The recent files, newest first, survive the window and are in the File menu.
    itsWindow.reset();
    QVERIFY(startWindow());
    auto* recent = itsWindow->findChild<RecentFilesMenu*>();
    QVERIFY(recent);
    // The File menu's aboutToShow decides whether the recent files entry is enabled.
    emit menu(QStringLiteral("File"))->aboutToShow();
    QVERIFY(recent->menuAction()->isEnabled());
    // The recent menu fills its entries when it is about to show.
    emit recent->aboutToShow();
    QStringList entries;
    for (QAction* action : recent->actions())
        entries << (action->isSeparator() ? QString() : action->text());
    // Entries are numbered "&1", "&2", and an '&' in a path is doubled so it shows as a literal
    // character.
    QCOMPARE(entries,
             (QStringList{"&1 " + first, "&2 " + QString(second).replace("&", "&&"), "", "Clear Recent Files"}));
    // Entry 1 is the second file, which holds threshold 22; loading it moves it to the front.
    recent->actions().at(1)->trigger();
    QCOMPARE(itsDialogs.last().text, QStringLiteral("Configuration loaded."));
    QCOMPARE(child<QSpinBox>(QStringLiteral("sbThreshold"))->value(), 22);
    QCOMPARE(itsWindow->configuration().store().recentFiles(), (QStringList{second, first}));

    emit recent->aboutToShow();
    // The last action is "Clear Recent Files", which empties the list and disables the entry.
    recent->actions().last()->trigger();
    QVERIFY(itsWindow->configuration().store().recentFiles().isEmpty());
    QVERIFY(!recent->menuAction()->isEnabled());
}

void TestConfiguration::recentFilesAreBoundedAndForgetMissingFiles()
{
    QVERIFY(startWindow());
    QStringList saved;
    // Eleven saves under new names; prepending keeps `saved` newest first like the store.
    for (int i = 0; i < 11; ++i) {
        const QString path = itsFiles.filePath(QStringLiteral("set-up %1.ini").arg(i));
        itsDialogs.answers = QStringList{path};
        execute(QStringLiteral("File"), "Save Configuration As" + Ellipsis);
        saved.prepend(path);
    }
    // Only the eight newest are kept.
    QCOMPARE(itsWindow->configuration().store().recentFiles(), saved.mid(0, 8));

    // A file that went away: a warning, and it leaves the list.
    const QString gone = saved.at(2);
    QVERIFY(QFile::remove(gone));
    auto* recent = itsWindow->findChild<RecentFilesMenu*>();
    emit recent->aboutToShow();
    // The recent menu starts with its entries, so action 2 is the third newest, the removed file.
    recent->actions().at(2)->trigger();
    QCOMPARE(itsDialogs.last().kind, QStringLiteral("warning"));
    QCOMPARE(itsDialogs.last().text,
             QStringLiteral("Could not load the configuration from\n%1\n\nThe file does not exist any more; it has "
                            "been removed from the recent files.")
                 .arg(gone));
    QStringList expected = saved.mid(0, 8);
    expected.removeAll(gone);
    QCOMPARE(itsWindow->configuration().store().recentFiles(), expected);
}

void TestConfiguration::fileChangedOutsideIsReadAgain()
{
    QVERIFY(startWindow());
    auto* threshold = child<QSpinBox>(QStringLiteral("sbThreshold"));
    threshold->setValue(21);
    execute(QStringLiteral("File"), QStringLiteral("Save Configuration"));
    execute(QStringLiteral("File"), QStringLiteral("Load Configuration"));
    QCOMPARE(threshold->value(), 21);

    // Edited in a text editor: same size, other value.
    QFile file(userFile());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray text = file.readAll();
    QVERIFY(text.contains("sbThreshold=21\n"));
    text.replace("sbThreshold=21\n", "sbThreshold=34\n");
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(text), qint64(text.size()));
    file.close();
    execute(QStringLiteral("File"), QStringLiteral("Load Configuration"));
    QCOMPARE(threshold->value(), 34);

    // Broken by hand after a good load: reported, not half applied.
    QVERIFY(file.open(QIODevice::ReadWrite));
    text = file.readAll();
    // The same length again; the section header is now unterminated.
    text.replace("[General]", "[General ");
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(text), qint64(text.size()));
    file.close();
    threshold->setValue(6);
    execute(QStringLiteral("File"), QStringLiteral("Load Configuration"));
    QCOMPARE(itsDialogs.last().kind, QStringLiteral("warning"));
    QVERIFY2(itsDialogs.last().text.endsWith(QStringLiteral("The file is not in INI format.")),
             qPrintable(itsDialogs.last().text));
    // The failed load leaves the threshold at 6, not at the file's 34.
    QCOMPARE(threshold->value(), 6);
}

void TestConfiguration::lockedConfigurationRefusesCommands()
{
    QVERIFY(startWindow());
    // Gives the recent files an entry, so the recent menu has a state to switch.
    itsDialogs.answers = QStringList{itsFiles.filePath(QStringLiteral("locked.ini"))};
    execute(QStringLiteral("File"), "Save Configuration As" + Ellipsis);
    const QStringList commands = {"Load Configuration", "Save Configuration", "Open Configuration" + Ellipsis,
                                  "Save Configuration As" + Ellipsis};
    auto* tools = itsWindow->findChild<QToolBar*>(QStringLiteral("toolBar"));
    auto* recent = itsWindow->findChild<RecentFilesMenu*>();

    itsWindow->configuration().setLocked(true);
    for (const QString& text : commands)
        QVERIFY2(!menuAction(QStringLiteral("File"), text)->isEnabled(), qPrintable(text));
    QVERIFY(!tools->actions().at(0)->isEnabled());
    QVERIFY(!tools->actions().at(1)->isEnabled());
    // The action at index 3, after the separator, stays enabled.
    QVERIFY(tools->actions().at(3)->isEnabled()); // Show Log Window
    QVERIFY(menuAction(QStringLiteral("File"), QStringLiteral("Exit"))->isEnabled());
    QVERIFY(menuAction(QStringLiteral("Help"), QStringLiteral("About Dialog"))->isEnabled());
    emit menu(QStringLiteral("File"))->aboutToShow();
    QVERIFY(!recent->menuAction()->isEnabled());
    // Also when asked by name (the way automation would).
    const int boxes = itsDialogs.boxes.size();
    // The intents report success, yet neither shows a box nor writes the threshold to the user's
    // file.
    QVERIFY(KelGui::Intents::IntentManager::instance()->executeIntent(QStringLiteral("intLoadConfiguration")));
    QVERIFY(KelGui::Intents::IntentManager::instance()->executeIntent(QStringLiteral("intSaveConfiguration")));
    QCOMPARE(itsDialogs.boxes.size(), boxes);
    QVERIFY(!QSettings(userFile(), QSettings::IniFormat).contains(QStringLiteral("sbThreshold")));

    itsWindow->configuration().setLocked(false);
    for (const QString& text : commands)
        QVERIFY2(menuAction(QStringLiteral("File"), text)->isEnabled(), qPrintable(text));
    emit menu(QStringLiteral("File"))->aboutToShow();
    QVERIFY(recent->menuAction()->isEnabled());
}

void TestConfiguration::fileFiltersMatchBothCases_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("filter");

    QTest::newRow("configuration") << "Configuration Files"
                                   << "ini"
                                   << "Configuration Files (*.ini *.INI)";
    QTest::newRow("measurement log") << "Log Files"
                                     << "csv"
                                     << "Log Files (*.csv *.CSV)";
    // An extension given in upper case is listed in lower case first, then in upper case.
    QTest::newRow("EVM software, given in upper case") << "Archives"
                                                       << "ZIP"
                                                       << "Archives (*.zip *.ZIP)";
}

void TestConfiguration::fileFiltersMatchBothCases()
{
    QFETCH(QString, description);
    QFETCH(QString, extension);
    QFETCH(QString, filter);
    QCOMPARE(UserDialogs::fileFilter(description, extension), filter);
}

int main(int argc, char* argv[])
{
    // Qt reads the configuration folder once, at its first use.
    QTemporaryDir configHome;
    // Without a temporary configuration folder the run stops before Qt starts.
    if (!configHome.isValid())
        return 1;
    // Set before QApplication exists, in the file system's encoding.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    QApplication application(argc, argv);
    // The test object gets the same folder to check against and to clear in init.
    TestConfiguration test(configHome.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_configuration.moc"
