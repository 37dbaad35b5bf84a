// SPDX-License-Identifier: GPL-3.0-or-later
// The main window against the simulated evaluation module (nimbus-evm-sim,
// NIMBUS_EVM_SIM_PATH), which runs as a separate process with the
// full-speed link model: module activation, the measurement loop, zone-mode
// changes and the loss of the module.

#include "evmsimprocess.h"
#include "mainwindow.h"
#include "zonegridcell.h"

#include "controls/kelstatusfield.h"
#include "distanceplot3d.h"
#include "logwindow.h"
#include "qdistancebars.h"
#include "qhistogrammatrix.h"
#include "qhistogramplot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {

constexpr int ActivationTimeoutMs = 30000;
constexpr int FrameTimeoutMs = 15000;

QStringList comboTexts(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

class TestMeasurement : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void activationShowsTheModule_data();
    void activationShowsTheModule();
    void unidentifiedModuleOffersOnlyThreeByThree();
    void continuousModeShowsTheScene();
    void zoneModeChangeIsSentAndFollowed();
    void eightByEightFetchesNoHistograms();
    void spadMapChangeReloadsCalibration();
    void sequenceCountsNewFrames();
    void losingTheModuleDuringContinuousMode();

private:
    // Starts the simulator with `deviceType` and a window, and waits until
    // the window shows the module as activated.
    bool startModule(const QString& deviceType, const QString& variantName, const QStringList& moreArguments = {});
    void startWindow();
    bool waitForFrames(int cycles);

    template <typename T>
    T* child(const QString& name) const
    {
        return itsWindow->findChild<T*>(name);
    }
    QString deviceTypeText() const { return child<KelStatusField>(QStringLiteral("sfDeviceType"))->text(); }
    void selectZoneMode(const QString& text);
    void setRunning(bool run) { child<QCheckBox>(QStringLiteral("cbContinuousMode"))->setChecked(run); }

    std::unique_ptr<EvmSimProcess> itsSimulator;
    std::unique_ptr<MainWindow> itsWindow;
    int itsCycles = 0;
};

void TestMeasurement::cleanup()
{
    itsWindow.reset();
    itsSimulator.reset();
}

void TestMeasurement::startWindow()
{
    itsCycles = 0;
    itsWindow = std::make_unique<MainWindow>();
    connect(child<QPushButton>(QStringLiteral("pbStart")), &QPushButton::clicked, this, [this] { ++itsCycles; });
    itsWindow->show();
}

bool TestMeasurement::startModule(const QString& deviceType, const QString& variantName,
                                  const QStringList& moreArguments)
{
    itsSimulator = std::make_unique<EvmSimProcess>(QStringLiteral(NIMBUS_EVM_SIM_PATH));
    if (!itsSimulator->start(QStringList{QStringLiteral("--device-type"), deviceType} + moreArguments))
        return false;
    startWindow();
    return QTest::qWaitFor([&] { return deviceTypeText() == variantName; }, ActivationTimeoutMs);
}

bool TestMeasurement::waitForFrames(int cycles)
{
    const int target = itsCycles + cycles;
    return QTest::qWaitFor([&] { return itsCycles >= target; }, FrameTimeoutMs);
}

void TestMeasurement::selectZoneMode(const QString& text)
{
    auto* pixels = child<QComboBox>(QStringLiteral("cbPixels"));
    const int index = pixels->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    pixels->setCurrentIndex(index);
}

void TestMeasurement::activationShowsTheModule_data()
{
    QTest::addColumn<QString>("deviceType");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QStringList>("zoneModes");
    QTest::addColumn<bool>("shortRange");
    QTest::addColumn<QString>("app0");
    QTest::addColumn<QString>("chip");

    // The simulated module's identification: App0 version 3.<variant code>.1.<2
    // plus the capability bits 8 (8 x 8) and 16 (short range)>, driver 2.4.0.7,
    // chip revision 2, EVM software "v4.7".
    QTest::newRow("NimbusA") << "a"
                             << "NimbusA" << QStringList{"3 x 3"} << false << "3.5.1.2"
                             << "2";
    QTest::newRow("NimbusB") << "b"
                             << "NimbusB" << QStringList{"3 x 3", "4 x 4", "3 x 6"} << false << "3.69.1.2"
                             << "2";
    QTest::newRow("NimbusC") << "c"
                             << "NimbusC" << QStringList{"3 x 3", "4 x 4", "3 x 6", "8 x 8"} << true << "3.133.1.26"
                             << "2";
}

