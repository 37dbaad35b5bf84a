// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef EVMSIMPROCESS_H
#define EVMSIMPROCESS_H

// Runs the simulated evaluation module (nimbus-evm-sim) as a separate process
// for a test or a benchmark. Tests that use it must mention
// NIMBUS_EVM_SIM_PATH, which the build defines; benchmarks define it themselves.
//
// The simulator prints a line ending in "ready" once its interfaces can be
// opened, and on SIGTERM or SIGINT a last line "answered: PP=N PP=N ..." with
// the requests it answered per protocol (PP: two lower-case hex digits).
// SIGUSR1 unplugs it and SIGUSR2 plugs it in again (lines "...: unplugged"
// and "...: plugged in"). It keeps a status file (--status-file, in a
// directory of this helper) with what the module is doing.
// Its standard error goes to ours, so that its complaints and sanitizer
// reports show in the log of whoever started it.
//
// A simulator started here must end cleanly when it is stopped: exit code 0
// after SIGTERM or SIGINT. Anything else (a crash, a sanitizer report at its
// exit such as a leak, a hang, an end nobody asked for) fails the running
// test; outside a test function it is printed and endedCleanly() says so.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/prctl.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <utility>

class EvmSimProcess
{
    // A test that dies (a sanitizer abort, a crash) takes its simulator with
    // it: left running, the module would be found by the tests after it.
    class ChildProcess : public QProcess
    {
    protected:
        void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
    };

public:
    explicit EvmSimProcess(QString program)
        : itsProgram(std::move(program))
    {
    }
    // Stopped rather than killed, so that it withdraws its interfaces.
    ~EvmSimProcess() { stop(); }

    EvmSimProcess(const EvmSimProcess&) = delete;
    EvmSimProcess& operator=(const EvmSimProcess&) = delete;

    // A serial number no other simulator on this machine uses, for callers
    // that must find their own simulator's interfaces among others.
    static QString uniqueSerial(const char* tag)
    {
        static int counter = 0;
        return QStringLiteral("SIM-%1-%2-%3")
            .arg(QCoreApplication::applicationPid())
            .arg(QLatin1String(tag))
            .arg(++counter);
    }

