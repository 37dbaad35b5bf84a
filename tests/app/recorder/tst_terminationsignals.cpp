// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT and SIGTERM reach the event loop as a Qt signal, the handlers and
// SIGPIPE's disposition are restored afterwards, and a closed pipe becomes a
// write error instead of the end of the process.

#include "terminationsignals.h"

#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

void (*disposition(int signalNumber))(int)
{
    struct sigaction current = {};
    ::sigaction(signalNumber, nullptr, &current);
    return current.sa_handler;
}

} // namespace

class TestTerminationSignals : public QObject
{
    Q_OBJECT

private slots:
    void signalsArriveInTheEventLoop_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }

    void signalsArriveInTheEventLoop()
    {
        QFETCH(int, signalNumber);
        const auto before = disposition(signalNumber);
        {
            TerminationSignals terminations;
            QVERIFY(terminations.isInstalled());
            QSignalSpy received(&terminations, &TerminationSignals::received);
            ::raise(signalNumber);
            // Not from inside the handler: only once the loop runs.
            QCOMPARE(received.count(), 0);
            QTRY_COMPARE(received.count(), 1);
            QCOMPARE(received.first().first().toInt(), signalNumber);
            // The handler reset itself: a second signal would end the process.
            QVERIFY(disposition(signalNumber) == SIG_DFL);
        }
        QVERIFY(disposition(signalNumber) == before);
    }

    void closedPipeIsAWriteError()
    {
        const auto before = disposition(SIGPIPE);
        {
            TerminationSignals terminations;
            QVERIFY(disposition(SIGPIPE) == SIG_IGN);
            int ends[2];
            QCOMPARE(::pipe(ends), 0);
            ::close(ends[0]);
            errno = 0;
            QCOMPARE(::write(ends[1], "x", 1), ssize_t(-1));
            QCOMPARE(errno, EPIPE);
            ::close(ends[1]);
        }
        QVERIFY(disposition(SIGPIPE) == before);
    }
};

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
