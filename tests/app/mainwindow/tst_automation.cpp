// SPDX-License-Identifier: GPL-3.0-or-later
// The automation server of the main window through real loopback
// connections, against the simulated module (nimbus-evm-sim,
// NIMBUS_EVM_SIM_PATH): what a client receives, the commands and their
// effects on the controls, and clients that misbehave (an endless command,
// one that never reads, a second one, a web browser's request).

#include "automation.h"
#include "evmsimprocess.h"
#include "logformat.h"
#include "logging.h"
#include "logwindow.h"
#include "mainwindow.h"

#include "controls/kelstatusfield.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Limit for startModule's wait until the device type field shows the expected variant. It covers
// starting the simulator process and the window activating the module, so it is twice the ordinary
// wait.
constexpr int ActivationTimeoutMs = 30000;
// Default limit for connecting, for waiting on received text and for the QTRY checks on sockets
// and window state.
constexpr int TimeoutMs = 15000;
// Fixed loopback port that every client here dials, and that the window's automation server is
// expected to listen on. The HTTP test's Host header carries the same number.
constexpr quint16 Port = 39998;

// A client in the test's own thread: reads whenever the event loop runs.
class Client
{
public:
    // Blocks until connected or until TimeoutMs passes; false means no connection, and the
    // caller's QVERIFY stops the case.
    bool connect()
    {
        itsSocket.connectToHost(QHostAddress(QHostAddress::LocalHost), Port);
        return itsSocket.waitForConnected(TimeoutMs);
    }
    // The flush hands the bytes to the socket at once rather than at the next event-loop turn. The
    // commands test relies on this to split one command over separate reads with pauses between
    // them.
    void send(const QByteArray& data)
    {
        itsSocket.write(data);
        itsSocket.flush();
    }
    // Everything received so far.
    QByteArray received()
    {
        // Appends rather than replaces, so text read in earlier calls is kept and offsets taken
        // from an earlier size stay valid.
        itsReceived += itsSocket.readAll();
        return itsReceived;
    }
    // Polls received() while qWaitFor runs the event loop, which is when the socket gets its data.
    // `from` skips everything before an offset, so a match in an earlier frame does not count.
    // Gives false after TimeoutMs.
    bool waitFor(const QByteArray& text, int from = 0)
    {
        return QTest::qWaitFor([&] { return received().indexOf(text, from) >= 0; }, TimeoutMs);
    }
    // Non-overlapping occurrences in everything received so far, not only in the latest read.
    int count(const QByteArray& text) { return received().count(text); }
    // Data lines of a record kind (the header line of the tag not counted).
    int records(const char* tag) { return received().count(QByteArray("\r\n") + tag + ";1"); }
    // Exposed so a test can disconnect or read the connection state directly.
    QTcpSocket& socket() { return itsSocket; }

private:
    QTcpSocket itsSocket;
    QByteArray itsReceived;
};

// Resident memory of this process, in KiB.
long residentKiB()
{
    // Reads /proc/self/statm; gives 0 when the file cannot be opened.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // On a short or malformed file, value(1) yields an empty array, whose toLong() is 0.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field counts resident pages. For example, 5000 pages at a 4096-byte page size
    // give 5000 * 4 = 20000 KiB.
    return fields.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

// Each case starts its own simulator and window. The one exception is the rows of `commands`,
// which may share a window across rows (see cleanup).
class TestAutomation : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void clientReceivesHeaderIdentificationAndCalibration();
    void commands_data();
    void commands();
    void measurementRequestsAreCounted();
    void endlessCommandIsCutOff();
    void clientThatNeverReadsIsDropped();
    void secondClientIsClosedAtOnce();
    void httpRequestExecutesNothing();
    void saveDataCannotReplaceTheClientsLogger();
    void linkStatusOnlyOnRequest();

private:
    bool startModule(const QString& deviceType, const QString& variant);
    template <typename T>
    T* child(const QString& name) const
    {
        return itsWindow->findChild<T*>(name);
    }
    // Connects and waits for the calibration record that ends the greeting.
    bool connectClient(Client& client);
    // Counts #CAL records whose fourth field equals `operation`; an operation never seen gives 0.
    int calibrationsOf(int operation) const { return itsCalibrations.value(operation); }

    std::unique_ptr<EvmSimProcess> itsSimulator;
    std::unique_ptr<MainWindow> itsWindow;
    // Filled by the recordWritten handler installed in startModule, and cleared with each new
    // window.
    QMap<int, int> itsCalibrations;
};