void TestMeasurement::activationShowsTheModule()
{
    QFETCH(QString, deviceType);
    QFETCH(QString, variant);
    QFETCH(QStringList, zoneModes);
    QFETCH(bool, shortRange);
    QFETCH(QString, app0);
    QFETCH(QString, chip);

    // A serial of eight hex digits is the module's serial number.
    QVERIFY(startModule(deviceType, variant, {QStringLiteral("--serial"), QStringLiteral("12-34-ab-cd")}));
    QCOMPARE(comboTexts(child<QComboBox>(QStringLiteral("cbPixels"))), zoneModes);
    QCOMPARE(child<QComboBox>(QStringLiteral("cbPixels"))->currentText(), QStringLiteral("3 x 3"));
    QCOMPARE(!child<QCheckBox>(QStringLiteral("cbEnableShortRangeMode"))->isHidden(), shortRange);
    QCOMPARE(child<QLabel>(QStringLiteral("lbSerialNumber"))->text(), QStringLiteral("Serial #12-34-ab-cd"));
    QCOMPARE(child<QLabel>(QStringLiteral("lbApp0Revision"))->text(), QStringLiteral("App0 Rev. ") + app0);
    QCOMPARE(child<QLabel>(QStringLiteral("lbDriverRevision"))->text(), QStringLiteral("Drv. Rev. 2.4.0.7"));
    QCOMPARE(child<QLabel>(QStringLiteral("lbChipInfo"))->text(), QStringLiteral("Chip Revision: ") + chip);
    QCOMPARE(child<QLabel>(QStringLiteral("lbEVMVersion"))->text(), QStringLiteral("EVM v4.7"));
    // Activation applies the settings: the sensor got its configuration and no error was reported.
    QVERIFY2(!itsWindow->logWindow()->text().contains(QLatin1String("#ERR;")),
             qPrintable(itsWindow->logWindow()->text()));

    const QMap<int, qulonglong> answered = itsSimulator->stop();
    QVERIFY(answered.value(0x08) >= 1);   // identification
    QVERIFY(answered.value(0x07) >= 1);   // target configuration
    QVERIFY(answered.value(0x05) >= 1);   // interrupt configuration
    QCOMPARE(answered.value(0x0F), 0ull); // nothing measured without the run box
}

void TestMeasurement::unidentifiedModuleOffersOnlyThreeByThree()
{
    // A NimbusC whose identification fails: its variant and capabilities are
    // unknown, so only the mode every variant measures is offered.
    itsSimulator = std::make_unique<EvmSimProcess>(QStringLiteral(NIMBUS_EVM_SIM_PATH));
    QVERIFY(itsSimulator->start({QStringLiteral("--device-type"), QStringLiteral("c"), QStringLiteral("--fault-only"),
                                 QStringLiteral("08"), QStringLiteral("--fault-status"), QStringLiteral("1")}));
    startWindow();
    const QString failure = QStringLiteral("#ERR;Retrieve serial numbers and other information.");
    QTRY_VERIFY_WITH_TIMEOUT(itsWindow->logWindow()->text().contains(failure), ActivationTimeoutMs);
    // The activation goes on after the failure and ends by sending the settings.
    QTRY_VERIFY_WITH_TIMEOUT(!itsSimulator->status("target_configuration").isEmpty(), ActivationTimeoutMs);
    QCOMPARE(comboTexts(child<QComboBox>(QStringLiteral("cbPixels"))), QStringList{"3 x 3"});
    QVERIFY(child<QCheckBox>(QStringLiteral("cbEnableShortRangeMode"))->isHidden());
    // The device type field keeps the text of the form: no variant was read.
    QCOMPARE(deviceTypeText(), QStringLiteral("DeviceType"));
    QCOMPARE(child<QLabel>(QStringLiteral("lbSerialNumber"))->text(), QStringLiteral("Serial #00-00-00-00"));
}

