#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "Communication/comstream.h"
#include "Tools/versioninfo.h"
#include "controls/kelled.h"
#include "devicestatusbar.h"
#include "distanceplot3d.h"
#include "distanceviewhost.h"
#include "kelstatusfield.h"
#include "logformat.h"
#include "logwindow.h"
#include "openglcheck.h"
#include "viewresources.h"

#include <QApplication>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

using KelCore::Communication::IComObject;
using KelRasPi::RasPiStreamCommunicationStack;

namespace {

constexpr int TabMain = 0;
constexpr int Tab2D = 1;
constexpr int Tab3D = 2;
constexpr int TabInterrupt = 3;

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      itsUi(new Ui::MainWindow),
      itsInterruptMode(false),
      itsDeviceStatusBar(new DeviceStatusBar(nullptr)),
      itsControlLogic(),
      itsPendingMeasurements(0),
      itsLogWindow(nullptr),
      itsLogger(nullptr),
      itsMeasurementTimer(nullptr),
      itsPlot3D(nullptr),
      its3DContainer(nullptr),
      itsPreviousTabIndex(TabMain),
      itsSavedLongRangeState(Qt::Checked),
      itsSavedLongReferenceState(Qt::Unchecked)
{
    // Resources of the static view and control libraries (LED pictures, plate mesh).
    KelGui::Controls::KelLed::initResources();
    ViewResources::initialize();

    // Place of the configuration store's widget lists and the data file's last directory.
    // Place of the update check's network access.
    // Place of the common style sheet of the application shell.
    // Place of the single-instance refusal.

    itsUi->setupUi(this);
    // Until the intent menu replaces the form's menu, its Exit entry closes the window.
    connect(itsUi->actionExit, &QAction::triggered, this, &QWidget::close);
    // The zone boxes share one handler: their slots by name are left to other
    // callers, and the form's connections to them are replaced by these.
    for (int box = 0; box < ZoneMode::MaxZoneBoxes; ++box)
        itsZoneBoxes << findChild<QCheckBox*>(QStringLiteral("cbPixel%1").arg(box, 2, 10, QLatin1Char('0')));
    for (QCheckBox* box : qAsConst(itsZoneBoxes)) {
        disconnect(box, &QCheckBox::stateChanged, this, nullptr);
        connect(box, &QCheckBox::stateChanged, this, &MainWindow::setInterruptConfiguration);
    }
    itsZoneGrid = std::make_unique<ZoneGridView>(itsUi->tab2D);
    // Place of filling the configuration store's widget lists.

    itsLogWindow = new LogWindow();

    itsUi->cbLogStatisticalData->hide();
    itsUi->lRange->hide();
    itsUi->cbRange->hide();
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_P), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &MainWindow::showHiddenControls);

    itsUi->cbLegendHistogram->setChecked(false);
    resize(minimumSize());
    itsUi->pbarSequence->hide();

    KelCore::Tools::VersionInfo::setGlobal(KelCore::Tools::VersionInfo(
        QStringLiteral("NIMBUS EVM developers"), QStringLiteral("Copyright (C) 2026 NIMBUS EVM developers"),
        QStringLiteral("NIMBUS EVM GUI"), QStringLiteral("NIMBUS EVM GUI"), LogFormat::programVersion()));
    // Place of the configuration store.
    // Place of the binaries upload page (the last tab).
    // Place of the intent executor registration.

    itsControlLogic.initialize();
    setUpStatusBar();
    itsControlLogic.communicationInitializedDelegate()->set(this, SLOT(on_communicationInitialized()));
    itsControlLogic.communicationDeinitializedDelegate()->set(this, SLOT(on_communicationDeinitialized()));
    // Place of the intent menu.

    // Where a frame, a histogram, a record or an error goes.
    itsCycle.attach(itsControlLogic.stack());
    connect(&itsCycle, &MeasurementCycle::resultsRequested, itsUi->plotDistanceBar, &QDistanceBars::clearBars);
    connect(&itsCycle, &MeasurementCycle::resultsReceived, this, &MainWindow::showResults);
    connect(&itsCycle, &MeasurementCycle::histogramsRequested, this, &MainWindow::hideHistograms);
    connect(&itsCycle, &MeasurementCycle::histogramReceived, this, &MainWindow::showHistogram);
    connect(&itsCycle, &MeasurementCycle::histogramsReceived, this, &MainWindow::scaleHistograms);
    connect(&itsCycle, &MeasurementCycle::recordWritten, this, &MainWindow::writeLog);
    connect(&itsCycle, &MeasurementCycle::errorReported, this, &MainWindow::reportError);

    connect(&itsControlLogic, &ControlLogic::tofModuleActivated, this, &MainWindow::onToFModuleActivated);
    connect(&itsControlLogic, &ControlLogic::tofModuleDeactivated, this, &MainWindow::onToFModuleDeactivated);

    itsMeasurementTimer = new QTimer(this);
    connect(itsMeasurementTimer, &QTimer::timeout, this, &MainWindow::measureWhenDue);

    embed3DView();

    itsUi->cbEnableShortRangeMode->hide();
    itsUi->tabWidget->setCurrentIndex(TabMain);
    itsUi->pbStart->hide();

    itsControlLogic.startSupervision();

    // Place of the automation server.

    itsUi->plotHistogram->setHistogramCommand(itsCycle.histograms());
    itsUi->histogramMatrix->setHistogramCommand(itsCycle.histograms());

    // Place of connecting the update check's replies.

    applyAllSettings();
    startMeasurementTimer();
}