// A passing `commands` row keeps the window and simulator for the next row. A failing row tears
// both down, so the next row starts a fresh module, because `commands` only starts one when
// itsWindow is null.
void TestAutomation::cleanup()
{
    // The rows of one table share a window.
    if (QTest::currentTestFunction() == QLatin1String("commands") && !QTest::currentTestFailed())
        return;
    itsWindow.reset();
    itsSimulator.reset();
    itsCalibrations.clear();
}

// True once the simulator is ready and the window's device type field shows `variant`. False if
// the process fails to start or activation takes longer than ActivationTimeoutMs.
bool TestAutomation::startModule(const QString& deviceType, const QString& variant)
{
    // One window at a time: the port is the first window's.
    itsWindow.reset();
    itsCalibrations.clear();
    // Replacing the unique_ptr ends any earlier simulator process before the new one starts.
    itsSimulator = std::make_unique<EvmSimProcess>(QStringLiteral(NIMBUS_EVM_SIM_PATH));
    if (!itsSimulator->start({QStringLiteral("--device-type"), deviceType}))
        return false;
    itsWindow = std::make_unique<MainWindow>();
    // Counts every #CAL record the measurement cycle writes, keyed by its fourth field. For
    // example, "#CAL;x;y;2;..." adds one to itsCalibrations[2]. A field that is not a number
    // counts as 0.
    connect(&itsWindow->measurementCycle(), &MeasurementCycle::recordWritten, this, [this](const QString& text) {
        if (text.startsWith(QLatin1String("#CAL;")))
            ++itsCalibrations[text.section(QLatin1Char(';'), 3, 3).toInt()];
    });
    itsWindow->show();
    auto* field = child<KelStatusField>(QStringLiteral("sfDeviceType"));
    return QTest::qWaitFor([&] { return field->text() == variant; }, ActivationTimeoutMs);
}

// The greeting ends with the calibration record. "\r\n#CAL;1" matches its data line, in the same
// way records() skips a tag's header line.
bool TestAutomation::connectClient(Client& client)
{
    return client.connect() && client.waitFor("\r\n#CAL;1");
}

