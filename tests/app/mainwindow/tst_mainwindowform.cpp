// SPDX-License-Identifier: GPL-3.0-or-later
// The main window without an evaluation module: its widget tree, the state
// the construction leaves behind, and the behaviour that needs no sensor.

#include "mainwindow.h"

#include "controls/kelstatusfield.h"
#include "logwindow.h"
#include "windowhelper.h"
#include "zonegridview.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

// Checks the main window as it stands with no evaluation module attached. initTestCase builds and
// shows one window that every case shares. The data-driven cases compare its widget classes,
// parents, grid cells, spin box ranges, texts and combo items against tables. The later cases
// drive controls and inspect log window lines, visibility and layout moves. QtTest runs the slots
// in declaration order on this one window, so each case sees the state earlier cases left behind,
// such as the iteration count frameRate sets last. exitEndsTheProgram, the last case, ends the
// application's event loop.
class TestMainWindowForm : public QObject
{
    Q_OBJECT

private slots:
    // One window serves every case; the cases that change it come last.
    void initTestCase();
    void cleanupTestCase();

    void widgetClassAndPlace_data();
    void widgetClassAndPlace();
    void gridPositions_data();
    void gridPositions();
    void spinBoxes_data();
    void spinBoxes();
    void texts_data();
    void texts();
    void comboItems_data();
    void comboItems();
    void tabs();
    void pixelBoxes();
    void stateAfterConstruction();
    void shortcutTogglesStatisticsBox();
    void styleSheetOnceAndFontFallbacks();
    void frameRate_data();
    void frameRate();
    void zoneLabelStyle_data();
    void zoneLabelStyle();
    void withoutModuleEveryCommandReportsClosedStream();
    void withoutModuleTheLoopDoesNothing();
    void gradientLimitsAreSwapped();
    void zoneModeBoxWithoutSelectionIsIgnored();
    void confidenceModeLocksTheDistanceControls();
    void interruptTabTakesThe3DView();
    void tickDuringACycleIsSkipped();
    void nestedCalibrationRequestIsRefused();
    void exitEndsTheProgram();

private:
    // Returns the first widget of type T named name that has no KelUploadFileDemoWidget among
    // itself and its ancestors, or null after a warning naming the class and object.
    template <typename T>
    T* child(const QString& name)
    {
        // The upload page's form has its own "label" and layouts: only the window's own count here.
        T* widget = nullptr;
        // Each candidate's parent chain is walked from the candidate itself up to the top of the
        // tree.
        for (T* candidate : itsWindow->findChildren<T*>(name)) {
            QObject* up = candidate;
            while (up && !up->inherits("KelUploadFileDemoWidget"))
                up = up->parent();
            // Reaching null means no ancestor is the upload page, so the candidate belongs to the
            // window itself.
            if (!up) {
                widget = candidate;
                break;
            }
        }
        // Prints the missing class and name, so a null result can be traced to its lookup.
        if (!widget)
            qWarning("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
        return widget;
    }
    // Counts the log window lines that equal needle exactly, not the lines that merely contain it.
    int errorLines(const QString& needle) const;

    // Created in initTestCase and deleted in cleanupTestCase; every case uses this one window.
    MainWindow* itsWindow = nullptr;
};

void TestMainWindowForm::initTestCase()
{
    itsWindow = new MainWindow;
    // The window is shown and exposed before any case, so the visibility and keyboard checks act
    // on a real top-level window.
    itsWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(itsWindow));
}

void TestMainWindowForm::cleanupTestCase()
{
    delete itsWindow;
    itsWindow = nullptr;
}

int TestMainWindowForm::errorLines(const QString& needle) const
{
    // Splitting on '\n' gives one entry per log line.
    const QStringList lines = itsWindow->logWindow()->text().split(QLatin1Char('\n'));
    // Exact equality: a needle must be a whole line, so a line that only contains it is not
    // counted.
    return int(std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line == needle; }));
}

