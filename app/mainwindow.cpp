// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "Tools/versioninfo.h"
#include "automation.h"
#include "controls/kelled.h"
#include "devicestatusbar.h"
#include "distanceplot3d.h"
#include "intents/intentmanager.h"
#include "keluploadfiledemowidget.h"
#include "logfilecontrol.h"
#include "logformat.h"
#include "logging.h"
#include "logreplay.h"
#include "logwindow.h"
#include "mainmenu.h"
#include "replayplayer.h"
#include "toolwindows.h"
#include "viewresources.h"
#include "windowhelper.h"

#include <QApplication>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QShortcut>
#include <QStatusBar>

using KelRasPi::RasPiStreamCommunicationStack;

// Builds and takes down the main window, wiring together the measurement cycle, the loop that
// drives it, the views, the panel, the log file, replay, automation, link health and the update
// check. The constructor keeps the loop held while it builds, connects everything, then releases
// the loop and starts it at the very end. The destructor first stops and holds the loop and cuts
// every connection to this window, then resets the helpers that point into the form before
// deleting the form. Module events, settings changes and automation requests arrive as slots that
// adjust the loop, the panel and the sensor settings.
MainWindow::MainWindow(QWidget* parent, const ProgramOptions& options)
    : QMainWindow(parent),
      itsUi(new Ui::MainWindow),
      itsDeviceStatusBar(new DeviceStatusBar(nullptr)),
      itsControlLogic(),
      itsLogWindow(nullptr),
      itsLogger(nullptr),
      itsReplay(nullptr),
      itsAutomation(nullptr),
      itsNetwork(nullptr),
      itsUploadPage(nullptr),
      itsModuleEvents(0)
{
    // Resources of the static view and control libraries (LED pictures, plate mesh).
    KelGui::Controls::KelLed::initResources();
    ViewResources::initialize();

    itsNetwork = new QNetworkAccessManager(this);
    // The update check shares this network manager, whose finished signal the window also connects
    // at the end of the constructor.
    itsUpdateCheck = std::make_unique<UpdateCheck>(itsNetwork);
    loadStyleSheet();
    // A second instance is refused before a window is built (Startup::run).

    itsUi->setupUi(this);
    // The panel, views and tab helper are built only after setupUi(), because each is given the
    // form's widgets.
    itsPanel = std::make_unique<ControlPanel>(itsUi);
    itsViews = std::make_unique<MeasurementViews>(itsUi, itsPanel.get(), itsCycle.results());
    itsTab = std::make_unique<VisibleTab>(itsUi->tabWidget, itsPanel.get(), &itsCycle, itsViews.get());
    // Held until the window is built.
    itsLoop = std::make_unique<MeasurementLoop>(
        &itsCycle, [this] { return itsUi->cbContinuousMode->checkState() == Qt::Checked; });
    // The zone boxes share one handler: the form's connections to their
    // named slots are replaced by one loop.
    for (QCheckBox* box : pixelBoxes(ZoneMode::MaxZoneBoxes)) {
        // Removes every connection from this box to the window, including the form's
        // auto-connected named slots, before the single handler is attached.
        disconnect(box, &QCheckBox::stateChanged, this, nullptr);
        connect(box, &QCheckBox::stateChanged, itsTab.get(), &VisibleTab::sendInterruptConfiguration);
    }

    // The log window has no parent; the destructor closes and deletes it explicitly.
    itsLogWindow = new LogWindow();

    itsUi->cbLogStatisticalData->hide();
    itsUi->lRange->hide();
    itsUi->cbRange->hide();
    // Ctrl+P, active only while this window has focus, toggles the hidden statistics box.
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
    // The control gets the address of itsLogger, so the logger it opens or deletes is the same one
    // writeLog() uses.
    itsLogFile = std::make_unique<LogFileControl>(itsUi, &itsLogger, itsConfiguration.get(), itsLogWindow, this);
    // When a file opens, the header is written first and the identification and calibration
    // read-back follow, so they appear in the file after the header.
    connect(itsLogFile.get(), &LogFileControl::started, this, [this] {
        writeLogHeader();
        readSerialNumbers();
        itsLoop->calibrate(GetCalibrationDataCommand::ReadCalibration, true);
    });
    itsTools = std::make_unique<ToolWindows>(&itsControlLogic);
    // Command-line options are applied over the update settings read from the user's configuration
    // file.
    itsUpdateCheck->setSettings(options.applyTo(UpdateCheck::readSettings(itsConfiguration->store().fileName())));
    // Created without a parent and added as a tab; the destructor deletes it explicitly.
    itsUploadPage = new KelUploadFileDemoWidget(nullptr);
    itsUploadPage->setControlLogic(&itsControlLogic);
    itsUi->tabWidget->addTab(itsUploadPage, tr("File Upload"));
    KelGui::Intents::IntentManager::instance()->registerExecutor(this);

    itsControlLogic.initialize();
    statusBar()->addPermanentWidget(itsDeviceStatusBar, 0);
    itsDeviceStatusBar->setUpFields(
        itsControlLogic.stack()->stateManager(RasPiStreamCommunicationStack::ControlStreamNode),
        itsControlLogic.stack()->stateManager(RasPiStreamCommunicationStack::ModuleStreamNode));
    // SLOT() connects by name, so renaming these slots breaks the connection only at run time,
    // without a compile error.
    itsControlLogic.communicationInitializedDelegate()->set(this, SLOT(on_communicationInitialized()));
    itsControlLogic.communicationDeinitializedDelegate()->set(this, SLOT(on_communicationDeinitialized()));
    // The form's own File menu stood in until now.
    delete itsUi->menuFile;
    delete itsUi->actionExit;
    itsMenu = std::make_unique<MainMenu>(this, itsConfiguration.get());

    // The cycle is attached to the stack before the views, link health and zone modes are set to
    // follow it.
    itsCycle.attach(itsControlLogic.stack());
    // A replayed log is not measured again: only the cycle writes records.
    itsViews->follow(&itsCycle);
    connect(&itsCycle, &MeasurementCycle::recordWritten, this, &MainWindow::writeLog);
    connect(&itsCycle, &MeasurementCycle::errorReported, this, &MainWindow::reportError);
    // Parented to this window; connectReplay() then wires its player to the views.
    itsReplay = new LogReplay(this, itsLogWindow, itsConfiguration.get());
    connectReplay();
    itsZoneModes = std::make_unique<ZoneModeApplier>(itsUi->cbPixels, itsPanel.get(), &itsCycle, itsLoop.get(),
                                                     itsViews.get(), itsReplay->player());
    connect(itsZoneModes.get(), &ZoneModeApplier::tabSettingsDue, itsTab.get(), &VisibleTab::showAgain);
    connectLinkHealth();
    connect(&itsControlLogic, &ControlLogic::tofModuleActivated, this, &MainWindow::onToFModuleActivated);
    connect(&itsControlLogic, &ControlLogic::tofModuleDeactivated, this, &MainWindow::onToFModuleDeactivated);
    connect(&itsControlLogic, &ControlLogic::tofModuleLost, itsLogWindow, &LogWindow::appendMessage);

    connectMeasurementLoop();
    // The loop is released only after all its signals are connected, but it is not started until
    // the constructor's last line.
    itsLoop->release();

    itsViews->embed3DView(this);

    itsUi->cbEnableShortRangeMode->hide();
    itsUi->tabWidget->setCurrentIndex(ControlPanel::TabMain);
    itsUi->pbStart->hide();

    itsControlLogic.startSupervision();

    createAutomation();

    itsViews->histograms().setHistogramCommand(itsCycle.histograms());

    connect(itsNetwork, &QNetworkAccessManager::finished, this, &MainWindow::evmUpdateWebpageDownloaded);
    connect(itsUpdateCheck.get(), &UpdateCheck::logLine, itsLogWindow, &LogWindow::appendMessage);
    connect(itsUpdateCheck.get(), &UpdateCheck::newerVersionFound, this, &MainWindow::showUpdateMessage);

    // Zone-mode settings are applied just before the loop starts, so the first cycle already uses
    // them.
    itsZoneModes->applyAll();
    itsLoop->start();
}

