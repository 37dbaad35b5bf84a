// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicestatusbar.h"

#include "controls/kelstatusfield.h"
#include "ui_devicestatusbar.h"

DeviceStatusBar::DeviceStatusBar(QWidget* parent)
    : QWidget(parent),
      itsUi(new Ui::DeviceStatusBar)
{
    itsUi->setupUi(this);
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
    KelStatusField* automation = itsUi->sfAutomationStatus;
    automation->states().append(KelStatusField::makeState(KelStatusField::Green, QStringLiteral("Local")));
    automation->states().append(KelStatusField::makeState(KelStatusField::Blue, QStringLiteral("Automation On")));
    KelStatusField* deviceType = itsUi->sfDeviceType;
    for (const char* variant : {"NimbusA", "NimbusB", "NimbusC"})
        deviceType->states().append(KelStatusField::makeState(KelStatusField::Green, QString::fromLatin1(variant)));
    deviceType->states().append(KelStatusField::makeState(KelStatusField::DarkGrey, QStringLiteral("-")));
    itsUi->sfControlHID->setStateManager(controlStream);
    itsUi->sfModuleHID->setStateManager(moduleStream);
}

void DeviceStatusBar::releaseStateManagers()
{
    itsUi->sfModuleHID->releaseStateManager();
    itsUi->sfControlHID->releaseStateManager();
}

void DeviceStatusBar::showDeviceType(int deviceType)
{
    itsUi->sfDeviceType->setState(deviceType);
}

void DeviceStatusBar::showNoModule()
{
    itsUi->sfDeviceType->setState(NoDeviceType);
}

void DeviceStatusBar::showAutomationClient(bool connected)
{
    itsUi->sfAutomationStatus->setState(connected ? AutomationOnState : AutomationLocalState);
    itsUi->sfAutomationStatus->setVisible(connected);
}
