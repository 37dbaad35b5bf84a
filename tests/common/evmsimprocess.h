#ifndef EVMSIMPROCESS_H
#define EVMSIMPROCESS_H

// Runs the simulated evaluation module as a separate process for a test.
// Tests that use it must mention NIMBUS_EVM_SIM_PATH, which the build defines.

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <csignal>

class EvmSimProcess
{
public:
    explicit EvmSimProcess(QString program) : itsProgram(std::move(program)) {}
    ~EvmSimProcess() { kill(); }

    // Starts the simulator and waits for its "ready" line.
    bool start(const QStringList& arguments = {}, int timeoutMs = 10000)
    {
        kill();
        itsOutput.clear();
        itsProcess.setProgram(itsProgram);
        itsProcess.setArguments(arguments);
        itsProcess.setProcessChannelMode(QProcess::SeparateChannels);
        itsProcess.start();
        if (!itsProcess.waitForStarted(timeoutMs))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            itsProcess.waitForReadyRead(50);
            itsOutput += itsProcess.readAllStandardOutput();
            if (itsOutput.contains("ready"))
                return true;
            if (itsProcess.state() == QProcess::NotRunning)
                return false;
        }
        return false;
    }

    bool isRunning() const { return itsProcess.state() != QProcess::NotRunning; }

    // Asks the simulator to stop (SIGTERM) and returns its last line,
    // "answered: PP=N ...", or an empty text.
    QByteArray stop(int timeoutMs = 5000)
    {
        if (!isRunning())
            return QByteArray();
        ::kill(static_cast<pid_t>(itsProcess.processId()), SIGTERM);
        itsProcess.waitForFinished(timeoutMs);
        itsOutput += itsProcess.readAllStandardOutput();
        const QList<QByteArray> lines = itsOutput.trimmed().split('\n');
        for (int i = lines.size() - 1; i >= 0; --i)
            if (lines.at(i).startsWith("answered:"))
                return lines.at(i).trimmed();
        return QByteArray();
    }

    // Ends the simulator at once, as if the board lost power.
    void kill()
    {
        if (!isRunning())
            return;
        itsProcess.kill();
        itsProcess.waitForFinished(5000);
    }

    // Requests answered per protocol from an "answered:" line.
    static int answered(const QByteArray& line, int protocol)
    {
        const QByteArray key = QByteArray::number(protocol, 16).rightJustified(2, '0') + '=';
        for (const QByteArray& part : line.split(' '))
            if (part.startsWith(key))
                return part.mid(key.size()).toInt();
        return 0;
    }

    QByteArray output() const { return itsOutput; }

private:
    QString itsProgram;
    QProcess itsProcess;
    QByteArray itsOutput;
};

#endif // EVMSIMPROCESS_H