void TestMeasurement::continuousModeShowsTheScene()
{
    QVERIFY(startModule(QStringLiteral("b"), QStringLiteral("NimbusB")));
    auto* tabs = child<QTabWidget>(QStringLiteral("tabWidget"));
    setRunning(true);
    QVERIFY(waitForFrames(10));

    // Read-outs of the selected zone: the scene is a wall about 2 m away with
    // a person in front of it.
    QTRY_VERIFY_WITH_TIMEOUT(child<QLineEdit>(QStringLiteral("leMeasureDistance0"))->text().toInt() > 0,
                             FrameTimeoutMs);
    const int distance = child<QLineEdit>(QStringLiteral("leMeasureDistance0"))->text().toInt();
    QVERIFY2(distance > 200 && distance < 4000, qPrintable(QString::number(distance)));
    QVERIFY(child<QLineEdit>(QStringLiteral("leMeasureConfidence0"))->text().toInt() > 0);

    // Bar chart: two bars per zone above the threshold, and the frame figures.
    auto* bars = child<QDistanceBars>(QStringLiteral("plotDistanceBar"));
    QVERIFY(bars->plottableCount() > 0);
    QVERIFY(bars->plottableCount() <= 18);
    QVERIFY(bars->temperatureText().contains(QStringLiteral("°C")));
    QVERIFY(bars->photonCountObjectText() != QLatin1String("Photon Count Object: "));

    // Histograms of the measurement channels, in the plot and the matrix.
    auto* plot = child<QHistogramPlot>(QStringLiteral("plotHistogram"));
    auto* matrix = child<QHistogramMatrix>(QStringLiteral("histogramMatrix"));
    QTRY_VERIFY_WITH_TIMEOUT(plot->measurementGraph(0)->visible(), FrameTimeoutMs);
    QCOMPARE(plot->measurementGraph(0)->data()->size(), 128);
    QVERIFY(plot->measurementGraph(8)->visible());
    QVERIFY(!plot->measurementGraph(9)->visible());
    QCOMPARE(matrix->cellCount(), 9);
    QVERIFY(matrix->liveGraph(0)->visible());
    QVERIFY(!plot->referenceGraph(0)->visible()); // reference display is off

    // The 2D grid: nine cells with the nearest object of each zone.
    tabs->setCurrentIndex(1);
    QVERIFY(waitForFrames(3));
    auto* grid = qobject_cast<QGridLayout*>(child<QWidget>(QStringLiteral("tab2D"))->layout());
    QVERIFY(grid);
    QCOMPARE(grid->count(), 9);
    int shown = 0;
    for (int k = 0; k < grid->count(); ++k) {
        auto* cell = qobject_cast<ZoneGridCell*>(grid->itemAt(k)->widget());
        QVERIFY(cell);
        if (!cell->text().startsWith(QLatin1String("D1:")))
            continue;
        ++shown;
        const int d = cell->text().section(QLatin1Char('\n'), 0, 0).mid(3).toInt();
        QVERIFY2(d > 200 && d < 4000, qPrintable(cell->text()));
        QCOMPARE(cell->look().border, QColor(Qt::black));
    }
    QVERIFY(shown >= 5);
    // Histograms are fetched on the main tab only (no log file).
    QVERIFY(!child<QCheckBox>(QStringLiteral("cbLongRange"))->isChecked());

    // The 3D view: one plate per zone and object, at the height of its distance.
    tabs->setCurrentIndex(2);
    QVERIFY(waitForFrames(3));
    DistancePlot3D* view = itsWindow->distancePlot3D();
    if (!view)
        QSKIP("no OpenGL context for the 3D view");
    QCOMPARE(view->gridRows(), 3);
    QCOMPARE(view->gridColumns(), 3);
    int raised = 0;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // An empty second object counts as the nearer one, so the wall may be in either slot.
            auto* nearer = view->plate(0, row, column);
            auto* farther = view->plate(1, row, column);
            QVERIFY(nearer && farther);
            const float height = std::max(nearer->position().y(), farther->position().y());
            if (height > 200 && height < 4000)
                ++raised;
        }
    }
    QVERIFY(raised >= 5);

    // Back on the main tab the histograms come back.
    tabs->setCurrentIndex(0);
    QVERIFY(child<QCheckBox>(QStringLiteral("cbLongRange"))->isChecked());
    setRunning(false);
}

