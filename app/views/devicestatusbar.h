// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DEVICESTATUSBAR_H
#define DEVICESTATUSBAR_H

#include <QWidget>

#include <memory>

class KelStatusField;

namespace Ui {
class DeviceStatusBar;
}

// The row of status fields in the main window's status bar: the two EVM
// channels, the register loopback (never shown), the automation client and
// the sensor variant.
class DeviceStatusBar : public QWidget
{
    Q_OBJECT

public:
    explicit DeviceStatusBar(QWidget* parent = nullptr);
    ~DeviceStatusBar() override;

    KelStatusField* controlHidField() const;
    KelStatusField* moduleHidField() const;
    KelStatusField* registerLoopbackField() const;
    KelStatusField* automationStatusField() const;
    KelStatusField* deviceTypeField() const;

private:
    std::unique_ptr<Ui::DeviceStatusBar> itsUi;
};

#endif