MainWindow::~MainWindow()
{
    stopMeasurementTimer();
    delete itsMeasurementTimer;
    itsMeasurementTimer = nullptr;

    itsDeviceStatusBar->moduleHidField()->releaseStateManager();
    itsDeviceStatusBar->controlHidField()->releaseStateManager();
    // The control logic outlives this body; its last state changes must not reach a half-destroyed window.
    disconnect(&itsControlLogic, nullptr, this, nullptr);
    disconnect(&itsCycle, nullptr, this, nullptr);

    // Place of leaving the intent manager.

    // The form's widgets stay children of the window until the base class
    // deletes them; their last signals (a tab widget losing its pages) must
    // not reach the slots of a window that is half gone.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
    itsZoneGrid.reset();
    delete itsUi;
    itsUi = nullptr;

    // Place of closing the logger, the automation server and the configuration store.

    delete its3DContainer;
    its3DContainer = nullptr;
    itsPlot3D = nullptr;
    // Place of deleting the upload page.

    itsLogWindow->close();
    delete itsLogWindow;
    itsLogWindow = nullptr;
}

void MainWindow::setUpStatusBar()
{
    statusBar()->addPermanentWidget(itsDeviceStatusBar, 0);
    KelStatusField* automation = itsDeviceStatusBar->automationStatusField();
    automation->states().append(KelStatusField::makeState(QStringLiteral("#009f69"), QStringLiteral("Local")));
    automation->states().append(KelStatusField::makeState(QStringLiteral("#0075b0"), QStringLiteral("Automation On")));
    KelStatusField* deviceType = itsDeviceStatusBar->deviceTypeField();
    for (const char* variant : {"NimbusA", "NimbusB", "NimbusC"})
        deviceType->states().append(KelStatusField::makeState(QStringLiteral("#009f69"), QString::fromLatin1(variant)));
    deviceType->states().append(KelStatusField::makeState(QStringLiteral("#46555f"), QStringLiteral("-")));
    itsDeviceStatusBar->controlHidField()->setStateManager(
        itsControlLogic.stack()->stateManager(RasPiStreamCommunicationStack::ControlStreamNode));
    itsDeviceStatusBar->moduleHidField()->setStateManager(
        itsControlLogic.stack()->stateManager(RasPiStreamCommunicationStack::ModuleStreamNode));
}

// ---------------------------------------------------------------------------
// Measurement loop

void MainWindow::measureWhenDue()
{
    // A cycle processes events (3D redraw, module activation); a tick that
    // arrives meanwhile is skipped, never waited for.
    if (!itsLoopMutex.tryLock())
        return;
    if (itsUi->cbContinuousMode->checkState() == Qt::Checked || itsPendingMeasurements > 0) {
        itsUi->pbStart->click();
    } else {
        itsUi->cbContinuousMode->show();
        itsUi->pbSequence->show();
        itsUi->sbSamples->show();
        itsUi->pbarSequence->hide();
    }
    itsLoopMutex.unlock();
}

void MainWindow::on_pbStart_clicked()
{
    if (!itsCycle.run(cycleOptions()))
        return;
    refreshViews();
    if (itsPendingMeasurements > 0 && itsCycle.frameCounts()) {
        --itsPendingMeasurements;
        itsUi->pbarSequence->setValue(itsUi->pbarSequence->value() + 1);
    }
}

SensorSettings MainWindow::sensorSettings() const
{
    SensorSettings settings;
    settings.zoneModeText = itsUi->cbPixels->currentText();
    settings.iterations = itsUi->sbIterations->value();
    settings.threshold = itsUi->sbThreshold->value();
    settings.spadMapId = uint8_t(itsUi->cbMapID->currentData(Qt::UserRole).toInt());
    settings.rangeIndex = itsUi->cbRange->currentIndex();
    settings.rangeText = itsUi->cbRange->currentText();
    settings.histograms = itsUi->cbLongRange->isChecked() || itsUi->cbLongReference->isChecked();
    settings.descattering = itsUi->cbEnableDescattering->isChecked();
    settings.shortRange = itsUi->cbEnableShortRangeMode->isChecked();
    return settings;
}

