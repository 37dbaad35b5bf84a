// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STARTUP_H
#define STARTUP_H

#include "programoptions.h"

namespace KelGui {
class KelApplication;
}

// The program's life after the application object exists: the splash screen
// while the main window is built, the window with its icon, the event loop.
class Startup
{
public:
    // Returns the event loop's result, 0 after the "Application crashed"
    // box. The main window is gone when it returns.
    static int run(KelGui::KelApplication& application);
    // The same with the command line's options. With another instance
    // running it only shows the "Instance Detection" box and returns 0: no
    // splash screen, no window, no access to the module.
    static int run(KelGui::KelApplication& application, bool anotherInstanceRunning, const ProgramOptions& options);

    // "Another instance of this GUI is already running. Exiting."
    static void refuseSecondInstance();
};

#endif // STARTUP_H
