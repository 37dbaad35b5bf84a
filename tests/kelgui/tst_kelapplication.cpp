// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractButton>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include "kelapplication.h"

#include <functional>
#include <stdexcept>

namespace {

// The result the event loop reports when nothing went wrong, so that a 0
// from exec() can only come from the crash path.
constexpr int NormalResult = 5;

// The application object of this test: its event loop ends with
// NormalResult unless something asks for another code.
class TestApplication : public KelGui::KelApplication
{
public:
    TestApplication(int& argc, char** argv)
        : KelApplication(argc, argv, 1 << 20)
    {
    }

    // Crashes reported so far: a timer that fires while one is being
    // reported (the box, the clipboard) is no event of the ended loop.
    int crashCount = 0;

    void handleCrash(const std::string& message) override
    {
        ++crashCount;
        KelApplication::handleCrash(message);
    }

protected:
    int runEventLoop() override
    {
        const int result = KelApplication::runEventLoop();
        return result == 0 ? NormalResult : result;
    }
};

TestApplication* application()
{
    return static_cast<TestApplication*>(QCoreApplication::instance());
}

// What the user saw in the modal box that appeared while the loop ran.
struct SeenBox
{
    int count = 0;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Watches for modal message boxes, notes what they show and closes them with
// their first button, so the test never blocks on one.
class BoxCloser : public QObject
{
public:
    explicit BoxCloser(int closeAfterMs = 0)
        : itsCloseAfterMs(closeAfterMs)
    {
        connect(&itsTimer, &QTimer::timeout, this, &BoxCloser::poll);
        itsTimer.start(20);
    }

    SeenBox seen;

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || itsClosed.contains(box))
            return;
        if (box != itsShown) {
            itsShown = box;
            itsShownFor.start();
        }
        if (itsShownFor.elapsed() < itsCloseAfterMs)
            return;
        itsClosed.append(box);
        ++seen.count;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons.clear();
        for (QAbstractButton* button : box->buttons())
            seen.buttons << (box->standardButton(button) == QMessageBox::Ok ? QStringLiteral("Ok") : button->text());
        box->buttons().first()->click();
    }

    int itsCloseAfterMs;
    QTimer itsTimer;
    QPointer<QMessageBox> itsShown;
    QElapsedTimer itsShownFor;
    QList<QPointer<QMessageBox>> itsClosed;
};

struct NotAStandardException
{
    int code;
};

// Something that throws from a slot of a worker thread's event loop.
class ThrowingWorker : public QObject
{
public:
    void throwSoon()
    {
        QTimer::singleShot(0, this, [] { throw std::runtime_error("worker thread failed"); });
    }
};

} // namespace

