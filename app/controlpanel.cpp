// SPDX-License-Identifier: GPL-3.0-or-later
#include "controlpanel.h"
#include "ui_mainwindow.h"

#include "getserialnumbercommand.h"

#include <algorithm>

// Collects the interrupt zone check boxes by name from gbEnableInterrupts, so that entry n of
// itsZoneBoxes is box n. The saved histogram states start as long range on and long reference off;
// switchTab uses them when it returns to the main tab before either box was saved.
ControlPanel::ControlPanel(Ui::MainWindow* ui)
    : itsUi(ui),
      itsSavedLongRangeState(Qt::Checked),
      itsSavedLongReferenceState(Qt::Unchecked)
{
    // Names are padded to two digits: box 3 is looked up as "cbPixel03" and box 12 as "cbPixel12".
    for (int box = 0; box < ZoneMode::MaxZoneBoxes; ++box)
        itsZoneBoxes << itsUi->gbEnableInterrupts->findChild<QCheckBox*>(
            QStringLiteral("cbPixel%1").arg(box, 2, 10, QLatin1Char('0')));
}

const ZoneMode& ControlPanel::zoneMode() const
{
    // The mode is looked up by the text the combo box shows, which offerZoneModes filled from
    // ZoneMode text.
    return ZoneMode::fromText(itsUi->cbPixels->currentText());
}

SensorSettings ControlPanel::sensorSettings() const
{
    SensorSettings settings;
    settings.zoneModeText = itsUi->cbPixels->currentText();
    settings.iterations = itsUi->sbIterations->value();
    settings.threshold = itsUi->sbThreshold->value();
    // The id is the item data that applyZoneMode stored with each map entry, cut to eight bits.
    // With no map offered, the invalid current data converts to 0.
    settings.spadMapId = uint8_t(itsUi->cbMapID->currentData(Qt::UserRole).toInt());
    settings.rangeIndex = itsUi->cbRange->currentIndex();
    settings.rangeText = itsUi->cbRange->currentText();
    // Both boxes are cleared by applyZoneMode and switchTab when the mode has no histograms, or
    // away from the main tab when not logging, so this flag is then false.
    settings.histograms = itsUi->cbLongRange->isChecked() || itsUi->cbLongReference->isChecked();
    settings.descattering = itsUi->cbEnableDescattering->isChecked();
    settings.shortRange = itsUi->cbEnableShortRangeMode->isChecked();
    return settings;
}

// Builds on sensorSettings and adds what only the cycle needs. The long-range flag is read
// separately from the combined histograms flag, and calibration histograms follow the caller's
// logging state.
MeasurementCycle::Options ControlPanel::cycleOptions(bool logging) const
{
    MeasurementCycle::Options options;
    options.settings = sensorSettings();
    options.longRange = itsUi->cbLongRange->isChecked();
    options.calibrationHistograms = logging;
    options.statistics = itsUi->cbLogStatisticalData->isChecked();
    return options;
}

InterruptSettings ControlPanel::interruptSettings(bool interruptMode, const MeasurementCycle& cycle) const
{
    InterruptSettings settings;
    // The distance bounds are filled in every mode. The zone mask and persistence are set only in
    // interrupt mode and otherwise keep their InterruptSettings defaults.
    settings.lowerDistance = itsUi->sbInterruptMinimumDistance->value();
    settings.upperDistance = itsUi->sbInterruptMaximumDistance->value();
    if (interruptMode) {
        QVector<bool> enabled;
        // One flag per box of the current zone mode, in box order; the cycle turns the flags into
        // its zone mask.
        for (QCheckBox* box : zoneBoxes(zoneMode().columns))
            enabled << box->isChecked();
        settings.zoneMask = cycle.interruptZoneMask(enabled);
        settings.persistence = itsUi->sbInterruptPersistance->value();
    }
    return settings;
}

ZoneGridView::Settings ControlPanel::gridSettings() const
{
    ZoneGridView::Settings settings;
    settings.minimumDistance = itsUi->sbMinimumDistance2D->value();
    settings.maximumDistance = itsUi->sbMaximumDistance2D->value();
    // The same threshold spin box feeds sensorSettings, so the grid and the sensor use one
    // threshold.
    settings.threshold = itsUi->sbThreshold->value();
    settings.secondObject = itsUi->cbSecondObjectData->isChecked();
    settings.colourMode = itsUi->cbColorMode->isChecked();
    return settings;
}