void TestAutomation::clientReceivesHeaderIdentificationAndCalibration()
{
    // Device type "b" is expected to activate as the variant shown as "NimbusB".
    QVERIFY(startModule(QStringLiteral("b"), QStringLiteral("NimbusB")));
    QVERIFY(itsWindow->automation()->isListening());
    KelStatusField* status = child<KelStatusField>(QStringLiteral("sfAutomationStatus"));
    QVERIFY(status->isHidden());

    // A log file was being written: the client ends it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("before.csv"));
    child<QLineEdit>(QStringLiteral("leDataFile"))->setText(path);
    child<QCheckBox>(QStringLiteral("cbSaveData"))->setChecked(true);
    child<QCheckBox>(QStringLiteral("cbContinuousMode"))->setChecked(true);
    // A file logger is running before any client connects, so the test can see the client close
    // it.
    QVERIFY(itsWindow->logger() && itsWindow->logger()->isFileOpen());

    Client client;
    QVERIFY(connectClient(client));
    const QByteArray greeting = client.received();
    // The greeting must begin with exactly the log header block, then the #VER line, then the #CAL
    // line.
    const QByteArray header = LogFormat::headerBlock().toLatin1();
    QVERIFY(greeting.startsWith("sep=;\r\n#VER;ToF Serial Number;"));
    QVERIFY(greeting.startsWith(header));
    // Splitting on '\n' leaves the '\r' of each "\r\n" on its line, which is why the #VER check
    // ends in "\r".
    const QList<QByteArray> after = greeting.mid(header.size()).split('\n');
    QVERIFY2(after.value(0).startsWith("#VER;") && after.value(0).endsWith(";EVM v4.7\r"), after.value(0).constData());
    QVERIFY2(after.value(1).startsWith("#CAL;"), after.value(1).constData());
    // The fourth field of the greeting's calibration line is expected to be "2" on this module.
    QCOMPARE(after.value(1).split(';').value(3), QByteArray("2"));

    QCOMPARE(status->text(), QStringLiteral("Automation On"));
    QVERIFY(!status->isHidden());
    // While a client is served, a logger exists but has no file open: its output goes to the
    // client.
    QVERIFY(itsWindow->logger() && !itsWindow->logger()->isFileOpen());
    for (const char* name :
         {"cbSaveData", "cbContinuousMode", "pbSequence", "pbNewCalibration", "pbClearCalibration", "pbSelectDataFile"})
        QVERIFY2(!child<QWidget>(QString::fromLatin1(name))->isEnabled(), name);
    QVERIFY(!child<QCheckBox>(QStringLiteral("cbSaveData"))->isChecked());
    QVERIFY(!child<QCheckBox>(QStringLiteral("cbContinuousMode"))->isChecked());
    QVERIFY(itsWindow->configuration().isLocked());
    // The log file was closed with what it had.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The earlier file logger was closed after a whole line, never mid-line.
    QVERIFY(file.readAll().endsWith("\r\n"));

    // After the disconnect, everything the client took over must return: the status is hidden and
    // reads "Local", there is no logger, the configuration is unlocked, and the controls are
    // enabled.
    client.socket().disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(status->isHidden(), TimeoutMs);
    QCOMPARE(status->text(), QStringLiteral("Local"));
    QVERIFY(!itsWindow->logger());
    QVERIFY(!itsWindow->configuration().isLocked());
    for (const char* name :
         {"cbSaveData", "cbContinuousMode", "pbSequence", "pbNewCalibration", "pbClearCalibration", "pbSelectDataFile"})
        QVERIFY2(child<QWidget>(QString::fromLatin1(name))->isEnabled(), name);
}

// `reads` are sent one after another with pauses. `expected` is the widget's value (spin value,
// combo index or check state), with -1 meaning "threshold unchanged". `errorReplies` counts
// invalid-command replies.
void TestAutomation::commands_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<int>("errorReplies");

    // "(I7" and "20)" arrive as separate reads, and the server must join them into one command
    // with 720.
    QTest::newRow("iterations split over reads")
        << QList<QByteArray>{"(I7", "20)"} << "sbIterations" << QVariant(720) << 0;
    QTest::newRow("threshold among other text") << QList<QByteArray>{"xx(T9)yy"} << "sbThreshold" << QVariant(9) << 0;
    QTest::newRow("spad map") << QList<QByteArray>{"(S2)"} << "cbMapID" << QVariant(2) << 0;
    // H3 must tick both histogram boxes. For this row `commands` also checks cbLongRange.
    QTest::newRow("both histogram boxes") << QList<QByteArray>{"(H3)"} << "cbLongReference" << QVariant(true) << 0;
    QTest::newRow("long range box") << QList<QByteArray>{"(H2)"} << "cbLongRange" << QVariant(true) << 0;
    // A later (H0) undoes the earlier (H3).
    QTest::newRow("no histogram boxes") << QList<QByteArray>{"(H3)(H0)"} << "cbLongRange" << QVariant(false) << 0;
    // (R2) turns short range off again after (R1).
    QTest::newRow("short range needs exactly 1")
        << QList<QByteArray>{"(R1)(R2)"} << "cbEnableShortRangeMode" << QVariant(false) << 0;
    // A lower-case letter works like the upper-case one.
    QTest::newRow("short range on") << QList<QByteArray>{"(r1)"} << "cbEnableShortRangeMode" << QVariant(true) << 0;
    // A zone mode index past the offered items lands on index 2.
    QTest::newRow("zone mode past the last") << QList<QByteArray>{"(P9)"} << "cbPixels" << QVariant(2) << 0;
    // Both the unknown letter Z and a T with no number draw one error reply each, giving 2; the
    // threshold stays as it was.
    QTest::newRow("unknown letter changes nothing")
        << QList<QByteArray>{"(Z7)(T)"} << "sbThreshold" << QVariant(-1) << 2;
}

