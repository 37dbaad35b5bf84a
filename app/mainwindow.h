// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "configurationcommands.h"
#include "controllogic.h"
#include "controlpanel.h"
#include "histogramviews.h"
#include "intents/iintentexecutor.h"
#include "intents/intentupdateparameter.h"
#include "linkhealth.h"
#include "logfilecontrol.h"
#include "logreplay.h"
#include "measurementcycle.h"
#include "programoptions.h"
#include "raspistreamcommunicationstack.h"
#include "toolwindows.h"
#include "updatecheck.h"
#include "userdialogs.h"
#include "viewexport.h"
#include "zonegridview.h"

#include <QList>
#include <QMainWindow>
#include <QMutex>
#include <QNetworkReply>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QNetworkAccessManager;
class QTimer;
class Automation;
class DeviceStatusBar;
class DistancePlot3D;
class KelUploadFileDemoWidget;
class LogWindow;
class Logging;
class MainMenu;
class RegistersWindow;
class TraceWindow;

namespace Ui {
class MainWindow;
}

namespace KelCore {
namespace Communication {
class IComObject;
}
} // namespace KelCore

// The program's window, as wiring. The measurement cycle talks to the sensor
// (measurementcycle.h) and hands what it decodes to the views; the control
// panel says what the widgets want (controlpanel.h); the zone modes and all
// that depends on them are in zonemode.h. A 33 ms timer runs the cycle, and
// every change of a setting is passed on to the sensor. The menu commands are
// intents (mainmenu.h); the configuration files are configurationcommands.h.
class MainWindow : public QMainWindow, public KelGui::Intents::IIntentExecutor
{
    Q_OBJECT
    Q_INTERFACES(KelGui::Intents::IIntentExecutor)

public:
    static constexpr int MeasurementIntervalMs = MeasurementCycle::IntervalMs;
    static constexpr int LongOperationTimeoutMs = KelRasPi::RasPiStreamCommunicationStack::LongOperationTimeoutMs;
    static constexpr int StatusMessageMs = 5000;

    // options: the command line's (the update check's overrides); they count
    // from construction on, since a module may activate before it returns.
    explicit MainWindow(QWidget* parent = nullptr, const ProgramOptions& options = ProgramOptions());
    ~MainWindow() override;

    // Runs one sensor command on the module stream; every failure leaves an
    // "#ERR;" line (and the stream's error report) in the log window and the
    // measurement log.
    bool executeCommand(KelCore::Communication::IComObject* command, const QString& description)
    {
        return itsCycle.executeCommand(command, description);
    }
    // The measurement log; without a logger the text goes nowhere.
    void writeLog(const QString& text);
    // Every header line of the measurement log, in order.
    void writeLogHeader();
    // The logger of the log file or of the automation client, or null.
    Logging* logger() const { return itsLogger; }
    Automation* automation() const { return itsAutomation; }

    // Who asks and tells the user (the configuration commands' and the log
    // file's boxes and dialogs); not owned, null brings Qt's boxes back.
    void setDialogs(UserDialogs* dialogs) { itsConfiguration->setDialogs(dialogs); }

    void setLongOperationTimeouts(bool on) { itsCycle.setLongOperationTimeouts(on); }
    void startMeasurementTimer();
    void stopMeasurementTimer();
    bool isMeasurementTimerRunning() const;

    // Counted measurements run one per timer tick without continuous mode.
    int pendingMeasurements() const { return itsPendingMeasurements; }

    // Calibration operation 0 (new), 1 (clear) or 2 (read back).
    void doCalibration(uint8_t operation, bool pauseLoop);
    // The same for requests from outside the control panel: a request that
    // arrives while one is being served is refused with a log line instead
    // of waiting for itself. False when refused.
    bool requestCalibration(uint8_t operation);
    // True when the identification was read.
    bool readSerialNumbers();

    // The zone mode of the control panel (unknown() while the box is empty).
    const ZoneMode& zoneMode() const { return itsPanel->zoneMode(); }
    uint8_t zoneColumns() const { return zoneMode().columns; }
    uint8_t zoneRows() const { return zoneMode().rows; }
    // Interrupt zone boxes of the zone mode with `mode` columns, in box order.
    QList<QCheckBox*> pixelBoxes(int mode) const { return itsPanel->zoneBoxes(mode); }

