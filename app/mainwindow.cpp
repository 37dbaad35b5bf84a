// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "Tools/versioninfo.h"
#include "automation.h"
#include "controls/kelled.h"
#include "devicestatusbar.h"
#include "distanceplot3d.h"
#include "distanceviewhost.h"
#include "intents/intentmanager.h"
#include "keluploadfiledemowidget.h"
#include "logfilecontrol.h"
#include "logformat.h"
#include "logging.h"
#include "logreplay.h"
#include "logwindow.h"
#include "mainmenu.h"
#include "openglcheck.h"
#include "replayplayer.h"
#include "toolwindows.h"
#include "viewresources.h"
#include "windowhelper.h"

#include <QApplication>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

using KelRasPi::RasPiStreamCommunicationStack;

MainWindow::MainWindow(QWidget* parent, const ProgramOptions& options)
    : QMainWindow(parent),
      itsUi(new Ui::MainWindow),
      itsInterruptMode(false),
      itsDeviceStatusBar(new DeviceStatusBar(nullptr)),
      itsControlLogic(),
      itsPendingMeasurements(0),
      itsLogWindow(nullptr),
      itsLogger(nullptr),
      itsReplay(nullptr),
      itsShownResults(nullptr),
      itsAutomation(nullptr),
      itsMeasurementTimer(nullptr),
      itsPlot3D(nullptr),
      its3DContainer(nullptr),
      itsPreviousTabIndex(ControlPanel::TabMain),
      itsNetwork(nullptr),
      itsUploadPage(nullptr),
      itsModuleEvents(0),
      itsZoneModeChanges(0)
{
    // Resources of the static view and control libraries (LED pictures, plate mesh).
    KelGui::Controls::KelLed::initResources();
    ViewResources::initialize();

    itsNetwork = new QNetworkAccessManager(this);
    itsUpdateCheck = std::make_unique<UpdateCheck>(itsNetwork);
    loadStyleSheet();
    // A second instance is refused before a window is built (Startup::run).

    itsUi->setupUi(this);
    itsPanel = std::make_unique<ControlPanel>(itsUi);
    itsHistograms = std::make_unique<HistogramViews>(itsUi->plotHistogram, itsUi->histogramMatrix);
    itsZoneGrid = std::make_unique<ZoneGridView>(itsUi->tab2D);
    // The zone boxes share one handler: the form's connections to their
    // named slots are replaced by one loop.
    for (QCheckBox* box : pixelBoxes(ZoneMode::MaxZoneBoxes)) {
        disconnect(box, &QCheckBox::stateChanged, this, nullptr);
        connect(box, &QCheckBox::stateChanged, this, &MainWindow::setInterruptConfiguration);
    }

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
    // Organisation and application of the user's configuration file come from the version information.
    itsConfiguration = std::make_unique<ConfigurationCommands>(itsPanel->configurationWidgets(), this);
    itsExport = std::make_unique<ViewExport>(this, itsConfiguration.get());
    itsLogFile = std::make_unique<LogFileControl>(itsUi, &itsLogger, itsConfiguration.get(), itsLogWindow, this);
    connect(itsLogFile.get(), &LogFileControl::started, this, [this] {
        writeLogHeader();
        readSerialNumbers();
        doCalibration(GetCalibrationDataCommand::ReadCalibration, true);
    });
    itsTools = std::make_unique<ToolWindows>(&itsControlLogic);
    itsUpdateCheck->setSettings(options.applyTo(UpdateCheck::readSettings(itsConfiguration->store().fileName())));
    itsUploadPage = new KelUploadFileDemoWidget(nullptr);
    itsUploadPage->setControlLogic(&itsControlLogic);
    itsUi->tabWidget->addTab(itsUploadPage, tr("File Upload"));
    KelGui::Intents::IntentManager::instance()->registerExecutor(this);

    itsControlLogic.initialize();
    statusBar()->addPermanentWidget(itsDeviceStatusBar, 0);
    itsDeviceStatusBar->setUpFields(
        itsControlLogic.stack()->stateManager(RasPiStreamCommunicationStack::ControlStreamNode),
        itsControlLogic.stack()->stateManager(RasPiStreamCommunicationStack::ModuleStreamNode));
    itsControlLogic.communicationInitializedDelegate()->set(this, SLOT(on_communicationInitialized()));
    itsControlLogic.communicationDeinitializedDelegate()->set(this, SLOT(on_communicationDeinitialized()));
    // The form's own File menu stood in until now.
    delete itsUi->menuFile;
    delete itsUi->actionExit;
    itsMenu = std::make_unique<MainMenu>(this, itsConfiguration.get());

    itsShownResults = &itsCycle.results();
    itsCycle.attach(itsControlLogic.stack());
    connectMeasurementCycle();
    itsReplay = new LogReplay(this, itsLogWindow, itsConfiguration.get());
    connectFrameSource(itsReplay->player());
    connect(itsReplay->player(), &ReplayPlayer::zoneModeChanged, this, &MainWindow::showZoneModeInViews);
    connect(itsReplay->player(), &ReplayPlayer::frameShown, this, &MainWindow::refreshViews);
    connect(itsReplay, &LogReplay::started, this, &MainWindow::startReplay);
    connect(itsReplay, &LogReplay::stopped, this, &MainWindow::stopReplay);
    connectLinkHealth();
    connect(&itsControlLogic, &ControlLogic::tofModuleActivated, this, &MainWindow::onToFModuleActivated);
    connect(&itsControlLogic, &ControlLogic::tofModuleDeactivated, this, &MainWindow::onToFModuleDeactivated);
    connect(&itsControlLogic, &ControlLogic::tofModuleLost, itsLogWindow, &LogWindow::appendMessage);

    itsMeasurementTimer = new QTimer(this);
    connect(itsMeasurementTimer, &QTimer::timeout, this, &MainWindow::measureWhenDue);

    embed3DView();

    itsUi->cbEnableShortRangeMode->hide();
    itsUi->tabWidget->setCurrentIndex(ControlPanel::TabMain);
    itsUi->pbStart->hide();

    itsControlLogic.startSupervision();

    createAutomation();

    itsHistograms->setHistogramCommand(itsCycle.histograms());

    connect(itsNetwork, &QNetworkAccessManager::finished, this, &MainWindow::evmUpdateWebpageDownloaded);
    connect(itsUpdateCheck.get(), &UpdateCheck::logLine, itsLogWindow, &LogWindow::appendMessage);
    connect(itsUpdateCheck.get(), &UpdateCheck::newerVersionFound, this, &MainWindow::showUpdateMessage);

    applyAllSettings();
    startMeasurementTimer();
}