void TestAutomation::commands()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QString, widget);
    QFETCH(QVariant, expected);
    QFETCH(int, errorReplies);

    // Runs on the first row and after any failed row, when cleanup dropped the window.
    if (!itsWindow)
        QVERIFY(startModule(QStringLiteral("b"), QStringLiteral("NimbusB")));
    Client client;
    QVERIFY(connectClient(client));
    QObject* target = child<QObject>(widget);
    QVERIFY(target);
    // Taken before sending, for the row whose expected value is -1.
    const int thresholdBefore = child<QSpinBox>(QStringLiteral("sbThreshold"))->value();
    for (const QByteArray& read : reads) {
        client.send(read);
        QTest::qWait(100);
    }
    // A measurement request last: its frame shows that everything before it was done.
    const int frameStart = client.received().size();
    client.send("(M1)");
    QVERIFY(client.waitFor("\r\n#RES;", frameStart - 2));

    QVariant actual;
    // A target of any other widget type leaves `actual` invalid, so its comparison fails.
    if (auto* spin = qobject_cast<QSpinBox*>(target))
        actual = spin->value();
    else if (auto* combo = qobject_cast<QComboBox*>(target))
        actual = combo->currentIndex();
    else if (auto* box = qobject_cast<QCheckBox*>(target))
        actual = box->isChecked();
    if (expected == QVariant(-1))
        QCOMPARE(actual.toInt(), thresholdBefore);
    else
        QCOMPARE(actual, expected);
    if (widget == QLatin1String("cbLongReference"))
        QVERIFY(child<QCheckBox>(QStringLiteral("cbLongRange"))->isChecked());
    QCOMPARE(client.count("#ERR;;Invalid command.\r\n"), errorReplies);
    // Waits until the server notices the disconnect. Otherwise the next row's client could reach a
    // server still busy with this one and be closed as a second client.
    client.socket().disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(!itsWindow->automation()->isConnected(), TimeoutMs);
}

