#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "controllogic.h"
#include "measurementcycle.h"
#include "raspistreamcommunicationstack.h"
#include "zonegridview.h"

#include <QList>
#include <QMainWindow>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <memory>

class QCheckBox;
class QTimer;
class DeviceStatusBar;
class DistancePlot3D;
class LogWindow;
class Logging;

namespace Ui {
class MainWindow;
}

namespace KelCore {
namespace Communication {
class IComObject;
}
} // namespace KelCore

// The program's window, as wiring: the control panel's widgets, the
// measurement cycle that talks to the sensor (measurementcycle.h) and the
// views that show what it decodes. A 33 ms timer runs the cycle; every change
// of the control panel becomes a target or interrupt configuration; the zone
// modes and all that depends on them are in zonemode.h.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int MeasurementIntervalMs = 33;
    static constexpr int LongOperationTimeoutMs = KelRasPi::RasPiStreamCommunicationStack::LongOperationTimeoutMs;
    static constexpr int StatusMessageMs = 5000;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Runs one sensor command on the module stream; every failure leaves an
    // "#ERR;" line (and the stream's error report) in the log window and the
    // measurement log.
    bool executeCommand(KelCore::Communication::IComObject* command, const QString& description);
    // The measurement log; without a logger the text goes nowhere.
    void writeLog(const QString& text);

    void setLongOperationTimeouts(bool on);
    void startMeasurementTimer();
    void stopMeasurementTimer();
    bool isMeasurementTimerRunning() const;

    // Counted measurements run one per timer tick without continuous mode.
    int pendingMeasurements() const;

    // Calibration operation 0 (new), 1 (clear) or 2 (read back).
    void doCalibration(uint8_t operation, bool pauseLoop);
    // The same for requests from outside the control panel: a request that
    // arrives while one is being served is refused with a log line instead
    // of waiting for itself. False when refused.
    bool requestCalibration(uint8_t operation);
    // True when the identification was read.
    bool readSerialNumbers();

    // The zone mode of the control panel (unknown() while the box is empty).
    const ZoneMode& zoneMode() const;
    uint8_t zoneColumns() const;
    uint8_t zoneRows() const;
    // Interrupt zone boxes of the zone mode with `mode` columns, in box order.
    QList<QCheckBox*> pixelBoxes(int mode) const;

    ControlLogic& controlLogic();
    MeasurementCycle& measurementCycle();
    LogWindow* logWindow() const;
    DistancePlot3D* distancePlot3D() const;
    const GetResultsCommand& resultsCommand() const;

public slots:
    // The timer's slot under its old name.
    void clickpbStartContinuous() { measureWhenDue(); }
    void measureWhenDue();
    void on_pbStart_clicked();
    void updateFPS();
    void showHiddenControls();

    void onToFModuleActivated();
    void onToFModuleDeactivated();
    // Register channel up and down: nothing to do in this program.
    void on_communicationInitialized() {}
    void on_communicationDeinitialized() {}

    void on_pbNewCalibration_clicked();
    void on_pbClearCalibration_clicked();
    void on_pbSequence_clicked();

    void on_cbPixels_currentIndexChanged(int index);
    void on_cbMapID_currentIndexChanged(int index);
    void on_cbEnableShortRangeMode_stateChanged(int state);
    void on_cbLongRange_stateChanged(int state);
    void on_cbRange_currentIndexChanged(int index);
    void on_sbIterations_valueChanged(int value);
    void on_cbIterationSelector_currentIndexChanged(int index);
    void on_sbThreshold_valueChanged(int value);
    void on_sbDescatteringThreshold_valueChanged(int value);
    void on_sbInterruptMinimumDistance_valueChanged(int value);
    void on_sbInterruptMaximumDistance_valueChanged(int value);
    void on_sbInterruptPersistance_valueChanged(int value);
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
    void on_tabWidget_currentChanged(int index);
    void on_tabHistograms_currentChanged(int index);

    void on_pbHistogramSnapshot_toggled(bool checked);
    void on_cbLegendHistogram_stateChanged(int state);
    void on_cbAutoScaleHistogramYAxis_stateChanged(int state);
    void on_sbHistogramYAxis_valueChanged(int value);
    void on_cbLogarithmicHistogramYAxis_stateChanged(int state);
    void on_sbMaximumDistance_valueChanged(int value);
    void on_cb3DShowZones_stateChanged(int state);
    void on_cb3DShowObjectCenter_stateChanged(int state);
    void on_cbConfidenceMode_stateChanged(int state);
    void on_sbMaximumDistanceBarChart_valueChanged(int value);
    void on_sbMinimumDistance2D_editingFinished();
    void on_sbMaximumDistance2D_editingFinished();
    void on_cbSecondObjectData_stateChanged(int state);
    void on_cbColorMode_stateChanged(int state);

private:
    // What the control panel tells the sensor and the cycle.
    SensorSettings sensorSettings() const;
    MeasurementCycle::Options cycleOptions() const;

    // Listeners of the measurement cycle.
    void showResults(const GetResultsCommand& results);
    void hideHistograms();
    void showHistogram(const GetHistogramCommand& histogram);
    void scaleHistograms();
    void reportError(const QString& report);

    void writeSettingsRecord();
    void refreshViews();
    void update2DView();
    void build2DLabels();
    void embed3DView();
    void move3DView(bool toInterruptTab);
    void applyAllSettings();
    void setTargetConfiguration();
    void setInterruptConfiguration();
    void setRange(int index);
    void setThreshold(int value);
    void placeInterruptTab(bool present);
    void setUpStatusBar();

    Ui::MainWindow* itsUi;
    bool itsInterruptMode;
    DeviceStatusBar* itsDeviceStatusBar;
    ControlLogic itsControlLogic;
    MeasurementCycle itsCycle;
    QMutex itsLoopMutex;
    QMutex itsCalibrationMutex;
    int itsPendingMeasurements;
    LogWindow* itsLogWindow;
    // Installed while a log file or an automation client is active.
    Logging* itsLogger;
    QTimer* itsMeasurementTimer;
    DistancePlot3D* itsPlot3D;
    // The 3D view's window container, or a blank stand-in without OpenGL.
    QWidget* its3DContainer;
    std::unique_ptr<ZoneGridView> itsZoneGrid;
    QList<QCheckBox*> itsZoneBoxes;
    int itsPreviousTabIndex;
    int itsSavedLongRangeState;
    int itsSavedLongReferenceState;
};

#endif // MAINWINDOW_H