    ControlLogic& controlLogic() { return itsControlLogic; }
    ConfigurationCommands& configuration() { return *itsConfiguration; }
    MeasurementCycle& measurementCycle() { return itsCycle; }
    const LinkHealth& linkHealth() const { return itsLinkHealth; }
    LogWindow* logWindow() const { return itsLogWindow; }
    // Created on first use; null before.
    RegistersWindow* registersWindow() const { return itsTools->registers(); }
    TraceWindow* traceWindow() const { return itsTools->telegramTrace(); }
    DistancePlot3D* distancePlot3D() const { return itsPlot3D; }
    const GetResultsCommand& resultsCommand() const { return itsCycle.results(); }
    KelUploadFileDemoWidget* uploadPage() const { return itsUploadPage; }
    // File > "Open Measurement Log…" and the replay it starts.
    LogReplay* logReplay() const { return itsReplay; }

    // The check for newer EVM software (updatecheck.h): run once, on the
    // first module activation; its lines go to the log window.
    void checkForUpdates();
    QString productPageAddress(int deviceType) { return itsUpdateCheck->productPageAddress(deviceType); }
    static unsigned majorVersion(const QString& version) { return UpdateCheck::majorVersion(version); }
    static unsigned minorVersion(const QString& version) { return UpdateCheck::minorVersion(version); }
    // From the user's configuration file, with the command line's overrides.
    UpdateCheck::Settings updateCheckSettings() const { return itsUpdateCheck->settings(); }

public slots:
    // Menu commands (the control logic carries out "intExit").
    void intSaveConfiguration_execute() { itsConfiguration->save(); }
    void intLoadConfiguration_execute() { itsConfiguration->load(); }
    void intSaveConfigurationAs_execute() { itsConfiguration->saveAs(); }
    void intOpenConfiguration_execute() { itsConfiguration->open(); }
    void intOpenAboutDialog_execute() { itsTools->showAbout(); }
    void intShowLogWindow_execute();
    void intOpenAboutDialog_update(KelGui::Intents::IntentUpdateParameter* parameter) { parameter->setEnabled(true); }
    void intSaveConfiguration_update(KelGui::Intents::IntentUpdateParameter* parameter)
    {
        itsConfiguration->updateIntent(parameter);
    }
    void intLoadConfiguration_update(KelGui::Intents::IntentUpdateParameter* parameter)
    {
        itsConfiguration->updateIntent(parameter);
    }
    void intSaveConfigurationAs_update(KelGui::Intents::IntentUpdateParameter* parameter)
    {
        itsConfiguration->updateIntent(parameter);
    }
    void intOpenConfiguration_update(KelGui::Intents::IntentUpdateParameter* parameter)
    {
        itsConfiguration->updateIntent(parameter);
    }
    void intShowLogWindow_update(KelGui::Intents::IntentUpdateParameter*) {}
    void intOpenMeasurementLog_execute() { itsReplay->choose(); }
    void intOpenMeasurementLog_update(KelGui::Intents::IntentUpdateParameter* parameter)
    {
        parameter->setEnabled(true);
    }
    void intShowRegisters_execute() { itsTools->showRegisters(); }
    void intShowTelegramTrace_execute() { itsTools->showTelegramTrace(); }
    // The current tab's views as a PNG file; the frame the views show as text on the clipboard.
    void intSaveViewAsPicture_execute();
    // The frame the views show: measured, or replayed from a log.
    void intCopyFrame_execute() { itsExport->copyFrame(*itsShownResults); }

    // The timer's slot under its old name.
    void clickpbStartContinuous() { measureWhenDue(); }
    // One cycle when running continuously or counting a sequence; otherwise
    // the sequence controls come back.
    void measureWhenDue();
    void on_pbStart_clicked();
    void updateFPS() { itsPanel->showFrameRate(); }
    void showHiddenControls();

    void onToFModuleActivated();
    void onToFModuleDeactivated();
    void evmUpdateWebpageDownloaded(QNetworkReply* reply) { itsUpdateCheck->evaluate(reply); }
    // The "EVM Software Update" box.
    void showUpdateMessage(const QString& richText);
    // Register channel up and down: only the Registers window, while open, has controls to connect.
    // (The control logic may report the channel closing while the window is taken down.)
    void on_communicationInitialized()
    {
        if (itsTools)
            itsTools->registerChannelOpened();
    }
    void on_communicationDeinitialized()
    {
        if (itsTools)
            itsTools->registerChannelClosed();
    }