    // Starts the simulator and waits for its "ready" line. A simulator still
    // running from an earlier start is killed first.
    bool start(const QStringList& arguments = {}, int timeoutMs = 20000)
    {
        kill();
        itsOutput.clear();
        itsPid = 0;
        itsStarted = false;
        itsKilled = false;
        QStringList all = arguments;
        if (!all.contains(QStringLiteral("--status-file")) && itsStatusDirectory.isValid())
            all << QStringLiteral("--status-file") << itsStatusDirectory.filePath(QStringLiteral("status"));
        itsStatusPath = all.contains(QStringLiteral("--status-file"))
                            ? all.at(all.indexOf(QStringLiteral("--status-file")) + 1)
                            : QString();
        if (!itsStatusPath.isEmpty())
            QFile::remove(itsStatusPath);
        itsProcess.setProgram(itsProgram);
        itsProcess.setArguments(all);
        itsProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        itsProcess.start();
        if (!itsProcess.waitForStarted(timeoutMs))
            return false;
        itsPid = itsProcess.processId();
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            itsOutput += itsProcess.readAllStandardOutput();
            if (hasReadyLine()) {
                itsStarted = true;
                return true;
            }
            if (itsProcess.state() == QProcess::NotRunning || clock.elapsed() > timeoutMs)
                return false;
            itsProcess.waitForReadyRead(50);
        }
    }

    bool isRunning() const { return itsProcess.state() != QProcess::NotRunning; }

    // Of the last start; kept after the end, for the entries the simulator
    // published under it.
    qint64 pid() const { return itsPid; }

    // Sends `signal` (SIGTERM or SIGINT make the simulator end in order) and
    // returns the requests answered per protocol, keyed by protocol number.
    // Killed when it does not end within `timeoutMs`; then the map is empty.
    // An end that is not clean fails the running test (see above).
    QMap<int, qulonglong> stop(int signal = SIGTERM, int timeoutMs = 15000)
    {
        bool hung = false;
        const bool wasRunning = isRunning();
        if (wasRunning) {
            ::kill(static_cast<pid_t>(itsPid), signal);
            if (!itsProcess.waitForFinished(timeoutMs)) {
                hung = true;
                kill();
            }
        }
        itsOutput += itsProcess.readAllStandardOutput();
        if (itsStarted && !itsKilled) {
            itsStarted = false;
            if (!wasRunning)
                reportUncleanEnd("had ended before it was stopped (exit code "
                                 + QByteArray::number(itsProcess.exitCode())
                                 + (itsProcess.exitStatus() == QProcess::NormalExit ? ")" : ", crashed)"));
            else if (hung)
                reportUncleanEnd(QByteArray("did not end within ") + QByteArray::number(timeoutMs) + " ms");
            else if (itsProcess.exitStatus() != QProcess::NormalExit)
                reportUncleanEnd("crashed");
            else if (itsProcess.exitCode() != 0)
                reportUncleanEnd("ended with exit code " + QByteArray::number(itsProcess.exitCode()));
        }
        return answeredCounts(answeredLine());
    }

    // Ends the simulator at once, as if the board lost power: it withdraws nothing.
    void kill()
    {
        if (!isRunning())
            return;
        itsKilled = true;
        itsProcess.kill();
        itsProcess.waitForFinished(5000);
    }

    // False once a simulator of this helper ended other than cleanly.
    bool endedCleanly() const { return itsCleanEnds; }

    // Unplugs the module (SIGUSR1) and waits until the simulator says it
    // is done: both interfaces are gone, host connections are cut.
    bool unplug(int timeoutMs = 10000) { return signalAndWait(SIGUSR1, "nimbus-evm-sim: unplugged", timeoutMs); }
    // Plugs it in again (SIGUSR2) and waits until both interfaces are back.
    bool plugIn(int timeoutMs = 10000) { return signalAndWait(SIGUSR2, "nimbus-evm-sim: plugged in", timeoutMs); }
    // Thread-safe: unplugs without waiting (for a test thread that must act
    // while the GUI thread is busy); unplug() or waitForLine() confirm it.
    void requestUnplug() const
    {
        if (itsPid > 0)
            ::kill(static_cast<pid_t>(itsPid), SIGUSR1);
    }

    // Waits until the simulator printed `line` at least `count` times since its start.
    bool waitForLine(const QByteArray& line, int count, int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            itsOutput += itsProcess.readAllStandardOutput();
            if (lineCount(line) >= count)
                return true;
            if (!isRunning() || clock.elapsed() > timeoutMs)
                return false;
            itsProcess.waitForReadyRead(20);
        }
    }
    int lineCount(const QByteArray& line) const
    {
        int n = 0;
        for (const QByteArray& l : itsOutput.split('\n'))
            n += l.trimmed() == line ? 1 : 0;
        return n;
    }

    // One value of the status file ("plugged", "calibration",
    // "target_configuration", "interrupt_configuration"); empty when unknown.
    // Reads only the file, so any thread may call it.
    QByteArray status(const QByteArray& key) const
    {
        QFile file(itsStatusPath);
        if (itsStatusPath.isEmpty() || !file.open(QIODevice::ReadOnly))
            return QByteArray();
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith(key + '='))
                return line.mid(key.size() + 1);
        }
        return QByteArray();
    }
    // Thread-safe wait, without an event loop, for a status value.
    bool waitForStatus(const QByteArray& key, const QByteArray& value, int timeoutMs = 10000) const
    {
        QElapsedTimer clock;
        clock.start();
        while (status(key) != value) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QThread::msleep(5);
        }
        return true;
    }

    // All the simulator printed on standard output since the last start.
    QByteArray output() const { return itsOutput; }

    // The last line printed, when it is the "answered:" line; else empty.
    QByteArray answeredLine() const
    {
        const QList<QByteArray> lines = itsOutput.trimmed().split('\n');
        const QByteArray last = lines.last().trimmed();
        return last.startsWith("answered:") ? last : QByteArray();
    }

    // The exit code when the simulator ended by itself; -1 while it runs and
    // after a crash or a kill.
    int exitCode() const
    {
        if (isRunning() || itsPid == 0 || itsProcess.exitStatus() != QProcess::NormalExit)
            return -1;
        return itsProcess.exitCode();
    }

    // The counts of an "answered:" line; entries that are not "PP=N" are skipped.
    static QMap<int, qulonglong> answeredCounts(const QByteArray& line)
    {
        QMap<int, qulonglong> counts;
        if (!line.startsWith("answered:"))
            return counts;
        const QList<QByteArray> entries = line.mid(int(qstrlen("answered:"))).simplified().split(' ');
        for (const QByteArray& entry : entries) {
            if (entry.size() < 4 || entry.at(2) != '=' || !isLowerHex(entry.at(0)) || !isLowerHex(entry.at(1)))
                continue;
            const QByteArray number = entry.mid(3);
            bool ok = std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
            const qulonglong count = ok ? number.toULongLong(&ok) : 0;
            if (ok)
                counts.insert(entry.left(2).toInt(nullptr, 16), count);
        }
        return counts;
    }
    // The counts in the form of an "answered:" line, without the "answered: ", for messages.
    static QString describeCounts(const QMap<int, qulonglong>& counts)
    {
        QStringList parts;
        for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
            parts << QStringLiteral("%1=%2").arg(it.key(), 2, 16, QLatin1Char('0')).arg(it.value());
        return parts.join(QLatin1Char(' '));
    }

private:
    bool signalAndWait(int signal, const char* line, int timeoutMs)
    {
        if (!isRunning())
            return false;
        itsOutput += itsProcess.readAllStandardOutput();
        const int before = lineCount(line);
        ::kill(static_cast<pid_t>(itsPid), signal);
        return waitForLine(line, before + 1, timeoutMs);
    }

    void reportUncleanEnd(const QByteArray& what)
    {
        itsCleanEnds = false;
        const QByteArray message =
            "nimbus-evm-sim (pid " + QByteArray::number(itsPid) + ") did not end cleanly: " + what;
        std::fprintf(stderr, "EvmSimProcess: %s\n", message.constData());
        if (QTest::currentTestFunction() && !QTest::currentTestFailed())
            QTest::qFail(message.constData(), __FILE__, __LINE__);
    }

    static bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

    bool hasReadyLine() const
    {
        // Only complete lines: a part of one could end in "ready" by chance.
        const int end = itsOutput.lastIndexOf('\n');
        if (end < 0)
            return false;
        for (const QByteArray& line : itsOutput.left(end).split('\n'))
            if (line.trimmed().endsWith("ready"))
                return true;
        return false;
    }

    QString itsProgram;
    ChildProcess itsProcess;
    QByteArray itsOutput;
    qint64 itsPid = 0;
    bool itsStarted = false; // got ready, and not yet stopped
    bool itsKilled = false;  // ended on purpose by kill()
    bool itsCleanEnds = true;
    QTemporaryDir itsStatusDirectory;
    QString itsStatusPath;
};

#endif // EVMSIMPROCESS_H