void TestAutomation::measurementRequestsAreCounted()
{
    QVERIFY(startModule(QStringLiteral("a"), QStringLiteral("NimbusA")));
    Client client;
    QVERIFY(connectClient(client));
    QCOMPARE(itsWindow->measurementLoop().pendingMeasurements(), 0);
    // "(M)" without a number is invalid: an error reply and no pending measurement.
    client.send("(M)");
    QVERIFY(client.waitFor("#ERR;;Invalid command.\r\n"));
    QCOMPARE(itsWindow->measurementLoop().pendingMeasurements(), 0);
    // Three requests, three new frames, then no more.
    client.send("(M1)(m1)(M9)");
    QTRY_COMPARE_WITH_TIMEOUT(client.records("#RES"), 3, TimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(itsWindow->measurementLoop().pendingMeasurements(), 0, TimeoutMs);
    // Half a second more shows that no fourth frame follows.
    QTest::qWait(500);
    QCOMPARE(client.records("#RES"), 3);
    QCOMPARE(client.records("#OBJ"), 3);
    // Each frame with its lines in order; the electrical calibration histograms of a logging cycle.
    const QByteArray log = client.received();
    // From the first #OBJ data line on, the frame's lines come in the order #TMP, #LIGHT, #RES.
    const int obj = log.indexOf("\r\n#OBJ;1");
    QVERIFY(log.indexOf("\r\n#TMP;", obj) < log.indexOf("\r\n#LIGHT;", obj));
    QVERIFY(log.indexOf("\r\n#LIGHT;", obj) < log.indexOf("\r\n#RES;", obj));
    QVERIFY(log.indexOf("\r\n#HECAL4;", obj) > 0);
}

void TestAutomation::endlessCommandIsCutOff()
{
    QVERIFY(startModule(QStringLiteral("a"), QStringLiteral("NimbusA")));
    Client client;
    QVERIFY(connectClient(client));
    const long before = residentKiB();
    // An opening "(I" followed by 100000 digits and no closing parenthesis.
    client.send("(I" + QByteArray(100000, '5'));
    QVERIFY(client.waitFor("#ERR;;Invalid command.\r\n"));
    QTest::qWait(300);
    QCOMPARE(client.count("#ERR;;Invalid command.\r\n"), 1);
    // The rest of it did nothing; the closing parenthesis is ignored, and the next command works.
    QVERIFY(child<QSpinBox>(QStringLiteral("sbIterations"))->value() < 100000);
    // The rest of the number and its ")" are dropped without a second error, and the following
    // (M1) is executed.
    client.send("5555)(M1)");
    QVERIFY(client.waitFor("\r\n#RES;1"));
    QCOMPARE(client.count("#ERR;;Invalid command.\r\n"), 1);
    // Memory grew by less than 20 MiB despite the 100000-byte command.
    QVERIFY2(residentKiB() - before < 20 * 1024, qPrintable(QString::number(residentKiB() - before)));
}

void TestAutomation::clientThatNeverReadsIsDropped()
{
    QVERIFY(startModule(QStringLiteral("b"), QStringLiteral("NimbusB")));
    child<QComboBox>(QStringLiteral("cbPixels"))->setCurrentIndex(1);
    const long before = residentKiB();

    // Sends measurement requests and invalid commands for up to 30 s and
    // reads nothing; its receive buffer is kept small.
    std::atomic<bool> connected{false};
    std::atomic<bool> sendFailed{false};
    std::atomic<long long> sent{0};
    // A raw socket in its own thread sends independently of the Qt event loop and never reads,
    // unlike Client.
    std::thread client([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Set before connecting so the small receive window applies to the connection and the
        // server's output backs up quickly.
        int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(Port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // On a failed connect, `connected` stays false and the check after join fails.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return;
        }
        connected = true;
        QByteArray burst;
        // 64 repetitions of a 16-byte group give 1024 bytes per send.
        for (int i = 0; i < 64; ++i)
            burst += "(M1)(Z1)(Z2)(Z3)";
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would
            // end the test. MSG_DONTWAIT makes a full buffer return EAGAIN instead of blocking.
            const ssize_t n = ::send(fd, burst.constData(), size_t(burst.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            // Any other error means the server closed the connection, which the test expects to
            // happen.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                sendFailed = true;
                break;
            }
            if (n > 0)
                sent += n;
            QThread::msleep(5);
        }
        ::close(fd);
    });

    // The window keeps serving its event loop throughout.
    int ticks = 0;
    int longestGapMs = 0;
    QElapsedTimer gap;
    gap.start();
    QTimer probe;
    // Records the longest pause between 20 ms timer ticks as a measure of how long the event loop
    // was held up.
    connect(&probe, &QTimer::timeout, [&] {
        ++ticks;
        longestGapMs = std::max(longestGapMs, int(gap.restart()));
    });
    probe.start(20);
    // 35 s, longer than the client's 30 s of sending.
    QTRY_VERIFY_WITH_TIMEOUT(
        itsWindow->logWindow()->text().contains(QStringLiteral("Automation: client dropped, the client does not read")),
        35000);
    QTRY_VERIFY_WITH_TIMEOUT(!itsWindow->automation()->isConnected(), TimeoutMs);
    // Joined before the locals the thread captured by reference go out of scope.
    client.join();
    probe.stop();
    QVERIFY(connected);
    // The send must have failed, showing the server closed the connection while the client was
    // still writing.
    QVERIFY(sendFailed);
    QVERIFY(!itsWindow->logger());
    QVERIFY(child<QCheckBox>(QStringLiteral("cbSaveData"))->isEnabled());
    // Bounded: the 8 MiB queue and what the requests cost, far from what was asked of it.
    QVERIFY2(residentKiB() - before < 64 * 1024, qPrintable(QString::number(residentKiB() - before)));
    // Seconds only on a machine that is loaded far beyond its cores.
    QVERIFY2(longestGapMs < 5000, qPrintable(QString::number(longestGapMs)));
    // The requests of the dropped client were for it alone.
    QCOMPARE(itsWindow->measurementLoop().pendingMeasurements(), 0);
    qInfo("client sent %lld bytes; longest event-loop gap %d ms; resident growth %ld KiB", sent.load(), longestGapMs,
          residentKiB() - before);

    // The next client is served.
    Client next;
    // The server accepts a new client after dropping one.
    QVERIFY(connectClient(next));
}

void TestAutomation::secondClientIsClosedAtOnce()
{
    QVERIFY(startModule(QStringLiteral("a"), QStringLiteral("NimbusA")));
    Client first;
    QVERIFY(connectClient(first));
    Client second;
    QVERIFY(second.connect());
    // These commands must never run: calibration 0 and the measurement are checked later.
    second.send("(C0)(M1)");
    QTRY_COMPARE_WITH_TIMEOUT(second.socket().state(), QAbstractSocket::UnconnectedState, TimeoutMs);
    QVERIFY(!second.received().contains("sep=;"));
    QVERIFY(itsWindow->logWindow()->text().contains(QStringLiteral("another client is being served")));

    const int start = first.received().size();
    first.send("(M1)");
    QVERIFY(first.waitFor("\r\n#RES;", start - 2));
    // No (C0) from the rejected client reached the module.
    QCOMPARE(calibrationsOf(0), 0);
    QVERIFY(itsWindow->automation()->isConnected());
}

void TestAutomation::httpRequestExecutesNothing()
{
    QVERIFY(startModule(QStringLiteral("a"), QStringLiteral("NimbusA")));
    const int thresholdBefore = child<QSpinBox>(QStringLiteral("sbThreshold"))->value();
    Client browser;
    QVERIFY(browser.connect());
    // Commands appear both in the request path and in the body, and none of them may run.
    browser.send("POST /(C1)(T42) HTTP/1.1\r\nHost: 127.0.0.1:39998\r\nContent-Type: text/plain\r\n"
                 "Content-Length: 14\r\n\r\n(C1)(M1)(T42)");
    QTRY_COMPARE_WITH_TIMEOUT(browser.socket().state(), QAbstractSocket::UnconnectedState, TimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!itsWindow->automation()->isConnected(), TimeoutMs);
    QTest::qWait(300);
    // No calibration 1 was started.
    QCOMPARE(calibrationsOf(1), 0);
    QCOMPARE(child<QSpinBox>(QStringLiteral("sbThreshold"))->value(), thresholdBefore);
    QCOMPARE(itsWindow->measurementLoop().pendingMeasurements(), 0);
    QVERIFY(itsWindow->logWindow()->text().contains(QStringLiteral("began like an HTTP request")));
}

void TestAutomation::saveDataCannotReplaceTheClientsLogger()
{
    QVERIFY(startModule(QStringLiteral("a"), QStringLiteral("NimbusA")));
    Client client;
    QVERIFY(connectClient(client));
    Logging* logger = itsWindow->logger();
    QVERIFY(logger);
    QTemporaryDir dir;
    child<QLineEdit>(QStringLiteral("leDataFile"))->setText(dir.filePath(QStringLiteral("late.csv")));
    // Neither a direct change nor a queued one installs a file logger.
    auto* box = child<QCheckBox>(QStringLiteral("cbSaveData"));
    // Tries both a direct change and one queued through the event loop; the wait below lets the
    // queued one run.
    box->setChecked(true);
    QMetaObject::invokeMethod(box, "setChecked", Qt::QueuedConnection, Q_ARG(bool, true));
    QTest::qWait(200);
    QVERIFY(!box->isChecked());
    // The logger is still the client's own object, not one replaced by a file logger.
    QCOMPARE(itsWindow->logger(), logger);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("late.csv"))));
    // Unchecking does not remove the client's logger either.
    box->setChecked(false);
    QCOMPARE(itsWindow->logger(), logger);
    const int start = client.received().size();
    client.send("(M1)");
    QVERIFY(client.waitFor("\r\n#RES;", start - 2));
}