MeasurementCycle::Options MainWindow::cycleOptions() const
{
    MeasurementCycle::Options options;
    options.settings = sensorSettings();
    options.longRange = itsUi->cbLongRange->isChecked();
    options.calibrationHistograms = itsLogger != nullptr;
    options.statistics = itsUi->cbLogStatisticalData->isChecked();
    return options;
}

bool MainWindow::executeCommand(IComObject* command, const QString& description)
{
    return itsCycle.executeCommand(command, description);
}

void MainWindow::reportError(const QString& report)
{
    writeLog(LogFormat::withLineEnds(report));
    itsLogWindow->appendReport(report);
}

void MainWindow::writeLog(const QString& text)
{
    if (!itsLogger || text.isEmpty())
        return;
    // The logger hands the text to the log file and the automation client.
}

void MainWindow::showResults(const GetResultsCommand& results)
{
    itsUi->plotDistanceBar->showResults(results);
    if (itsPlot3D)
        itsPlot3D->showResults(results);
    const auto zone = uint8_t(itsUi->cbMeasurementZone->currentIndex());
    itsUi->leMeasureDistance0->setText(QString::number(results.object0Distance(zone)));
    itsUi->leMeasureDistance1->setText(QString::number(results.object1Distance(zone)));
    itsUi->leMeasureConfidence0->setText(QString::number(results.object0Confidence(zone)));
    itsUi->leMeasureConfidence1->setText(QString::number(results.object1Confidence(zone)));
}

void MainWindow::hideHistograms()
{
    itsUi->plotHistogram->hideHistograms();
    itsUi->histogramMatrix->hideHistograms();
}

void MainWindow::showHistogram(const GetHistogramCommand& histogram)
{
    // Electrical calibration histograms are only logged.
    switch (histogram.requestedKind()) {
    case GetHistogramCommand::LongRange:
        itsUi->plotHistogram->showHistogram();
        itsUi->histogramMatrix->showHistogram();
        break;
    case GetHistogramCommand::Reference:
        if (itsUi->cbLongReference->isChecked())
            itsUi->plotHistogram->showHistogram();
        break;
    default:
        break;
    }
}

void MainWindow::scaleHistograms()
{
    if (itsUi->cbAutoScaleHistogramYAxis->checkState() == Qt::Checked) {
        itsUi->plotHistogram->autoScale();
        itsUi->histogramMatrix->autoScale();
    } else {
        const int upper = itsUi->sbHistogramYAxis->value();
        itsUi->plotHistogram->yAxis->setRange(0, upper);
        itsUi->histogramMatrix->setValueRange(0, upper);
    }
}

void MainWindow::writeSettingsRecord()
{
    itsCycle.writeSettingsRecord(sensorSettings());
}

void MainWindow::refreshViews()
{
    // Without OpenGL there is no 3D view; the other views still refresh.
    switch (itsUi->tabWidget->currentIndex()) {
    case TabMain:
        itsUi->plotDistanceBar->replot(QCustomPlot::rpRefreshHint);
        if (itsUi->tabHistograms->currentIndex() == 1)
            itsUi->histogramMatrix->replot(QCustomPlot::rpRefreshHint);
        else
            itsUi->plotHistogram->replot(QCustomPlot::rpRefreshHint);
        break;
    case Tab2D:
        update2DView();
        break;
    case Tab3D:
        if (itsPlot3D)
            itsPlot3D->redraw();
        break;
    case TabInterrupt:
        if (itsPlot3D && zoneMode().interruptTab)
            itsPlot3D->redraw();
        break;
    default:
        break;
    }
}

void MainWindow::update2DView()
{
    ZoneGridView::Settings settings;
    settings.minimumDistance = itsUi->sbMinimumDistance2D->value();
    settings.maximumDistance = itsUi->sbMaximumDistance2D->value();
    settings.threshold = itsUi->sbThreshold->value();
    settings.secondObject = itsUi->cbSecondObjectData->isChecked();
    settings.colourMode = itsUi->cbColorMode->isChecked();
    itsZoneGrid->showResults(itsCycle.results(), settings);
}

void MainWindow::build2DLabels()
{
    itsZoneGrid->setZoneMode(zoneMode());
}

void MainWindow::updateFPS()
{
    const float fps = ZoneMode::framesPerSecond(itsUi->sbIterations->value());
    itsUi->lbFrameRate->setText(QString::number(fps, 'f', 1) + QStringLiteral(" fps"));
}

void MainWindow::setLongOperationTimeouts(bool on)
{
    itsCycle.setLongOperationTimeouts(on);
}

void MainWindow::startMeasurementTimer()
{
    if (itsMeasurementTimer && !itsMeasurementTimer->isActive())
        itsMeasurementTimer->start(MeasurementIntervalMs);
}

