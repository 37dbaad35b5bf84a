#ifndef EVMSIMPROCESS_H
#define EVMSIMPROCESS_H

// Runs the simulated evaluation module (nimbus-evm-sim) as a separate process
// for a test or a benchmark. Tests that use it must mention
// NIMBUS_EVM_SIM_PATH, which the build defines; benchmarks define it themselves.
//
// The simulator prints a line ending in "ready" once its interfaces can be
// opened, and on SIGTERM or SIGINT a last line "answered: PP=N PP=N ..." with
// the requests it answered per protocol (PP: two lower-case hex digits).
// Its standard error goes to ours, so that its complaints and sanitizer
// reports show in the log of whoever started it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <csignal>
#include <utility>

class EvmSimProcess
{
public:
    explicit EvmSimProcess(QString program) : itsProgram(std::move(program)) {}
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
        itsProcess.setProgram(itsProgram);
        itsProcess.setArguments(arguments);
        itsProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        itsProcess.start();
        if (!itsProcess.waitForStarted(timeoutMs))
            return false;
        itsPid = itsProcess.processId();
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            itsOutput += itsProcess.readAllStandardOutput();
            if (hasReadyLine())
                return true;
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
    QMap<int, qulonglong> stop(int signal = SIGTERM, int timeoutMs = 15000)
    {
        if (isRunning()) {
            ::kill(static_cast<pid_t>(itsPid), signal);
            if (!itsProcess.waitForFinished(timeoutMs))
                kill();
        }
        itsOutput += itsProcess.readAllStandardOutput();
        return answeredCounts(answeredLine());
    }

    // Ends the simulator at once, as if the board lost power: it withdraws nothing.
    void kill()
    {
        if (!isRunning())
            return;
        itsProcess.kill();
        itsProcess.waitForFinished(5000);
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

private:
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
    QProcess itsProcess;
    QByteArray itsOutput;
    qint64 itsPid = 0;
};

#endif // EVMSIMPROCESS_H
