// SPDX-License-Identifier: GPL-3.0-or-later
#include "tracewindow.h"

#include "Tracing/tracer.h"
#include "Tracing/traceviewer.h"
#include "controllogic.h"
#include "tracepanel.h"

#include <QTabWidget>
#include <QVBoxLayout>

// The module stream's panel gets replay and the control stream's does not. Both panels are
// children of this window, so they are deleted with it.
TraceWindow::TraceWindow(ControlLogic* logic, QWidget* parent)
    : QWidget(parent, Qt::Window),
      itsLogic(logic),
      itsModulePanel(new TracePanel(logic->moduleTracer(), true, this)),
      itsControlPanel(new TracePanel(logic->controlTracer(), false, this))
{
    setObjectName(QStringLiteral("TraceWindow"));
    // A tool beside the main window: closing the main window ends the program even while this one shows.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(tr("Telegram Trace"));
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabTraceStreams"));
    itsModulePanel->setObjectName(QStringLiteral("moduleTrace"));
    itsControlPanel->setObjectName(QStringLiteral("controlTrace"));
    tabs->addTab(itsModulePanel, tr("Module Stream"));
    tabs->addTab(itsControlPanel, tr("Control Stream"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    resize(820, 560);
}

TraceWindow::~TraceWindow()
{
    // Switched off here as well, so that the tracers' viewers stop collecting telegrams once the
    // window is gone, even when it was destroyed while it was showing.
    setViewersEnabled(false);
}

void TraceWindow::showEvent(QShowEvent* event)
{
    // Switched on before the base class shows the window, so the tables fill from the first
    // telegram on.
    setViewersEnabled(true);
    QWidget::showEvent(event);
}

void TraceWindow::hideEvent(QHideEvent* event)
{
    setViewersEnabled(false);
    QWidget::hideEvent(event);
}

void TraceWindow::setViewersEnabled(bool enabled)
{
    // Only the viewers are switched, the feed of the tables. A recording in a panel depends on the
    // tracer, not on this flag.
    itsLogic->moduleTracer()->viewer()->setEnabled(enabled);
    itsLogic->controlTracer()->viewer()->setEnabled(enabled);
}
