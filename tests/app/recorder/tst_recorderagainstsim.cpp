// SPDX-License-Identifier: GPL-3.0-or-later
// nimbus-evm-record as a process, without a display, against the simulated
// module (nimbus-evm-sim, a separate process): a timed recording, a stop by
// SIGINT, a module that goes away, no module at all, a bad option, standard
// output, and the choice among several modules. Every log it leaves must
// consist of whole "\r\n" lines that parse as the log format says.

#include "evmsimprocess.h"
#include "getresultscommand.h"
#include "logformat.h"
#include "measurementlogreader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// The header line of "#OBJ" and an 8 x 8 data line both have 5 + 72 x 4 fields.
constexpr int FullGridObjectFields = 5 + 72 * 4;

struct LogSummary
{
    bool wholeLines = true; // every line ends in "\r\n", nothing after the last
    QString firstBadLine;
    int headerLines = 0;
    int objectRecords = 0;
    int versionRecords = 0;
    int calibrationRecords = 0;
    int settingsRecords = 0;
    int errorLines = 0;
    QStringList settingsModes;
};

bool isHeader(const QList<QByteArray>& fields)
{
    // Header lines name their columns; data lines start with a number (or, for
    // "#VER", the serial number, which is never "ToF Serial Number").
    return fields.size() > 1
           && (fields.at(1) == "Timestamp" || fields.at(1) == "ToF Serial Number" || fields.at(1) == "Bin0");
}

