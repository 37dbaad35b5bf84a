#ifndef STARTUP_H
#define STARTUP_H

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
};

#endif // STARTUP_H