MainWindow::~MainWindow()
{
    // Stopping and holding the loop, then cutting its signals, keeps any later due or measured
    // signal from reaching the helpers reset below.
    itsLoop->stop();
    itsLoop->hold();
    disconnect(itsLoop.get(), nullptr, this, nullptr);

    // The status bar lets go of the stack's state managers, since the control logic keeps changing
    // their states after this body.
    itsDeviceStatusBar->releaseStateManagers();
    // The control logic outlives this body; its last state changes must not reach a half-destroyed window.
    disconnect(&itsControlLogic, nullptr, this, nullptr);
    disconnect(&itsCycle, nullptr, this, nullptr);
    disconnect(itsReplay->player(), nullptr, this, nullptr);
    disconnect(itsReplay, nullptr, this, nullptr);
    // Link health stops publishing and loses all its connections, because the status bar it feeds
    // is being taken down.
    itsLinkHealth.stopPublishing();
    disconnect(&itsLinkHealth, nullptr, nullptr, nullptr);

    KelGui::Intents::IntentManager::instance()->unregisterExecutor(this);

    // The form's widgets stay children of the window until the base class
    // deletes them; their last signals (a tab widget losing its pages) must
    // not reach the slots of a window that is half gone.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
    // Zone modes and the tab helper use the views and panel, and those use the form, so they are
    // reset in this order before itsUi is deleted.
    itsZoneModes.reset();
    itsTab.reset();
    // The 3D container is fetched before the views are reset; it is deleted by hand further down.
    QWidget* container3D = itsViews->container3D();
    itsViews.reset();
    itsPanel.reset();
    delete itsUi;
    itsUi = nullptr;
    itsMenu.reset();
    itsTools.reset();

    // The log file control goes before the logger it manages. The automation, which shares the
    // logger slot, is deleted only after the logger is deleted and the slot is null.
    itsLogFile.reset();
    delete itsLogger;
    itsLogger = nullptr;
    delete itsAutomation;
    itsAutomation = nullptr;
    itsExport.reset();
    // Configuration is reset after the log file control, the export and the automation, which were
    // all given a pointer to it.
    itsConfiguration.reset();

    delete container3D;
    delete itsUploadPage;
    itsUploadPage = nullptr;

    itsLogWindow->close();
    // A reply still on its way is dropped with the manager, unread.
    disconnect(itsNetwork, nullptr, this, nullptr);
    itsUpdateCheck.reset();
    delete itsLogWindow;
    itsLogWindow = nullptr;
    // Deleted after the update check that uses it; the finished connection was already cut above.
    delete itsNetwork;
    itsNetwork = nullptr;
}