void MainWindow::stopMeasurementTimer()
{
    if (itsMeasurementTimer && itsMeasurementTimer->isActive()) {
        itsMeasurementTimer->stop();
        QCoreApplication::processEvents();
    }
}

bool MainWindow::isMeasurementTimerRunning() const
{
    return itsMeasurementTimer && itsMeasurementTimer->isActive();
}

int MainWindow::pendingMeasurements() const
{
    return itsPendingMeasurements;
}

// ---------------------------------------------------------------------------
// Calibration, identification, sequences

void MainWindow::doCalibration(uint8_t operation, bool pauseLoop)
{
    if (pauseLoop)
        stopMeasurementTimer();
    QApplication::setOverrideCursor(Qt::WaitCursor);

    itsCycle.calibrate(operation);
    itsUi->ledCalibration->setChecked(itsCycle.calibration().isCalibrationValid());
    if (itsCycle.isStreamOpen()) {
        QString text;
        switch (operation) {
        case GetCalibrationDataCommand::NewCalibration:
            text = tr("Calibration initialized.");
            break;
        case GetCalibrationDataCommand::ClearCalibration:
            text = tr("Calibration cleared.");
            break;
        case GetCalibrationDataCommand::ReadCalibration:
            text = tr("Calibration data retrieved.");
            break;
        default:
            break;
        }
        statusBar()->showMessage(text, StatusMessageMs);
    }

    QApplication::restoreOverrideCursor();
    if (pauseLoop)
        startMeasurementTimer();
}

bool MainWindow::requestCalibration(uint8_t operation)
{
    // The calibration processes events, so a second request can arrive from
    // inside the first; waiting for the lock there would never end.
    if (!itsCalibrationMutex.tryLock()) {
        reportError(QStringLiteral("#ERR;Retrieve calibration data. Calibration already running."));
        return false;
    }
    doCalibration(operation, true);
    itsCalibrationMutex.unlock();
    return true;
}

bool MainWindow::readSerialNumbers()
{
    if (!itsCycle.readIdentification())
        return false;
    const GetSerialNumberCommand& identification = itsCycle.identification();
    itsUi->lbSerialNumber->setText(QStringLiteral("Serial #") + identification.serialNumber());
    itsUi->lbApp0Revision->setText(QStringLiteral("App0 Rev. ") + identification.applicationVersion());
    itsUi->lbDriverRevision->setText(QStringLiteral("Drv. Rev. ") + identification.hostDriverVersion());
    itsUi->lbChipInfo->setText(QStringLiteral("Chip Revision: ") + identification.chipRevision());
    itsDeviceStatusBar->deviceTypeField()->setState(identification.deviceType());
    itsUi->lbEVMVersion->setText(QStringLiteral("EVM ") + identification.evmVersion());
    return true;
}

void MainWindow::on_pbNewCalibration_clicked()
{
    doCalibration(GetCalibrationDataCommand::NewCalibration, true);
}

void MainWindow::on_pbClearCalibration_clicked()
{
    doCalibration(GetCalibrationDataCommand::ClearCalibration, true);
}

void MainWindow::on_pbSequence_clicked()
{
    itsUi->cbContinuousMode->setChecked(false);
    const int samples = itsUi->sbSamples->value();
    itsPendingMeasurements = samples;
    itsUi->pbarSequence->setMaximum(samples);
    itsUi->pbarSequence->setValue(0);
    itsUi->pbarSequence->show();
    itsUi->pbSequence->hide();
    itsUi->sbSamples->hide();
    itsUi->cbContinuousMode->hide();
}

void MainWindow::showHiddenControls()
{
    itsUi->cbLogStatisticalData->setVisible(itsUi->cbLogStatisticalData->isHidden());
}

// ---------------------------------------------------------------------------
// Module activation and zone modes

void MainWindow::onToFModuleActivated()
{
    itsPendingMeasurements = 0;
    itsUi->tabWidget->setCurrentIndex(TabMain);
    QCoreApplication::processEvents();

    // A failed read offers only what every variant measures.
    const bool identified = readSerialNumbers();
    const int deviceType = identified ? itsCycle.identification().deviceType() : 0;
    const bool fullGrid = identified && itsCycle.identification().has8x8Capability();
    {
        const QSignalBlocker blocker(itsUi->cbPixels);
        itsUi->cbPixels->clear();
        for (const ZoneMode* mode : ZoneMode::all()) {
            if (mode->isOfferedFor(deviceType, fullGrid))
                itsUi->cbPixels->addItem(QString::fromLatin1(mode->text));
        }
    }
    itsUi->cbEnableShortRangeMode->setVisible(identified && itsCycle.identification().hasShortRangeCapability());

    if (isMeasurementTimerRunning())
        applyAllSettings();
    // Place of the once-per-process update check.
}