MainWindow::~MainWindow()
{
    stopMeasurementTimer();
    delete itsMeasurementTimer;
    itsMeasurementTimer = nullptr;

    itsDeviceStatusBar->releaseStateManagers();
    // The control logic outlives this body; its last state changes must not reach a half-destroyed window.
    disconnect(&itsControlLogic, nullptr, this, nullptr);
    disconnect(&itsCycle, nullptr, this, nullptr);
    disconnect(itsReplay->player(), nullptr, this, nullptr);
    disconnect(itsReplay, nullptr, this, nullptr);
    itsLinkHealth.stopPublishing();
    disconnect(&itsLinkHealth, nullptr, nullptr, nullptr);

    KelGui::Intents::IntentManager::instance()->unregisterExecutor(this);

    // The form's widgets stay children of the window until the base class
    // deletes them; their last signals (a tab widget losing its pages) must
    // not reach the slots of a window that is half gone.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
    itsZoneGrid.reset();
    itsHistograms.reset();
    itsPanel.reset();
    delete itsUi;
    itsUi = nullptr;
    itsMenu.reset();
    itsTools.reset();

    itsLogFile.reset();
    delete itsLogger;
    itsLogger = nullptr;
    delete itsAutomation;
    itsAutomation = nullptr;
    itsExport.reset();
    itsConfiguration.reset();

    delete its3DContainer;
    its3DContainer = nullptr;
    itsPlot3D = nullptr;
    delete itsUploadPage;
    itsUploadPage = nullptr;

    itsLogWindow->close();
    // A reply still on its way is dropped with the manager, unread.
    disconnect(itsNetwork, nullptr, this, nullptr);
    itsUpdateCheck.reset();
    delete itsLogWindow;
    itsLogWindow = nullptr;
    delete itsNetwork;
    itsNetwork = nullptr;
}