void MainWindow::loadStyleSheet()
{
    // Once per application: every window built would otherwise append it again.
    const char* loaded = "kelStyleSheetLoaded";
    // The flag lives on the application object, so it outlives this window and any later window
    // skips the reload.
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
    itsExport->savePicture(itsUi->tabWidget->currentWidget(), itsViews->container3D(), itsViews->plot3D());
}

// ---------------------------------------------------------------------------
// Measurement loop

void MainWindow::connectMeasurementLoop()
{
    // The start button carries out a cycle the loop finds due (on_pbStart_clicked).
    connect(itsLoop.get(), &MeasurementLoop::due, itsUi->pbStart, &QPushButton::click);
    // Each loop signal goes to one part: idle and sequence steps to the panel, finished
    // measurements to the views, errors to reportError().
    connect(itsLoop.get(), &MeasurementLoop::idle, this, [this] { itsPanel->showSequenceControls(); });
    connect(itsLoop.get(), &MeasurementLoop::measured, itsViews.get(), &MeasurementViews::refresh);
    connect(itsLoop.get(), &MeasurementLoop::sequenceAdvanced, this, [this] { itsPanel->advanceSequence(); });
    connect(itsLoop.get(), &MeasurementLoop::errorReported, this, &MainWindow::reportError);
    connect(itsLoop.get(), &MeasurementLoop::calibrationStarted, this,
            [] { QApplication::setOverrideCursor(Qt::WaitCursor); });
    // Restores the cursor set on calibrationStarted; Qt stacks override cursors, so the two
    // signals must stay paired.
    connect(itsLoop.get(), &MeasurementLoop::calibrationFinished, this, [this](uint8_t operation) {
        itsUi->ledCalibration->setChecked(itsCycle.calibration().isCalibrationValid());
        // The status message is shown only while the stream is open.
        if (itsCycle.isStreamOpen())
            statusBar()->showMessage(MeasurementCycle::calibrationDoneText(operation), StatusMessageMs);
        QApplication::restoreOverrideCursor();
    });
}

