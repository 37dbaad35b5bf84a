#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "Communication/comstream.h"
#include "Communication/nodestatemanager.h"
#include "Tools/versioninfo.h"
#include "controls/kelled.h"
#include "devicestatusbar.h"
#include "distanceplot3d.h"
#include "distanceviewhost.h"
#include "hidcomdriver.h"
#include "kelstatusfield.h"
#include "logformat.h"
#include "logwindow.h"
#include "nimbusacolors.h"
#include "openglcheck.h"
#include "setinterruptconfigurationcommand.h"
#include "settargetconfigurationcommand.h"
#include "viewresources.h"

#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

using KelCore::Communication::ComStream;
using KelCore::Communication::IComObject;

namespace {

// Texts of the zone modes and the SPAD maps each of them offers.
const char* const ZoneMode3x3 = "3 x 3";
const char* const ZoneMode4x4 = "4 x 4";
const char* const ZoneMode3x6 = "3 x 6";
const char* const ZoneMode8x8 = "8 x 8";

struct SpadMap
{
    const char* text;
    int id;
};

const SpadMap SpadMaps3x3[] = {{"33°x32°", 1},
                               {"33°x47°, Macro 1", 2},
                               {"33°x47°, Macro 2", 3},
                               {"41°x52°", 6},
                               {"33°x32°, Checkerboard 1", 11},
                               {"33°x32°, Checkerboard 2", 12}};
const SpadMap SpadMaps4x4[] = {{"41°x52°", 7}, {"33°x47°, Macro 1", 4}, {"33°x47°, Macro 2", 5}, {"33°x42°, Narrow", 13}};
const SpadMap SpadMaps3x6[] = {{"33°x60°", 10}};
const SpadMap SpadMaps8x8[] = {{"Custom Map", 15}};

constexpr int PixelBoxCount = 18;
constexpr int TabMain = 0;
constexpr int Tab2D = 1;
constexpr int Tab3D = 2;
constexpr int TabInterrupt = 3;

// Line breaks of a text as the measurement log writes them.
QString withLogLineBreaks(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    if (!text.endsWith(QLatin1String("\r\n")))
        text += QLatin1String("\r\n");
    return text;
}

// The log window shows lines, not line ends.
QString forLogWindow(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    while (text.startsWith(QLatin1Char('\n')) || text.startsWith(QLatin1Char('\r')))
        text.remove(0, 1);
    return text;
}

QString greyHex(int grey)
{
    return QStringLiteral("%1%1%1").arg(grey & 0xFF, 2, 16, QLatin1Char('0'));
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      itsUi(new Ui::MainWindow),
      itsInterruptMode(false),
      itsDeviceStatusBar(new DeviceStatusBar(nullptr)),
      itsControlLogic(),
      itsPendingMeasurements(0),
      itsModuleStream(nullptr),
      itsHidDriver(nullptr),
      itsSavedReadTimeout(0),
      itsSavedWriteTimeout(0),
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

    statusBar()->addPermanentWidget(itsDeviceStatusBar, 0);
    KelStatusField* automation = itsDeviceStatusBar->automationStatusField();
    automation->states().append(KelStatusField::makeState(QStringLiteral("#009f69"), QStringLiteral("Local")));
    automation->states().append(KelStatusField::makeState(QStringLiteral("#0075b0"), QStringLiteral("Automation On")));
    KelStatusField* deviceType = itsDeviceStatusBar->deviceTypeField();
    deviceType->states().append(KelStatusField::makeState(QStringLiteral("#009f69"), QStringLiteral("NimbusA")));
    deviceType->states().append(KelStatusField::makeState(QStringLiteral("#009f69"), QStringLiteral("NimbusB")));
    deviceType->states().append(KelStatusField::makeState(QStringLiteral("#009f69"), QStringLiteral("NimbusC")));
    deviceType->states().append(KelStatusField::makeState(QStringLiteral("#46555f"), QStringLiteral("-")));
    itsDeviceStatusBar->controlHidField()->setStateManager(itsControlLogic.stateManager(QStringLiteral("CONTROL_STREAM")));
    itsDeviceStatusBar->moduleHidField()->setStateManager(itsControlLogic.stateManager(QStringLiteral("MODULE_STREAM")));

    itsControlLogic.communicationInitializedDelegate()->set(this, SLOT(on_communicationInitialized()));
    itsControlLogic.communicationDeinitializedDelegate()->set(this, SLOT(on_communicationDeinitialized()));
    // Place of the intent menu.

    itsModuleStream = itsControlLogic.moduleStream();
    connect(&itsControlLogic, &ControlLogic::tofModuleActivated, this, &MainWindow::onToFModuleActivated);
    connect(&itsControlLogic, &ControlLogic::tofModuleDeactivated, this, &MainWindow::onToFModuleDeactivated);

    if (itsModuleStream) {
        itsHidDriver = dynamic_cast<KelHid::HidComDriver*>(itsModuleStream->comDriver());
        if (itsHidDriver) {
            itsSavedReadTimeout = itsHidDriver->readTimeout();
            itsSavedWriteTimeout = itsHidDriver->writeTimeout();
        }
    }

    itsMeasurementTimer = new QTimer(this);
    connect(itsMeasurementTimer, &QTimer::timeout, this, &MainWindow::clickpbStartContinuous);

    embed3DView();

    itsUi->cbEnableShortRangeMode->hide();
    itsUi->tabWidget->setCurrentIndex(TabMain);
    itsUi->pbStart->hide();

    itsControlLogic.startSupervision();

    // Place of the automation server.

    itsUi->plotHistogram->setHistogramCommand(&itsHistogramCommand);
    itsUi->histogramMatrix->setHistogramCommand(&itsHistogramCommand);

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

    // Place of leaving the intent manager.

    // The form's widgets stay children of the window until the base class
    // deletes them; their last signals (a tab widget losing its pages) must
    // not reach the slots of a window that is half gone.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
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

// ---------------------------------------------------------------------------
// Measurement loop

void MainWindow::clickpbStartContinuous()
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

void MainWindow::on_communicationInitialized()
{
}

void MainWindow::on_communicationDeinitialized()
{
}

void MainWindow::on_pbStart_clicked()
{
    if (!isModuleStreamOpen())
        return;
    getResults();
    if (zoneColumns() != 8)
        getHistograms();
    getStatistics();
    writeSettingsRecord();
    refreshViews();
    if (itsPendingMeasurements > 0) {
        const bool repeated = itsResultsCommand.isResultValid() && !itsResultsCommand.isNewResult();
        if (!repeated) {
            --itsPendingMeasurements;
            itsUi->pbarSequence->setValue(itsUi->pbarSequence->value() + 1);
        }
    }
}

bool MainWindow::executeCommand(IComObject* command, const QString& description)
{
    QString message = QStringLiteral("#ERR;") + description;
    if (!command) {
        reportError(message + QStringLiteral(" Invalid command object."));
        return false;
    }
    if (!isModuleStreamOpen()) {
        reportError(message + QStringLiteral(" COM stream not open."));
        return false;
    }
    const bool executed = itsModuleStream->execute(command);
    const KelError streamError = itsModuleStream->error();
    if (!executed) {
        reportError(message + QStringLiteral(" Command execution failed."));
        reportStreamError(streamError);
        return false;
    }
    bool result = true;
    if (streamError.isError()) {
        reportStreamError(streamError);
        result = false;
    }
    const KelError commandError = command->error();
    if (commandError.isError()) {
        reportError(message + QStringLiteral(" Command failed. Error code: ") + QString::number(commandError.errorCode()));
        return false;
    }
    return result;
}

void MainWindow::reportError(const QString& message)
{
    const QString line = message + QStringLiteral("\r\n");
    writeLog(line);
    itsLogWindow->appendMessage(forLogWindow(line));
}

void MainWindow::reportStreamError(const KelError& error)
{
    if (!error.isError())
        return;
    const QString report = error.message();
    if (report.isEmpty())
        return;
    writeLog(withLogLineBreaks(report));
    itsLogWindow->appendMessage(forLogWindow(report));
}

void MainWindow::writeLog(const QString& text)
{
    if (!itsLogger || text.isEmpty())
        return;
    // The logger hands the text to the log file and the automation client.
}

bool MainWindow::isModuleStreamOpen()
{
    return itsModuleStream && itsModuleStream->isOpen();
}

void MainWindow::getResults()
{
    const uint8_t columns = zoneColumns();
    const uint8_t rows = zoneRows();
    QDistanceBars* bars = itsUi->plotDistanceBar;
    bars->clearBars();

    itsResultsCommand.resetResults();
    if (!executeCommand(&itsResultsCommand, QStringLiteral("Get results.")))
        return;
    if (itsUi->cbEnableDescattering->isChecked())
        itsResultsCommand.applyDescatteringFilter();

    const unsigned int zones = uint8_t(columns * rows);
    for (unsigned int i = 0; i < zones; ++i) {
        const uint8_t zone = uint8_t(i);
        const QColor colour = NimbusAColors::zoneColor(i % columns, i / columns, columns);
        const uint16_t d0 = itsResultsCommand.object0Distance(zone);
        const uint16_t d1 = itsResultsCommand.object1Distance(zone);
        const uint8_t c0 = itsResultsCommand.object0Confidence(zone);
        const uint8_t c1 = itsResultsCommand.object1Confidence(zone);
        bars->addBar(d0, c0, colour);
        bars->addBar(d1, c1, colour);
        if (itsPlot3D) {
            const uint8_t column = uint8_t(i % rows);
            const uint8_t row = uint8_t(i / rows);
            // Slot 0 holds the strictly nearer object.
            if (d1 > d0) {
                itsPlot3D->setZoneObject(column, row, 0, d0, c0);
                itsPlot3D->setZoneObject(column, row, 1, d1, c1);
            } else {
                itsPlot3D->setZoneObject(column, row, 1, d0, c0);
                itsPlot3D->setZoneObject(column, row, 0, d1, c1);
            }
        }
    }

    bars->setPhotonCountReference(itsResultsCommand.referencePhotonCount(0));
    bars->setPhotonCountObject(itsResultsCommand.photonCount(0));
    bars->setBackgroundLight(itsResultsCommand.backgroundLight(0));
    bars->setTemperature(itsResultsCommand.temperature(0));

    const uint8_t zone = uint8_t(itsUi->cbMeasurementZone->currentIndex());
    itsUi->leMeasureDistance0->setText(QString::number(itsResultsCommand.object0Distance(zone)));
    itsUi->leMeasureDistance1->setText(QString::number(itsResultsCommand.object1Distance(zone)));
    itsUi->leMeasureConfidence0->setText(QString::number(itsResultsCommand.object0Confidence(zone)));
    itsUi->leMeasureConfidence1->setText(QString::number(itsResultsCommand.object1Confidence(zone)));

    const QString records = itsResultsCommand.resultRecords();
    if (!records.isEmpty())
        writeLog(records);
}

void MainWindow::getHistograms()
{
    const uint8_t columns = zoneColumns();
    const uint8_t rows = zoneRows();
    QHistogramPlot* plot = itsUi->plotHistogram;
    QHistogramMatrix* matrix = itsUi->histogramMatrix;
    plot->hideHistograms();
    matrix->hideHistograms();

    if (itsUi->cbLongRange->isChecked()) {
        const int channels = columns == 8 ? 16 : columns * rows;
        for (int channel = 0; channel < channels; ++channel) {
            itsHistogramCommand.setup(GetHistogramCommand::LongRange, uint8_t(channel), columns);
            if (!executeCommand(&itsHistogramCommand, QStringLiteral("Get long range histogram.")))
                continue;
            plot->showHistogram();
            matrix->showHistogram();
            writeLog(itsHistogramCommand.record());
        }
    }

    if (itsLogger) {
        for (int channel = 0; channel < GetHistogramCommand::CalibrationChannels; ++channel) {
            itsHistogramCommand.setup(GetHistogramCommand::ElectricalCalibration, uint8_t(channel), columns);
            if (executeCommand(&itsHistogramCommand, QStringLiteral("Get electrical calibration histogram.")))
                writeLog(itsHistogramCommand.record());
        }
    }

    const int referenceChannels = (columns == 4 || columns == 6 || columns == 8) ? 2 : 1;
    for (int channel = 0; channel < referenceChannels; ++channel) {
        itsHistogramCommand.setup(GetHistogramCommand::Reference, uint8_t(channel), columns);
        if (!executeCommand(&itsHistogramCommand, QStringLiteral("Get reference histogram.")))
            continue;
        writeLog(itsHistogramCommand.record());
        if (itsUi->cbLongReference->isChecked())
            plot->showHistogram();
    }

    if (itsUi->cbAutoScaleHistogramYAxis->checkState() == Qt::Checked) {
        plot->autoScale();
        matrix->autoScale();
    } else {
        const int upper = itsUi->sbHistogramYAxis->value();
        plot->yAxis->setRange(0, upper);
        matrix->setValueRange(0, upper);
    }
}

void MainWindow::getStatistics()
{
    if (!itsUi->cbLogStatisticalData->isChecked())
        return;
    itsStatisticsCommand.reset();
    if (executeCommand(&itsStatisticsCommand, QStringLiteral("Get statistic data.")))
        writeLog(itsStatisticsCommand.record());
}

void MainWindow::writeSettingsRecord()
{
    const uint8_t spadMap = uint8_t(itsUi->cbMapID->currentData(Qt::UserRole).toInt());
    writeLog(LogFormat::settingsRecord(itsUi->sbIterations->value(), itsUi->sbThreshold->value(), spadMap,
                                       itsUi->cbRange->currentText(), itsUi->cbPixels->currentText(),
                                       itsUi->cbEnableDescattering->isChecked(),
                                       itsUi->cbEnableShortRangeMode->isChecked()));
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
        if (itsPlot3D && zoneColumns() != 8)
            itsPlot3D->redraw();
        break;
    default:
        break;
    }
}

QString MainWindow::hiddenZoneLabelStyle()
{
    return QStringLiteral("QLabel { border: 1px solid #D0D0D0; color: #FFFFFF; background-color : #FFFFFF; }");
}

QString MainWindow::zoneLabelStyle(int distance, int low, int high, bool colourMode)
{
    const long long span = std::max(high - low, 1);
    const long long offset = std::clamp(distance, low, high) - low;
    if (colourMode) {
        const int hue = int(std::sqrt(double((offset * 48400) / span)));
        const QColor colour = QColor::fromHsl(hue, 255, 127, 255);
        const QString rgb = QStringLiteral("%1%2%3")
                                .arg(colour.red(), 2, 16, QLatin1Char('0'))
                                .arg(colour.green(), 2, 16, QLatin1Char('0'))
                                .arg(colour.blue(), 2, 16, QLatin1Char('0'));
        return QStringLiteral("QLabel { border: 1px solid black; color: #000000; background-color : #") + rgb +
               QStringLiteral("; }");
    }
    const int grey = uint8_t(int(std::sqrt(double((offset * 65535) / span))));
    const int textGrey = (grey + 127) % 256;
    return QStringLiteral("QLabel { border: 1px solid black; color: #") + greyHex(textGrey) +
           QStringLiteral("; background-color : #") + greyHex(grey) + QStringLiteral("; }");
}

void MainWindow::update2DView()
{
    QLayout* layout = itsUi->tab2D->layout();
    if (!layout)
        return;
    const int a = uint16_t(itsUi->sbMinimumDistance2D->value());
    const int b = uint16_t(itsUi->sbMaximumDistance2D->value());
    const int e = a == b ? a + 1 : b;
    const int low = std::min(a, e);
    const int high = std::max(a, e);
    const int threshold = itsUi->sbThreshold->value();
    const bool secondObject = itsUi->cbSecondObjectData->isChecked();
    const bool colourMode = itsUi->cbColorMode->isChecked();

    for (int k = 0; k < layout->count(); ++k) {
        auto* label = qobject_cast<QLabel*>(layout->itemAt(k)->widget());
        if (!label)
            continue;
        const uint8_t zone = uint8_t(k);
        const int d0 = itsResultsCommand.object0Distance(zone);
        const int c0 = itsResultsCommand.object0Confidence(zone);
        const int d1 = itsResultsCommand.object1Distance(zone);
        const int c1 = itsResultsCommand.object1Confidence(zone);
        const bool weak0 = c0 < threshold;
        const bool weak1 = c1 < threshold;
        if (weak0 && weak1) {
            label->setStyleSheet(hiddenZoneLabelStyle());
            continue;
        }
        int primaryDistance, primaryConfidence, secondaryDistance = 0, secondaryConfidence = 0;
        if (weak0 != weak1) {
            primaryDistance = weak0 ? d1 : d0;
            primaryConfidence = weak0 ? c1 : c0;
        } else if (d0 <= d1) {
            primaryDistance = d0;
            primaryConfidence = c0;
            secondaryDistance = d1;
            secondaryConfidence = c1;
        } else {
            primaryDistance = d1;
            primaryConfidence = c1;
            secondaryDistance = d0;
            secondaryConfidence = c0;
        }
        QString text = QStringLiteral("D1:%1\nC1:%2").arg(primaryDistance).arg(primaryConfidence);
        if (secondaryConfidence != 0 && secondObject)
            text += QStringLiteral("\nD2:%1\nC2:%2").arg(secondaryDistance).arg(secondaryConfidence);
        label->setText(text);
        label->setStyleSheet(zoneLabelStyle(primaryDistance, low, high, colourMode));
    }
}

float MainWindow::framesPerSecond(int iterations)
{
    const double v = iterations;
    double fps;
    if (v >= 1900)
        fps = 1.0;
    else if (v >= 500)
        fps = 4.0 - (v - 500.0) / 1400.0 * 3.0;
    else if (v >= 260)
        fps = 7.5 - (v - 260.0) / 240.0 * 3.5;
    else if (v >= 190)
        fps = 10.0 - (v - 190.0) / 70.0 * 2.5;
    else if (v >= 125)
        fps = 15.0 - (v - 125.0) / 65.0 * 5.0;
    else
        fps = 15.0;
    return float(fps);
}

void MainWindow::updateFPS()
{
    const float fps = framesPerSecond(itsUi->sbIterations->value());
    itsUi->lbFrameRate->setText(QString::number(fps, 'f', 1) + QStringLiteral(" fps"));
}

void MainWindow::setLongOperationTimeouts(bool on)
{
    if (!itsHidDriver)
        return;
    itsHidDriver->setReadTimeout(on ? LongOperationTimeoutMs : itsSavedReadTimeout);
    itsHidDriver->setWriteTimeout(on ? LongOperationTimeoutMs : itsSavedWriteTimeout);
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

void MainWindow::addPendingMeasurements(int count)
{
    if (count > 0)
        itsPendingMeasurements += count;
}

// ---------------------------------------------------------------------------
// Calibration, identification, sequences

void MainWindow::doCalibration(uint8_t operation, bool pauseLoop)
{
    if (pauseLoop)
        stopMeasurementTimer();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setLongOperationTimeouts(true);

    itsCalibrationCommand.setOperation(operation);
    if (executeCommand(&itsCalibrationCommand, QStringLiteral("Retrieve calibration data.")))
        writeLog(itsCalibrationCommand.record());
    itsUi->ledCalibration->setChecked(itsCalibrationCommand.isCalibrationValid());

    if (isModuleStreamOpen()) {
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

    setLongOperationTimeouts(false);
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
    setLongOperationTimeouts(true);
    itsSerialNumberCommand.reset();
    const bool ok =
        executeCommand(&itsSerialNumberCommand, QStringLiteral("Retrieve serial numbers and other information."));
    if (ok) {
        itsUi->lbSerialNumber->setText(QStringLiteral("Serial #") + itsSerialNumberCommand.serialNumber());
        itsUi->lbApp0Revision->setText(QStringLiteral("App0 Rev. ") + itsSerialNumberCommand.applicationVersion());
        itsUi->lbDriverRevision->setText(QStringLiteral("Drv. Rev. ") + itsSerialNumberCommand.hostDriverVersion());
        itsUi->lbChipInfo->setText(QStringLiteral("Chip Revision: ") + itsSerialNumberCommand.chipRevision());
        itsDeviceStatusBar->deviceTypeField()->setState(itsSerialNumberCommand.deviceType());
        itsUi->lbEVMVersion->setText(QStringLiteral("EVM ") + itsSerialNumberCommand.evmVersion());
        writeLog(itsSerialNumberCommand.record());
    }
    setLongOperationTimeouts(false);
    return ok;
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

    const bool identified = readSerialNumbers();
    const int deviceType = identified ? itsSerialNumberCommand.deviceType() : 0;

    {
        const QSignalBlocker blocker(itsUi->cbPixels);
        itsUi->cbPixels->clear();
        itsUi->cbPixels->addItem(QString::fromLatin1(ZoneMode3x3));
        if (deviceType == GetSerialNumberCommand::NimbusB || deviceType == GetSerialNumberCommand::NimbusC) {
            itsUi->cbPixels->addItem(QString::fromLatin1(ZoneMode4x4));
            itsUi->cbPixels->addItem(QString::fromLatin1(ZoneMode3x6));
        }
        if (identified && itsSerialNumberCommand.has8x8Capability())
            itsUi->cbPixels->addItem(QString::fromLatin1(ZoneMode8x8));
    }
    itsUi->cbEnableShortRangeMode->setVisible(identified && itsSerialNumberCommand.hasShortRangeCapability());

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

    itsDeviceStatusBar->deviceTypeField()->setState(4);

    {
        const QSignalBlocker blocker(itsUi->cbPixels);
        itsUi->cbPixels->clear();
        itsUi->cbPixels->addItem(QString::fromLatin1(ZoneMode3x3));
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

uint8_t MainWindow::zoneColumns() const
{
    const QString text = itsUi->cbPixels->currentText();
    if (text.isEmpty())
        return 0;
    return uint8_t(text.right(1).toUInt());
}

uint8_t MainWindow::zoneRows() const
{
    const uint8_t columns = zoneColumns();
    return columns == 6 ? 3 : columns;
}

QList<QCheckBox*> MainWindow::pixelBoxes(int mode) const
{
    QCheckBox* const all[PixelBoxCount] = {
        itsUi->cbPixel00, itsUi->cbPixel01, itsUi->cbPixel02, itsUi->cbPixel03, itsUi->cbPixel04, itsUi->cbPixel05,
        itsUi->cbPixel06, itsUi->cbPixel07, itsUi->cbPixel08, itsUi->cbPixel09, itsUi->cbPixel10, itsUi->cbPixel11,
        itsUi->cbPixel12, itsUi->cbPixel13, itsUi->cbPixel14, itsUi->cbPixel15, itsUi->cbPixel16, itsUi->cbPixel17};
    int count;
    switch (mode) {
    case 1:
        count = 1;
        break;
    case 2:
        count = 8;
        break;
    case 3:
        count = 9;
        break;
    case 4:
        count = 16;
        break;
    default:
        count = PixelBoxCount;
        break;
    }
    return QList<QCheckBox*>(std::begin(all), std::begin(all) + count);
}

void MainWindow::on_cbPixels_currentIndexChanged(int)
{
    QCoreApplication::processEvents();
    stopMeasurementTimer();
    QCoreApplication::processEvents();

    const uint8_t columns = zoneColumns();
    const uint8_t rows = zoneRows();

    const QList<QCheckBox*> allBoxes = pixelBoxes(PixelBoxCount);
    for (QCheckBox* box : allBoxes) {
        box->blockSignals(true);
        box->setEnabled(false);
        box->setChecked(false);
    }
    for (QCheckBox* box : pixelBoxes(columns)) {
        box->setEnabled(true);
        box->setChecked(true);
    }
    for (QCheckBox* box : allBoxes)
        box->blockSignals(false);

    itsUi->plotHistogram->setColourColumns(columns);
    itsUi->histogramMatrix->setGrid(columns, rows, itsUi->cbLegendHistogram->isChecked());
    on_cbLogarithmicHistogramYAxis_stateChanged(itsUi->cbLogarithmicHistogramYAxis->checkState());
    on_cbLegendHistogram_stateChanged(itsUi->cbLegendHistogram->checkState());
    on_cbAutoScaleHistogramYAxis_stateChanged(itsUi->cbAutoScaleHistogramYAxis->checkState());

    itsResultsCommand.setZoneColumns(columns);
    itsResultsCommand.setZoneRows(rows);
    itsResultsCommand.resetResults();

    if (itsPlot3D) {
        itsPlot3D->setZoneGrid(columns, rows);
        itsPlot3D->setZoneSlots(itsResultsCommand);
        itsPlot3D->redraw();
    }

    build2DLabels();

    itsUi->cbMeasurementZone->clear();
    const int zones = columns * rows;
    for (int zone = 1; zone <= zones; ++zone)
        itsUi->cbMeasurementZone->addItem(QString::number(zone));
    int defaultZone;
    switch (columns) {
    case 3:
        defaultZone = 4;
        break;
    case 4:
        defaultZone = 5;
        break;
    case 6:
        defaultZone = 7;
        break;
    case 8:
        defaultZone = 19;
        break;
    default:
        defaultZone = zones / 2;
        break;
    }
    itsUi->cbMeasurementZone->setCurrentIndex(defaultZone);

    {
        const QSignalBlocker blocker(itsUi->cbMapID);
        itsUi->cbMapID->clear();
        auto fill = [this](const SpadMap* begin, const SpadMap* end) {
            for (const SpadMap* map = begin; map != end; ++map)
                itsUi->cbMapID->addItem(QString::fromUtf8(map->text), map->id);
        };
        switch (columns) {
        case 3:
            fill(std::begin(SpadMaps3x3), std::end(SpadMaps3x3));
            break;
        case 4:
            fill(std::begin(SpadMaps4x4), std::end(SpadMaps4x4));
            break;
        case 6:
            fill(std::begin(SpadMaps3x6), std::end(SpadMaps3x6));
            break;
        case 8:
            fill(std::begin(SpadMaps8x8), std::end(SpadMaps8x8));
            break;
        default:
            break;
        }
    }

    const bool eightByEight = columns == 8;
    itsUi->lbFrameRateHeader->setVisible(eightByEight);
    itsUi->lbFrameRate->setVisible(eightByEight);

    {
        const QSignalBlocker blocker(itsUi->sbIterations);
        if (!eightByEight) {
            itsUi->sbIterations->setMinimum(1);
            on_cbIterationSelector_currentIndexChanged(itsUi->cbIterationSelector->currentIndex());
        } else {
            itsUi->sbIterations->setMinimum(125);
            itsUi->sbIterations->setValue(125);
        }
        updateFPS();
    }

    itsUi->tabHistograms->setVisible(!eightByEight);
    itsUi->lbMode->setVisible(!eightByEight);
    itsUi->cbIterationSelector->setVisible(!eightByEight);

    if (eightByEight) {
        itsUi->cbLongRange->setChecked(false);
        itsUi->cbLongReference->setChecked(false);
    }

    placeInterruptTab(!eightByEight);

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

void MainWindow::build2DLabels()
{
    QWidget* page = itsUi->tab2D;
    if (QLayout* old = page->layout()) {
        while (QLayoutItem* item = old->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        delete old;
    }
    auto* grid = new QGridLayout(page);
    grid->setSpacing(2);
    const int columns = zoneColumns();
    const int rows = zoneRows();
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            auto* label = new QLabel(page);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
            grid->addWidget(label, i, j);
        }
    }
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
    if (!its3DContainer)
        return;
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
    const bool histograms = itsUi->cbLongRange->isChecked() || itsUi->cbLongReference->isChecked();
    SetTargetConfigurationCommand command(
        histograms, uint8_t(itsUi->cbRange->currentIndex()), uint32_t(itsUi->sbIterations->value()),
        uint8_t(itsUi->sbThreshold->value()), zoneRows(), zoneColumns(),
        uint8_t(itsUi->cbMapID->currentData(Qt::UserRole).toInt()), itsUi->cbEnableDescattering->isChecked(),
        itsUi->cbEnableShortRangeMode->isChecked());
    executeCommand(&command, QStringLiteral("Set target configuration."));
    writeSettingsRecord();
}

void MainWindow::setInterruptConfiguration()
{
    const int lower = itsUi->sbInterruptMinimumDistance->value();
    const int upper = itsUi->sbInterruptMaximumDistance->value();
    uint32_t mask = 0xFFFFFFFFu;
    int persistence = 0;
    if (itsInterruptMode) {
        mask = 0;
        const QList<QCheckBox*> boxes = pixelBoxes(zoneColumns());
        for (int i = 0; i < boxes.size(); ++i) {
            if (!boxes.at(i)->isChecked())
                continue;
            const int slot = itsResultsCommand.zoneSlot(uint8_t(i));
            if (slot >= 0 && slot < 32)
                mask |= 1u << slot;
        }
        persistence = itsUi->sbInterruptPersistance->value();
    }
    if (itsPlot3D) {
        itsPlot3D->setInterruptHighlight(itsInterruptMode);
        itsPlot3D->setInterruptZoneMask(mask);
        itsPlot3D->setInterruptLowerDistance(lower);
        itsPlot3D->setInterruptUpperDistance(upper);
        itsPlot3D->setInterruptPersistence(persistence);
    }
    SetInterruptConfigurationCommand command(mask, uint16_t(lower), uint16_t(upper), uint16_t(persistence));
    executeCommand(&command, QStringLiteral("Set interrupt configuration."));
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
    switch (index) {
    case 1:
        itsUi->sbIterations->setValue(50);
        break;
    case 2:
        itsUi->sbIterations->setValue(4000);
        break;
    default:
        itsUi->sbIterations->setValue(550);
        break;
    }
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

void MainWindow::on_cbPixel00_stateChanged(int)
{
    setInterruptConfiguration();
}
void MainWindow::on_cbPixel01_stateChanged(int)
{
    setInterruptConfiguration();
}
void MainWindow::on_cbPixel02_stateChanged(int)
{
    setInterruptConfiguration();
}
void MainWindow::on_cbPixel03_stateChanged(int)
{
    setInterruptConfiguration();
}
void MainWindow::on_cbPixel04_stateChanged(int)
{
    setInterruptConfiguration();
}
void MainWindow::on_cbPixel05_stateChanged(int)
{
    setInterruptConfiguration();
}
void MainWindow::on_cbPixel06_stateChanged(int)
{
    setInterruptConfiguration();
}
void MainWindow::on_cbPixel07_stateChanged(int)
{
    setInterruptConfiguration();
}
void MainWindow::on_cbPixel08_stateChanged(int)
{
    setInterruptConfiguration();
}
void MainWindow::on_cbPixel09_stateChanged(int)
{
    setInterruptConfiguration();
}
void MainWindow::on_cbPixel10_stateChanged(int)
{
    setInterruptConfiguration();
}
void MainWindow::on_cbPixel11_stateChanged(int)
{
    setInterruptConfiguration();
}
void MainWindow::on_cbPixel12_stateChanged(int)
{
    setInterruptConfiguration();
}
void MainWindow::on_cbPixel13_stateChanged(int)
{
    setInterruptConfiguration();
}
void MainWindow::on_cbPixel14_stateChanged(int)
{
    setInterruptConfiguration();
}
void MainWindow::on_cbPixel15_stateChanged(int)
{
    setInterruptConfiguration();
}
void MainWindow::on_cbPixel16_stateChanged(int)
{
    setInterruptConfiguration();
}
void MainWindow::on_cbPixel17_stateChanged(int)
{
    setInterruptConfiguration();
}

// ---------------------------------------------------------------------------
// Tabs and display settings

void MainWindow::on_tabWidget_currentChanged(int index)
{
    Ui::MainWindow* ui = itsUi;
    const bool eightByEight = zoneColumns() == 8;

    if (index != TabInterrupt || eightByEight) {
        if (itsInterruptMode) {
            itsInterruptMode = false;
            setInterruptConfiguration();
        }
    } else {
        itsInterruptMode = true;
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
    } else if (eightByEight) {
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
        ui->gbGraphHistogram->setVisible(!eightByEight);
        ui->gbHistogramDisplay->setVisible(!eightByEight);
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
        if (!eightByEight) {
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
    return itsResultsCommand;
}
