// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicestatusbar.h"

#include "controls/kelstatusfield.h"
#include "ui_devicestatusbar.h"

#include <QLabel>

DeviceStatusBar::DeviceStatusBar(QWidget* parent)
    : QWidget(parent),
      itsUi(new Ui::DeviceStatusBar)
{
    // setupUi creates the form's widgets as children of this widget. The accessors below hand out
    // pointers to them without giving up ownership.
    itsUi->setupUi(this);
    // The loopback field is never shown again in this class. The automation field is shown only by
    // showAutomationClient, while a client is connected.
    itsUi->sfRegLoopback->hide();
    itsUi->sfAutomationStatus->hide();
}

DeviceStatusBar::~DeviceStatusBar() = default;

KelStatusField* DeviceStatusBar::controlHidField() const
{
    return itsUi->sfControlHID;
}

KelStatusField* DeviceStatusBar::moduleHidField() const
{
    return itsUi->sfModuleHID;
}

KelStatusField* DeviceStatusBar::registerLoopbackField() const
{
    return itsUi->sfRegLoopback;
}

KelStatusField* DeviceStatusBar::automationStatusField() const
{
    return itsUi->sfAutomationStatus;
}

KelStatusField* DeviceStatusBar::deviceTypeField() const
{
    return itsUi->sfDeviceType;
}

namespace {
// Entries of the device type field: 1 to 3 the variants, then "-" for none.
constexpr int NoDeviceType = 4;
// Entries of the automation field.
constexpr int AutomationLocalState = 1;
constexpr int AutomationOnState = 2;
} // namespace

void DeviceStatusBar::setUpFields(KelCore::Communication::NodeStateManager* controlStream,
                                  KelCore::Communication::NodeStateManager* moduleStream)
{
    // The append order fixes the state number each entry gets. AutomationLocalState,
    // AutomationOnState, NoDeviceType and showDeviceType all assume this order: Local before
    // Automation On, and the three variants before "-".
    KelStatusField* automation = itsUi->sfAutomationStatus;
    automation->states().append(KelStatusField::makeState(KelStatusField::Green, QStringLiteral("Local")));
    automation->states().append(KelStatusField::makeState(KelStatusField::Blue, QStringLiteral("Automation On")));
    KelStatusField* deviceType = itsUi->sfDeviceType;
    for (const char* variant : {"NimbusA", "NimbusB", "NimbusC"})
        deviceType->states().append(KelStatusField::makeState(KelStatusField::Green, QString::fromLatin1(variant)));
    deviceType->states().append(KelStatusField::makeState(KelStatusField::DarkGrey, QStringLiteral("-")));
    // From here on, the two channel fields follow their nodes until releaseStateManagers is
    // called.
    itsUi->sfControlHID->setStateManager(controlStream);
    itsUi->sfModuleHID->setStateManager(moduleStream);
}

void DeviceStatusBar::releaseStateManagers()
{
    // After this, the channel fields no longer refer to the nodes, so the nodes may be destroyed.
    itsUi->sfModuleHID->releaseStateManager();
    itsUi->sfControlHID->releaseStateManager();
}

void DeviceStatusBar::showDeviceType(int deviceType)
{
    // The identification's value is used directly as the state number. Variant 2 therefore shows
    // the second variant appended in setUpFields.
    itsUi->sfDeviceType->setState(deviceType);
}

void DeviceStatusBar::showNoModule()
{
    itsUi->sfDeviceType->setState(NoDeviceType);
}

void DeviceStatusBar::showAutomationClient(bool connected)
{
    // The state is set even when the field is hidden, so it reads Local rather than a stale
    // Automation On if it is shown later.
    itsUi->sfAutomationStatus->setState(connected ? AutomationOnState : AutomationLocalState);
    itsUi->sfAutomationStatus->setVisible(connected);
}

void DeviceStatusBar::setUpLinkHealth(qint64 rateWindowMs, qint64 failureWindowMs)
{
    // The windows appear in seconds in QString::number's shortest form: 60000 ms gives "60" and
    // 2500 ms gives "2.5".
    const QString rateWindow = QString::number(double(rateWindowMs) / 1000.0);
    const QString failureWindow = QString::number(double(failureWindowMs) / 1000.0);
    // The rate window serves both the frame rate and the cycle time tips. The failure window
    // serves only the failures tip.
    itsUi->lbLinkFrameRate->setToolTip(
        tr("New frames per second: how often the sensor delivered a frame it had measured anew, from the "
           "frames of the last %1 s. A repeated frame and a failed cycle do not count, so this is the rate "
           "you actually measure at, whatever the timer asks for.")
            .arg(rateWindow));
    itsUi->lbLinkCycleTime->setToolTip(
        tr("Link time per cycle: how long the exchanges with the module took per measurement cycle (results, "
           "histograms, statistics), the mean of the cycles of the last %1 s. Close to the timer's interval, "
           "the link limits the frame rate. \"-\": no cycle ran.")
            .arg(rateWindow));
    itsUi->lbLinkFailures->setToolTip(
        tr("Failed exchanges in the last %1 s: commands the module did not answer, answered wrongly or "
           "refused. The log window has each one.")
            .arg(failureWindow));
}

void DeviceStatusBar::showLinkHealth(double framesPerSecond, double linkMsPerCycle, int failedExchanges)
{
    // One decimal each: 24.96 fps gives "25.0 fps", and a cycle time of 12.34 gives "12.3
    // ms/cycle".
    const QString rate = QString::number(framesPerSecond, 'f', 1) + QStringLiteral(" fps");
    // A negative cycle time becomes "- ms/cycle", matching the tool tip's "-: no cycle ran".
    const QString cycle = (linkMsPerCycle >= 0.0 ? QString::number(linkMsPerCycle, 'f', 1) : QStringLiteral("-"))
                          + QStringLiteral(" ms/cycle");
    const QString failures = QString::number(failedExchanges) + QStringLiteral(" failed/min");
    if (itsUi->lbLinkFrameRate->text() != rate)
        itsUi->lbLinkFrameRate->setText(rate);
    if (itsUi->lbLinkCycleTime->text() != cycle)
        itsUi->lbLinkCycleTime->setText(cycle);
    // The colour changes only when the text does. That is enough, because the text carries the
    // count and the colour depends only on whether the count is above zero.
    if (itsUi->lbLinkFailures->text() != failures) {
        itsUi->lbLinkFailures->setText(failures);
        // Failures should catch the eye; none should not.
        itsUi->lbLinkFailures->setStyleSheet(failedExchanges > 0 ? QStringLiteral("color: #C00000;") : QString());
    }
}

// These three getters return the form's labels, which the form keeps owning.
QLabel* DeviceStatusBar::frameRateLabel() const
{
    return itsUi->lbLinkFrameRate;
}

QLabel* DeviceStatusBar::cycleTimeLabel() const
{
    return itsUi->lbLinkCycleTime;
}

QLabel* DeviceStatusBar::failuresLabel() const
{
    return itsUi->lbLinkFailures;
}