    void on_pbNewCalibration_clicked() { doCalibration(GetCalibrationDataCommand::NewCalibration, true); }
    void on_pbClearCalibration_clicked() { doCalibration(GetCalibrationDataCommand::ClearCalibration, true); }
    void on_pbSequence_clicked() { itsPendingMeasurements = itsPanel->startSequence(); }

    // The log file.
    void on_pbSelectDataFile_clicked();
    void on_cbSaveData_stateChanged(int state);

    // Automation client requests, handled like the user's.
    void handleAutomationClientConnected();
    void handleAutomationClientDisconnected();
    void handleAutomationDoMeasurement() { ++itsPendingMeasurements; }
    void handleAutomationDoCalibration(uint8_t operation) { requestCalibration(operation); }
    void handleAutomationSetPixels(uint8_t pixelIndex) { itsPanel->selectZoneMode(pixelIndex); }
    void handleAutomationSetSPADMap(uint8_t mapIndex) { itsPanel->selectSpadMap(mapIndex); }
    void handleAutomationSwitchHistograms(uint8_t operation) { itsPanel->switchHistograms(operation); }
    void handleAutomationSwitchShortRangeMode(bool switchOn);

    // Settings that reach the sensor.
    void on_cbPixels_currentIndexChanged(int index);
    void on_cbMapID_currentIndexChanged(int index);
    void on_cbEnableShortRangeMode_stateChanged(int state);
    void on_cbLongRange_stateChanged(int) { setTargetConfiguration(); }
    void on_cbRange_currentIndexChanged(int index);
    void on_sbIterations_valueChanged(int value);
    void on_cbIterationSelector_currentIndexChanged(int index) { itsPanel->applyIterationPreset(index); }
    void on_sbThreshold_valueChanged(int value);
    void on_sbDescatteringThreshold_valueChanged(int value);
    void on_sbInterruptMinimumDistance_valueChanged(int) { setInterruptConfiguration(); }
    void on_sbInterruptMaximumDistance_valueChanged(int) { setInterruptConfiguration(); }
    void on_sbInterruptPersistance_valueChanged(int) { setInterruptConfiguration(); }
    // The zone boxes are wired to setInterruptConfiguration in one loop; these
    // are their slots for callers that use the names.
    void on_cbPixel00_stateChanged(int) { setInterruptConfiguration(); }
    void on_cbPixel01_stateChanged(int) { setInterruptConfiguration(); }
    void on_cbPixel02_stateChanged(int) { setInterruptConfiguration(); }
    void on_cbPixel03_stateChanged(int) { setInterruptConfiguration(); }
    void on_cbPixel04_stateChanged(int) { setInterruptConfiguration(); }
    void on_cbPixel05_stateChanged(int) { setInterruptConfiguration(); }
    void on_cbPixel06_stateChanged(int) { setInterruptConfiguration(); }
    void on_cbPixel07_stateChanged(int) { setInterruptConfiguration(); }
    void on_cbPixel08_stateChanged(int) { setInterruptConfiguration(); }
    void on_cbPixel09_stateChanged(int) { setInterruptConfiguration(); }
    void on_cbPixel10_stateChanged(int) { setInterruptConfiguration(); }
    void on_cbPixel11_stateChanged(int) { setInterruptConfiguration(); }
    void on_cbPixel12_stateChanged(int) { setInterruptConfiguration(); }
    void on_cbPixel13_stateChanged(int) { setInterruptConfiguration(); }
    void on_cbPixel14_stateChanged(int) { setInterruptConfiguration(); }
    void on_cbPixel15_stateChanged(int) { setInterruptConfiguration(); }
    void on_cbPixel16_stateChanged(int) { setInterruptConfiguration(); }
    void on_cbPixel17_stateChanged(int) { setInterruptConfiguration(); }

