// SPDX-License-Identifier: GPL-3.0-or-later
// The automation server through real loopback connections: commands and the
// error reply, one client at a time, the HTTP check, a fragment that must not
// reach the next client, a client that never reads, and the owner of a
// connection told from the kernel's socket table.

#include "automationserver.h"
#include "logging.h"
#include "peeruser.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <unistd.h>

namespace {

// The bound for every connect and every QTRY wait in these tests.
constexpr int TimeoutMs = 5000;

// A connected client socket, or a failed test.
std::unique_ptr<QTcpSocket> connectTo(const AutomationServer& server)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), server.port());
    // A null socket makes the caller's QVERIFY(client) fail the test.
    if (!socket->waitForConnected(TimeoutMs))
        return nullptr;
    return socket;
}

QString kinds(const QSignalSpy& spy)
{
    // Letters only up to R; the commands these tests send stay within them.
    static const char Letters[] = "XITMCPSHR";
    QString text;
    for (const QList<QVariant>& arguments : spy) {
        // Argument 0 of commandReceived is the command. Reading it needs the metatype registered
        // in initTestCase.
        const auto command = arguments.at(0).value<AutomationCommand>();
        text += QLatin1Char(Letters[command.kind]) + QString::number(command.value) + QLatin1Char(' ');
    }
    // Removes the space left after the last entry.
    return text.trimmed();
}

} // namespace

class TestAutomationServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandsAndTheErrorReply();
    void commandsRunInOrderWhileOneProcessesEvents();
    void secondClientIsClosedAtOnce();
    void httpRequestIsClosedUnexecuted();
    void fragmentDoesNotReachTheNextClient();
    void clientThatNeverReadsIsDropped();
    void peerUserFromTheSocketTable_data();
    void peerUserFromTheSocketTable();
    void ownConnectionIsOfTheSameUser();

private:
    std::unique_ptr<AutomationServer> itsServer;
    std::unique_ptr<QSignalSpy> itsCommands;
};

void TestAutomationServer::initTestCase()
{
    // QSignalSpy can record AutomationCommand arguments only once the type is registered.
    qRegisterMetaType<AutomationCommand>();
}

void TestAutomationServer::init()
{
    // A fresh server for each test. Listening on port 0 takes any free port, which connectTo reads
    // back through port().
    itsServer = std::make_unique<AutomationServer>();
    QVERIFY(itsServer->listen(0));
    itsCommands = std::make_unique<QSignalSpy>(itsServer.get(), &AutomationServer::commandReceived);
}

void TestAutomationServer::cleanup()
{
    // The spy goes before the server it watches, so it never outlives the object it is connected
    // to.
    itsCommands.reset();
    itsServer.reset();
}

void TestAutomationServer::commandsAndTheErrorReply()
{
    QSignalSpy connected(itsServer.get(), &AutomationServer::clientConnected);
    auto client = connectTo(*itsServer);
    QVERIFY(client);
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, TimeoutMs);
    client->write("xx(I5");
    // The flush and the short wait make "xx(I5" arrive as a read of its own, so the fragment has
    // to carry over on a real socket.
    client->flush();
    QTest::qWait(50);
    client->write("50)(M)(m1)(Z3)");
    // Only the two valid commands are signalled. The invalid "(M)" and "(Z3)" are answered on the
    // socket instead.
    QTRY_COMPARE_WITH_TIMEOUT(itsCommands->count(), 2, TimeoutMs);
    QCOMPARE(kinds(*itsCommands), QStringLiteral("I550 M0"));
    // Two error replies: the letter alone and the unknown letter.
    QTRY_COMPARE_WITH_TIMEOUT(client->bytesAvailable(), qint64(2 * 24), TimeoutMs);
    QCOMPARE(client->readAll(), QByteArray("#ERR;;Invalid command.\r\n#ERR;;Invalid command.\r\n"));
}