void MainWindow::loadStyleSheet()
{
    // Once per application: every window built would otherwise append it again.
    const char* loaded = "kelStyleSheetLoaded";
    if (qApp->property(loaded).toBool())
        return;
    KelGui::loadStyleSheet(qApp);
    qApp->setProperty(loaded, true);
}

void MainWindow::intShowLogWindow_execute()
{
    KelGui::showInFront(itsLogWindow);
}

void MainWindow::intSaveViewAsPicture_execute()
{
    itsExport->savePicture(itsUi->tabWidget->currentWidget(), its3DContainer, itsPlot3D);
}

// ---------------------------------------------------------------------------
// Measurement loop

template <class Source>
void MainWindow::connectFrameSource(Source* source)
{
    // Where a frame and a histogram go.
    connect(source, &Source::resultsRequested, itsUi->plotDistanceBar, &QDistanceBars::expectResults);
    connect(source, &Source::resultsReceived, this, &MainWindow::showResults);
    connect(source, &Source::histogramsRequested, this, [this] { itsHistograms->hide(); });
    connect(source, &Source::histogramReceived, this, [this](const GetHistogramCommand& histogram) {
        itsHistograms->show(histogram, itsUi->cbLongReference->isChecked());
    });
    connect(source, &Source::histogramsReceived, this, [this] {
        itsHistograms->scale(itsUi->cbAutoScaleHistogramYAxis->checkState() == Qt::Checked,
                             itsUi->sbHistogramYAxis->value());
    });
}

void MainWindow::connectMeasurementCycle()
{
    // A replayed log is not measured again: only the cycle writes records.
    connectFrameSource(&itsCycle);
    connect(&itsCycle, &MeasurementCycle::recordWritten, this, &MainWindow::writeLog);
    connect(&itsCycle, &MeasurementCycle::errorReported, this, &MainWindow::reportError);
}

void MainWindow::startReplay()
{
    // The views show the log alone: no cycle runs until the replay ends.
    stopMeasurementTimer();
}

void MainWindow::stopReplay()
{
    itsShownResults = &itsCycle.results();
    showZoneModeInViews(zoneMode());
    startMeasurementTimer();
}

void MainWindow::connectLinkHealth()
{
    itsLinkHealth.follow(itsCycle);
    itsDeviceStatusBar->setUpLinkHealth(LinkHealth::RateWindowMs, LinkHealth::FailureWindowMs);
    connect(&itsLinkHealth, &LinkHealth::figuresChanged, itsDeviceStatusBar,
            [this](const LinkHealth::Figures& figures) {
                itsDeviceStatusBar->showLinkHealth(figures.framesPerSecond, figures.linkMsPerCycle,
                                                   figures.failedExchanges);
            });
    itsLinkHealth.startPublishing();
}

void MainWindow::measureWhenDue()
{
    // A cycle processes events (3D redraw, module activation); a tick that
    // arrives meanwhile is skipped, never waited for.
    if (!itsLoopMutex.tryLock())
        return;
    if (itsUi->cbContinuousMode->checkState() == Qt::Checked || itsPendingMeasurements > 0)
        itsUi->pbStart->click();
    else
        itsPanel->showSequenceControls();
    itsLoopMutex.unlock();
}

void MainWindow::on_pbStart_clicked()
{
    if (!itsCycle.run(itsPanel->cycleOptions(itsLogger != nullptr)))
        return;
    refreshViews();
    if (itsPendingMeasurements > 0 && itsCycle.frameCounts()) {
        --itsPendingMeasurements;
        itsPanel->advanceSequence();
    }
}

void MainWindow::showResults(const GetResultsCommand& results)
{
    itsShownResults = &results;
    itsUi->plotDistanceBar->showResults(results);
    if (itsPlot3D)
        itsPlot3D->showResults(results);
    const auto zone = uint8_t(itsUi->cbMeasurementZone->currentIndex());
    itsUi->leMeasureDistance0->setText(QString::number(results.object0Distance(zone)));
    itsUi->leMeasureDistance1->setText(QString::number(results.object1Distance(zone)));
    itsUi->leMeasureConfidence0->setText(QString::number(results.object0Confidence(zone)));
    itsUi->leMeasureConfidence1->setText(QString::number(results.object1Confidence(zone)));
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
    itsLogger->log(text);
}

void MainWindow::writeLogHeader()
{
    writeLog(LogFormat::headerBlock());
}