void MainWindow::onToFModuleDeactivated()
{
    itsUi->cbContinuousMode->setChecked(false);
    itsPendingMeasurements = 0;
    QCoreApplication::processEvents();
    itsUi->tabWidget->setCurrentIndex(TabMain);
    QCoreApplication::processEvents();

    // The state after the three variants: "-".
    itsDeviceStatusBar->deviceTypeField()->setState(4);

    {
        const QSignalBlocker blocker(itsUi->cbPixels);
        itsUi->cbPixels->clear();
        itsUi->cbPixels->addItem(QString::fromLatin1(ZoneMode::all().first()->text));
    }
    {
        const QSignalBlocker blocker(itsUi->cbMapID);
        itsUi->cbMapID->clear();
    }

    itsUi->lbApp0Revision->setText(QStringLiteral("-"));
    itsUi->lbChipInfo->setText(QStringLiteral("-"));
    itsUi->lbDriverRevision->setText(QStringLiteral("-"));
    itsUi->lbSerialNumber->setText(QStringLiteral("-"));
    itsUi->lbEVMVersion->setText(QStringLiteral("EVM SW unknown."));

    itsUi->cbEnableShortRangeMode->hide();
    itsUi->ledCalibration->setChecked(false);
}

void MainWindow::applyAllSettings()
{
    on_cbPixels_currentIndexChanged(itsUi->cbPixels->currentIndex());
    on_tabWidget_currentChanged(itsUi->tabWidget->currentIndex());
    on_cbLogarithmicHistogramYAxis_stateChanged(itsUi->cbLogarithmicHistogramYAxis->checkState());
    setThreshold(itsUi->sbThreshold->value());
    setRange(itsUi->cbRange->currentIndex());
}

const ZoneMode& MainWindow::zoneMode() const
{
    return ZoneMode::fromText(itsUi->cbPixels->currentText());
}

uint8_t MainWindow::zoneColumns() const
{
    return zoneMode().columns;
}

uint8_t MainWindow::zoneRows() const
{
    return zoneMode().rows;
}

QList<QCheckBox*> MainWindow::pixelBoxes(int mode) const
{
    // 1 and 2 are no zone modes of these sensors; they keep their box counts
    // for callers that pass them.
    const int count = mode == 1 ? 1 : mode == 2 ? 8 : ZoneMode::fromColumns(mode).zoneBoxes;
    return itsZoneBoxes.mid(0, count);
}

void MainWindow::on_cbPixels_currentIndexChanged(int)
{
    QCoreApplication::processEvents();
    stopMeasurementTimer();
    QCoreApplication::processEvents();

    const ZoneMode& mode = zoneMode();
    for (QCheckBox* box : qAsConst(itsZoneBoxes)) {
        box->blockSignals(true);
        box->setEnabled(false);
        box->setChecked(false);
    }
    for (QCheckBox* box : pixelBoxes(mode.columns)) {
        box->setEnabled(true);
        box->setChecked(true);
    }
    for (QCheckBox* box : qAsConst(itsZoneBoxes))
        box->blockSignals(false);

    itsUi->plotHistogram->setColourColumns(mode.columns);
    itsUi->histogramMatrix->setZoneMode(mode, itsUi->cbLegendHistogram->isChecked());
    on_cbLogarithmicHistogramYAxis_stateChanged(itsUi->cbLogarithmicHistogramYAxis->checkState());
    on_cbLegendHistogram_stateChanged(itsUi->cbLegendHistogram->checkState());
    on_cbAutoScaleHistogramYAxis_stateChanged(itsUi->cbAutoScaleHistogramYAxis->checkState());

    itsCycle.setZoneMode(mode);
    if (itsPlot3D) {
        itsPlot3D->setZoneMode(mode);
        itsPlot3D->setZoneSlots(itsCycle.results());
        itsPlot3D->redraw();
    }
    build2DLabels();

    itsUi->cbMeasurementZone->clear();
    for (int zone = 1; zone <= mode.zones(); ++zone)
        itsUi->cbMeasurementZone->addItem(QString::number(zone));
    itsUi->cbMeasurementZone->setCurrentIndex(mode.defaultZone);
    {
        const QSignalBlocker blocker(itsUi->cbMapID);
        itsUi->cbMapID->clear();
        for (int i = 0; i < mode.spadMapCount; ++i)
            itsUi->cbMapID->addItem(QString::fromUtf8(mode.spadMaps[i].text), mode.spadMaps[i].id);
    }

    itsUi->lbFrameRateHeader->setVisible(mode.frameRateShown);
    itsUi->lbFrameRate->setVisible(mode.frameRateShown);
    {
        const QSignalBlocker blocker(itsUi->sbIterations);
        itsUi->sbIterations->setMinimum(mode.minimumIterations);
        if (mode.iterationPresets)
            on_cbIterationSelector_currentIndexChanged(itsUi->cbIterationSelector->currentIndex());
        else
            itsUi->sbIterations->setValue(mode.minimumIterations);
        updateFPS();
    }
    itsUi->lbMode->setVisible(mode.iterationPresets);
    itsUi->cbIterationSelector->setVisible(mode.iterationPresets);

    itsUi->tabHistograms->setVisible(mode.histograms);
    if (!mode.histograms) {
        itsUi->cbLongRange->setChecked(false);
        itsUi->cbLongReference->setChecked(false);
    }
    placeInterruptTab(mode.interruptTab);

    on_tabWidget_currentChanged(itsUi->tabWidget->currentIndex());
    QCoreApplication::processEvents();

    setTargetConfiguration();
    startMeasurementTimer();
}