void TestAutomationServer::commandsRunInOrderWhileOneProcessesEvents()
{
    auto client = connectTo(*itsServer);
    QVERIFY(client);
    QTRY_VERIFY_WITH_TIMEOUT(itsServer->hasClient(), TimeoutMs);
    // A calibration processes events while it runs; what the client sends
    // meanwhile must wait for it, not run inside it.
    QStringList order;
    // The handler records the start and end of each command. During the calibration it sends
    // "(T2)" and runs the event loop for 300 ms, so the server receives data while a command is
    // still running.
    connect(itsServer.get(), &AutomationServer::commandReceived, this, [&](const AutomationCommand& command) {
        order << QStringLiteral("start %1").arg(command.kind);
        if (command.kind == AutomationCommand::Calibrate) {
            client->write("(T2)");
            client->flush();
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 300)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        order << QStringLiteral("end %1").arg(command.kind);
    });
    client->write("(C0)(M1)");
    // Three commands: "C0" and "M0" from the first write, "T2" from the write made during the
    // calibration.
    QTRY_COMPARE_WITH_TIMEOUT(itsCommands->count(), 3, TimeoutMs);
    QCOMPARE(kinds(*itsCommands), QStringLiteral("C0 M0 T2"));
    const QString c = QString::number(AutomationCommand::Calibrate);
    const QString m = QString::number(AutomationCommand::Measure);
    const QString t = QString::number(AutomationCommand::Threshold);
    // No command starts before the one before it has ended: M waits for C although events were
    // processed inside C.
    QCOMPARE(order, (QStringList{"start " + c, "end " + c, "start " + m, "end " + m, "start " + t, "end " + t}));
}

void TestAutomationServer::secondClientIsClosedAtOnce()
{
    QSignalSpy refused(itsServer.get(), &AutomationServer::clientRefused);
    auto first = connectTo(*itsServer);
    QVERIFY(first);
    QTRY_VERIFY_WITH_TIMEOUT(itsServer->hasClient(), TimeoutMs);
    auto second = connectTo(*itsServer);
    QVERIFY(second);
    // The "(C0)" of the refused client must never be signalled; the single command counted below
    // comes from the first client.
    second->write("(C0)");
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), QAbstractSocket::UnconnectedState, TimeoutMs);
    // Exactly one refusal, and its reason mentions the other client.
    QCOMPARE(refused.count(), 1);
    QVERIFY(refused.at(0).at(0).toString().contains(QLatin1String("another client")));

    // The first is still served.
    first->write("(M1)");
    QTRY_COMPARE_WITH_TIMEOUT(itsCommands->count(), 1, TimeoutMs);
    QCOMPARE(kinds(*itsCommands), QStringLiteral("M0"));
    QCOMPARE(first->state(), QAbstractSocket::ConnectedState);
}

void TestAutomationServer::httpRequestIsClosedUnexecuted()
{
    QSignalSpy disconnected(itsServer.get(), &AutomationServer::clientDisconnected);
    QSignalSpy dropped(itsServer.get(), &AutomationServer::clientDropped);
    auto client = connectTo(*itsServer);
    QVERIFY(client);
    // Both the "(C1)" in the path and the one in the body stay unexecuted. The server closes the
    // connection and reports it as dropped.
    client->write("POST /(C1) HTTP/1.1\r\nHost: 127.0.0.1:39998\r\nContent-Length: 4\r\n\r\n(C1)");
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, TimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, TimeoutMs);
    QCOMPARE(itsCommands->count(), 0);
    QCOMPARE(dropped.count(), 1);
    QVERIFY(!itsServer->hasClient());

    // The next client is served as usual.
    auto next = connectTo(*itsServer);
    QVERIFY(next);
    next->write("(M1)");
    QTRY_COMPARE_WITH_TIMEOUT(itsCommands->count(), 1, TimeoutMs);
}

void TestAutomationServer::fragmentDoesNotReachTheNextClient()
{
    QSignalSpy disconnected(itsServer.get(), &AutomationServer::clientDisconnected);
    auto first = connectTo(*itsServer);
    QVERIFY(first);
    first->write("(I5");
    first->flush();
    QTRY_VERIFY_WITH_TIMEOUT(itsServer->hasClient(), TimeoutMs);
    // Gives the server time to read the fragment "(I5" before the client leaves.
    QTest::qWait(100);
    first->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, TimeoutMs);

    auto second = connectTo(*itsServer);
    QVERIFY(second);
    // If the fragment had carried over, "0)" would complete it as I50. Only T7 may come.
    second->write("0)(T7)");
    QTRY_COMPARE_WITH_TIMEOUT(itsCommands->count(), 1, TimeoutMs);
    // Lets any further command arrive before the comparison, so an extra I50 would show up.
    QTest::qWait(100);
    QCOMPARE(kinds(*itsCommands), QStringLiteral("T7"));
}