class TestKelApplication : public QObject
{
    Q_OBJECT

private slots:
    void exceptionFromASlotEndsInTheCrashBox_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("runtime_error") << 0 << QStringLiteral("Sensor table is corrupt");
        QTest::newRow("logic_error") << 1 << QStringLiteral("zone index out of range");
        QTest::newRow("UTF-8 text") << 0 << QStringLiteral("Temperatur 25 \u00b0C ung\u00fcltig");
        QTest::newRow("empty text") << 0 << QString();
        QTest::newRow("not a std::exception") << 2 << QStringLiteral("An unknown exception occurred.");
    }

    void exceptionFromASlotEndsInTheCrashBox()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        BoxCloser closer;
        bool eventsAfterTheThrow = false;
        QTimer::singleShot(0, [kind, message] {
            const std::string what = message.toStdString();
            if (kind == 0)
                throw std::runtime_error(what);
            if (kind == 1)
                throw std::logic_error(what);
            throw NotAStandardException{42};
        });
        // Would end the loop with another code if the loop went on after the
        // throw. Under load the report itself may take longer than the timer.
        QTimer lateTimer;
        lateTimer.setSingleShot(true);
        const int crashes = application()->crashCount;
        connect(&lateTimer, &QTimer::timeout, [&eventsAfterTheThrow, crashes] {
            if (application()->crashCount == crashes) {
                eventsAfterTheThrow = true;
                QCoreApplication::exit(9);
            }
        });
        lateTimer.start(400);

        const int result = application()->exec();

        QCOMPARE(result, 0);
        QVERIFY(!eventsAfterTheThrow);
        QCOMPARE(closer.seen.count, 1);
        QCOMPARE(closer.seen.title, QStringLiteral("Application crashed"));
        QCOMPARE(closer.seen.icon, QMessageBox::Critical);
        QCOMPARE(closer.seen.buttons, QStringList{QStringLiteral("Ok")});
        const QString expected = QStringLiteral("Sorry for the inconvenience, but the application crashed because of "
                                                "an unhandled error.\nError message:\n")
                                 + message;
        QCOMPARE(closer.seen.text, expected);
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    }

    void normalEndReturnsTheLoopResult_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("expected");
        QTest::newRow("quit") << 0 << NormalResult;
        QTest::newRow("exit 3") << 3 << 3;
    }

    void normalEndReturnsTheLoopResult()
    {
        QFETCH(int, exitCode);
        QFETCH(int, expected);
        BoxCloser closer;
        QTimer::singleShot(0, [exitCode] { QCoreApplication::exit(exitCode); });
        QCOMPARE(application()->exec(), expected);
        QCOMPARE(closer.seen.count, 0);
    }

    // The first exception is the cause; one that follows while the loop winds
    // down must not replace it, nor close the box before the user read it.
    void laterExceptionsDoNotHideTheFirst()
    {
        BoxCloser closer(400);
        QTimer::singleShot(0, [] { throw std::runtime_error("first failure"); });
        QTimer::singleShot(0, [] { throw std::runtime_error("second failure"); });
        // Fires while the box is up.
        QTimer behindTheBox;
        behindTheBox.setSingleShot(true);
        connect(&behindTheBox, &QTimer::timeout, [] { throw std::runtime_error("failure behind the box"); });
        behindTheBox.start(150);

        QCOMPARE(application()->exec(), 0);
        QCOMPARE(closer.seen.count, 1);
        QVERIFY(closer.seen.text.endsWith(QStringLiteral("\nfirst failure")));

        // Nothing is left over for the next run.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCOMPARE(application()->exec(), NormalResult);
        QCOMPARE(closer.seen.count, 1);
    }

    // Events are processed before the loop runs (while the main window is
    // built); an exception thrown then must end the program as soon as exec()
    // is called, not be forgotten when the loop starts.
    void exceptionBeforeTheLoopIsReportedAtOnce()
    {
        BoxCloser closer;
        QTimer::singleShot(0, [] { throw std::runtime_error("failure while starting"); });
        QElapsedTimer clock;
        clock.start();
        bool thrown = false;
        QTimer::singleShot(0, [&thrown] { thrown = true; });
        while (!thrown && clock.elapsed() < 5000)
            QCoreApplication::processEvents();
        QVERIFY(thrown);
        // Ends a loop that runs on as if nothing had happened.
        bool ranOn = false;
        QTimer guard;
        guard.setSingleShot(true);
        const int crashes = application()->crashCount;
        connect(&guard, &QTimer::timeout, [&ranOn, crashes] {
            if (application()->crashCount != crashes)
                return;
            ranOn = true;
            QCoreApplication::exit(9);
        });
        guard.start(2000);

        QCOMPARE(application()->exec(), 0);
        QVERIFY(!ranOn);
        QCOMPARE(closer.seen.count, 1);
        QVERIFY(closer.seen.text.endsWith(QStringLiteral("\nfailure while starting")));
    }

    void exceptionInAWorkerThreadEndsTheMainLoop()
    {
        BoxCloser closer;
        QThread thread;
        ThrowingWorker worker;
        worker.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            &worker, [&worker] { worker.throwSoon(); }, Qt::QueuedConnection);

        QCOMPARE(application()->exec(), 0);
        thread.quit();
        QVERIFY(thread.wait(5000));
        QCOMPARE(closer.seen.count, 1);
        QVERIFY(closer.seen.text.endsWith(QStringLiteral("\nworker thread failed")));
    }
};

int main(int argc, char* argv[])
{
    TestApplication application(argc, argv);
    TestKelApplication test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kelapplication.moc"