    // Tabs and display settings (no sensor traffic).
    void on_tabWidget_currentChanged(int index);
    void on_tabHistograms_currentChanged(int) { refreshViews(); }
    void on_pbHistogramSnapshot_toggled(bool checked);
    void on_cbLegendHistogram_stateChanged(int state) { itsHistograms->setLegendsVisible(state == Qt::Checked); }
    void on_cbAutoScaleHistogramYAxis_stateChanged(int state);
    void on_sbHistogramYAxis_valueChanged(int value);
    void on_cbLogarithmicHistogramYAxis_stateChanged(int state) { itsHistograms->setLogarithmic(state == Qt::Checked); }
    void on_sbMaximumDistance_valueChanged(int value);
    void on_cb3DShowZones_stateChanged(int state);
    void on_cb3DShowObjectCenter_stateChanged(int state);
    void on_cbConfidenceMode_stateChanged(int state);
    void on_sbMaximumDistanceBarChart_valueChanged(int value);
    void on_sbMinimumDistance2D_editingFinished() { itsPanel->orderGradientEnds(); }
    void on_sbMaximumDistance2D_editingFinished() { on_sbMinimumDistance2D_editingFinished(); }
    void on_cbSecondObjectData_stateChanged(int) { redraw2DView(); }
    void on_cbColorMode_stateChanged(int) { redraw2DView(); }

private:
    void connectMeasurementCycle();
    // The listeners of a frame source: the measurement cycle or a replay.
    template <class Source>
    void connectFrameSource(Source* source);
    // The views' zone grids, colours and slots.
    void showZoneModeInViews(const ZoneMode& mode);
    void startReplay();
    void stopReplay();
    void connectLinkHealth();
    void createAutomation();
    void showResults(const GetResultsCommand& results);
    void reportError(const QString& report);
    void writeSettingsRecord() { itsCycle.writeSettingsRecord(itsPanel->sensorSettings()); }
    void refreshViews();
    void update2DView() { itsZoneGrid->showResults(*itsShownResults, itsPanel->gridSettings()); }
    void redraw2DView();
    void loadStyleSheet();
    void embed3DView();
    // A change of the 3D view's display, then a redraw; nothing without OpenGL.
    void change3DView(const std::function<void(DistancePlot3D&)>& change);
    void applyAllSettings();
    void setTargetConfiguration() { itsCycle.sendTargetConfiguration(itsPanel->sensorSettings()); }
    void setInterruptConfiguration();
    void setRange(int index);
    void setThreshold(int value);

    Ui::MainWindow* itsUi;
    bool itsInterruptMode;
    DeviceStatusBar* itsDeviceStatusBar;
    ControlLogic itsControlLogic;
    MeasurementCycle itsCycle;
    // Frames per second, link time and failures of the cycle, for the status bar and automation.
    LinkHealth itsLinkHealth;
    std::unique_ptr<ControlPanel> itsPanel;
    std::unique_ptr<HistogramViews> itsHistograms;
    std::unique_ptr<ZoneGridView> itsZoneGrid;
    QMutex itsLoopMutex;
    QMutex itsCalibrationMutex;
    int itsPendingMeasurements;
    LogWindow* itsLogWindow;
    std::unique_ptr<ConfigurationCommands> itsConfiguration;
    std::unique_ptr<ViewExport> itsExport;
    std::unique_ptr<MainMenu> itsMenu;
    std::unique_ptr<ToolWindows> itsTools;
    // Installed while a log file or an automation client is active.
    Logging* itsLogger;
    std::unique_ptr<LogFileControl> itsLogFile;
    LogReplay* itsReplay;
    // The frame the views show: the cycle's, or the replay's.
    const GetResultsCommand* itsShownResults;
    Automation* itsAutomation;
    QTimer* itsMeasurementTimer;
    DistancePlot3D* itsPlot3D;
    // The 3D view's window container, or a blank stand-in without OpenGL.
    QWidget* its3DContainer;
    int itsPreviousTabIndex;
    QNetworkAccessManager* itsNetwork;
    std::unique_ptr<UpdateCheck> itsUpdateCheck;
    KelUploadFileDemoWidget* itsUploadPage;
    // Counts activations and deactivations: their handlers process events,
    // so a newer one can run inside an older one, which then stops.
    int itsModuleEvents;
    // Counts zone mode changes, so that one overtaken by a later change stops.
    int itsZoneModeChanges;
};

#endif // MAINWINDOW_H