void TestMainWindowForm::widgetClassAndPlace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");

    // Each row holds the object name, the exact class name and the object name of the direct
    // parent widget. An empty parent skips the parent check, as for the three status fields.
    const QList<QStringList> rows = {
        {"centralWidget", "QWidget", "MainWindow"},
        {"tabWidget", "QTabWidget", "centralWidget"},
        {"widgetControls", "QWidget", "centralWidget"},
        {"plotDistanceBar", "QDistanceBars", "tabMain"},
        {"tabHistograms", "QTabWidget", "tabMain"},
        {"plotHistogram", "QHistogramPlot", "tabMainHistogram"},
        {"histogramMatrix", "QHistogramMatrix", "tabHistogramMatrix"},
        {"gbControl", "QGroupBox", "widgetControls"},
        {"gbData", "QGroupBox", "widgetControls"},
        {"gb2D", "QGroupBox", "widgetControls"},
        {"gb3D", "QGroupBox", "widgetControls"},
        {"gbGraphHistogram", "QGroupBox", "widgetControls"},
        {"gbHistogramDisplay", "QGroupBox", "widgetControls"},
        {"gbInformation", "QGroupBox", "widgetControls"},
        {"gbMeasurementZone", "QGroupBox", "widgetControls"},
        {"gbInterruptControl", "QGroupBox", "widgetControls"},
        {"gbEnableInterrupts", "QGroupBox", "widgetControls"},
        {"cbPixels", "QComboBox", "gbControl"},
        {"cbIterationSelector", "QComboBox", "gbControl"},
        {"cbMapID", "QComboBox", "gbControl"},
        {"sbIterations", "QSpinBox", "gbControl"},
        {"sbThreshold", "QSpinBox", "gbControl"},
        {"cbContinuousMode", "QCheckBox", "gbControl"},
        {"sbSamples", "QSpinBox", "gbControl"},
        {"pbSequence", "QPushButton", "gbControl"},
        {"pbarSequence", "QProgressBar", "gbControl"},
        {"ledCalibration", "KelGui::Controls::KelLed", "gbControl"},
        {"pbNewCalibration", "QPushButton", "gbControl"},
        {"pbClearCalibration", "QPushButton", "gbControl"},
        {"cbEnableDescattering", "QCheckBox", "gbControl"},
        {"sbDescatteringThreshold", "QSpinBox", "gbControl"},
        {"cbEnableShortRangeMode", "QCheckBox", "gbControl"},
        {"cbRange", "QComboBox", "gbControl"},
        {"pbStart", "QPushButton", "gbControl"},
        {"cbSaveData", "QCheckBox", "gbData"},
        {"pbSelectDataFile", "QPushButton", "gbData"},
        {"leDataFile", "QLineEdit", "gbData"},
        {"cbLogStatisticalData", "QCheckBox", "gbData"},
        {"sbMinimumDistance2D", "QSpinBox", "gb2D"},
        {"sbMaximumDistance2D", "QSpinBox", "gb2D"},
        {"cbSecondObjectData", "QCheckBox", "gb2D"},
        {"cbColorMode", "QCheckBox", "gb2D"},
        {"sbMaximumDistance", "QSpinBox", "gb3D"},
        {"cb3DShowZones", "QCheckBox", "gb3D"},
        {"cb3DShowObjectCenter", "QCheckBox", "gb3D"},
        {"cbConfidenceMode", "QCheckBox", "gb3D"},
        {"sbHistogramYAxis", "QSpinBox", "gbGraphHistogram"},
        {"cbAutoScaleHistogramYAxis", "QCheckBox", "gbGraphHistogram"},
        {"cbLogarithmicHistogramYAxis", "QCheckBox", "gbGraphHistogram"},
        {"cbLegendHistogram", "QCheckBox", "gbGraphHistogram"},
        {"cbLongReference", "QCheckBox", "gbHistogramDisplay"},
        {"cbLongRange", "QCheckBox", "gbHistogramDisplay"},
        {"pbHistogramSnapshot", "QPushButton", "gbHistogramDisplay"},
        {"lbSerialNumber", "QLabel", "gbInformation"},
        {"lbEVMVersion", "QLabel", "gbInformation"},
        {"cbMeasurementZone", "QComboBox", "gbMeasurementZone"},
        {"leMeasureDistance0", "QLineEdit", "gbMeasurementZone"},
        {"leMeasureConfidence1", "QLineEdit", "gbMeasurementZone"},
        {"sbInterruptMinimumDistance", "QSpinBox", "gbInterruptControl"},
        {"sbInterruptMaximumDistance", "QSpinBox", "gbInterruptControl"},
        {"sbInterruptPersistance", "QSpinBox", "gbInterruptControl"},
        {"cbPixel00", "QCheckBox", "gbEnableInterrupts"},
        {"cbPixel17", "QCheckBox", "gbEnableInterrupts"},
        {"sfControlHID", "KelStatusField", ""},
        {"sfModuleHID", "KelStatusField", ""},
        {"sfDeviceType", "KelStatusField", ""},
    };
    // The object name also serves as the data tag.
    for (const QStringList& row : rows)
        QTest::newRow(qPrintable(row[0])) << row[0] << row[1] << row[2];
}

void TestMainWindowForm::widgetClassAndPlace()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    // Looked up as a plain QWidget, so the class check below rests on the meta object alone.
    QWidget* widget = child<QWidget>(name);
    QVERIFY(widget);
    // The most derived class must match by name, so a subclass of the expected class fails.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    // The direct parent widget is compared, not the nearest named ancestor: plotHistogram's parent
    // must be the page tabMainHistogram itself.
    if (!parentName.isEmpty())
        QCOMPARE(widget->parentWidget()->objectName(), parentName);
}

void TestMainWindowForm::gridPositions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("layoutName");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("rowSpan");
    QTest::addColumn<int>("columnSpan");

    // Each row holds the widget name, the grid layout it sits in, its cell and its spans; the
    // widget name is the data tag.
    auto add = [](const char* name, const char* layout, int row, int column, int rowSpan, int columnSpan) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(layout) << row << column << rowSpan
                            << columnSpan;
    };
    add("label_4", "gridLayout", 0, 0, 1, 1);
    add("cbPixels", "gridLayout", 0, 1, 1, 3);
    add("cbIterationSelector", "gridLayout", 1, 1, 1, 3);
    add("cbMapID", "gridLayout", 3, 1, 1, 3);
    add("sbIterations", "gridLayout", 5, 1, 1, 1);
    add("sbThreshold", "gridLayout", 5, 3, 1, 1);
    add("sbMaximumDistanceBarChart", "gridLayout", 6, 2, 1, 2);
    add("lbFrameRate", "gridLayout", 10, 2, 1, 2);
    add("pbarSequence", "gridLayout", 17, 0, 1, 4);
    add("cbEnableDescattering", "gridLayout", 22, 0, 1, 2);
    add("cbEnableShortRangeMode", "gridLayout", 24, 0, 1, 4);
    add("cbRange", "gridLayout", 25, 1, 1, 1);
    add("pbStart", "gridLayout", 25, 2, 1, 2);
    add("leDataFile", "gridLayout_2", 1, 0, 1, 2);
    add("cbColorMode", "gridLayout_6", 2, 2, 1, 1);
    add("cbLogarithmicHistogramYAxis", "gridLayout_3", 2, 0, 1, 2);
    add("leMeasureConfidence1", "gridLayout_7", 1, 5, 1, 1);
    add("label_12", "gridLayout_5", 6, 0, 1, 2);
    add("cbPixel00", "gridLayout_4", 0, 0, 1, 1);
    add("cbPixel05", "gridLayout_4", 0, 5, 1, 1);
    add("cbPixel06", "gridLayout_4", 2, 0, 1, 1);
    add("cbPixel17", "gridLayout_4", 4, 5, 1, 1);
}