void MainWindow::placeInterruptTab(bool present)
{
    // Decided by the tab's presence rather than by the tab count, so that
    // pages added after it do not change the rule.
    QTabWidget* tabs = itsUi->tabWidget;
    const int index = tabs->indexOf(itsUi->tabInterrupt);
    if (!present && index >= 0)
        tabs->removeTab(index);
    else if (present && index < 0)
        tabs->insertTab(tabs->indexOf(itsUi->tab3D) + 1, itsUi->tabInterrupt, tr("Interrupt"));
}

void MainWindow::embed3DView()
{
    auto* host = new DistanceViewHost(this);
    its3DContainer = host;
    itsPlot3D = host->view();
    if (!itsPlot3D)
        OpenGlCheck::reportUnavailableOnce(nullptr);
    itsUi->layout3DBars->addWidget(host);
}

void MainWindow::move3DView(bool toInterruptTab)
{
    QBoxLayout* from = toInterruptTab ? itsUi->layout3DBars : itsUi->layout3DBarsInterrupt;
    QBoxLayout* to = toInterruptTab ? itsUi->layout3DBarsInterrupt : itsUi->layout3DBars;
    if (to->indexOf(its3DContainer) >= 0)
        return;
    from->removeWidget(its3DContainer);
    to->addWidget(its3DContainer);
    its3DContainer->show();
}

// ---------------------------------------------------------------------------
// Settings sent to the sensor

void MainWindow::setTargetConfiguration()
{
    itsCycle.sendTargetConfiguration(sensorSettings());
}

void MainWindow::setInterruptConfiguration()
{
    InterruptSettings settings;
    settings.lowerDistance = itsUi->sbInterruptMinimumDistance->value();
    settings.upperDistance = itsUi->sbInterruptMaximumDistance->value();
    if (itsInterruptMode) {
        QVector<bool> enabled;
        for (QCheckBox* box : pixelBoxes(zoneColumns()))
            enabled << box->isChecked();
        settings.zoneMask = itsCycle.interruptZoneMask(enabled);
        settings.persistence = itsUi->sbInterruptPersistance->value();
    }
    if (itsPlot3D) {
        itsPlot3D->setInterruptHighlight(itsInterruptMode);
        itsPlot3D->setInterruptZoneMask(settings.zoneMask);
        itsPlot3D->setInterruptLowerDistance(settings.lowerDistance);
        itsPlot3D->setInterruptUpperDistance(settings.upperDistance);
        itsPlot3D->setInterruptPersistence(settings.persistence);
    }
    itsCycle.sendInterruptConfiguration(settings);
}

void MainWindow::setRange(int index)
{
    const int distance = index != 0 ? 5000 : 2500;
    itsUi->plotDistanceBar->setMaximumDistance(distance);
    itsUi->sbMaximumDistance->setValue(distance);
    itsUi->sbInterruptMaximumDistance->setValue(distance);
    itsUi->plotDistanceBar->replot(QCustomPlot::rpRefreshHint);
}

void MainWindow::setThreshold(int value)
{
    itsUi->plotDistanceBar->setConfidenceThreshold(value);
    if (itsPlot3D)
        itsPlot3D->setConfidenceThreshold(value);
}

void MainWindow::on_cbMapID_currentIndexChanged(int)
{
    setTargetConfiguration();
    doCalibration(GetCalibrationDataCommand::ReadCalibration, true);
}

void MainWindow::on_cbEnableShortRangeMode_stateChanged(int)
{
    setTargetConfiguration();
    doCalibration(GetCalibrationDataCommand::ReadCalibration, true);
}

void MainWindow::on_cbLongRange_stateChanged(int)
{
    setTargetConfiguration();
}

void MainWindow::on_cbRange_currentIndexChanged(int index)
{
    setRange(index);
    setTargetConfiguration();
}

void MainWindow::on_sbIterations_valueChanged(int)
{
    updateFPS();
    setTargetConfiguration();
}