void TestAutomationServer::clientThatNeverReadsIsDropped()
{
    QSignalSpy disconnected(itsServer.get(), &AutomationServer::clientDisconnected);
    QSignalSpy dropped(itsServer.get(), &AutomationServer::clientDropped);
    auto client = connectTo(*itsServer);
    QVERIFY(client);
    QTRY_VERIFY_WITH_TIMEOUT(itsServer->hasClient(), TimeoutMs);
    // The client reads nothing; its kernel buffers fill, then the server's queue.
    client->setReadBufferSize(1);

    Logging logger(nullptr);
    // A failed write on the socket drops the client.
    QObject::connect(&logger, &Logging::socketWriteFailed, itsServer.get(), &AutomationServer::drop);
    logger.setSocket(itsServer->client());
    // 5 + 1019 + 2 = 1026 bytes per line. The loop offers up to 65,536 lines, about 64 MiB, and
    // stops at the first drop.
    const QString line = QStringLiteral("#RES;") + QString(1019, QLatin1Char('a')) + QStringLiteral("\r\n");
    qint64 logged = 0;
    for (int i = 0; i < 64 * 1024 && dropped.isEmpty(); ++i) {
        logger.log(line);
        logged += line.size();
        // Every 256 lines (about 256 KiB), the event loop runs, so the socket can hand its queue
        // to the kernel.
        if (i % 256 == 0)
            QCoreApplication::processEvents();
    }
    QCOMPARE(dropped.count(), 1);
    QVERIFY(dropped.at(0).at(0).toString().contains(QLatin1String("does not read")));
    // The queue was bounded: the cap and what the kernel buffers took, not the 64 MiB offered.
    QVERIFY2(logged < 48 * 1024 * 1024, qPrintable(QString::number(logged)));
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, TimeoutMs);
    // After the failure the logger has let go of the socket.
    QCOMPARE(logger.socket(), nullptr);
    QVERIFY(!itsServer->hasClient());
}

void TestAutomationServer::peerUserFromTheSocketTable_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("peerPort");
    QTest::addColumn<int>("localPort");
    QTest::addColumn<qlonglong>("uid");

    // Both ends of a loopback connection from port 0xA1B2 to 39998 (0x9C3E):
    // the server's end, owned by 1000, and the client's end, owned by 1001.
    const QByteArray table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:9C3E 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1\n"
        "   1: 0100007F:9C3E 0100007F:A1B2 01 00000000:00000000 00:00000000 00000000  1000        0 2 1\n"
        "   2: 0100007F:A1B2 0100007F:9C3E 01 00000000:00000000 00:00000000 00000000  1001        0 3 1\n";
    QTest::newRow("client's end") << table << 0xA1B2 << 0x9C3E << 1001ll;
    // No line has port 0xA1B3, so the result is -1.
    QTest::newRow("no such connection") << table << 0xA1B3 << 0x9C3E << -1ll;
    QTest::newRow("header only") << QByteArray("  sl  local_address rem_address\n") << 0xA1B2 << 0x9C3E << -1ll;
    // Fields that cannot be read make the line count as not found.
    QTest::newRow("broken line") << QByteArray("head\n 2: 0100007F:A1B2 0100007F:9C3E 01 x y z\n") << 0xA1B2 << 0x9C3E
                                 << -1ll;
    // An IPv6 table with longer addresses; the owner 77 is still read from its column.
    QTest::newRow("ipv6 table") << QByteArray("head\n 0: 0000000000000000FFFF00000100007F:A1B2 "
                                              "0000000000000000FFFF00000100007F:9C3E 01 0:0 0:0 0 77 0 1 1\n")
                                << 0xA1B2 << 0x9C3E << 77ll;
}

void TestAutomationServer::peerUserFromTheSocketTable()
{
    QFETCH(QByteArray, table);
    QFETCH(int, peerPort);
    QFETCH(int, localPort);
    QFETCH(qlonglong, uid);
    // The ports are passed as 16-bit values, as they appear in the table.
    QCOMPARE(PeerUser::uidInTable(table, quint16(peerPort), quint16(localPort)), uid);
}

void TestAutomationServer::ownConnectionIsOfTheSameUser()
{
    auto client = connectTo(*itsServer);
    QVERIFY(client);
    QTRY_VERIFY_WITH_TIMEOUT(itsServer->hasClient(), TimeoutMs);
    // The client is this process's own socket, so its owner must be the current user id.
    QCOMPARE(PeerUser::uidOf(*itsServer->client()), static_cast<long long>(::getuid()));
    QVERIFY(PeerUser::isSameUser(*itsServer->client()));
}

// Runs the tests with a QCoreApplication; no GUI is needed.
QTEST_GUILESS_MAIN(TestAutomationServer)
#include "tst_automationserver.moc"