void TestMainWindowForm::gridPositions()
{
    QFETCH(QString, name);
    QFETCH(QString, layoutName);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, rowSpan);
    QFETCH(int, columnSpan);
    // The layout is looked up by name directly on the window.
    auto* grid = itsWindow->findChild<QGridLayout*>(layoutName);
    QVERIFY(grid);
    QWidget* widget = child<QWidget>(name);
    QVERIFY(widget);
    // indexOf gives -1 unless the widget is an item of this very grid; an item of a nested layout
    // does not count.
    const int index = grid->indexOf(widget);
    QVERIFY(index >= 0);
    int r, c, rs, cs;
    // Fills in the row, column and both spans of the item at index; cbPixels, for example, must
    // sit at row 0, column 1 and span 3 columns.
    grid->getItemPosition(index, &r, &c, &rs, &cs);
    QCOMPARE(r, row);
    QCOMPARE(c, column);
    QCOMPARE(rs, rowSpan);
    QCOMPARE(cs, columnSpan);
}

void TestMainWindowForm::spinBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");

    // Values after construction: the range setting (5.0 m) sets the 3D and
    // interrupt maxima to 5000.
    auto add = [](const char* name, int minimum, int maximum, int value) {
        // Each row holds the name, minimum, maximum and current value.
        QTest::newRow(name) << QString::fromLatin1(name) << minimum << maximum << value;
    };
    add("sbIterations", 1, 65535, 550);
    add("sbThreshold", 0, 255, 6);
    add("sbMaximumDistanceBarChart", 1, 5000, 5000);
    add("sbSamples", 1, 1000, 10);
    add("sbDescatteringThreshold", 1, 20, 5);
    add("sbMinimumDistance2D", 1, 5000, 1);
    add("sbMaximumDistance2D", 1, 5000, 5000);
    add("sbMaximumDistance", 0, 5000, 5000);
    add("sbHistogramYAxis", 0, 10000000, 100000);
    add("sbInterruptMinimumDistance", 0, 5000, 0);
    add("sbInterruptMaximumDistance", 0, 5000, 5000);
    add("sbInterruptPersistance", 0, 65535, 0);
}

void TestMainWindowForm::spinBoxes()
{
    QFETCH(QString, name);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    auto* box = child<QSpinBox>(name);
    QVERIFY(box);
    QCOMPARE(box->minimum(), minimum);
    QCOMPARE(box->maximum(), maximum);
    QCOMPARE(box->value(), value);
}

void TestMainWindowForm::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    // Pairs of object name and expected text; a group box is compared on its title, any other
    // widget on its text property.
    const QList<QPair<const char*, const char*>> rows = {
        {"label_4", "Pixels"},
        {"lbMode", "Mode"},
        {"label_11", "SPAD Map"},
        {"label", "Iterations[k]"},
        {"label_2", "Threshold"},
        {"lMaximumDistanceBarChart", "Bar Chart Range"},
        {"lbFrameRateHeader", "Frame Rate"},
        {"cbContinuousMode", "Run"},
        {"pbSequence", "Sequence"},
        {"pbNewCalibration", "Calibrate"},
        {"pbClearCalibration", "Clear Calibration"},
        {"ledCalibration", ""},
        {"cbEnableDescattering", "De-Scattering Filter"},
        {"label_5", "Coefficient"},
        {"label_3", "%"},
        {"cbEnableShortRangeMode", "Short Range Mode"},
        {"lRange", "Range"},
        {"pbStart", "Start"},
        {"cbSaveData", "Save Data To File"},
        {"pbSelectDataFile", "Select File"},
        {"cbLogStatisticalData", "Log Statistical Data"},
        {"lbMaximumDistance_3", "Gradient Minimum D. [mm]"},
        {"lbMaximumDistance_2", "Gradient Maximum D. [mm]"},
        {"cbSecondObjectData", "2nd Object Data"},
        {"cbColorMode", "Color Mode"},
        {"lbMaximumDistance", "Maximum Distance [mm]"},
        {"cb3DShowZones", "Show Zones"},
        {"cb3DShowObjectCenter", "Show Object Center"},
        {"cbConfidenceMode", "Confidence Instead Of Distance"},
        {"lHistogramYAxis", "Y Axis"},
        {"cbAutoScaleHistogramYAxis", "Y Axis Autoscale"},
        {"cbLogarithmicHistogramYAxis", "Y Axis Logarithmic"},
        {"cbLegendHistogram", "Show Legend"},
        {"cbLongReference", "Reference"},
        {"cbLongRange", "Measurement"},
        {"pbHistogramSnapshot", "Snapshot"},
        {"lbSerialNumber", "Serial #00-00-00-00"},
        {"lbApp0Revision", "Serial #00-00-00-00"},
        {"lbDriverRevision", "Serial #00-00-00-00"},
        {"lbChipInfo", "Serial #00-00-00-00"},
        {"lbEVMVersion", "Serial #00-00-00-00"},
        {"label_6", "Zone"},
        {"label_7", "Dist. 1"},
        {"label_17", "Conf. 1"},
        {"label_15", "Dist. 2"},
        {"label_18", "Conf. 2"},
        {"label_8", "Minimum Distance"},
        {"label_9", "Maximum Distance"},
        {"label_10", "Persistance"},
        {"label_12", "Set persistence >0 to enable interrupts!"},
        {"cbPixel00", "1"},
        {"cbPixel09", "10"},
        {"cbPixel17", "18"},
        {"gbControl", "Control"},
        {"gbData", "Data Logging"},
        {"gb2D", "2D"},
        {"gb3D", "3D"},
        {"gbGraphHistogram", "Histograms"},
        {"gbHistogramDisplay", "Display"},
        {"gbInformation", "Information"},
        {"gbMeasurementZone", "Measurement"},
        {"gbInterruptControl", "Interrupt Control"},
        {"gbEnableInterrupts", "Enable Interrupt per Pixel"},
    };
    // The expected texts are read as UTF-8.
    for (const auto& row : rows)
        QTest::newRow(row.first) << QString::fromLatin1(row.first) << QString::fromUtf8(row.second);
}

