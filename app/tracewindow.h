// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TRACEWINDOW_H
#define TRACEWINDOW_H

#include <QWidget>

class ControlLogic;
class TracePanel;

// The "Telegram Trace" window: a page per stream of the control logic's
// stack (module stream first; replay only there, since a trace of the
// sensor's commands is what users replay). The viewers record telegrams only
// while the window shows, so that an idle program builds none; recordings
// go on when it is hidden.
class TraceWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TraceWindow(ControlLogic* logic, QWidget* parent = nullptr);
    ~TraceWindow() override;

    TracePanel* modulePanel() const { return itsModulePanel; }
    TracePanel* controlPanel() const { return itsControlPanel; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setViewersEnabled(bool enabled);

    ControlLogic* itsLogic;
    TracePanel* itsModulePanel;
    TracePanel* itsControlPanel;
};

#endif // TRACEWINDOW_H