void MainWindow::connectReplay()
{
    ReplayPlayer* player = itsReplay->player();
    // The views follow the player as they follow the cycle, so replayed frames reach the same
    // refresh path.
    itsViews->follow(player);
    connect(player, &ReplayPlayer::zoneModeChanged, itsViews.get(), &MeasurementViews::showZoneMode);
    connect(player, &ReplayPlayer::frameShown, itsViews.get(), &MeasurementViews::refresh);
    // The views show the log alone: no cycle runs until the replay ends.
    connect(itsReplay, &LogReplay::started, this, [this] {
        itsLoop->hold();
        itsLoop->stop();
    });
    connect(itsReplay, &LogReplay::stopped, this, [this] {
        // After a replay the views go back to the cycle's results and the panel's zone mode, and
        // only then does the loop resume.
        itsViews->setShownResults(itsCycle.results());
        itsViews->showZoneMode(zoneMode());
        itsLoop->release();
        itsLoop->start();
    });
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

void MainWindow::reportError(const QString& report)
{
    // An error goes both to the log file, with line ends added, and to the log window as a report.
    writeLog(LogFormat::withLineEnds(report));
    itsLogWindow->appendReport(report);
}

void MainWindow::writeLog(const QString& text)
{
    // With no open logger, or with nothing to write, the text is silently dropped.
    if (!itsLogger || text.isEmpty())
        return;
    itsLogger->log(text);
}

void MainWindow::writeLogHeader()
{
    writeLog(LogFormat::headerBlock());
}

void MainWindow::redraw2DView()
{
    // The loop stops around the redraw and starts again afterwards; the histogram snapshot switch
    // uses the same pattern.
    itsLoop->stop();
    itsViews->update2DView();
    itsLoop->start();
}

// ---------------------------------------------------------------------------
// Identification

bool MainWindow::readSerialNumbers()
{
    // On a failed read the panel and the status bar keep the identification they showed before.
    if (!itsCycle.readIdentification())
        return false;
    itsPanel->showIdentification(itsCycle.identification());
    itsDeviceStatusBar->showDeviceType(itsCycle.identification().deviceType());
    return true;
}

void MainWindow::showHiddenControls()
{
    // Toggles the box: hidden becomes visible and visible becomes hidden.
    itsUi->cbLogStatisticalData->setVisible(itsUi->cbLogStatisticalData->isHidden());
}

// ---------------------------------------------------------------------------
// Module activation

void MainWindow::onToFModuleActivated()
{
    // Each module event takes the next number. After processEvents(), a different number means a
    // newer activation or deactivation ran meanwhile, so this one stops. For example, activation 5
    // processes events, deactivation 6 runs inside them, and activation 5 then returns without
    // reading the module.
    const int event = ++itsModuleEvents;
    // Pending measurements are dropped before the new module is read.
    itsLoop->setPendingMeasurements(0);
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
    // The short-range box is shown only for an identified module that reports the capability.
    itsUi->cbEnableShortRangeMode->setVisible(identified && identification.hasShortRangeCapability());

    // Zone modes are sent again only while the loop runs.
    if (itsLoop->isRunning())
        itsZoneModes->applyAll();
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
    // exec() blocks this handler until the user closes the message box.
    QMessageBox box(this);
    box.setWindowTitle(tr("EVM Software Update"));
    box.setTextFormat(Qt::RichText);
    box.setText(richText);
    box.exec();
}

void MainWindow::onToFModuleDeactivated()
{
    const int event = ++itsModuleEvents;
    // Unchecking continuous mode and dropping pending measurements keep further cycles from being
    // aimed at the lost module.
    itsUi->cbContinuousMode->setChecked(false);
    itsLoop->setPendingMeasurements(0);
    // Events are processed once after the stop and once after the tab switch; the event number is
    // compared only after both.
    QCoreApplication::processEvents();
    itsUi->tabWidget->setCurrentIndex(ControlPanel::TabMain);
    QCoreApplication::processEvents();
    if (event != itsModuleEvents)
        return;

    itsDeviceStatusBar->showNoModule();
    itsPanel->forgetModule();
}

// ---------------------------------------------------------------------------
// Settings sent to the sensor

void MainWindow::on_cbMapID_currentIndexChanged(int)
{
    // A map change sends the configuration and then asks the loop to read back the calibration, as
    // a short-range switch does.
    setTargetConfiguration();
    itsLoop->calibrate(GetCalibrationDataCommand::ReadCalibration, true);
}

void MainWindow::on_cbEnableShortRangeMode_stateChanged(int)
{
    setTargetConfiguration();
    itsLoop->calibrate(GetCalibrationDataCommand::ReadCalibration, true);
}

void MainWindow::on_cbRange_currentIndexChanged(int index)
{
    // The range and the threshold are shown in the views before the configuration goes to the
    // sensor.
    itsViews->showRange(index);
    setTargetConfiguration();
}

void MainWindow::on_sbIterations_valueChanged(int)
{
    // An iteration change updates the frame-rate display as well as the sensor configuration.
    updateFPS();
    setTargetConfiguration();
}

void MainWindow::on_sbThreshold_valueChanged(int value)
{
    itsViews->showThreshold(value);
    setTargetConfiguration();
}

void MainWindow::on_sbDescatteringThreshold_valueChanged(int value)
{
    // De-scattering runs on the host: nothing goes to the sensor.
    GetResultsCommand::setDescatteringThreshold(uint16_t(value));
}

// ---------------------------------------------------------------------------
// Display settings

void MainWindow::on_pbHistogramSnapshot_toggled(bool checked)
{
    itsLoop->stop();
    itsViews->histograms().setSnapshot(checked);
    itsLoop->start();
}

void MainWindow::on_cbAutoScaleHistogramYAxis_stateChanged(int state)
{
    // The spin box's value goes along with the flag, so a limit is at hand when auto-scale is
    // turned off.
    itsViews->histograms().setAutoScale(state == Qt::Checked, itsUi->sbHistogramYAxis->value());
}

void MainWindow::on_sbHistogramYAxis_valueChanged(int value)
{
    // While auto-scale is on, spin box changes are ignored; the value is passed along when
    // auto-scale is switched off.
    if (!itsUi->cbAutoScaleHistogramYAxis->isChecked())
        itsViews->histograms().setUpperLimit(value);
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
    // Processing events lets the panel's change show before the 3D view is reconfigured.
    QCoreApplication::processEvents();
    change3DView([confidenceMode, this](DistancePlot3D& view) {
        view.setConfidenceMode(confidenceMode);
        // Leaving confidence mode restores the maximum distance from its spin box.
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
    // itsAutomation is null until createAutomation() near the end of the constructor, so box
    // changes before then count as having no client.
    itsLogFile->saveDataChanged(state, itsAutomation && itsAutomation->isConnected());
}

// ---------------------------------------------------------------------------
// Automation

void MainWindow::createAutomation()
{
    // Automation gets the logger slot as well, so a client's logger and the log file share
    // itsLogger.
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
    // A failed listen only writes a message; the program goes on without automation.
    if (!itsAutomation->isListening())
        itsLogWindow->appendMessage(QStringLiteral("Automation: cannot listen on 127.0.0.1:%1 (%2); automation is off.")
                                        .arg(AutomationServer::DefaultPort)
                                        .arg(itsAutomation->listenError()));
}

void MainWindow::handleAutomationClientConnected()
{
    // A connecting client gets pending measurements cancelled and the configuration locked. A
    // fresh header, identification and calibration read-back are then written to its log.
    itsLoop->setPendingMeasurements(0);
    // The client owns the settings while it is connected.
    itsConfiguration->setLocked(true);
    writeLogHeader();
    readSerialNumbers();
    itsLoop->requestCalibration(GetCalibrationDataCommand::ReadCalibration);
    itsDeviceStatusBar->showAutomationClient(true);
}

void MainWindow::handleAutomationClientDisconnected()
{
    // Measurements a client asked for are for that client: nobody would
    // receive them now (a dropped client may have left thousands).
    itsLoop->setPendingMeasurements(0);
    // Unlocking returns the settings to the user once the client is gone.
    itsConfiguration->setLocked(false);
    itsDeviceStatusBar->showAutomationClient(false);
}

void MainWindow::handleAutomationSwitchShortRangeMode(bool switchOn)
{
    // Checking the box runs on_cbEnableShortRangeMode_stateChanged through the form's connection,
    // which sends the configuration and reads back calibration; an unchanged state emits nothing.
    itsUi->cbEnableShortRangeMode->setChecked(switchOn);
}