QList<QCheckBox*> ControlPanel::zoneBoxes(int mode) const
{
    // 1 and 2 are no zone modes of these sensors; they keep their box counts
    // for callers that pass them.
    const int count = mode == 1 ? 1 : mode == 2 ? 8 : ZoneMode::fromColumns(mode).zoneBoxes;
    return itsZoneBoxes.mid(0, count);
}

ConfigurationStore::Widgets ControlPanel::configurationWidgets() const
{
    Ui::MainWindow* ui = itsUi;
    ConfigurationStore::Widgets widgets;
    widgets.comboBoxes = {ui->cbPixels, ui->cbRange, ui->cbIterationSelector, ui->cbMeasurementZone};
    widgets.spinBoxes = {ui->sbIterations,
                         ui->sbThreshold,
                         ui->sbHistogramYAxis,
                         ui->sbInterruptMinimumDistance,
                         ui->sbInterruptMaximumDistance,
                         ui->sbInterruptPersistance,
                         ui->sbSamples,
                         ui->sbMaximumDistance,
                         ui->sbMinimumDistance2D,
                         ui->sbMaximumDistance2D};
    widgets.checkBoxes = {ui->cbContinuousMode,
                          ui->cbSaveData,
                          ui->cbLongRange,
                          ui->cbLongReference,
                          ui->cbLegendHistogram,
                          ui->cbAutoScaleHistogramYAxis,
                          ui->cbLogarithmicHistogramYAxis,
                          ui->cbEnableDescattering,
                          ui->cbEnableShortRangeMode,
                          ui->cb3DShowZones,
                          ui->cb3DShowObjectCenter,
                          ui->cbConfidenceMode,
                          ui->cbSecondObjectData,
                          ui->cbColorMode};
    // The zone boxes come after the named check boxes, so they are stored and applied last among
    // the check boxes.
    widgets.checkBoxes += itsZoneBoxes;
    widgets.dataFile = ui->leDataFile;
    // Disabled while an automation client logs: a load must not start another log file then.
    widgets.keptWhileDisabled = {ui->cbSaveData};
    return widgets;
}

void ControlPanel::offerZoneModes(int deviceType, bool fullGrid)
{
    // With signals blocked, clearing and refilling does not report index changes, so no zone mode
    // is applied. The first mode offered ends up selected.
    const QSignalBlocker blocker(itsUi->cbPixels);
    itsUi->cbPixels->clear();
    for (const ZoneMode* mode : ZoneMode::all()) {
        if (mode->isOfferedFor(deviceType, fullGrid))
            itsUi->cbPixels->addItem(QString::fromLatin1(mode->text));
    }
}

void ControlPanel::showIdentification(const GetSerialNumberCommand& identification)
{
    itsUi->lbSerialNumber->setText(QStringLiteral("Serial #") + identification.serialNumber());
    itsUi->lbApp0Revision->setText(QStringLiteral("App0 Rev. ") + identification.applicationVersion());
    itsUi->lbDriverRevision->setText(QStringLiteral("Drv. Rev. ") + identification.hostDriverVersion());
    itsUi->lbChipInfo->setText(QStringLiteral("Chip Revision: ") + identification.chipRevision());
    itsUi->lbEVMVersion->setText(QStringLiteral("EVM ") + identification.evmVersion());
}