void TestMeasurement::zoneModeChangeIsSentAndFollowed()
{
    QVERIFY(startModule(QStringLiteral("b"), QStringLiteral("NimbusB")));
    setRunning(true);
    QVERIFY(waitForFrames(5));
    // The 3 x 3 layout leaves the 4 x 4 zones beyond the ninth empty.
    QCOMPARE(itsWindow->resultsCommand().zoneColumns(), uint8_t(3));

    selectZoneMode(QStringLiteral("4 x 4"));
    QCOMPARE(itsWindow->resultsCommand().zoneColumns(), uint8_t(4));
    QCOMPARE(itsWindow->resultsCommand().zoneRows(), uint8_t(4));
    QCOMPARE(comboTexts(child<QComboBox>(QStringLiteral("cbMapID"))),
             (QStringList{QStringLiteral("41°x52°"), QStringLiteral("33°x47°, Macro 1"),
                          QStringLiteral("33°x47°, Macro 2"), QStringLiteral("33°x42°, Narrow")}));
    auto* zone = child<QComboBox>(QStringLiteral("cbMeasurementZone"));
    QCOMPARE(zone->count(), 16);
    QCOMPARE(zone->currentIndex(), 5);
    QCOMPARE(child<QWidget>(QStringLiteral("tab2D"))->layout()->count(), 16);
    for (int i = 0; i < 18; ++i)
        QCOMPARE(child<QCheckBox>(QStringLiteral("cbPixel%1").arg(i, 2, 10, QLatin1Char('0')))->isEnabled(), i < 16);
    QVERIFY(child<QCheckBox>(QStringLiteral("cbContinuousMode"))->isChecked());

    // The next frames carry all sixteen zones, and sixteen measurement histograms arrive.
    QTRY_VERIFY_WITH_TIMEOUT(itsWindow->resultsCommand().object0Distance(15) > 0
                                 && itsWindow->resultsCommand().object0Distance(9) > 0,
                             FrameTimeoutMs);
    auto* plot = child<QHistogramPlot>(QStringLiteral("plotHistogram"));
    QTRY_VERIFY_WITH_TIMEOUT(plot->measurementGraph(15)->visible(), FrameTimeoutMs);
    QCOMPARE(child<QHistogramMatrix>(QStringLiteral("histogramMatrix"))->cellCount(), 16);
    setRunning(false);
    QVERIFY2(!itsWindow->logWindow()->text().contains(QLatin1String("#ERR;")),
             qPrintable(itsWindow->logWindow()->text()));

    const QMap<int, qulonglong> answered = itsSimulator->stop();
    QVERIFY(answered.value(0x07) >= 2); // activation and the change
    QVERIFY(answered.value(0x01) > 0);
    QVERIFY(answered.value(0x0F) >= 5);
}

