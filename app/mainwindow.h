// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "configurationcommands.h"
#include "controllogic.h"
#include "controlpanel.h"
#include "intents/iintentexecutor.h"
#include "intents/intentupdateparameter.h"
#include "linkhealth.h"
#include "logfilecontrol.h"
#include "logreplay.h"
#include "measurementcycle.h"
#include "measurementloop.h"
#include "measurementviews.h"
#include "programoptions.h"
#include "raspistreamcommunicationstack.h"
#include "toolwindows.h"
#include "updatecheck.h"
#include "userdialogs.h"
#include "viewexport.h"
#include "visibletab.h"
#include "zonemodeapplier.h"

#include <QList>
#include <QMainWindow>
#include <QNetworkReply>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QNetworkAccessManager;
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
// (measurementcycle.h), the measurement loop says when it runs
// (measurementloop.h), and the views show what it decodes
// (measurementviews.h); the control panel says what the widgets want
// (controlpanel.h); a zone mode chosen reaches all that depends on it through
// zonemodeapplier.h. Every change of a setting is passed on to the sensor. The menu commands are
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
    // The timer, the counted measurements and the calibration requests.
    MeasurementLoop& measurementLoop() { return *itsLoop; }
    ZoneModeApplier& zoneModes() { return *itsZoneModes; }
    const LinkHealth& linkHealth() const { return itsLinkHealth; }
    LogWindow* logWindow() const { return itsLogWindow; }
    // Created on first use; null before.
    RegistersWindow* registersWindow() const { return itsTools->registers(); }
    TraceWindow* traceWindow() const { return itsTools->telegramTrace(); }
    DistancePlot3D* distancePlot3D() const { return itsViews->plot3D(); }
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
    void intCopyFrame_execute() { itsExport->copyFrame(itsViews->shownResults()); }

    // A cycle the loop found due.
    void on_pbStart_clicked() { itsLoop->measure(itsPanel->cycleOptions(itsLogger != nullptr)); }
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

    void on_pbNewCalibration_clicked() { itsLoop->calibrate(GetCalibrationDataCommand::NewCalibration, true); }
    void on_pbClearCalibration_clicked() { itsLoop->calibrate(GetCalibrationDataCommand::ClearCalibration, true); }
    void on_pbSequence_clicked() { itsLoop->setPendingMeasurements(itsPanel->startSequence()); }

    // The log file.
    void on_pbSelectDataFile_clicked();
    void on_cbSaveData_stateChanged(int state);

    // Automation client requests, handled like the user's.
    void handleAutomationClientConnected();
    void handleAutomationClientDisconnected();
    void handleAutomationDoMeasurement() { itsLoop->addPendingMeasurement(); }
    void handleAutomationDoCalibration(uint8_t operation) { itsLoop->requestCalibration(operation); }
    void handleAutomationSetPixels(uint8_t pixelIndex) { itsPanel->selectZoneMode(pixelIndex); }
    void handleAutomationSetSPADMap(uint8_t mapIndex) { itsPanel->selectSpadMap(mapIndex); }
    void handleAutomationSwitchHistograms(uint8_t operation) { itsPanel->switchHistograms(operation); }
    void handleAutomationSwitchShortRangeMode(bool switchOn);

    // Settings that reach the sensor (the zone mode: zonemodeapplier.h).
    void on_cbMapID_currentIndexChanged(int index);
    void on_cbEnableShortRangeMode_stateChanged(int state);
    void on_cbLongRange_stateChanged(int) { setTargetConfiguration(); }
    void on_cbRange_currentIndexChanged(int index);
    void on_sbIterations_valueChanged(int value);
    void on_cbIterationSelector_currentIndexChanged(int index) { itsPanel->applyIterationPreset(index); }
    void on_sbThreshold_valueChanged(int value);
    void on_sbDescatteringThreshold_valueChanged(int value);
    void on_sbInterruptMinimumDistance_valueChanged(int) { itsTab->sendInterruptConfiguration(); }
    void on_sbInterruptMaximumDistance_valueChanged(int) { itsTab->sendInterruptConfiguration(); }
    void on_sbInterruptPersistance_valueChanged(int) { itsTab->sendInterruptConfiguration(); }
    // The zone boxes are wired to the interrupt configuration in one loop;
    // these are their slots for callers that use the names.
    void on_cbPixel00_stateChanged(int) { itsTab->sendInterruptConfiguration(); }
    void on_cbPixel01_stateChanged(int) { itsTab->sendInterruptConfiguration(); }
    void on_cbPixel02_stateChanged(int) { itsTab->sendInterruptConfiguration(); }
    void on_cbPixel03_stateChanged(int) { itsTab->sendInterruptConfiguration(); }
    void on_cbPixel04_stateChanged(int) { itsTab->sendInterruptConfiguration(); }
    void on_cbPixel05_stateChanged(int) { itsTab->sendInterruptConfiguration(); }
    void on_cbPixel06_stateChanged(int) { itsTab->sendInterruptConfiguration(); }
    void on_cbPixel07_stateChanged(int) { itsTab->sendInterruptConfiguration(); }
    void on_cbPixel08_stateChanged(int) { itsTab->sendInterruptConfiguration(); }
    void on_cbPixel09_stateChanged(int) { itsTab->sendInterruptConfiguration(); }
    void on_cbPixel10_stateChanged(int) { itsTab->sendInterruptConfiguration(); }
    void on_cbPixel11_stateChanged(int) { itsTab->sendInterruptConfiguration(); }
    void on_cbPixel12_stateChanged(int) { itsTab->sendInterruptConfiguration(); }
    void on_cbPixel13_stateChanged(int) { itsTab->sendInterruptConfiguration(); }
    void on_cbPixel14_stateChanged(int) { itsTab->sendInterruptConfiguration(); }
    void on_cbPixel15_stateChanged(int) { itsTab->sendInterruptConfiguration(); }
    void on_cbPixel16_stateChanged(int) { itsTab->sendInterruptConfiguration(); }
    void on_cbPixel17_stateChanged(int) { itsTab->sendInterruptConfiguration(); }

    // Display settings (no sensor traffic; the tabs: visibletab.h).
    void on_tabHistograms_currentChanged(int) { itsViews->refresh(); }
    void on_pbHistogramSnapshot_toggled(bool checked);
    void on_cbLegendHistogram_stateChanged(int state)
    {
        itsViews->histograms().setLegendsVisible(state == Qt::Checked);
    }
    void on_cbAutoScaleHistogramYAxis_stateChanged(int state);
    void on_sbHistogramYAxis_valueChanged(int value);
    void on_cbLogarithmicHistogramYAxis_stateChanged(int state)
    {
        itsViews->histograms().setLogarithmic(state == Qt::Checked);
    }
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
    void connectMeasurementLoop();
    void connectReplay();
    void connectLinkHealth();
    void createAutomation();
    void reportError(const QString& report);
    void redraw2DView();
    void loadStyleSheet();
    void change3DView(const std::function<void(DistancePlot3D&)>& change) { itsViews->change3DView(change); }
    void setTargetConfiguration() { itsCycle.sendTargetConfiguration(itsPanel->sensorSettings()); }

    Ui::MainWindow* itsUi;
    DeviceStatusBar* itsDeviceStatusBar;
    ControlLogic itsControlLogic;
    MeasurementCycle itsCycle;
    // Frames per second, link time and failures of the cycle, for the status bar and automation.
    LinkHealth itsLinkHealth;
    std::unique_ptr<MeasurementLoop> itsLoop;
    std::unique_ptr<ControlPanel> itsPanel;
    std::unique_ptr<MeasurementViews> itsViews;
    std::unique_ptr<VisibleTab> itsTab;
    LogWindow* itsLogWindow;
    std::unique_ptr<ConfigurationCommands> itsConfiguration;
    std::unique_ptr<ViewExport> itsExport;
    std::unique_ptr<MainMenu> itsMenu;
    std::unique_ptr<ToolWindows> itsTools;
    // Installed while a log file or an automation client is active.
    Logging* itsLogger;
    std::unique_ptr<LogFileControl> itsLogFile;
    LogReplay* itsReplay;
    std::unique_ptr<ZoneModeApplier> itsZoneModes;
    Automation* itsAutomation;
    QNetworkAccessManager* itsNetwork;
    std::unique_ptr<UpdateCheck> itsUpdateCheck;
    KelUploadFileDemoWidget* itsUploadPage;
    // Counts activations and deactivations: their handlers process events,
    // so a newer one can run inside an older one, which then stops.
    int itsModuleEvents;
};

#endif // MAINWINDOW_H
