// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DEVICESTATUSBAR_H
#define DEVICESTATUSBAR_H

#include <QWidget>

#include <memory>

class KelStatusField;
class QLabel;

namespace KelCore {
namespace Communication {
class NodeStateManager;
}
} // namespace KelCore

namespace Ui {
class DeviceStatusBar;
}

// The row of status fields in the main window's status bar: the two EVM
// channels, the register loopback (never shown), the automation client, the
// sensor variant and the link's health (new frames per second, link time per
// cycle, failed exchanges in the last minute).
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

    // The program's states of the automation and device type fields, and the
    // channels' fields following the two stream nodes.
    void setUpFields(KelCore::Communication::NodeStateManager* controlStream,
                     KelCore::Communication::NodeStateManager* moduleStream);
    // The channels' fields let go of their nodes (before those go away).
    void releaseStateManagers();
    // The identification's device type (1 to 3 the sensor variants), as read.
    void showDeviceType(int deviceType);
    // "-": no module.
    void showNoModule();
    // "Automation On" while a client is connected; hidden otherwise.
    void showAutomationClient(bool connected);

    // The windows the link figures are taken over, for their tool tips.
    void setUpLinkHealth(qint64 rateWindowMs, qint64 failureWindowMs);
    // linkMsPerCycle < 0: no cycle ran lately. Labels change only when their text does.
    void showLinkHealth(double framesPerSecond, double linkMsPerCycle, int failedExchanges);
    QLabel* frameRateLabel() const;
    QLabel* cycleTimeLabel() const;
    QLabel* failuresLabel() const;

private:
    std::unique_ptr<Ui::DeviceStatusBar> itsUi;
};

#endif