void TestMeasurement::eightByEightFetchesNoHistograms()
{
    QVERIFY(startModule(QStringLiteral("c"), QStringLiteral("NimbusC")));
    auto* tabs = child<QTabWidget>(QStringLiteral("tabWidget"));
    selectZoneMode(QStringLiteral("8 x 8"));

    QCOMPARE(tabs->indexOf(child<QWidget>(QStringLiteral("tabInterrupt"))), -1);
    QVERIFY(child<QWidget>(QStringLiteral("tabHistograms"))->isHidden());
    QVERIFY(child<QWidget>(QStringLiteral("gbGraphHistogram"))->isHidden());
    QVERIFY(child<QWidget>(QStringLiteral("cbIterationSelector"))->isHidden());
    auto* iterations = child<QSpinBox>(QStringLiteral("sbIterations"));
    QCOMPARE(iterations->minimum(), 125);
    QCOMPARE(iterations->value(), 125);
    QVERIFY(!child<QWidget>(QStringLiteral("lbFrameRate"))->isHidden());
    QCOMPARE(child<QLabel>(QStringLiteral("lbFrameRate"))->text(), QStringLiteral("15.0 fps"));
    QCOMPARE(comboTexts(child<QComboBox>(QStringLiteral("cbMapID"))), QStringList{"Custom Map"});
    QCOMPARE(child<QComboBox>(QStringLiteral("cbMeasurementZone"))->count(), 64);
    QCOMPARE(child<QComboBox>(QStringLiteral("cbMeasurementZone"))->currentIndex(), 19);
    QVERIFY(!child<QCheckBox>(QStringLiteral("cbLongRange"))->isChecked());
    QCOMPARE(child<QWidget>(QStringLiteral("tab2D"))->layout()->count(), 64);

    setRunning(true);
    QVERIFY(waitForFrames(20));
    QTRY_VERIFY_WITH_TIMEOUT(itsWindow->resultsCommand().object0Distance(63) > 0, FrameTimeoutMs);
    setRunning(false);

    // Back to 4 x 4: the interrupt tab returns right after the 3D tab.
    selectZoneMode(QStringLiteral("4 x 4"));
    QCOMPARE(tabs->indexOf(child<QWidget>(QStringLiteral("tabInterrupt"))),
             tabs->indexOf(child<QWidget>(QStringLiteral("tab3D"))) + 1);
    QCOMPARE(tabs->tabText(3), QStringLiteral("Interrupt"));
    QVERIFY(!child<QWidget>(QStringLiteral("tabHistograms"))->isHidden());
    QCOMPARE(iterations->minimum(), 1);
    QCOMPARE(iterations->value(), 550);
    // The histogram boxes stay as the 8 x 8 mode left them (off) until the user checks them.
    QVERIFY(!child<QCheckBox>(QStringLiteral("cbLongRange"))->isChecked());

    const QMap<int, qulonglong> answered = itsSimulator->stop();
    QVERIFY(answered.value(0x0F) >= 20);
    QCOMPARE(answered.value(0x01), 0ull);
}

void TestMeasurement::spadMapChangeReloadsCalibration()
{
    QVERIFY(startModule(QStringLiteral("b"), QStringLiteral("NimbusB")));
    auto* maps = child<QComboBox>(QStringLiteral("cbMapID"));
    QCOMPARE(maps->count(), 6);
    maps->setCurrentIndex(3);
    QCOMPARE(maps->currentData().toInt(), 6);
    QCOMPARE(itsWindow->statusBar()->currentMessage(), QStringLiteral("Calibration data retrieved."));
    QVERIFY(itsWindow->measurementLoop().isRunning());

    auto* iterationPreset = child<QComboBox>(QStringLiteral("cbIterationSelector"));
    child<QSpinBox>(QStringLiteral("sbThreshold"))->setValue(20);
    iterationPreset->setCurrentIndex(2);
    QCOMPARE(child<QSpinBox>(QStringLiteral("sbThreshold"))->value(), 6);
    QCOMPARE(child<QSpinBox>(QStringLiteral("sbIterations"))->value(), 4000);
    QVERIFY2(!itsWindow->logWindow()->text().contains(QLatin1String("#ERR;")),
             qPrintable(itsWindow->logWindow()->text()));

    const QMap<int, qulonglong> answered = itsSimulator->stop();
    QCOMPARE(answered.value(0x09), 1ull);
    QVERIFY(answered.value(0x07) >= 3);
}

