// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own start and end (Startup::run, as main calls it, with the
// program's application object): the splash screen gives way to the main
// window, File > Exit ends the program, and an exception thrown by a slot ends
// in the "Application crashed" box instead of an abort. No module is
// attached; boxes are read and closed by a timer, so nothing blocks.

#include "intents/iintentexecutor.h"
#include "intents/intentmanager.h"
#include "kelapplication.h"
#include "mainwindow.h"
#include "startup.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSplashScreen>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <stdexcept>

namespace {

// A command whose handler fails the way a programming error would.
class FailingExecutor : public QObject, public KelGui::Intents::IIntentExecutor
{
    Q_OBJECT
    Q_INTERFACES(KelGui::Intents::IIntentExecutor)

public slots:
    void intShowLogWindow_execute() { throw std::runtime_error("zone table corrupt: 3 x 7"); }
};

QList<QWidget*> topLevels(const char* className)
{
    QList<QWidget*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits(className))
            found << widget;
    }
    return found;
}

QAction* fileMenuAction(QMainWindow* window, const QString& text)
{
    QMenu* file = window->menuBar()->actions().value(0) ? window->menuBar()->actions().value(0)->menu() : nullptr;
    for (QAction* action : file ? file->actions() : QList<QAction*>()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Watches the program while Startup::run has it: notes the splash screen and
// the boxes, closes every box, and once the main window is shown and the
// event loop runs, acts on the window.
class Watcher : public QObject
{
public:
    explicit Watcher(std::function<void(QMainWindow*)> onRunning)
        : itsOnRunning(std::move(onRunning))
    {
        qApp->installEventFilter(this);
        connect(&itsTimer, &QTimer::timeout, this, &Watcher::poll);
        itsTimer.start(20);
    }
    ~Watcher() override { qApp->removeEventFilter(this); }

    bool splashShown = false;
    bool splashGoneWhenRunning = false;
    bool iconWhenRunning = false;
    bool acted = false;
    QStringList boxes; // title, then text, per box
    QMessageBox::Icon icon = QMessageBox::NoIcon;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QSplashScreen*>(object))
            splashShown = true;
        return false;
    }

private:
    void poll()
    {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->windowTitle() << box->text();
            icon = box->icon();
            box->buttons().first()->click();
            return;
        }
        const QList<QWidget*> windows = topLevels("MainWindow");
        if (acted || windows.size() != 1 || !windows.first()->isVisible() || QThread::currentThread()->loopLevel() == 0)
            return;
        acted = true;
        splashGoneWhenRunning = topLevels("QSplashScreen").isEmpty();
        iconWhenRunning = !windows.first()->windowIcon().isNull();
        itsOnRunning(static_cast<QMainWindow*>(windows.first()));
    }

    std::function<void(QMainWindow*)> itsOnRunning;
    QTimer itsTimer;
};

KelGui::KelApplication* application()
{
    return static_cast<KelGui::KelApplication*>(QCoreApplication::instance());
}

} // namespace

class TestProgramStart : public QObject
{
    Q_OBJECT

private slots:
    void exitEndsTheProgram()
    {
        Watcher watcher([](QMainWindow* window) {
            QAction* exit = fileMenuAction(window, QStringLiteral("Exit"));
            if (exit)
                exit->trigger();
        });
        // Ends a program that Exit did not end.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(9); });
        guard.start(20000);

        QCOMPARE(Startup::run(*application()), 0);
        QVERIFY(watcher.acted);
        QVERIFY(watcher.splashShown);
        QVERIFY(watcher.splashGoneWhenRunning);
        QVERIFY(watcher.iconWhenRunning);
        QCOMPARE(watcher.boxes, QStringList());
        QVERIFY(topLevels("MainWindow").isEmpty());
        QVERIFY(topLevels("QSplashScreen").isEmpty());
    }

    void exceptionInASlotEndsInTheCrashBox()
    {
        FailingExecutor failing;
        Watcher watcher([&failing](QMainWindow* window) {
            KelGui::Intents::IntentManager::instance()->registerExecutor(&failing);
            // The window shows the log window first, then the failing handler throws.
            QAction* show = fileMenuAction(window, QStringLiteral("Show Log Window"));
            if (show)
                show->trigger();
        });
        bool ranOn = false;
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [&ranOn] {
            ranOn = true;
            QCoreApplication::exit(9);
        });
        guard.start(20000);

        const int result = Startup::run(*application());
        KelGui::Intents::IntentManager::instance()->unregisterExecutor(&failing);

        QCOMPARE(result, 0);
        QVERIFY(watcher.acted);
        QVERIFY(!ranOn);
        QCOMPARE(watcher.boxes,
                 (QStringList{"Application crashed",
                              "Sorry for the inconvenience, but the application crashed because of an unhandled "
                              "error.\nError message:\nzone table corrupt: 3 x 7"}));
        QCOMPARE(watcher.icon, QMessageBox::Critical);
        QVERIFY(topLevels("MainWindow").isEmpty());
    }
};

int main(int argc, char* argv[])
{
    KelGui::KelApplication application(argc, argv, 1 << 20);
    TestProgramStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_programstart.moc"