void MainWindow::on_cbIterationSelector_currentIndexChanged(int index)
{
    {
        const QSignalBlocker blocker(itsUi->sbThreshold);
        itsUi->sbThreshold->setValue(6);
    }
    // Presets: "Default", "Low Power", "High Performance".
    const int iterations[] = {550, 50, 4000};
    itsUi->sbIterations->setValue(index == 1 || index == 2 ? iterations[index] : iterations[0]);
}

void MainWindow::on_sbThreshold_valueChanged(int value)
{
    setThreshold(value);
    setTargetConfiguration();
}

void MainWindow::on_sbDescatteringThreshold_valueChanged(int value)
{
    GetResultsCommand::setDescatteringThreshold(uint16_t(value));
}

void MainWindow::on_sbInterruptMinimumDistance_valueChanged(int)
{
    setInterruptConfiguration();
}

void MainWindow::on_sbInterruptMaximumDistance_valueChanged(int)
{
    setInterruptConfiguration();
}

void MainWindow::on_sbInterruptPersistance_valueChanged(int)
{
    setInterruptConfiguration();
}

// ---------------------------------------------------------------------------
// Tabs and display settings

void MainWindow::on_tabWidget_currentChanged(int index)
{
    Ui::MainWindow* ui = itsUi;
    const ZoneMode& mode = zoneMode();

    const bool interruptMode = index == TabInterrupt && mode.interruptTab;
    if (interruptMode || itsInterruptMode) {
        itsInterruptMode = interruptMode;
        setInterruptConfiguration();
    }

    if (itsPreviousTabIndex == TabMain) {
        itsSavedLongRangeState = ui->cbLongRange->checkState();
        itsSavedLongReferenceState = ui->cbLongReference->checkState();
    }
    if (index != TabMain) {
        // Histograms are only fetched on the main tab or while logging.
        if (!ui->cbSaveData->isChecked()) {
            ui->cbLongRange->setChecked(false);
            ui->cbLongReference->setChecked(false);
        }
    } else if (!mode.histograms) {
        ui->cbLongRange->setChecked(false);
        ui->cbLongReference->setChecked(false);
    } else {
        ui->cbLongRange->setCheckState(Qt::CheckState(itsSavedLongRangeState));
        ui->cbLongReference->setCheckState(Qt::CheckState(itsSavedLongReferenceState));
    }

    ui->widgetControls->show();
    for (QWidget* group : {static_cast<QWidget*>(ui->gbInformation), static_cast<QWidget*>(ui->gbHistogramDisplay),
                           static_cast<QWidget*>(ui->gbGraphHistogram), static_cast<QWidget*>(ui->gbMeasurementZone),
                           static_cast<QWidget*>(ui->gbInterruptControl), static_cast<QWidget*>(ui->gbEnableInterrupts),
                           static_cast<QWidget*>(ui->gb3D), static_cast<QWidget*>(ui->gb2D)})
        group->hide();
    ui->sbMaximumDistanceBarChart->hide();
    ui->lMaximumDistanceBarChart->hide();

    switch (index) {
    case TabMain:
        ui->gbGraphHistogram->setVisible(mode.histograms);
        ui->gbHistogramDisplay->setVisible(mode.histograms);
        ui->gbInformation->show();
        ui->gbMeasurementZone->show();
        ui->sbMaximumDistanceBarChart->show();
        ui->lMaximumDistanceBarChart->show();
        break;
    case Tab2D:
        ui->gb2D->show();
        break;
    case Tab3D:
        ui->gb3D->show();
        move3DView(false);
        ui->cbConfidenceMode->show();
        break;
    case TabInterrupt:
        if (mode.interruptTab) {
            ui->gb3D->show();
            ui->gbInterruptControl->show();
            ui->gbEnableInterrupts->show();
            move3DView(true);
        } else {
            ui->cbContinuousMode->setChecked(false);
            ui->widgetControls->hide();
        }
        ui->cbConfidenceMode->setChecked(false);
        ui->cbConfidenceMode->hide();
        break;
    default:
        ui->cbContinuousMode->setChecked(false);
        ui->widgetControls->hide();
        break;
    }

    refreshViews();
    itsPreviousTabIndex = index;
}

void MainWindow::on_tabHistograms_currentChanged(int)
{
    refreshViews();
}

void MainWindow::on_pbHistogramSnapshot_toggled(bool checked)
{
    stopMeasurementTimer();
    if (checked) {
        itsUi->plotHistogram->takeSnapshot();
        itsUi->histogramMatrix->takeSnapshot();
    } else {
        itsUi->plotHistogram->clearSnapshot();
        itsUi->histogramMatrix->clearSnapshot();
    }
    startMeasurementTimer();
}

void MainWindow::on_cbLegendHistogram_stateChanged(int state)
{
    const bool visible = state == Qt::Checked;
    itsUi->plotHistogram->legend->setVisible(visible);
    itsUi->plotHistogram->replot(QCustomPlot::rpRefreshHint);
    itsUi->histogramMatrix->setLegendsVisible(visible);
    itsUi->histogramMatrix->replot(QCustomPlot::rpRefreshHint);
}