void TestMeasurement::sequenceCountsNewFrames()
{
    QVERIFY(startModule(QStringLiteral("a"), QStringLiteral("NimbusA")));
    child<QSpinBox>(QStringLiteral("sbSamples"))->setValue(3);
    QTest::mouseClick(child<QPushButton>(QStringLiteral("pbSequence")), Qt::LeftButton);
    QCOMPARE(itsWindow->measurementLoop().pendingMeasurements(), 3);
    QVERIFY(!child<QWidget>(QStringLiteral("pbarSequence"))->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(itsWindow->measurementLoop().pendingMeasurements(), 0, FrameTimeoutMs);
    // Repeated frames are not counted, so the sequence may take more cycles than samples.
    QVERIFY(itsCycles >= 3);
    QTRY_VERIFY_WITH_TIMEOUT(child<QWidget>(QStringLiteral("pbarSequence"))->isHidden(), FrameTimeoutMs);
    QVERIFY(!child<QWidget>(QStringLiteral("pbSequence"))->isHidden());
    QVERIFY(!child<QWidget>(QStringLiteral("cbContinuousMode"))->isHidden());
}

void TestMeasurement::losingTheModuleDuringContinuousMode()
{
    QVERIFY(startModule(QStringLiteral("b"), QStringLiteral("NimbusB")));
    setRunning(true);
    QVERIFY(waitForFrames(5));

    // The window must keep serving its event loop while the module is gone.
    int probeTicks = 0;
    QTimer probe;
    connect(&probe, &QTimer::timeout, [&probeTicks] { ++probeTicks; });
    probe.start(50);

    itsSimulator->kill();
    QTRY_COMPARE_WITH_TIMEOUT(deviceTypeText(), QStringLiteral("-"), ActivationTimeoutMs);
    QVERIFY(!child<QCheckBox>(QStringLiteral("cbContinuousMode"))->isChecked());
    QCOMPARE(comboTexts(child<QComboBox>(QStringLiteral("cbPixels"))), QStringList{"3 x 3"});
    QCOMPARE(child<QLabel>(QStringLiteral("lbSerialNumber"))->text(), QStringLiteral("-"));
    QCOMPARE(child<QLabel>(QStringLiteral("lbEVMVersion"))->text(), QStringLiteral("EVM SW unknown."));

    // The failed exchange is reported, followed by the stream's own report.
    const QStringList lines = itsWindow->logWindow()->text().split(QLatin1Char('\n'));
    const int failed = lines.indexOf(QRegularExpression(QStringLiteral("^#ERR;.* Command execution failed\\.$")));
    QVERIFY2(failed >= 0, qPrintable(itsWindow->logWindow()->text()));
    QVERIFY2(failed + 1 < lines.size() && !lines.at(failed + 1).startsWith(QLatin1String("#ERR;"))
                 && !lines.at(failed + 1).trimmed().isEmpty(),
             qPrintable(itsWindow->logWindow()->text()));

    const int ticksBefore = probeTicks;
    QTest::qWait(1000);
    QVERIFY(probeTicks - ticksBefore >= 5);

    // The module comes back with a new simulator.
    QVERIFY(itsSimulator->start({QStringLiteral("--device-type"), QStringLiteral("b")}));
    QTRY_COMPARE_WITH_TIMEOUT(deviceTypeText(), QStringLiteral("NimbusB"), ActivationTimeoutMs);
    QCOMPARE(comboTexts(child<QComboBox>(QStringLiteral("cbPixels"))), (QStringList{"3 x 3", "4 x 4", "3 x 6"}));
    itsWindow->logWindow()->on_pbClearErrorLog_clicked();
    setRunning(true);
    QVERIFY(waitForFrames(5));
    QTRY_VERIFY_WITH_TIMEOUT(child<QLineEdit>(QStringLiteral("leMeasureDistance0"))->text().toInt() > 0,
                             FrameTimeoutMs);
    setRunning(false);
    QVERIFY2(!itsWindow->logWindow()->text().contains(QLatin1String("#ERR;")),
             qPrintable(itsWindow->logWindow()->text()));
}

QTEST_MAIN(TestMeasurement)
#include "tst_measurement.moc"
