// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolwindows.h"

#include "controls/aboutdialog.h"
#include "registerswindow.h"
#include "tracewindow.h"
#include "windowhelper.h"

ToolWindows::ToolWindows(ControlLogic* logic)
    : itsLogic(logic)
{
}

// The Registers and Trace windows hand the stack a register map and use its
// tracers: they go before the control logic, which outlives this.
ToolWindows::~ToolWindows() = default;

void ToolWindows::showAbout()
{
    if (!itsAbout)
        itsAbout = std::make_unique<KelGui::Controls::AboutDialog>(nullptr);
    KelGui::showInFront(itsAbout.get());
}

void ToolWindows::showRegisters()
{
    if (!itsRegisters)
        itsRegisters = std::make_unique<RegistersWindow>(itsLogic, nullptr);
    if (!itsRegisters->registerSet())
        itsRegisters->loadMap(QString::fromLatin1(RegistersWindow::BuiltInMap));
    KelGui::showInFront(itsRegisters.get());
}

void ToolWindows::showTelegramTrace()
{
    if (!itsTrace)
        itsTrace = std::make_unique<TraceWindow>(itsLogic, nullptr);
    KelGui::showInFront(itsTrace.get());
}

void ToolWindows::registerChannelOpened()
{
    if (itsRegisters)
        itsRegisters->channelOpened();
}

void ToolWindows::registerChannelClosed()
{
    if (itsRegisters)
        itsRegisters->channelClosed();
}