LogSummary summarize(const QByteArray& log)
{
    LogSummary summary;
    if (!log.isEmpty() && !log.endsWith("\r\n")) {
        summary.wholeLines = false;
        summary.firstBadLine = QStringLiteral("(the last line has no line end)");
    }
    QList<QByteArray> lines = log.split('\n');
    lines.removeLast(); // after the last "\n"
    // A failure's "#ERR;" line is followed by the stream's error report, a
    // block of lines of its own (as in the window's log).
    bool inErrorReport = false;
    for (const QByteArray& raw : lines) {
        if (!raw.endsWith('\r') || raw.count('\r') != 1) {
            if (summary.wholeLines)
                summary.firstBadLine = QStringLiteral("[%1]").arg(QString::fromLatin1(raw.left(80)));
            summary.wholeLines = false;
            continue;
        }
        const QByteArray line = raw.chopped(1);
        if (line == "sep=;") {
            ++summary.headerLines;
            continue;
        }
        const QList<QByteArray> fields = line.split(';');
        const QByteArray tag = fields.first();
        if (!tag.startsWith('#') && inErrorReport)
            continue;
        inErrorReport = tag == "#ERR";
        if (!tag.startsWith('#')) {
            if (summary.wholeLines)
                summary.firstBadLine = QString::fromLatin1(line.left(80));
            summary.wholeLines = false;
            continue;
        }
        if (isHeader(fields)) {
            ++summary.headerLines;
            continue;
        }
        if (tag == "#OBJ") {
            // A record cut or run together with another has another field count.
            if (fields.size() != FullGridObjectFields) {
                if (summary.wholeLines)
                    summary.firstBadLine = QString::fromLatin1(line.left(80));
                summary.wholeLines = false;
            }
            ++summary.objectRecords;
        } else if (tag == "#VER") {
            ++summary.versionRecords;
        } else if (tag == "#CAL") {
            ++summary.calibrationRecords;
        } else if (tag == "#ITT") {
            ++summary.settingsRecords;
            summary.settingsModes << QString::fromLatin1(fields.value(6));
        } else if (tag == "#ERR") {
            ++summary.errorLines;
        }
    }
    return summary;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestRecorderAgainstSim : public QObject
{
    Q_OBJECT

private:
    // The recorder without a display, as on a lab machine.
    static void prepare(QProcess& recorder, const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        recorder.setProcessEnvironment(environment);
        recorder.setProgram(QStringLiteral(NIMBUS_EVM_RECORD_PATH));
        recorder.setArguments(arguments);
    }

    static bool finishes(QProcess& recorder, int timeoutMs)
    {
        if (recorder.waitForFinished(timeoutMs))
            return recorder.exitStatus() == QProcess::NormalExit;
        recorder.kill();
        recorder.waitForFinished();
        return false;
    }

    EvmSimProcess* startSimulator(const QStringList& extra = {})
    {
        auto* simulator = new EvmSimProcess(QStringLiteral(NIMBUS_EVM_SIM_PATH));
        if (!simulator->start(QStringList{QStringLiteral("--device-type"), QStringLiteral("c")} + extra)) {
            delete simulator;
            return nullptr;
        }
        return simulator;
    }

private slots:
    void recordsFiveSecondsOf8x8()
    {
        QScopedPointer<EvmSimProcess> simulator(startSimulator());
        QVERIFY(simulator);
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("f.csv"));
        QProcess recorder;
        prepare(recorder, {"--mode", "8x8", "--seconds", "5", "--output", path});
        recorder.start();
        QVERIFY(finishes(recorder, 30000));
        QVERIFY2(recorder.exitCode() == 0, recorder.readAllStandardError().constData());
        // Nothing extra on a pipe: no progress line, no chatter.
        QCOMPARE(recorder.readAllStandardError(), QByteArray());
        QCOMPARE(recorder.readAllStandardOutput(), QByteArray());

        const QByteArray log = readFile(path);
        QVERIFY(log.startsWith("sep=;\r\n#VER;ToF Serial Number;"));
        // The window writes this header block when its logging starts.
        QVERIFY(log.startsWith(LogFormat::headerBlock().toLocal8Bit()));
        // The settings as the window's controls state them by default in 8 x 8.
        for (const QByteArray& line : log.split('\n'))
            if (line.startsWith("#ITT;1"))
                QCOMPARE(line.mid(line.indexOf(';', 5)), QByteArray(";125;6;15;5.0 m;8 x 8;0;0\r"));
        const LogSummary summary = summarize(log);
        QVERIFY2(summary.wholeLines, qPrintable(summary.firstBadLine));
        // sep=;, #VER, #CAL, 5 + 5 + 18 histogram lines, #STATISTIC, #OBJ,
        // #LIGHT, #TMP, #RES, #ITT.
        QCOMPARE(summary.headerLines, 1 + 1 + 1 + 28 + 1 + 4 + 1);
        QCOMPARE(summary.versionRecords, 1);
        QCOMPARE(summary.calibrationRecords, 1);
        QCOMPARE(summary.errorLines, 0);
        // 5 s at one frame per 33 ms cycle would be 151; the goal is 120.
        QVERIFY2(summary.objectRecords >= 120, qPrintable(QString::number(summary.objectRecords)));
        // One "#ITT" after the target configuration and one per cycle.
        QVERIFY(summary.settingsRecords >= summary.objectRecords + 1);
        QStringList modes = summary.settingsModes;
        modes.removeDuplicates();
        QCOMPARE(modes, QStringList{QStringLiteral("8 x 8")});
        // The simulator saw the 8 x 8 target configuration.
        QVERIFY(!simulator->status("target_configuration").isEmpty());

        // The program's replay reads every recorded frame back, and no line is bad.
        MeasurementLogReader reader;
        QVERIFY2(reader.open(path), qPrintable(reader.errorString()));
        QCOMPARE(reader.badLineCount(), 0);
        QCOMPARE(reader.frameCount(), summary.objectRecords);
        GetResultsCommand last;
        QVERIFY(reader.readFrame(reader.frameCount() - 1, &last));
        QCOMPARE(last.zoneColumns() * last.zoneRows(), 64);
    }

    void sigintLeavesWholeLines_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }

    void sigintLeavesWholeLines()
    {
        QFETCH(int, signal);
        QScopedPointer<EvmSimProcess> simulator(startSimulator());
        QVERIFY(simulator);
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("f.csv"));
        QProcess recorder;
        prepare(recorder, {"--mode", "8x8", "--output", path});
        recorder.start();
        QVERIFY(recorder.waitForStarted());
        // About 2 s of recording: wait for frames in the file, not a fixed time alone.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2000 || !readFile(path).contains("\r\n#OBJ;1"))
            QVERIFY2(!recorder.waitForFinished(50) && clock.elapsed() < 20000, "the recorder ended or never wrote");
        ::kill(pid_t(recorder.processId()), signal);
        QVERIFY(finishes(recorder, 10000));
        QCOMPARE(recorder.exitCode(), 0);

        const LogSummary summary = summarize(readFile(path));
        QVERIFY2(summary.wholeLines, qPrintable(summary.firstBadLine));
        QVERIFY(summary.objectRecords >= 30);
    }

    void moduleLostEndsWithItsCode()
    {
        QScopedPointer<EvmSimProcess> simulator(startSimulator());
        QVERIFY(simulator);
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("f.csv"));
        QProcess recorder;
        prepare(recorder, {"--mode", "8x8", "--output", path});
        recorder.start();
        QElapsedTimer clock;
        clock.start();
        while (!readFile(path).contains("\r\n#OBJ;1"))
            QVERIFY2(!recorder.waitForFinished(50) && clock.elapsed() < 20000, "the recorder ended or never wrote");
        QVERIFY(simulator->unplug());
        QVERIFY(finishes(recorder, 15000));
        QCOMPARE(recorder.exitCode(), 4);
        QVERIFY(recorder.readAllStandardError().contains("Module deactivated"));
        const LogSummary summary = summarize(readFile(path));
        QVERIFY2(summary.wholeLines, qPrintable(summary.firstBadLine));
    }

    void noModuleEndsWithinFiveSeconds()
    {
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("f.csv"));
        QProcess recorder;
        prepare(recorder, {"--mode", "8x8", "--seconds", "5", "--output", path});
        QElapsedTimer clock;
        clock.start();
        recorder.start();
        QVERIFY(finishes(recorder, 20000));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(recorder.exitCode(), 3);
        QCOMPARE(recorder.readAllStandardError(),
                 QByteArray("nimbus-evm-record: No NIMBUS evaluation module found.\n"));
    }

    void writeErrorEndsWithItsCode()
    {
        QScopedPointer<EvmSimProcess> simulator(startSimulator());
        QVERIFY(simulator);
        // A device that is always full: the header block already fails.
        QProcess recorder;
        prepare(recorder, {"--mode", "8x8", "--seconds", "5", "--overwrite", "--output", "/dev/full"});
        recorder.start();
        QVERIFY(finishes(recorder, 30000));
        QCOMPARE(recorder.exitCode(), 5);
        const QByteArray error = recorder.readAllStandardError();
        QVERIFY2(error.startsWith("nimbus-evm-record: Writing the log failed: "), error.constData());
    }

    void stopWhileWaitingIsNoRecording()
    {
        QTemporaryDir directory;
        QProcess recorder;
        prepare(recorder, {"--wait", "20", "--output", directory.filePath(QStringLiteral("f.csv"))});
        recorder.start();
        QVERIFY(recorder.waitForStarted());
        // Once the handler is in: the process is waiting for its module.
        QVERIFY(!recorder.waitForFinished(1000));
        ::kill(pid_t(recorder.processId()), SIGTERM);
        QVERIFY(finishes(recorder, 5000));
        QCOMPARE(recorder.exitCode(), 3);
        QCOMPARE(recorder.readAllStandardError(),
                 QByteArray("nimbus-evm-record: Stopped before the recording began.\n"));
    }

    void badOptionsAndFilesAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("unknown mode") << QStringList{"--mode", "5x5", "-o", "@"} << 2
                                      << QByteArray("Unknown zone mode '5x5'");
        QTest::newRow("existing file") << QStringList{"-o", "@existing"} << 2 << QByteArray("add --overwrite");
        QTest::newRow("folder not there") << QStringList{"-o", "@missing/f.csv"} << 5 << QByteArray("Cannot open");
    }

    void badOptionsAndFilesAreRefused()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir directory;
        QFile existing(directory.filePath(QStringLiteral("existing")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep me\n");
        existing.close();
        for (QString& argument : arguments)
            if (argument.startsWith(QLatin1Char('@')))
                argument = directory.filePath(argument.mid(1));
        QProcess recorder;
        prepare(recorder, arguments);
        recorder.start();
        // Refused before any module is looked for.
        QVERIFY(finishes(recorder, 5000));
        QTEST(recorder.exitCode(), "exitCode");
        QFETCH(QByteArray, message);
        const QByteArray error = recorder.readAllStandardError();
        QVERIFY2(error.contains(message), error.constData());
        QCOMPARE(readFile(existing.fileName()), QByteArray("keep me\n"));
    }

    void standardOutputCarriesTheLogAlone()
    {
        QScopedPointer<EvmSimProcess> simulator(startSimulator());
        QVERIFY(simulator);
        QProcess recorder;
        prepare(recorder, {"--mode", "3x3", "--frames", "10", "--output", "-"});
        recorder.start();
        QVERIFY(finishes(recorder, 30000));
        QCOMPARE(recorder.exitCode(), 0);
        QCOMPARE(recorder.readAllStandardError(), QByteArray());
        const QByteArray log = recorder.readAllStandardOutput();
        QVERIFY(log.startsWith("sep=;\r\n#VER;"));
        // A 3 x 3 "#OBJ" record has 5 + 18 x 4 fields; the checker counts 8 x 8
        // records only, so count these here.
        int objects = 0;
        for (const QByteArray& line : log.split('\n'))
            if (line.startsWith("#OBJ;1"))
                objects += line.chopped(1).split(';').size() == 5 + 18 * 4 ? 1 : 1000;
        QCOMPARE(objects, 10);
        // The window's 3 x 3 cycle: reference and electrical calibration histograms.
        QVERIFY(log.contains("\r\n#HOCAL0;"));
        QVERIFY(log.contains("\r\n#HECAL4;"));
    }

    void severalModulesNeedTheSerial()
    {
        const QString first = EvmSimProcess::uniqueSerial("first");
        const QString second = EvmSimProcess::uniqueSerial("second");
        QScopedPointer<EvmSimProcess> one(startSimulator({QStringLiteral("--serial"), first}));
        QScopedPointer<EvmSimProcess> two(startSimulator({QStringLiteral("--serial"), second}));
        QVERIFY(one && two);

        QProcess refused;
        prepare(refused, {"--frames", "3", "-o", "-"});
        refused.start();
        QVERIFY(finishes(refused, 10000));
        QCOMPARE(refused.exitCode(), 2);
        const QByteArray error = refused.readAllStandardError();
        QVERIFY2(error.contains(first.toLatin1()) && error.contains(second.toLatin1()), error.constData());

        QProcess chosen;
        prepare(chosen, {"--frames", "3", "-o", "-", "--serial", second});
        chosen.start();
        QVERIFY(finishes(chosen, 30000));
        QCOMPARE(chosen.exitCode(), 0);
        const QByteArray log = chosen.readAllStandardOutput();
        // The "#VER" record names the module the recording came from.
        const int version = log.indexOf("\r\n#VER;", 10);
        QVERIFY(version > 0);
        const QByteArray record = log.mid(version + 2, log.indexOf("\r\n", version + 2) - version - 2);
        QVERIFY2(!record.contains(first.toLatin1()), record.constData());
    }
};

QTEST_GUILESS_MAIN(TestRecorderAgainstSim)
#include "tst_recorderagainstsim.moc"