void MainWindow::on_cbAutoScaleHistogramYAxis_stateChanged(int state)
{
    QHistogramPlot* plot = itsUi->plotHistogram;
    if (state == Qt::Checked)
        plot->rescaleAxes();
    else
        plot->yAxis->setRange(0, itsUi->sbHistogramYAxis->value());
    plot->replot(QCustomPlot::rpRefreshHint);
}

void MainWindow::on_sbHistogramYAxis_valueChanged(int value)
{
    if (itsUi->cbAutoScaleHistogramYAxis->isChecked())
        return;
    itsUi->plotHistogram->yAxis->setRange(0, value);
    itsUi->plotHistogram->replot(QCustomPlot::rpRefreshHint);
    itsUi->histogramMatrix->setValueRange(0, value);
    itsUi->histogramMatrix->replot(QCustomPlot::rpRefreshHint);
}

void MainWindow::on_cbLogarithmicHistogramYAxis_stateChanged(int state)
{
    const bool logarithmic = state == Qt::Checked;
    itsUi->plotHistogram->setLogarithmic(logarithmic);
    itsUi->plotHistogram->replot(QCustomPlot::rpRefreshHint);
    itsUi->histogramMatrix->setLogarithmic(logarithmic);
    itsUi->histogramMatrix->replot(QCustomPlot::rpRefreshHint);
}

void MainWindow::on_sbMaximumDistance_valueChanged(int value)
{
    if (!itsPlot3D)
        return;
    itsPlot3D->setMaximumDistance(value);
    itsPlot3D->redraw();
}

void MainWindow::on_cb3DShowZones_stateChanged(int state)
{
    if (!itsPlot3D)
        return;
    itsPlot3D->setShowZones(state == Qt::Checked);
    itsPlot3D->redraw();
}

void MainWindow::on_cb3DShowObjectCenter_stateChanged(int state)
{
    if (!itsPlot3D)
        return;
    itsPlot3D->setShowObjectCentre(state == Qt::Checked);
    itsPlot3D->redraw();
}

void MainWindow::on_cbConfidenceMode_stateChanged(int state)
{
    const bool confidenceMode = state == Qt::Checked;
    itsUi->cb3DShowObjectCenter->setChecked(false);
    itsUi->cb3DShowZones->setChecked(!confidenceMode);
    QCoreApplication::processEvents();
    if (itsPlot3D) {
        itsPlot3D->setConfidenceMode(confidenceMode);
        if (!confidenceMode)
            itsPlot3D->setMaximumDistance(itsUi->sbMaximumDistance->value());
        itsPlot3D->redraw();
    }
    itsUi->cb3DShowZones->setEnabled(!confidenceMode);
    itsUi->cb3DShowObjectCenter->setEnabled(!confidenceMode);
    itsUi->sbMaximumDistance->setEnabled(!confidenceMode);
    itsUi->lbMaximumDistance->setEnabled(!confidenceMode);
}

void MainWindow::on_sbMaximumDistanceBarChart_valueChanged(int value)
{
    itsUi->plotDistanceBar->setMaximumDistance(value);
    itsUi->plotDistanceBar->replot(QCustomPlot::rpRefreshHint);
}

void MainWindow::on_sbMinimumDistance2D_editingFinished()
{
    QSpinBox* minimum = itsUi->sbMinimumDistance2D;
    QSpinBox* maximum = itsUi->sbMaximumDistance2D;
    const QSignalBlocker blockMinimum(minimum);
    const QSignalBlocker blockMaximum(maximum);
    if (maximum->value() < minimum->value()) {
        const int low = maximum->value();
        maximum->setValue(minimum->value());
        minimum->setValue(low);
    }
}

void MainWindow::on_sbMaximumDistance2D_editingFinished()
{
    on_sbMinimumDistance2D_editingFinished();
}

void MainWindow::on_cbSecondObjectData_stateChanged(int)
{
    stopMeasurementTimer();
    update2DView();
    startMeasurementTimer();
}

void MainWindow::on_cbColorMode_stateChanged(int)
{
    stopMeasurementTimer();
    update2DView();
    startMeasurementTimer();
}

// ---------------------------------------------------------------------------
// Accessors

ControlLogic& MainWindow::controlLogic()
{
    return itsControlLogic;
}

MeasurementCycle& MainWindow::measurementCycle()
{
    return itsCycle;
}

LogWindow* MainWindow::logWindow() const
{
    return itsLogWindow;
}

DistancePlot3D* MainWindow::distancePlot3D() const
{
    return itsPlot3D;
}

const GetResultsCommand& MainWindow::resultsCommand() const
{
    return itsCycle.results();
}
