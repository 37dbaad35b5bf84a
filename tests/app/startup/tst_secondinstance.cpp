// SPDX-License-Identifier: GPL-3.0-or-later
// The program (nimbus-evm, NIMBUS_EVM_PATH) started twice: the second copy
// shows "Instance Detection" and ends with code 0 while the first runs on;
// after the first was killed with SIGKILL, a new start brings up the main
// window. The program's windows are found by their titles on the X server
// and closed the way a window manager closes them (WM_DELETE_WINDOW). The
// refusal's text is read in this process, through the same Startup::run.
//
// The guard's segment is machine-wide and the program's key is fixed, so
// this test owns the program's key while it runs (the display lock keeps
// the program tests apart).

#include "instanceguard.h"
#include "kelapplication.h"
#include "startup.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <csignal>
#include <memory>

namespace {

constexpr int StartTimeoutMs = 60000;

// The top-level windows of the display by title, and closing them.
class Display
{
public:
    Display()
        : itsConnection(xcb_connect(nullptr, nullptr))
    {
    }
    ~Display() { xcb_disconnect(itsConnection); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool isOpen() const { return !xcb_connection_has_error(itsConnection); }

    // The titles of all mapped windows, for a failure message.
    QByteArrayList titles()
    {
        QByteArrayList all;
        for (xcb_window_t window : windows(QByteArray(), true))
            all << name(window);
        return all;
    }

    // Mapped windows anywhere below the root whose WM_NAME is title.
    QList<xcb_window_t> windows(const QByteArray& title, bool any = false)
    {
        QList<xcb_window_t> found;
        const xcb_setup_t* setup = xcb_get_setup(itsConnection);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        for (; screens.rem; xcb_screen_next(&screens))
            collect(screens.data->root, title, any, found);
        return found;
    }

    void close(xcb_window_t window)
    {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(itsConnection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(itsConnection);
    }

private:
    void collect(xcb_window_t parent, const QByteArray& title, bool any, QList<xcb_window_t>& found)
    {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(itsConnection, xcb_query_tree(itsConnection, parent), nullptr);
        if (!tree)
            return;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t child = children[i];
            if (isMapped(child) && (any || name(child) == title))
                found << child;
            collect(child, title, any, found);
        }
        free(tree);
    }

    bool isMapped(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(itsConnection, xcb_get_window_attributes(itsConnection, window), nullptr);
        const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        return mapped;
    }

    QByteArray name(xcb_window_t window)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            itsConnection,
            xcb_get_property(itsConnection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        QByteArray text;
        if (reply)
            text = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                              xcb_get_property_value_length(reply));
        free(reply);
        return text;
    }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            itsConnection, xcb_intern_atom(itsConnection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return result;
    }

    xcb_connection_t* itsConnection;
};

// nimbus-evm as a process of the test, with a configuration folder of its
// own and without the update check.
class Program
{
public:
    explicit Program(const QString& configHome)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        itsProcess.setProcessEnvironment(environment);
        itsProcess.setProgram(QStringLiteral(NIMBUS_EVM_PATH));
        itsProcess.setArguments({QStringLiteral("--no-update-check")});
        itsProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    ~Program()
    {
        if (itsProcess.state() != QProcess::NotRunning) {
            itsProcess.kill();
            itsProcess.waitForFinished(10000);
        }
    }

    bool start()
    {
        itsProcess.start();
        return itsProcess.waitForStarted(10000);
    }
    QProcess& process() { return itsProcess; }
    void kill()
    {
        ::kill(pid_t(itsProcess.processId()), SIGKILL);
        itsProcess.waitForFinished(10000);
    }

private:
    QProcess itsProcess;
};

bool waitForWindow(Display& display, const QByteArray& title, QProcess& owner)
{
    const bool shown = QTest::qWaitFor(
        [&] { return !display.windows(title).isEmpty() || owner.state() == QProcess::NotRunning; }, StartTimeoutMs);
    if (shown && !display.windows(title).isEmpty())
        return true;
    qWarning("no window \"%s\"; windows: %s; program %s, exit code %d", title.constData(),
             display.titles().join(" | ").constData(), owner.state() == QProcess::NotRunning ? "ended" : "running",
             owner.exitCode());
    return false;
}

// Closes the windows titled title as a window manager would, until owner
// ended (a close that arrives while the program is still busy starting may
// find no window to close yet).
bool closeUntilEnded(Display& display, const QByteArray& title, QProcess& owner)
{
    return QTest::qWaitFor(
        [&] {
            for (xcb_window_t window : display.windows(title))
                display.close(window);
            return owner.waitForFinished(500);
        },
        30000);
}

bool programIsRunning()
{
    InstanceGuard probe(InstanceGuard::userKey(InstanceGuard::ProgramKey));
    return probe.isOtherInstanceRunning();
}

} // namespace

class TestSecondInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(itsConfigHome.isValid());
        QVERIFY(itsDisplay.isOpen());
        QVERIFY2(!programIsRunning(), "another nimbus-evm of this user runs on this machine");
    }

    void secondCopyIsRefused()
    {
        Program first(itsConfigHome.path());
        QVERIFY(first.start());
        QVERIFY(waitForWindow(itsDisplay, "NIMBUS EVM", first.process()));
        QVERIFY(programIsRunning());

        Program second(itsConfigHome.path());
        QVERIFY(second.start());
        QVERIFY(waitForWindow(itsDisplay, "Instance Detection", second.process()));
        // Only the first copy's window: the second built none.
        QCOMPARE(itsDisplay.windows("NIMBUS EVM").size(), 1);
        itsDisplay.close(itsDisplay.windows("Instance Detection").first());
        QVERIFY(second.process().waitForFinished(20000));
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process().exitCode(), 0);

        // The first runs on, and still holds the program's claim.
        QCOMPARE(first.process().state(), QProcess::Running);
        QVERIFY(programIsRunning());
        QVERIFY(closeUntilEnded(itsDisplay, "NIMBUS EVM", first.process()));
        QCOMPARE(first.process().exitCode(), 0);
        QVERIFY(!programIsRunning());
    }

    void killedFirstCopyDoesNotBlock()
    {
        {
            Program first(itsConfigHome.path());
            QVERIFY(first.start());
            QVERIFY(waitForWindow(itsDisplay, "NIMBUS EVM", first.process()));
            first.kill();
            QCOMPARE(first.process().exitStatus(), QProcess::CrashExit);
        }
        QTRY_VERIFY_WITH_TIMEOUT(itsDisplay.windows("NIMBUS EVM").isEmpty(), 10000);

        Program next(itsConfigHome.path());
        QVERIFY(next.start());
        QVERIFY(waitForWindow(itsDisplay, "NIMBUS EVM", next.process()));
        QVERIFY(itsDisplay.windows("Instance Detection").isEmpty());
        QVERIFY2(closeUntilEnded(itsDisplay, "NIMBUS EVM", next.process()),
                 itsDisplay.titles().join(" | ").constData());
        QCOMPARE(next.process().exitCode(), 0);
    }

    void refusalBox()
    {
        // What the second copy shows, read in this process.
        QStringList seen;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList windowsMeanwhile;
        QTimer reader;
        connect(&reader, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen << box->windowTitle() << box->text();
            icon = box->icon();
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->isVisible() && widget != box)
                    windowsMeanwhile << QString::fromLatin1(widget->metaObject()->className());
            }
            box->buttons().first()->click();
        });
        reader.start(20);
        auto* application = static_cast<KelGui::KelApplication*>(QCoreApplication::instance());
        QCOMPARE(Startup::run(*application, true, ProgramOptions()), 0);
        QCOMPARE(seen,
                 (QStringList{"Instance Detection", "Another instance of this GUI is already running. Exiting."}));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(windowsMeanwhile, QStringList());
    }

    void helpAndVersionNeedNoDisplay_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("start");
        QTest::newRow("help") << "--help"
                              << "Usage: ";
        QTest::newRow("version") << "--version"
                                 << "nimbus-evm 4.7.3.0\n";
    }

    void helpAndVersionNeedNoDisplay()
    {
        QFETCH(QString, argument);
        QFETCH(QString, start);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(NIMBUS_EVM_PATH), {argument});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(program.readAllStandardOutput().startsWith(start.toUtf8()), qPrintable(argument));
        // Nothing claimed on the way.
        QVERIFY(!programIsRunning());
    }

    void wrongOptionEndsWithAMessage()
    {
        QProcess program;
        program.start(QStringLiteral(NIMBUS_EVM_PATH), {QStringLiteral("--bogus")});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 1);
        // Qt may add its own warnings around it.
        const QByteArray error = program.readAllStandardError();
        QVERIFY2(error.contains("nimbus-evm: Unknown option 'bogus'.\nTry 'nimbus-evm --help' for the options.\n"),
                 error.constData());
        QVERIFY(!programIsRunning());
    }

private:
    QTemporaryDir itsConfigHome;
    Display itsDisplay;
};

int main(int argc, char* argv[])
{
    KelGui::KelApplication application(argc, argv, 0);
    TestSecondInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_secondinstance.moc"
