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
