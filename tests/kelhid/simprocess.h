#ifndef SIMPROCESS_H
#define SIMPROCESS_H

// The simulated module as a child process: started with a serial number of
// its own so that tests never pick up each other's interfaces.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

class SimProcess
{
public:
    SimProcess(const QString& program, const QString& serial, const QStringList& options = QStringList())
        : itsProgram(program), itsSerial(serial), itsOptions(options)
    {
    }

    ~SimProcess() { stop(); }

    static QString uniqueSerial(const char* tag)
    {
        static int counter = 0;
        return QStringLiteral("HT%1-%2-%3").arg(QCoreApplication::applicationPid()).arg(tag).arg(++counter);
    }

    const QString& serial() const { return itsSerial; }

    // True once the simulator says its interfaces can be opened.
    bool start(int timeoutMs = 10000)
    {
        itsProcess.setProgram(itsProgram);
        itsProcess.setArguments(QStringList{QStringLiteral("--serial"), itsSerial} + itsOptions);
        itsProcess.setProcessChannelMode(QProcess::SeparateChannels);
        itsProcess.start();
        if (!itsProcess.waitForStarted(timeoutMs))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (itsProcess.canReadLine() || itsProcess.waitForReadyRead(100)) {
                while (itsProcess.canReadLine()) {
                    const QByteArray line = itsProcess.readLine();
                    itsOutput += line;
                    if (line.contains("ready"))
                        return true;
                }
            }
            if (itsProcess.state() == QProcess::NotRunning)
                return false;
        }
        return false;
    }

    // Ends the simulator with SIGTERM; returns all it printed.
    QByteArray stop()
    {
        if (itsProcess.state() != QProcess::NotRunning) {
            itsProcess.terminate();
            if (!itsProcess.waitForFinished(5000)) {
                itsProcess.kill();
                itsProcess.waitForFinished(5000);
            }
        }
        itsOutput += itsProcess.readAllStandardOutput();
        return itsOutput;
    }

    // SIGKILL: the simulator gets no chance to withdraw its interfaces.
    void kill()
    {
        itsProcess.kill();
        itsProcess.waitForFinished(5000);
    }

    QByteArray errorOutput() { return itsProcess.readAllStandardError(); }

private:
    QString itsProgram;
    QString itsSerial;
    QStringList itsOptions;
    QProcess itsProcess;
    QByteArray itsOutput;
};

#endif // SIMPROCESS_H