// Resets the read-outs to the state with no module: zone modes of an unknown device, an empty SPAD
// map list, dashes in the identification labels, and the short range box hidden. The zone mode is
// not applied here.
void ControlPanel::forgetModule()
{
    offerZoneModes(GetSerialNumberCommand::UnknownDevice, false);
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

void ControlPanel::applyZoneMode(const ZoneMode& mode)
{
    // The boxes are set quietly: the interrupt configuration follows the tab.
    for (QCheckBox* box : qAsConst(itsZoneBoxes)) {
        // Each box's signals stay blocked while all boxes are disabled and unchecked and the
        // mode's boxes are then enabled and checked. The blocking ends only after both passes.
        box->blockSignals(true);
        box->setEnabled(false);
        box->setChecked(false);
    }
    for (QCheckBox* box : zoneBoxes(mode.columns)) {
        box->setEnabled(true);
        box->setChecked(true);
    }
    for (QCheckBox* box : qAsConst(itsZoneBoxes))
        box->blockSignals(false);

    // This box is not blocked, so the clearing and refilling are reported to its listeners.
    itsUi->cbMeasurementZone->clear();
    for (int zone = 1; zone <= mode.zones(); ++zone)
        itsUi->cbMeasurementZone->addItem(QString::number(zone));
    // The default is an index: defaultZone 0 selects zone "1".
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
        // The target configuration follows once for the whole zone mode.
        const QSignalBlocker blocker(itsUi->sbIterations);
        // The minimum is set before any value. The spin box clamps its current value and later
        // values to it, so a preset below the minimum becomes the minimum.
        itsUi->sbIterations->setMinimum(mode.minimumIterations);
        if (mode.iterationPresets)
            applyIterationPreset(itsUi->cbIterationSelector->currentIndex());
        else
            itsUi->sbIterations->setValue(mode.minimumIterations);
        // Called directly because the blocked spin box does not report the new iteration count.
        showFrameRate();
    }
    itsUi->lbMode->setVisible(mode.iterationPresets);
    itsUi->cbIterationSelector->setVisible(mode.iterationPresets);

    itsUi->tabHistograms->setVisible(mode.histograms);
    // A mode without histograms also clears both boxes, so sensorSettings asks for none.
    if (!mode.histograms) {
        itsUi->cbLongRange->setChecked(false);
        itsUi->cbLongReference->setChecked(false);
    }
}

void ControlPanel::applyIterationPreset(int index)
{
    {
        const QSignalBlocker blocker(itsUi->sbThreshold);
        // Set quietly so the threshold change is not reported on its own.
        itsUi->sbThreshold->setValue(6);
    }
    // "Default", "Low Power", "High Performance".
    const int iterations[] = {550, 50, 4000};
    // Index 1 gives 50 and index 2 gives 4000. Any other index, including 0 or -1, gives 550. The
    // iterations spin box is not blocked here, so its change is reported unless the caller blocks
    // it, as applyZoneMode does.
    itsUi->sbIterations->setValue(index == 1 || index == 2 ? iterations[index] : iterations[0]);
}

void ControlPanel::showFrameRate()
{
    // The rate comes from the iteration count alone and is shown with one decimal, for example
    // "12.5 fps".
    const float fps = ZoneMode::framesPerSecond(itsUi->sbIterations->value());
    itsUi->lbFrameRate->setText(QString::number(fps, 'f', 1) + QStringLiteral(" fps"));
}