void TestAutomation::linkStatusOnlyOnRequest()
{
    QVERIFY(startModule(QStringLiteral("a"), QStringLiteral("NimbusA")));
    Client client;
    QVERIFY(connectClient(client));
    client.send("(M1)(M1)(M1)");
    QTRY_COMPARE_WITH_TIMEOUT(client.records("#RES"), 3, TimeoutMs);
    // One publish interval passes, so a periodic link record would have had time to arrive.
    QTest::qWait(LinkHealth::PublishIntervalMs);

    // A client that does not ask gets the log lines it always got, nothing else.
    const QStringList known = {"sep=;", "#VER;",   "#CAL;", "#HECAL", "#HOCAL", "#HLONG", "#STATISTIC;",
                               "#OBJ;", "#LIGHT;", "#TMP;", "#RES;",  "#ITT;",  "#ERR;"};
    const QByteArray silent = client.received();
    // Every received line ends in "\r\n" and starts with one of the known tags.
    QVERIFY(silent.endsWith("\r\n"));
    for (const QByteArray& line : silent.split('\n')) {
        if (line.isEmpty())
            continue;
        QVERIFY2(line.endsWith('\r'), line.left(40).constData());
        const QString text = QString::fromLatin1(line);
        QVERIFY2(std::any_of(known.begin(), known.end(), [&text](const QString& tag) { return text.startsWith(tag); }),
                 line.left(40).constData());
    }
    QCOMPARE(client.count("#LINK"), 0);

    // Asked, it gets one record with the figures of the measurement just made.
    const int before = client.received().size();
    client.send("(L1)");
    QVERIFY(client.waitFor("#LINK;", before));
    // Waits for the line end of the #LINK record so that the whole record can be cut out.
    QVERIFY(client.waitFor("\r\n", client.received().indexOf("#LINK;", before)));
    QTest::qWait(300);
    // One request gives exactly one record.
    QCOMPARE(client.count("#LINK;"), 1);
    const QByteArray received = client.received();
    const int start = received.indexOf("#LINK;", before);
    // The record without its "\r\n".
    const QByteArray record = received.mid(start, received.indexOf("\r\n", start) - start);
    const QList<QByteArray> fields = record.split(';');
    // The tag and four fields: a millisecond timestamp, two positive figures and the count of
    // failed exchanges.
    QCOMPARE(fields.size(), 5);
    bool ok = false;
    // The timestamp lies within 60 s of the current time.
    QVERIFY(qAbs(fields[1].toLongLong(&ok) - QDateTime::currentMSecsSinceEpoch()) < 60000 && ok);
    QVERIFY2(fields[2].toDouble(&ok) > 0.0 && ok, record.constData());
    QVERIFY2(fields[3].toDouble(&ok) > 0.0 && ok, record.constData());
    QCOMPARE(fields[4], QByteArray("0"));
    // The same figures the status bar shows.
    QCOMPARE(fields[4].toInt(), itsWindow->linkHealth().figures().failedExchanges);
}

QTEST_MAIN(TestAutomation)
#include "tst_automation.moc"
