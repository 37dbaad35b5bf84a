#ifndef SIMULATORPROCESS_H
#define SIMULATORPROCESS_H

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

// The simulated evaluation module as a separate process: started with its
// options, ready once it says so, stopped with SIGTERM (which makes it print
// how many requests of each protocol it answered) or killed outright.
class SimulatorProcess
{
public:
    explicit SimulatorProcess(QString program) : itsProgram(std::move(program)) {}
    ~SimulatorProcess()
    {
        if (itsProcess.state() != QProcess::NotRunning) {
            itsProcess.kill();
            itsProcess.waitForFinished(5000);
        }
    }

    bool start(const QStringList& arguments, int timeoutMs = 15000)
    {
        itsOutput.clear();
        itsProcess.setProgram(itsProgram);
        itsProcess.setArguments(arguments);
        itsProcess.setProcessChannelMode(QProcess::SeparateChannels);
        itsProcess.start();
        if (!itsProcess.waitForStarted(timeoutMs))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (!itsOutput.contains("ready")) {
            if (clock.elapsed() > timeoutMs || itsProcess.state() == QProcess::NotRunning)
                return false;
            itsProcess.waitForReadyRead(100);
            itsOutput += itsProcess.readAllStandardOutput();
        }
        return true;
    }

    // SIGTERM; the requests answered per protocol, keyed by protocol number.
    QMap<int, qulonglong> stop()
    {
        QMap<int, qulonglong> counts;
        if (itsProcess.state() == QProcess::NotRunning)
            return counts;
        itsProcess.terminate();
        if (!itsProcess.waitForFinished(10000)) {
            itsProcess.kill();
            itsProcess.waitForFinished(5000);
        }
        itsOutput += itsProcess.readAllStandardOutput();
        const QString text = QString::fromLocal8Bit(itsOutput);
        const int at = text.lastIndexOf(QLatin1String("answered:"));
        if (at < 0)
            return counts;
        const QString line = text.mid(at).section(QLatin1Char('\n'), 0, 0);
        const QRegularExpression entry(QStringLiteral("([0-9a-f]{2})=(\\d+)"));
        auto it = entry.globalMatch(line);
        while (it.hasNext()) {
            const auto match = it.next();
            counts.insert(match.captured(1).toInt(nullptr, 16), match.captured(2).toULongLong());
        }
        return counts;
    }

    // Gone without a word, like a pulled cable.
    void kill()
    {
        itsProcess.kill();
        itsProcess.waitForFinished(5000);
    }

    bool isRunning() const { return itsProcess.state() != QProcess::NotRunning; }

private:
    QString itsProgram;
    QProcess itsProcess;
    QByteArray itsOutput;
};

#endif // SIMULATORPROCESS_H
