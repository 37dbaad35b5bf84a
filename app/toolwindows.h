// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TOOLWINDOWS_H
#define TOOLWINDOWS_H

#include <memory>

class ControlLogic;
class RegistersWindow;
class TraceWindow;

namespace KelGui {
namespace Controls {
class AboutDialog;
}
} // namespace KelGui

// The windows the menu opens beside the main window: the About dialog, the
// Registers window and the Telegram Trace window, each made on first use and
// kept (hidden) when closed.
class ToolWindows
{
public:
    explicit ToolWindows(ControlLogic* logic);
    ~ToolWindows();

    void showAbout();
    // With the built-in register map, again when a close took it out of the stack.
    void showRegisters();
    void showTelegramTrace();

    // The register channel went up or down: only an open Registers window
    // has controls to connect.
    void registerChannelOpened();
    void registerChannelClosed();

    // Null before first use.
    RegistersWindow* registers() const { return itsRegisters.get(); }
    TraceWindow* telegramTrace() const { return itsTrace.get(); }

private:
    ControlLogic* itsLogic;
    std::unique_ptr<KelGui::Controls::AboutDialog> itsAbout;
    std::unique_ptr<RegistersWindow> itsRegisters;
    std::unique_ptr<TraceWindow> itsTrace;
};

#endif
