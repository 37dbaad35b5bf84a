// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelapplication.h"

#include "windowhelper.h"

#include <QClipboard>
#include <QMessageBox>
#include <QMutexLocker>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace KelGui {

KelApplication::KelApplication(int& argc, char** argv, int reserveBytes)
    : QApplication(argc, argv, QT_VERSION),
      itsPendingException(),
      itsReporting(false),
      itsMemoryReserve(nullptr)
{
    if (reserveBytes > 0) {
        itsMemoryReserve = std::malloc(static_cast<size_t>(reserveBytes));
        // Touch the pages: an untouched block is only address space, and
        // freeing it would give the crash handler nothing.
        if (itsMemoryReserve)
            std::memset(itsMemoryReserve, 0, static_cast<size_t>(reserveBytes));
    }
    installFontFallbacks();
}

KelApplication::~KelApplication()
{
    std::free(itsMemoryReserve);
}

bool KelApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& exception) {
        if (itsReporting)
            ignoreWhileReporting(exception.what());
        else
            recordException(std::current_exception());
    } catch (...) {
        if (itsReporting)
            ignoreWhileReporting("An unknown exception occurred.");
        else
            recordException(std::current_exception());
    }
    return false;
}

void KelApplication::ignoreWhileReporting(const char* message)
{
    std::fprintf(stderr, "Exception while reporting a crash, ignored: %s\n", message);
    std::fflush(stderr);
}

void KelApplication::recordException(std::exception_ptr exception)
{
    {
        QMutexLocker lock(&itsPendingMutex);
        // The first exception is the cause; later ones are its consequences.
        if (!itsPendingException)
            itsPendingException = exception;
    }
    if (QThread::currentThread() == thread()) {
        QCoreApplication::exit(0);
    } else {
        // exit() touches the main thread's event loops; ask that thread to do it.
        QMetaObject::invokeMethod(
            this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
}

int KelApplication::exec()
{
    bool pendingBefore = false;
    {
        QMutexLocker lock(&itsPendingMutex);
        pendingBefore = bool(itsPendingException);
    }
    // An exception from an event processed before the loop (while the main
    // window was built) asked for an end that the loop would not see: it
    // starts by clearing that request. Ask again once it runs.
    if (pendingBefore)
        QMetaObject::invokeMethod(
            this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    const int result = runEventLoop();
    std::exception_ptr pending;
    {
        QMutexLocker lock(&itsPendingMutex);
        pending = itsPendingException;
        itsPendingException = nullptr;
    }
    if (!pending)
        return result;
    struct Reporting
    {
        std::atomic<bool>& flag;
        explicit Reporting(std::atomic<bool>& f)
            : flag(f)
        {
            flag = true;
        }
        ~Reporting() { flag = false; }
    } reporting(itsReporting);
    try {
        std::rethrow_exception(pending);
    } catch (const std::exception& exception) {
        handleCrash(exception.what());
    } catch (...) {
        handleCrash("An unknown exception occurred.");
    }
    return 0;
}

int KelApplication::runEventLoop()
{
    return QApplication::exec();
}

QString KelApplication::crashText(const std::string& message)
{
    return QStringLiteral("Sorry for the inconvenience, but the application crashed because of an unhandled "
                          "error.\nError message:\n%1")
        .arg(QString::fromUtf8(message.data(), int(message.size())));
}

void KelApplication::handleCrash(const std::string& message)
{
    std::free(itsMemoryReserve);
    itsMemoryReserve = nullptr;

    const QString text = crashText(message);
    // A lab machine runs the program unattended: leave the reason in its log too.
    std::fprintf(stderr, "Application crashed: %s\n", message.c_str());
    std::fflush(stderr);
    // So the user can paste the message into a report.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    QMessageBox::critical(nullptr, QStringLiteral("Application crashed"), text, QMessageBox::Ok);
}

} // namespace KelGui
