// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_KELAPPLICATION_H
#define KELGUI_KELAPPLICATION_H

#include <QApplication>
#include <QMutex>

#include <atomic>
#include <exception>
#include <string>

namespace KelGui {

// The application object of the program. An exception that escapes from a
// slot or an event handler does not abort the process: it ends the event loop,
// and exec() then reports it in the "Application crashed" box (its text is
// also put on the clipboard and written to standard error) and returns 0.
//
//   KelGui::KelApplication application(argc, argv, 0);
//   ... create and show the main window ...
//   return application.exec();
class KelApplication : public QApplication
{
public:
    // reserveBytes: memory held back and released first thing on a crash, so
    // that the message box can still be built when memory ran out.
    KelApplication(int& argc, char** argv, int reserveBytes);
    ~KelApplication() override;

    KelApplication(const KelApplication&) = delete;
    KelApplication& operator=(const KelApplication&) = delete;

    bool notify(QObject* receiver, QEvent* event) override;

    // Replaces QApplication::exec(): runs the event loop and reports an
    // exception that ended it (or one caught before it started). Result: the
    // event loop's, or 0 after a crash.
    int exec();

    // Shows the crash message. Virtual so a program can report differently.
    virtual void handleCrash(const std::string& message);

    // The box's text for a crash message (read as UTF-8).
    static QString crashText(const std::string& message);

protected:
    // Runs the event loop; QApplication::exec() unless overridden.
    virtual int runEventLoop();

private:
    void recordException(std::exception_ptr exception);
    static void ignoreWhileReporting(const char* message);

    QMutex itsPendingMutex;
    std::exception_ptr itsPendingException;
    // While the crash box is up, a further exception must not end its event
    // loop (the box would vanish unread).
    std::atomic<bool> itsReporting;
    void* itsMemoryReserve;
};

} // namespace KelGui

#endif