void TestMainWindowForm::texts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QWidget* widget = child<QWidget>(name);
    QVERIFY(widget);
    // qobject_cast gives null for anything that is not a group box.
    const char* property = qobject_cast<QGroupBox*>(widget) ? "title" : "text";
    // A widget without the property reads as an empty string, which the empty text of
    // ledCalibration also matches.
    QCOMPARE(widget->property(property).toString(), text);
}

void TestMainWindowForm::comboItems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("currentIndex");

    // Without a module the zone modes keep the form's single entry; the
    // construction applies it, which fills its SPAD maps and zones.
    QTest::newRow("cbPixels") << QStringLiteral("cbPixels") << QStringList{"3 x 3"} << 0;
    QTest::newRow("cbIterationSelector") << QStringLiteral("cbIterationSelector")
                                         << QStringList{"Default", "Low Power", "High Performance"} << 0;
    // Index 1 is "5.0 m", the range that gives the 5000 maxima of the spin box table.
    QTest::newRow("cbRange") << QStringLiteral("cbRange") << QStringList{"2.5 m", "5.0 m"} << 1;
    QTest::newRow("cbMapID") << QStringLiteral("cbMapID") << QStringList{QStringLiteral("33°x32°"),
                                                                         QStringLiteral("33°x47°, Macro 1"),
                                                                         QStringLiteral("33°x47°, Macro 2"),
                                                                         QStringLiteral("41°x52°"),
                                                                         QStringLiteral("33°x32°, Checkerboard 1"),
                                                                         QStringLiteral("33°x32°, Checkerboard 2")}
                             << 0;
    // Index 4 is zone "5", the middle one of the nine 3 x 3 zones.
    QTest::newRow("cbMeasurementZone") << QStringLiteral("cbMeasurementZone")
                                       << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9"} << 4;
}

void TestMainWindowForm::comboItems()
{
    QFETCH(QString, name);
    QFETCH(QStringList, items);
    QFETCH(int, currentIndex);
    auto* combo = child<QComboBox>(name);
    QVERIFY(combo);
    // Item texts are collected in order, so both the entries and their order must match.
    QStringList actual;
    for (int i = 0; i < combo->count(); ++i)
        actual << combo->itemText(i);
    QCOMPARE(actual, items);
    QCOMPARE(combo->currentIndex(), currentIndex);
}

void TestMainWindowForm::tabs()
{
    auto* tabWidget = child<QTabWidget>(QStringLiteral("tabWidget"));
    QVERIFY(tabWidget);
    QStringList pages, titles;
    for (int i = 0; i < tabWidget->count(); ++i) {
        pages << tabWidget->widget(i)->objectName();
        titles << tabWidget->tabText(i);
    }
    // Pages by object name; the upload page's object name is the same as the class name that child
    // skips.
    QCOMPARE(pages, (QStringList{"tabMain", "tab2D", "tab3D", "tabInterrupt", "KelUploadFileDemoWidget"}));
    QCOMPARE(titles, (QStringList{"Main", "2D", "3D", "Interrupt", "File Upload"}));
    // The main tab is current after construction.
    QCOMPARE(tabWidget->currentIndex(), 0);

    auto* histograms = child<QTabWidget>(QStringLiteral("tabHistograms"));
    QVERIFY(histograms);
    QCOMPARE(histograms->count(), 2);
    QCOMPARE(histograms->tabText(0), QStringLiteral("Histograms"));
    QCOMPARE(histograms->tabText(1), QStringLiteral("Histogram Matrix"));
    QCOMPARE(histograms->currentIndex(), 0);

    // The 3D view's place (a blank stand-in without OpenGL) sits in the 3D tab.
    auto* layout3D = itsWindow->findChild<QHBoxLayout*>(QStringLiteral("layout3DBars"));
    // At first the 3D tab's layout holds one item and the interrupt tab's holds none;
    // interruptTabTakesThe3DView moves the item between them.
    QVERIFY(layout3D);
    QCOMPARE(layout3D->count(), 1);
    auto* layoutInterrupt = itsWindow->findChild<QHBoxLayout*>(QStringLiteral("layout3DBarsInterrupt"));
    QVERIFY(layoutInterrupt);
    QCOMPARE(layoutInterrupt->count(), 0);
}