void MainWindow::refreshViews()
{
    // Without OpenGL there is no 3D view; the other views still refresh.
    switch (itsUi->tabWidget->currentIndex()) {
    case ControlPanel::TabMain:
        itsUi->plotDistanceBar->refresh();
        itsHistograms->replot(itsUi->tabHistograms->currentIndex() == 1);
        break;
    case ControlPanel::Tab2D:
        update2DView();
        break;
    case ControlPanel::Tab3D:
        if (itsPlot3D)
            itsPlot3D->redraw();
        break;
    case ControlPanel::TabInterrupt:
        if (itsPlot3D && zoneMode().interruptTab)
            itsPlot3D->redraw();
        break;
    default:
        break;
    }
}

void MainWindow::redraw2DView()
{
    stopMeasurementTimer();
    update2DView();
    startMeasurementTimer();
}

void MainWindow::startMeasurementTimer()
{
    // Measuring waits while a replay owns the views.
    if (itsReplay && itsReplay->isReplaying())
        return;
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

// ---------------------------------------------------------------------------
// Calibration and identification

void MainWindow::doCalibration(uint8_t operation, bool pauseLoop)
{
    if (pauseLoop)
        stopMeasurementTimer();
    QApplication::setOverrideCursor(Qt::WaitCursor);

    itsCycle.calibrate(operation);
    itsUi->ledCalibration->setChecked(itsCycle.calibration().isCalibrationValid());
    if (itsCycle.isStreamOpen())
        statusBar()->showMessage(MeasurementCycle::calibrationDoneText(operation), StatusMessageMs);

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
    itsPanel->showIdentification(itsCycle.identification());
    itsDeviceStatusBar->showDeviceType(itsCycle.identification().deviceType());
    return true;
}

void MainWindow::showHiddenControls()
{
    itsUi->cbLogStatisticalData->setVisible(itsUi->cbLogStatisticalData->isHidden());
}

// ---------------------------------------------------------------------------
// Module activation and zone modes

void MainWindow::onToFModuleActivated()
{
    const int event = ++itsModuleEvents;
    itsPendingMeasurements = 0;
    itsUi->tabWidget->setCurrentIndex(ControlPanel::TabMain);
    QCoreApplication::processEvents();
    // A module lost and back again while events were processed: the newer
    // event has shown the module as it is now.
    if (event != itsModuleEvents)
        return;

    // A failed read offers only what every module measures.
    const bool identified = readSerialNumbers();
    const GetSerialNumberCommand& identification = itsCycle.identification();
    itsPanel->offerZoneModes(identified ? identification.deviceType() : 0,
                             identified && identification.has8x8Capability());
    itsUi->cbEnableShortRangeMode->setVisible(identified && identification.hasShortRangeCapability());

    if (isMeasurementTimerRunning())
        applyAllSettings();
    // Once in the program's life, also when this first check fails.
    if (itsUpdateCheck->claimFirstActivation())
        checkForUpdates();
}

void MainWindow::checkForUpdates()
{
    const GetSerialNumberCommand& identification = itsCycle.identification();
    itsUpdateCheck->start(identification.deviceType(), identification.evmVersion());
}

void MainWindow::showUpdateMessage(const QString& richText)
{
    QMessageBox box(this);
    box.setWindowTitle(tr("EVM Software Update"));
    box.setTextFormat(Qt::RichText);
    box.setText(richText);
    box.exec();
}

void MainWindow::onToFModuleDeactivated()
{
    const int event = ++itsModuleEvents;
    itsUi->cbContinuousMode->setChecked(false);
    itsPendingMeasurements = 0;
    QCoreApplication::processEvents();
    itsUi->tabWidget->setCurrentIndex(ControlPanel::TabMain);
    QCoreApplication::processEvents();
    if (event != itsModuleEvents)
        return;

    itsDeviceStatusBar->showNoModule();
    itsPanel->forgetModule();
}

void MainWindow::applyAllSettings()
{
    on_cbPixels_currentIndexChanged(itsUi->cbPixels->currentIndex());
    on_tabWidget_currentChanged(itsUi->tabWidget->currentIndex());
    on_cbLogarithmicHistogramYAxis_stateChanged(itsUi->cbLogarithmicHistogramYAxis->checkState());
    setThreshold(itsUi->sbThreshold->value());
    setRange(itsUi->cbRange->currentIndex());
}

void MainWindow::on_cbPixels_currentIndexChanged(int index)
{
    // An empty box, or one set beyond its items: there is no zone mode to apply.
    if (index < 0)
        return;
    // Events are processed on the way; a later change made meanwhile (an
    // automation client's next commands) has applied the zone mode and the
    // settings as they are now, and must not be undone by this one.
    const int change = ++itsZoneModeChanges;
    auto overtaken = [this, change] {
        QCoreApplication::processEvents();
        return change != itsZoneModeChanges;
    };
    if (overtaken())
        return;
    stopMeasurementTimer();
    if (overtaken())
        return;

    const ZoneMode& mode = zoneMode();
    itsCycle.setZoneMode(mode);
    // A replay keeps the views in the zone mode of its log.
    const ZoneMode* replayed = itsReplay ? itsReplay->player()->zoneMode() : nullptr;
    showZoneModeInViews(replayed ? *replayed : mode);
    itsPanel->applyZoneMode(mode);
    itsPanel->placeInterruptTab(mode.interruptTab);

    on_tabWidget_currentChanged(itsUi->tabWidget->currentIndex());
    if (overtaken())
        return;

    setTargetConfiguration();
    startMeasurementTimer();
}

void MainWindow::showZoneModeInViews(const ZoneMode& mode)
{
    itsHistograms->setZoneMode(mode, itsUi->cbLegendHistogram->isChecked());
    on_cbLogarithmicHistogramYAxis_stateChanged(itsUi->cbLogarithmicHistogramYAxis->checkState());
    on_cbLegendHistogram_stateChanged(itsUi->cbLegendHistogram->checkState());
    on_cbAutoScaleHistogramYAxis_stateChanged(itsUi->cbAutoScaleHistogramYAxis->checkState());
    change3DView([&mode](DistancePlot3D& view) {
        // The 3D view finds a zone's slot through a frame of the mode.
        GetResultsCommand frameOfMode;
        frameOfMode.setZoneColumns(mode.columns);
        frameOfMode.setZoneRows(mode.rows);
        view.setZoneMode(mode);
        view.setZoneSlots(frameOfMode);
    });
    itsZoneGrid->setZoneMode(mode);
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

// ---------------------------------------------------------------------------
// Settings sent to the sensor

void MainWindow::setInterruptConfiguration()
{
    const InterruptSettings settings = itsPanel->interruptSettings(itsInterruptMode, itsCycle);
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
    itsPanel->showRange(distance);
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

void MainWindow::on_sbThreshold_valueChanged(int value)
{
    setThreshold(value);
    setTargetConfiguration();
}

void MainWindow::on_sbDescatteringThreshold_valueChanged(int value)
{
    // De-scattering runs on the host: nothing goes to the sensor.
    GetResultsCommand::setDescatteringThreshold(uint16_t(value));
}

// ---------------------------------------------------------------------------
// Tabs and display settings

void MainWindow::on_tabWidget_currentChanged(int index)
{
    const ZoneMode& mode = zoneMode();
    const bool interruptTab = index == ControlPanel::TabInterrupt && mode.interruptTab;
    if (interruptTab || itsInterruptMode) {
        itsInterruptMode = interruptTab;
        setInterruptConfiguration();
    }
    itsPanel->switchTab(itsPreviousTabIndex, index, mode);
    if (index == ControlPanel::Tab3D || interruptTab)
        itsPanel->move3DView(its3DContainer, interruptTab);
    refreshViews();
    itsPreviousTabIndex = index;
}

void MainWindow::on_pbHistogramSnapshot_toggled(bool checked)
{
    stopMeasurementTimer();
    itsHistograms->setSnapshot(checked);
    startMeasurementTimer();
}

void MainWindow::on_cbAutoScaleHistogramYAxis_stateChanged(int state)
{
    itsHistograms->setAutoScale(state == Qt::Checked, itsUi->sbHistogramYAxis->value());
}

void MainWindow::on_sbHistogramYAxis_valueChanged(int value)
{
    if (!itsUi->cbAutoScaleHistogramYAxis->isChecked())
        itsHistograms->setUpperLimit(value);
}

void MainWindow::change3DView(const std::function<void(DistancePlot3D&)>& change)
{
    // Without OpenGL there is no 3D view to change.
    if (!itsPlot3D)
        return;
    change(*itsPlot3D);
    itsPlot3D->redraw();
}

void MainWindow::on_sbMaximumDistance_valueChanged(int value)
{
    change3DView([value](DistancePlot3D& view) { view.setMaximumDistance(value); });
}

void MainWindow::on_cb3DShowZones_stateChanged(int state)
{
    change3DView([state](DistancePlot3D& view) { view.setShowZones(state == Qt::Checked); });
}

void MainWindow::on_cb3DShowObjectCenter_stateChanged(int state)
{
    change3DView([state](DistancePlot3D& view) { view.setShowObjectCentre(state == Qt::Checked); });
}

void MainWindow::on_cbConfidenceMode_stateChanged(int state)
{
    const bool confidenceMode = state == Qt::Checked;
    itsPanel->showConfidenceMode(confidenceMode);
    QCoreApplication::processEvents();
    change3DView([confidenceMode, this](DistancePlot3D& view) {
        view.setConfidenceMode(confidenceMode);
        if (!confidenceMode)
            view.setMaximumDistance(itsUi->sbMaximumDistance->value());
    });
}

void MainWindow::on_sbMaximumDistanceBarChart_valueChanged(int value)
{
    itsUi->plotDistanceBar->setMaximumDistance(value);
    itsUi->plotDistanceBar->replot(QCustomPlot::rpRefreshHint);
}

// ---------------------------------------------------------------------------
// Log file

void MainWindow::on_pbSelectDataFile_clicked()
{
    itsLogFile->selectFile();
}

void MainWindow::on_cbSaveData_stateChanged(int state)
{
    itsLogFile->saveDataChanged(state, itsAutomation && itsAutomation->isConnected());
}

// ---------------------------------------------------------------------------
// Automation

void MainWindow::createAutomation()
{
    itsAutomation = new Automation(this, itsUi, &itsLogger);
    itsAutomation->setLinkHealth(&itsLinkHealth);
    connect(itsAutomation, &Automation::automationClientConnected, this, &MainWindow::handleAutomationClientConnected);
    connect(itsAutomation, &Automation::automationClientDisconnected, this,
            &MainWindow::handleAutomationClientDisconnected);
    connect(itsAutomation, &Automation::automationDoMeasurement, this, &MainWindow::handleAutomationDoMeasurement);
    connect(itsAutomation, &Automation::automationDoCalibration, this, &MainWindow::handleAutomationDoCalibration);
    connect(itsAutomation, &Automation::automationSetPixels, this, &MainWindow::handleAutomationSetPixels);
    connect(itsAutomation, &Automation::automationSetSPADMap, this, &MainWindow::handleAutomationSetSPADMap);
    connect(itsAutomation, &Automation::automationSwitchHistograms, this,
            &MainWindow::handleAutomationSwitchHistograms);
    connect(itsAutomation, &Automation::automationSwitchShortRangeMode, this,
            &MainWindow::handleAutomationSwitchShortRangeMode);
    connect(itsAutomation, &Automation::message, itsLogWindow, &LogWindow::appendMessage);
    if (!itsAutomation->isListening())
        itsLogWindow->appendMessage(QStringLiteral("Automation: cannot listen on 127.0.0.1:%1 (%2); automation is off.")
                                        .arg(AutomationServer::DefaultPort)
                                        .arg(itsAutomation->listenError()));
}

void MainWindow::handleAutomationClientConnected()
{
    itsPendingMeasurements = 0;
    // The client owns the settings while it is connected.
    itsConfiguration->setLocked(true);
    writeLogHeader();
    readSerialNumbers();
    requestCalibration(GetCalibrationDataCommand::ReadCalibration);
    itsDeviceStatusBar->showAutomationClient(true);
}

void MainWindow::handleAutomationClientDisconnected()
{
    // Measurements a client asked for are for that client: nobody would
    // receive them now (a dropped client may have left thousands).
    itsPendingMeasurements = 0;
    itsConfiguration->setLocked(false);
    itsDeviceStatusBar->showAutomationClient(false);
}

void MainWindow::handleAutomationSwitchShortRangeMode(bool switchOn)
{
    itsUi->cbEnableShortRangeMode->setChecked(switchOn);
}