void ControlPanel::switchTab(int previousTab, int tab, const ZoneMode& mode)
{
    Ui::MainWindow* ui = itsUi;
    // Saved only when the main tab is left, so the choice made there comes back on return.
    if (previousTab == TabMain) {
        itsSavedLongRangeState = ui->cbLongRange->checkState();
        itsSavedLongReferenceState = ui->cbLongReference->checkState();
    }
    if (tab != TabMain) {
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

    // The controls are shown and every group is hidden first; each case below then shows only its
    // own groups.
    ui->widgetControls->show();
    for (QWidget* group :
         {static_cast<QWidget*>(ui->gbInformation), static_cast<QWidget*>(ui->gbHistogramDisplay),
          static_cast<QWidget*>(ui->gbGraphHistogram), static_cast<QWidget*>(ui->gbMeasurementZone),
          static_cast<QWidget*>(ui->gbInterruptControl), static_cast<QWidget*>(ui->gbEnableInterrupts),
          static_cast<QWidget*>(ui->gb3D), static_cast<QWidget*>(ui->gb2D),
          static_cast<QWidget*>(ui->sbMaximumDistanceBarChart), static_cast<QWidget*>(ui->lMaximumDistanceBarChart)})
        group->hide();

    // Index 3 counts as the interrupt page only when the zone mode has that tab. Otherwise it is
    // the page without controls.
    const bool interruptTab = tab == TabInterrupt && mode.interruptTab;
    switch (tab) {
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
        // Shown again here because the interrupt page hides it.
        ui->cbConfidenceMode->show();
        break;
    default:
        if (interruptTab) {
            ui->gb3D->show();
            ui->gbInterruptControl->show();
            ui->gbEnableInterrupts->show();
        } else {
            // A page without controls (in the 8 x 8 mode the interrupt tab's place).
            ui->cbContinuousMode->setChecked(false);
            ui->widgetControls->hide();
        }
        if (tab == TabInterrupt) {
            ui->cbConfidenceMode->setChecked(false);
            ui->cbConfidenceMode->hide();
        }
        break;
    }
}

// Both boxes are blocked while the values are swapped. For example, minimum 300 and maximum 100
// become minimum 100 and maximum 300, with no change reported.
void ControlPanel::orderGradientEnds()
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

namespace {
// For example, index 7 with three items selects item 2. A negative index passes through unchanged.
void selectClamped(QComboBox* box, int index)
{
    if (box->count() > 0)
        box->setCurrentIndex(std::min(index, box->count() - 1));
}
} // namespace

void ControlPanel::selectZoneMode(int index)
{
    selectClamped(itsUi->cbPixels, index);
}

void ControlPanel::selectSpadMap(int index)
{
    selectClamped(itsUi->cbMapID, index);
}

void ControlPanel::switchHistograms(uint8_t operation)
{
    // For example, operation 3 checks both boxes, 1 checks only the long reference box, and 0
    // clears both.
    itsUi->cbLongReference->setChecked((operation & 1u) != 0);
    itsUi->cbLongRange->setChecked((operation & 2u) != 0);
}

void ControlPanel::showConfidenceMode(bool confidenceMode)
{
    // The object centre box is unchecked in both states. The zones box is checked only outside
    // confidence mode, and all four controls are usable only outside it.
    itsUi->cb3DShowObjectCenter->setChecked(false);
    itsUi->cb3DShowZones->setChecked(!confidenceMode);
    for (QWidget* control :
         {static_cast<QWidget*>(itsUi->cb3DShowZones), static_cast<QWidget*>(itsUi->cb3DShowObjectCenter),
          static_cast<QWidget*>(itsUi->sbMaximumDistance), static_cast<QWidget*>(itsUi->lbMaximumDistance)})
        control->setEnabled(!confidenceMode);
}

void ControlPanel::showRange(int maximumDistance)
{
    itsUi->sbMaximumDistance->setValue(maximumDistance);
    // The same maximum goes to the 3D view and to the interrupt view.
    itsUi->sbInterruptMaximumDistance->setValue(maximumDistance);
}

void ControlPanel::placeInterruptTab(bool present)
{
    // Decided by the tab's presence rather than by the tab count, so that
    // pages added after it do not change the rule.
    QTabWidget* tabs = itsUi->tabWidget;
    // An index of -1 means the tab is absent. Each branch acts only on a change, so repeated calls
    // leave the tab widget as it is.
    const int index = tabs->indexOf(itsUi->tabInterrupt);
    if (!present && index >= 0)
        tabs->removeTab(index);
    else if (present && index < 0)
        tabs->insertTab(tabs->indexOf(itsUi->tab3D) + 1, itsUi->tabInterrupt, QObject::tr("Interrupt"));
}

void ControlPanel::move3DView(QWidget* container, bool toInterruptTab)
{
    QBoxLayout* from = toInterruptTab ? itsUi->layout3DBars : itsUi->layout3DBarsInterrupt;
    QBoxLayout* to = toInterruptTab ? itsUi->layout3DBarsInterrupt : itsUi->layout3DBars;
    // Already in the target layout: returning here keeps repeated calls from moving it again.
    if (to->indexOf(container) >= 0)
        return;
    from->removeWidget(container);
    to->addWidget(container);
    container->show();
}

int ControlPanel::startSequence()
{
    // Continuous mode is switched off, and it stays hidden with the start button and sample count
    // until showSequenceControls.
    itsUi->cbContinuousMode->setChecked(false);
    const int samples = itsUi->sbSamples->value();
    // The bar counts from 0 up to the sample count, one step per advanceSequence call.
    itsUi->pbarSequence->setMaximum(samples);
    itsUi->pbarSequence->setValue(0);
    itsUi->pbarSequence->show();
    itsUi->pbSequence->hide();
    itsUi->sbSamples->hide();
    itsUi->cbContinuousMode->hide();
    return samples;
}

void ControlPanel::advanceSequence()
{
    itsUi->pbarSequence->setValue(itsUi->pbarSequence->value() + 1);
}

void ControlPanel::showSequenceControls()
{
    itsUi->cbContinuousMode->show();
    itsUi->pbSequence->show();
    itsUi->sbSamples->show();
    itsUi->pbarSequence->hide();
}