void TestMainWindowForm::pixelBoxes()
{
    // Zone boxes by zone mode: the modes' zones, at most the 18 boxes there are.
    const QList<QPair<int, int>> counts = {{0, 18}, {1, 1}, {2, 8}, {3, 9}, {4, 16}, {6, 18}, {8, 18}};
    // Pairs of zone mode and expected box count; modes 0, 6 and 8 are capped at the 18 boxes.
    for (const auto& count : counts) {
        const QList<QCheckBox*> boxes = itsWindow->pixelBoxes(count.first);
        QCOMPARE(boxes.size(), count.second);
        // Boxes come in name order: the box at i is "cbPixel" plus i in two digits, for example
        // cbPixel07 for i = 7.
        for (int i = 0; i < boxes.size(); ++i)
            QCOMPARE(boxes[i]->objectName(), QStringLiteral("cbPixel%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    // The 3 x 3 mode leaves its nine boxes enabled and checked, the others off.
    for (int i = 0; i < 18; ++i) {
        auto* box = child<QCheckBox>(QStringLiteral("cbPixel%1").arg(i, 2, 10, QLatin1Char('0')));
        // With the 3 x 3 mode applied at construction, boxes 00 to 08 are enabled and checked, and
        // 09 to 17 are neither.
        QCOMPARE(box->isEnabled(), i < 9);
        QCOMPARE(box->isChecked(), i < 9);
    }
}

void TestMainWindowForm::stateAfterConstruction()
{
    QCOMPARE(itsWindow->windowTitle(), QStringLiteral("NIMBUS EVM"));
    QCOMPARE(itsWindow->minimumSize(), QSize(1024, 800));
    // The measurement loop already runs after construction, even with no module.
    QVERIFY(itsWindow->measurementLoop().isRunning());

    // Hidden at construction: the statistics box, the range and start controls, the sequence bar,
    // short range mode and the frame rate.
    for (const char* hidden : {"cbLogStatisticalData", "lRange", "cbRange", "pbStart", "pbarSequence",
                               "cbEnableShortRangeMode", "lbFrameRateHeader", "lbFrameRate"})
        QVERIFY2(child<QWidget>(QString::fromLatin1(hidden))->isHidden(), hidden);
    // The main tab shows its control groups only.
    for (const char* shown : {"gbControl", "gbData", "gbGraphHistogram", "gbHistogramDisplay", "gbInformation",
                              "gbMeasurementZone", "sbMaximumDistanceBarChart"})
        QVERIFY2(!child<QWidget>(QString::fromLatin1(shown))->isHidden(), shown);
    // The groups of the other tabs are hidden while the main tab is current.
    for (const char* hidden : {"gb2D", "gb3D", "gbInterruptControl", "gbEnableInterrupts"})
        QVERIFY2(child<QWidget>(QString::fromLatin1(hidden))->isHidden(), hidden);

    QVERIFY(!child<QCheckBox>(QStringLiteral("cbLegendHistogram"))->isChecked());
    QVERIFY(child<QCheckBox>(QStringLiteral("cbLongRange"))->isChecked());
    QVERIFY(!child<QCheckBox>(QStringLiteral("cbLongReference"))->isChecked());
    QVERIFY(child<QCheckBox>(QStringLiteral("cb3DShowZones"))->isChecked());
    QCOMPARE(child<QProgressBar>(QStringLiteral("pbarSequence"))->format(), QStringLiteral("%p% "));
    // The sequence bar counts up to 1000 and shows a percentage.
    QCOMPARE(child<QProgressBar>(QStringLiteral("pbarSequence"))->maximum(), 1000);
    QVERIFY(child<QPushButton>(QStringLiteral("pbHistogramSnapshot"))->isCheckable());
    QVERIFY(child<QLineEdit>(QStringLiteral("leMeasureDistance0"))->isReadOnly());

    QMenuBar* menu = itsWindow->menuBar();
    QCOMPARE(menu->objectName(), QStringLiteral("menuBar"));
    // The first menu bar action must be "File"; value() gives null on an empty bar, which is then
    // compared as an empty text.
    QCOMPARE(menu->actions().value(0) ? menu->actions().value(0)->text() : QString(), QStringLiteral("File"));

    auto* deviceType = child<KelStatusField>(QStringLiteral("sfDeviceType"));
    QVERIFY(deviceType);
    QStringList states;
    // Each state is a pair whose second member is the text shown.
    for (const KelStatusField::State& state : deviceType->states())
        states << state.second;
    // Five device type states, in this order.
    QCOMPARE(states, (QStringList{"unknown", "NimbusA", "NimbusB", "NimbusC", "-"}));
    auto* automation = child<KelStatusField>(QStringLiteral("sfAutomationStatus"));
    QVERIFY(automation);
    QCOMPARE(automation->states().size(), 3);
    QCOMPARE(automation->states().at(2).second, QStringLiteral("Automation On"));

    // The register channel's delegates reach the window's slots.
    QVERIFY(itsWindow->controlLogic().communicationInitializedDelegate()->invoke());
    // The deinitialised delegate's invoke must also return true.
    QVERIFY(itsWindow->controlLogic().communicationDeinitializedDelegate()->invoke());
}

void TestMainWindowForm::shortcutTogglesStatisticsBox()
{
    // Without a window manager the platform never reports the window active;
    // the shortcut map only asks the application.
    QApplication::setActiveWindow(itsWindow);
    auto* statistics = child<QCheckBox>(QStringLiteral("cbLogStatisticalData"));
    // Hidden at construction, as stateAfterConstruction checks.
    QVERIFY(statistics->isHidden());
    // Ctrl+P shows the statistics box.
    QTest::keyClick(itsWindow, Qt::Key_P, Qt::ControlModifier);
    QVERIFY(!statistics->isHidden());
    // Only the statistics box is toggled; the range controls stay hidden.
    QVERIFY(child<QWidget>(QStringLiteral("cbRange"))->isHidden());
    QTest::keyClick(itsWindow, Qt::Key_P, Qt::ControlModifier);
    // A second Ctrl+P hides it again.
    QVERIFY(statistics->isHidden());
}

void TestMainWindowForm::frameRate_data()
{
    // Each row pairs an iteration count with the frame rate text it must produce.
    QTest::addColumn<int>("iterations");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1 << "15.0 fps";
    QTest::newRow("124") << 124 << "15.0 fps";
    QTest::newRow("125") << 125 << "15.0 fps";
    QTest::newRow("189") << 189 << "10.1 fps";
    QTest::newRow("190") << 190 << "10.0 fps";
    QTest::newRow("259") << 259 << "7.5 fps";
    QTest::newRow("260") << 260 << "7.5 fps";
    QTest::newRow("499") << 499 << "4.0 fps";
    QTest::newRow("500") << 500 << "4.0 fps";
    QTest::newRow("1200") << 1200 << "2.5 fps";
    QTest::newRow("1899") << 1899 << "1.0 fps";
    QTest::newRow("1900") << 1900 << "1.0 fps";
    // The last row leaves sbIterations at 65535 for the cases that follow.
    QTest::newRow("65535") << 65535 << "1.0 fps";
}

void TestMainWindowForm::frameRate()
{
    QFETCH(int, iterations);
    QFETCH(QString, text);
    child<QSpinBox>(QStringLiteral("sbIterations"))->setValue(iterations);
    // The label is read right after setValue, so it must update without any event processing.
    QCOMPARE(child<QLabel>(QStringLiteral("lbFrameRate"))->text(), text);
}

void TestMainWindowForm::zoneLabelStyle_data()
{
    QTest::addColumn<int>("distance");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    // colourMode selects the hue scale instead of the grey scale.
    QTest::addColumn<bool>("colourMode");
    QTest::addColumn<QString>("style");

    // Template for the grey rows: text colour and background as six hex digits each.
    const QString grey = QStringLiteral("QLabel { border: 1px solid black; color: #%1; background-color : #%2; }");
    const QString colour =
        QStringLiteral("QLabel { border: 1px solid black; color: #000000; background-color : #%1; }");
    // The near end gives grey text 7f7f7f on black.
    QTest::newRow("grey at the near end") << 1 << 1 << 5000 << false << grey.arg("7f7f7f", "000000");
    // A distance below low is treated like the near end.
    QTest::newRow("grey below the range") << 0 << 100 << 5000 << false << grey.arg("7f7f7f", "000000");
    // The far end gives text 7e7e7e on white.
    QTest::newRow("grey at the far end") << 5000 << 1 << 5000 << false << grey.arg("7e7e7e", "ffffff");
    // A distance beyond high is treated like the far end.
    QTest::newRow("grey beyond the range") << 9000 << 1 << 5000 << false << grey.arg("7e7e7e", "ffffff");
    // sqrt(32767) = 181 = 0xb5; (181 + 127) mod 256 = 52 = 0x34.
    QTest::newRow("grey half way") << 1000 << 0 << 2000 << false << grey.arg("343434", "b5b5b5");
    // Hue 0 is red, hue 220 (sqrt(48400)) blue.
    QTest::newRow("colour near") << 0 << 0 << 2000 << true << colour.arg(QColor::fromHsl(0, 255, 127).name().mid(1));
    // Colour rows use saturation 255 and lightness 127; name().mid(1) drops the '#' that the
    // template adds itself.
    QTest::newRow("colour far") << 2000 << 0 << 2000 << true
                                << colour.arg(QColor::fromHsl(220, 255, 127).name().mid(1));
    // Half way, 1000 of 0 to 2000, gives hue 155.
    QTest::newRow("colour half way") << 1000 << 0 << 2000 << true
                                     << colour.arg(QColor::fromHsl(155, 255, 127).name().mid(1));
}

void TestMainWindowForm::zoneLabelStyle()
{
    QFETCH(int, distance);
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(bool, colourMode);
    QFETCH(QString, style);
    // The cells paint themselves now; their colours, in the words of the style
    // sheet the zone labels had.
    const ZoneGridView::Look look = ZoneGridView::cellLook(distance, low, high, colourMode);
    QCOMPARE(look.border, QColor(Qt::black));
    // QColor::name() gives "#rrggbb" in lower case, matching the hex digits of the rows.
    QCOMPARE(QStringLiteral("QLabel { border: 1px solid black; color: %1; background-color : %2; }")
                 .arg(look.text.name(), look.background.name()),
             style);
}

void TestMainWindowForm::withoutModuleEveryCommandReportsClosedStream()
{
    // Clearing the log first makes each count below start from zero.
    itsWindow->logWindow()->on_pbClearErrorLog_clicked();
    const QString target = QStringLiteral("#ERR;Set target configuration. COM stream not open.");
    const QString interrupt = QStringLiteral("#ERR;Set interrupt configuration. COM stream not open.");

    // Each change sends one command; without a stream each sends exactly one error line to the
    // log.
    child<QSpinBox>(QStringLiteral("sbThreshold"))->setValue(9);
    QCOMPARE(errorLines(target), 1);
    child<QSpinBox>(QStringLiteral("sbInterruptPersistance"))->setValue(3);
    QCOMPARE(errorLines(interrupt), 1);
    // A zone box change sends the interrupt configuration again, so the same line now appears
    // twice; the box stays unchecked for later cases.
    child<QCheckBox>(QStringLiteral("cbPixel03"))->setChecked(false);
    QCOMPARE(errorLines(interrupt), 2);

    // A calibration gives its line and, without an open stream, no status message.
    QTest::mouseClick(child<QPushButton>(QStringLiteral("pbClearCalibration")), Qt::LeftButton);
    QCOMPARE(errorLines(QStringLiteral("#ERR;Retrieve calibration data. COM stream not open.")), 1);
    // No status bar message.
    QVERIFY(itsWindow->statusBar()->currentMessage().isEmpty());
    // The calibration LED stays off.
    QVERIFY(!child<QCheckBox>(QStringLiteral("ledCalibration"))->isChecked());

    // A null command is refused and named in its own error line.
    QVERIFY(!itsWindow->executeCommand(nullptr, QStringLiteral("Get results.")));
    QCOMPARE(errorLines(QStringLiteral("#ERR;Get results. Invalid command object.")), 1);
}

void TestMainWindowForm::withoutModuleTheLoopDoesNothing()
{
    itsWindow->logWindow()->on_pbClearErrorLog_clicked();
    // Every tick that runs a cycle clicks the hidden start button.
    int cycles = 0;
    // The counter is a local captured by reference.
    const QMetaObject::Connection counting =
        connect(child<QPushButton>(QStringLiteral("pbStart")), &QPushButton::clicked, this, [&cycles] { ++cycles; });
    auto* run = child<QCheckBox>(QStringLiteral("cbContinuousMode"));
    run->setChecked(true);
    // At least five cycles within ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(cycles >= 5, 10000);
    // A closed stream makes the cycle a no-op: no error lines, no read-outs.
    QCOMPARE(itsWindow->logWindow()->text(), QString());
    // No distance read-out was filled in.
    QCOMPARE(child<QLineEdit>(QStringLiteral("leMeasureDistance0"))->text(), QString());

    // A sequence stays pending: cycles without a stream are not counted.
    run->setChecked(false);
    // A sequence of four samples.
    child<QSpinBox>(QStringLiteral("sbSamples"))->setValue(4);
    // Starting the sequence swaps its button for the progress bar.
    QTest::mouseClick(child<QPushButton>(QStringLiteral("pbSequence")), Qt::LeftButton);
    QVERIFY(!child<QWidget>(QStringLiteral("pbarSequence"))->isHidden());
    QVERIFY(child<QWidget>(QStringLiteral("pbSequence"))->isHidden());
    // The wait below needs five more cycles after Run is unticked, so the pending sequence keeps
    // the cycles coming.
    const int before = cycles;
    QTRY_VERIFY_WITH_TIMEOUT(cycles >= before + 5, 10000);
    // All four samples are still pending.
    QCOMPARE(itsWindow->measurementLoop().pendingMeasurements(), 4);
    // Removes the connection, so the lambda, which refers to the local counter, is never called
    // after the case returns.
    disconnect(counting);
}

void TestMainWindowForm::gradientLimitsAreSwapped()
{
    auto* minimum = child<QSpinBox>(QStringLiteral("sbMinimumDistance2D"));
    auto* maximum = child<QSpinBox>(QStringLiteral("sbMaximumDistance2D"));
    minimum->setValue(3000);
    maximum->setValue(1000);
    // setValue alone does not emit editingFinished, so the signal is invoked by name to run the
    // check that swaps the limits: 3000 and 1000 become 1000 and 3000.
    QMetaObject::invokeMethod(maximum, "editingFinished");
    QCOMPARE(minimum->value(), 1000);
    QCOMPARE(maximum->value(), 3000);
}

void TestMainWindowForm::confidenceModeLocksTheDistanceControls()
{
    auto* confidence = child<QCheckBox>(QStringLiteral("cbConfidenceMode"));
    auto* zones = child<QCheckBox>(QStringLiteral("cb3DShowZones"));
    auto* centre = child<QCheckBox>(QStringLiteral("cb3DShowObjectCenter"));
    // Checked first, so the case can see confidence mode clear it.
    centre->setChecked(true);
    confidence->setChecked(true);
    // Confidence mode unchecks and disables both 3D display boxes and disables the maximum
    // distance.
    QVERIFY(!zones->isChecked());
    QVERIFY(!centre->isChecked());
    QVERIFY(!zones->isEnabled());
    QVERIFY(!centre->isEnabled());
    QVERIFY(!child<QSpinBox>(QStringLiteral("sbMaximumDistance"))->isEnabled());
    confidence->setChecked(false);
    // Unticking restores the zones box's checked state and enables the controls again; the object
    // centre box is not checked here.
    QVERIFY(zones->isChecked());
    QVERIFY(zones->isEnabled());
    QVERIFY(child<QSpinBox>(QStringLiteral("sbMaximumDistance"))->isEnabled());
}

void TestMainWindowForm::interruptTabTakesThe3DView()
{
    auto* tabs = child<QTabWidget>(QStringLiteral("tabWidget"));
    auto* layout3D = itsWindow->findChild<QHBoxLayout*>(QStringLiteral("layout3DBars"));
    auto* layoutInterrupt = itsWindow->findChild<QHBoxLayout*>(QStringLiteral("layout3DBarsInterrupt"));
    auto* longRange = child<QCheckBox>(QStringLiteral("cbLongRange"));
    auto* longReference = child<QCheckBox>(QStringLiteral("cbLongReference"));
    QVERIFY(longRange->isChecked());
    // Both histogram boxes are on before the main tab is left.
    longReference->setChecked(true);

    // Index 3 is the Interrupt tab.
    tabs->setCurrentIndex(3);
    // The 3D view's item has moved from the 3D tab's layout to the interrupt tab's.
    QCOMPARE(layout3D->count(), 0);
    QCOMPARE(layoutInterrupt->count(), 1);
    QVERIFY(!child<QWidget>(QStringLiteral("gbInterruptControl"))->isHidden());
    QVERIFY(!child<QWidget>(QStringLiteral("gbEnableInterrupts"))->isHidden());
    // The 3D group shows on the interrupt tab, but without its confidence box.
    QVERIFY(!child<QWidget>(QStringLiteral("gb3D"))->isHidden());
    QVERIFY(child<QWidget>(QStringLiteral("cbConfidenceMode"))->isHidden());
    QVERIFY(child<QWidget>(QStringLiteral("gbInformation"))->isHidden());
    // Histograms are fetched on the main tab only.
    QVERIFY(!longRange->isChecked());
    QVERIFY(!longReference->isChecked());

    // The 3D tab takes the view back.
    tabs->setCurrentIndex(2);
    QCOMPARE(layout3D->count(), 1);
    QCOMPARE(layoutInterrupt->count(), 0);
    QVERIFY(!child<QWidget>(QStringLiteral("cbConfidenceMode"))->isHidden());
    QVERIFY(child<QWidget>(QStringLiteral("gbInterruptControl"))->isHidden());

    // Back on the main tab the boxes are as the user left them there.
    tabs->setCurrentIndex(0);
    QVERIFY(longRange->isChecked());
    QVERIFY(longReference->isChecked());
    // Leaves the reference box off, as after construction, for the later cases.
    longReference->setChecked(false);
}

void TestMainWindowForm::tickDuringACycleIsSkipped()
{
    // A cycle processes events, so the timer can fire again inside it; that
    // tick must neither wait for the running one nor start a nested cycle.
    auto* start = child<QPushButton>(QStringLiteral("pbStart"));
    int cycles = 0;
    bool reentered = false;
    // Each cycle clicks the start button; on the first click the slot asks for another cycle from
    // inside the running one.
    const QMetaObject::Connection connection = connect(start, &QPushButton::clicked, this, [&] {
        ++cycles;
        if (!reentered) {
            reentered = true;
            itsWindow->measurementLoop().measureWhenDue();
        }
    });
    auto* run = child<QCheckBox>(QStringLiteral("cbContinuousMode"));
    // With Run ticked, measureWhenDue runs a cycle.
    run->setChecked(true);
    // Runs one cycle directly; the nested request happens inside it.
    itsWindow->measurementLoop().measureWhenDue();
    run->setChecked(false);
    disconnect(connection);
    QVERIFY(reentered);
    // One cycle only: the nested tick ran no cycle, neither inside the running one nor after it
    // returned.
    QCOMPARE(cycles, 1);
}

void TestMainWindowForm::nestedCalibrationRequestIsRefused()
{
    itsWindow->logWindow()->on_pbClearErrorLog_clicked();
    // The calibration stops the timer and processes events: a request queued
    // before arrives inside it.
    bool nestedResult = true;
    // nestedResult starts true, so a queued call that never ran also fails. The queued call runs
    // only when the outer calibration processes events.
    QMetaObject::invokeMethod(
        this, [&] { nestedResult = itsWindow->measurementLoop().requestCalibration(1); }, Qt::QueuedConnection);
    // The outer request is accepted even though the calibration itself fails without a stream.
    QVERIFY(itsWindow->measurementLoop().requestCalibration(0));
    QVERIFY(!nestedResult);
    // One refusal line from the nested request and one stream line from the outer one.
    QCOMPARE(errorLines(QStringLiteral("#ERR;Retrieve calibration data. Calibration already running.")), 1);
    QCOMPARE(errorLines(QStringLiteral("#ERR;Retrieve calibration data. COM stream not open.")), 1);
    // The loop runs again after the calibration stopped it.
    QVERIFY(itsWindow->measurementLoop().isRunning());
    // The lock is free again afterwards.
    QVERIFY(itsWindow->measurementLoop().requestCalibration(2));
}

void TestMainWindowForm::zoneModeBoxWithoutSelectionIsIgnored()
{
    // An index beyond the items (a stored configuration, an automation
    // request) leaves the box without a current item: index -1, no zone mode.
    auto* pixels = child<QComboBox>(QStringLiteral("cbPixels"));
    QCOMPARE(pixels->currentIndex(), 0);
    // QComboBox treats an index outside its items as no selection.
    pixels->setCurrentIndex(pixels->count() + 3);
    QCOMPARE(pixels->currentIndex(), -1);
    // Lets any queued reaction to the index change run.
    QTest::qWait(100);
    // The zones stay those of 3 x 3.
    QCOMPARE(child<QComboBox>(QStringLiteral("cbMeasurementZone"))->count(), 9);
    pixels->setCurrentIndex(0);
    // Selecting item 0 again applies 3 x 3, with three columns.
    QCOMPARE(itsWindow->zoneColumns(), uint8_t(3));
    QCOMPARE(child<QComboBox>(QStringLiteral("cbMeasurementZone"))->count(), 9);
}

void TestMainWindowForm::styleSheetOnceAndFontFallbacks()
{
    // The application style sheet, read from the resources.
    QFile sheet(QStringLiteral(":/css/css/styles.css"));
    QVERIFY(sheet.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(sheet.readAll());
    QVERIFY(text.contains(QLatin1String("QMenuBar")));
    // A second window does not append the sheet again.
    delete new MainWindow;
    // After a second window is built and destroyed, the application's sheet must equal the file's
    // text exactly, so it was applied only once.
    QCOMPARE(qApp->styleSheet(), text);
    // The sheet asks for Arial, which this machine may lack: the installed
    // families that stand in for it are registered.
    QStringList fallbacks = KelGui::arialFallbacks();
    // At least one installed family stands in for Arial.
    QVERIFY(!fallbacks.isEmpty());
    // QFont keeps family names in lower case.
    std::transform(fallbacks.begin(), fallbacks.end(), fallbacks.begin(),
                   [](const QString& family) { return family.toLower(); });
    // The same families, in the same order.
    QCOMPARE(QFont::substitutes(QStringLiteral("Arial")), fallbacks);
}

void TestMainWindowForm::exitEndsTheProgram()
{
    // The form's stand-in entry is gone; File > Exit is the intent.
    QVERIFY(!itsWindow->findChild<QAction*>(QStringLiteral("actionExit")));
    // The File menu is the menu of the first menu bar action, or null if there is none.
    QMenu* file = itsWindow->menuBar()->actions().value(0) ? itsWindow->menuBar()->actions().value(0)->menu() : nullptr;
    QVERIFY(file);
    QAction* exit = nullptr;
    // Takes the action whose text is "Exit"; if there are several, the last one.
    for (QAction* action : file->actions()) {
        if (action->text() == QLatin1String("Exit"))
            exit = action;
    }
    QVERIFY(exit);
    QVERIFY(itsWindow->isVisible());
    // Exit ends the program's event loop, without asking; main then destroys the window.
    QTimer::singleShot(0, exit, &QAction::trigger);
    QTimer guard;
    guard.setSingleShot(true);
    // Guard timer: after five seconds it ends the loop with 7, so an Exit that does nothing fails
    // the comparison instead of hanging the run.
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(5000);
    // The zero-delay trigger fires only once exec runs the event loop; exec returns the code the
    // loop ended with, which must be the 0 from Exit.
    QCOMPARE(QCoreApplication::exec(), 0);
}

// Creates the application and runs the private slots in declaration order.
QTEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"
