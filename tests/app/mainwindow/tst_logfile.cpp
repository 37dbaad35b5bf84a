// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement log file of the main window: recorded against the
// simulated module (nimbus-evm-sim, NIMBUS_EVM_SIM_PATH), the choices and
// boxes of starting and stopping it, and a file that cannot take more lines.
// The user's answers come from a scripted dialog object.

#include "evmsimprocess.h"
#include "getresultscommand.h"
#include "logformat.h"
#include "logging.h"
#include "logwindow.h"
#include "mainwindow.h"
#include "userdialogs.h"

#include "controls/kelstatusfield.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Drives the main window's data logging end to end and checks the resulting file byte by byte.
// Each case builds a fresh window through startModule, with or without the simulator process
// behind it. ScriptedDialogs is plugged into that window, records every box as "title|text" and
// answers from its fields. startLogging starts a log by filling in the file name and ticking the
// save box, and wholeLines and tagOf split the file into CRLF lines and their leading tags for the
// checks. init clears the script before each case, and ActivationTimeoutMs bounds, in
// milliseconds, the wait for the module to be recognised.
constexpr int ActivationTimeoutMs = 30000;

// Stands in for the real dialogs: nothing is shown, and each call appends one entry to boxes, so a
// case can check both which boxes appeared and in what order.
class ScriptedDialogs : public UserDialogs
{
public:
    void information(QWidget*, const QString& title, const QString& text) override { boxes << title + '|' + text; }
    void warning(QWidget*, const QString& title, const QString& text) override { boxes << title + '|' + text; }
    // Answers with answerYes, which stays false unless a case sets it.
    bool question(QWidget*, const QString& title, const QString& text) override
    {
        boxes << title + '|' + text;
        return answerYes;
    }
    QString saveFileName(QWidget*, const QString& caption, const QString&, const QString& filter,
                         const QString&) override
    {
        // The entry records caption and filter, not the starting directory; the returned fileName
        // is the chosen file, and an empty fileName plays a cancelled dialog.
        boxes << caption + '|' + filter;
        return fileName;
    }

    // One entry per call, in call order; init empties it before each case.
    QStringList boxes;
    bool answerYes = false;
    QString fileName;
};

QByteArray contents(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing log compares equal to an empty
    // one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of a log, each checked to end in "\r\n" with no other line break.
QList<QByteArray> wholeLines(const QByteArray& log, QString* fault)
{
    // On the first fault the lines found so far are returned and *fault describes it. fault is
    // only written on a fault, so the caller passes an empty string and checks it afterwards. An
    // empty log gives no lines and no fault.
    QList<QByteArray> lines;
    int start = 0;
    while (start < log.size()) {
        const int end = log.indexOf("\r\n", start);
        // Example: "a\r\nb" yields {"a"} and a fault quoting "b", because the last line lacks its
        // terminator.
        if (end < 0) {
            *fault = QStringLiteral("last line without \\r\\n: ") + QString::fromLatin1(log.mid(start, 60));
            return lines;
        }
        const QByteArray line = log.mid(start, end - start);
        // A bare '\n' or '\r' inside a line, as in "a\nb\r\n", is reported rather than taken as a
        // break.
        if (line.contains('\n') || line.contains('\r')) {
            *fault = QStringLiteral("stray line break in: ") + QString::fromLatin1(line.left(60));
            return lines;
        }
        lines << line;
        // Steps over the two bytes of "\r\n".
        start = end + 2;
    }
    return lines;
}

QByteArray tagOf(const QByteArray& line)
{
    // Without a ';', indexOf gives -1 and left(-1) keeps the whole line, so "sep=;" has the tag
    // "sep=" and an empty line has an empty tag.
    return line.left(line.indexOf(';'));
}

} // namespace

class TestLogFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordsEightByEightForTenSeconds();
    void cancelledDialogEmptiesTheName();
    void answeringNoKeepsTheOldFile();
    void unwritableFolderInstallsNoLogger_data();
    void unwritableFolderInstallsNoLogger();
    void uncheckingClosesAndRecheckingAsksAgain();
    void fullDeviceWarnsAndStops();
    void fileSizeLimitKeepsEveryEarlierLine();

private:
    bool startModule(const QString& deviceType, const QString& variant);
    void startLogging(const QString& path);
    template <typename T>
    T* child(const QString& name) const
    {
        return itsWindow->findChild<T*>(name);
    }
    QCheckBox* saveData() const { return child<QCheckBox>(QStringLiteral("cbSaveData")); }

    // Holds every log file of the run and is removed with its contents when the test object goes.
    QTemporaryDir itsDir;
    ScriptedDialogs itsDialogs;
    // Only set when a case asks for a device type.
    std::unique_ptr<EvmSimProcess> itsSimulator;
    std::unique_ptr<MainWindow> itsWindow;
};

void TestLogFile::init()
{
    // Each case starts with no recorded boxes, a "no" answer and an empty file name.
    itsDialogs = ScriptedDialogs();
}

void TestLogFile::cleanup()
{
    // The window is destroyed before the simulator process, the reverse of the order in which
    // startModule creates them.
    itsWindow.reset();
    itsSimulator.reset();
}

bool TestLogFile::startModule(const QString& deviceType, const QString& variant)
{
    if (!deviceType.isEmpty()) {
        itsSimulator = std::make_unique<EvmSimProcess>(QStringLiteral(NIMBUS_EVM_SIM_PATH));
        // The simulator gets "--device-type" and the given letter; a failed start fails the case
        // before any window exists.
        if (!itsSimulator->start({QStringLiteral("--device-type"), deviceType}))
            return false;
    }
    itsWindow = std::make_unique<MainWindow>();
    // Set before show, so any box the window raises from here on goes to the script.
    itsWindow->setDialogs(&itsDialogs);
    itsWindow->show();
    // Without a module there is nothing to wait for.
    if (deviceType.isEmpty())
        return true;
    auto* field = child<KelStatusField>(QStringLiteral("sfDeviceType"));
    // Returns false unless the device type field shows the expected variant within
    // ActivationTimeoutMs, for example "NimbusC" for "c".
    return QTest::qWaitFor([&] { return field->text() == variant; }, ActivationTimeoutMs);
}

void TestLogFile::startLogging(const QString& path)
{
    // The name must be in place before the box is ticked, since ticking is what opens the file.
    child<QLineEdit>(QStringLiteral("leDataFile"))->setText(path);
    saveData()->setChecked(true);
}

void TestLogFile::recordsEightByEightForTenSeconds()
{
    QVERIFY(startModule(QStringLiteral("c"), QStringLiteral("NimbusC")));
    auto* pixels = child<QComboBox>(QStringLiteral("cbPixels"));
    // findText gives -1 for a missing item; the QCOMPARE below catches that.
    pixels->setCurrentIndex(pixels->findText(QStringLiteral("8 x 8")));
    QCOMPARE(pixels->currentText(), QStringLiteral("8 x 8"));

    int newFrames = 0;
    // Counts only the results marked new, so the total can be compared with the number of #OBJ
    // lines in the log.
    connect(&itsWindow->measurementCycle(), &MeasurementCycle::resultsReceived, this,
            [&](const GetResultsCommand& results) { newFrames += results.isNewResult() ? 1 : 0; });
    const QString path = itsDir.filePath(QStringLiteral("eight.csv"));
    startLogging(path);
    QVERIFY(itsWindow->logger());
    // While logging runs, the file cannot be changed: the select button and the name field are
    // disabled.
    QVERIFY(!child<QPushButton>(QStringLiteral("pbSelectDataFile"))->isEnabled());
    QVERIFY(!child<QLineEdit>(QStringLiteral("leDataFile"))->isEnabled());
    child<QCheckBox>(QStringLiteral("cbContinuousMode"))->setChecked(true);
    // Ten seconds of continuous measurement; the final check expects at least 100 frames from it.
    QTest::qWait(10000);
    child<QCheckBox>(QStringLiteral("cbContinuousMode"))->setChecked(false);
    saveData()->setChecked(false);
    QVERIFY(!itsWindow->logger());
    QVERIFY(child<QPushButton>(QStringLiteral("pbSelectDataFile"))->isEnabled());
    // A complete run raises no box at all.
    QVERIFY(itsDialogs.boxes.isEmpty());

    QString fault;
    const QList<QByteArray> lines = wholeLines(contents(path), &fault);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // The header block in order: "sep=;", then one line per record kind.
    QByteArrayList expectedTags = {"#VER", "#CAL"};
    for (int channel = 0; channel < 5; ++channel)
        expectedTags << "#HECAL" + QByteArray::number(channel) << "#HOCAL" + QByteArray::number(channel);
    for (int n = 1; n <= 18; ++n)
        expectedTags << QByteArray("#HLONG") + (n < 10 ? "0" : "") + QByteArray::number(n);
    expectedTags << "#STATISTIC"
                 << "#OBJ"
                 << "#LIGHT"
                 << "#TMP"
                 << "#RES"
                 << "#ITT";
    // There are 36 tags: #VER, #CAL, five #HECAL/#HOCAL pairs, #HLONG01 to #HLONG18 and six more.
    // The file must hold more than 39 lines: "sep=;", 36 header lines, the #VER and #CAL data
    // lines and at least one cycle line.
    QVERIFY(lines.size() > expectedTags.size() + 3);
    QCOMPARE(lines.at(0), QByteArray("sep=;"));
    QVERIFY(lines.at(1).startsWith("#VER;ToF Serial Number;"));
    // Header lines start at index 1, right after "sep=;".
    for (int i = 0; i < expectedTags.size(); ++i)
        QCOMPARE(tagOf(lines.at(1 + i)), expectedTags.at(i));
    // The last header line, index 36, names every #ITT column.
    QCOMPARE(lines.at(1 + expectedTags.size() - 1),
             QByteArray("#ITT;Timestamp;Iterations;Object Detection Threshold;SPAD Map ID;Range;Mode;"
                        "De-Scattering Enabled;Short Range Mode Enabled"));

    // Then the identification and the calibration data, then the cycles.
    const int data = 1 + expectedTags.size();
    // data is 37, the first line after the header block.
    QVERIFY(lines.at(data).startsWith("#VER;"));
    // Eight fields, counted by splitting on ';'.
    QCOMPARE(lines.at(data).split(';').size(), 8);
    QVERIFY(lines.at(data).endsWith(";EVM v4.7"));
    QVERIFY(lines.at(data + 1).startsWith("#CAL;"));
    // The fourth field of the #CAL data line.
    QCOMPARE(lines.at(data + 1).split(';').at(3), QByteArray("2"));

    int objects = 0;
    QByteArray previousTag;
    // Cycle lines start after the #VER and #CAL data lines.
    for (int i = data + 2; i < lines.size(); ++i) {
        const QByteArray tag = tagOf(lines.at(i));
        QVERIFY2(!lines.at(i).startsWith("#ERR;"), lines.at(i).constData());
        // No histogram in the 8 x 8 mode, not even the calibration ones of a log.
        QVERIFY2(!tag.startsWith("#H"), tag.constData());
        if (tag == "#OBJ") {
            ++objects;
            // Fields 3 and 4 hold the zone grid, here 8 by 8.
            QCOMPARE(lines.at(i).split(';').size(), 293);
            QCOMPARE(lines.at(i).split(';').mid(3, 2), (QByteArrayList{"8", "8"}));
            // Four sub-frames: four "#TMP", four "#LIGHT", then "#RES".
            for (int k = 1; k <= 4; ++k)
                QCOMPARE(tagOf(lines.value(i + k)), QByteArray("#TMP"));
            for (int k = 5; k <= 8; ++k)
                QCOMPARE(tagOf(lines.value(i + k)), QByteArray("#LIGHT"));
            // value() gives an empty line past the end, whose tag is empty, so a cycle cut short
            // fails the comparison instead of reading out of range.
            QCOMPARE(tagOf(lines.value(i + 9)), QByteArray("#RES"));
        }
        // Catches a #RES line anywhere that does not directly follow a #LIGHT line.
        if (tag == "#RES")
            QCOMPARE(previousTag, QByteArray("#LIGHT"));
        previousTag = tag;
    }
    // Every new result must have reached the log as exactly one #OBJ line.
    QCOMPARE(objects, newFrames);
    // At least 100 frames in 10 seconds, that is 10 per second on average.
    QVERIFY2(objects >= 10 * 10, qPrintable(QString::number(objects)));
}

void TestLogFile::cancelledDialogEmptiesTheName()
{
    QVERIFY(startModule(QString(), QString()));
    child<QLineEdit>(QStringLiteral("leDataFile"))->setText(QStringLiteral("before.csv"));
    // An empty file name is how the scripted file dialog answers a cancel.
    itsDialogs.fileName.clear(); // cancelled
    QTest::mouseClick(child<QPushButton>(QStringLiteral("pbSelectDataFile")), Qt::LeftButton);
    // The file dialog is the first box; value() gives an empty string if none was raised, so a
    // missing box fails the compare.
    QCOMPARE(itsDialogs.boxes.value(0), QStringLiteral("Select Output File|Output Files (*.csv)"));
    QCOMPARE(child<QLineEdit>(QStringLiteral("leDataFile"))->text(), QString());

    // With an empty name the tick is refused: a warning, the box unticked again and no logger.
    saveData()->setChecked(true);
    QCOMPARE(itsDialogs.boxes.value(1), QStringLiteral("Warning|Output filename is empty."));
    QVERIFY(!saveData()->isChecked());
    QVERIFY(!itsWindow->logger());
}

void TestLogFile::answeringNoKeepsTheOldFile()
{
    QVERIFY(startModule(QString(), QString()));
    const QString path = itsDir.filePath(QStringLiteral("old.csv"));
    // A file with known contents that the refusal must leave untouched.
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("precious\r\n");
    old.close();

    itsDialogs.fileName = path;
    // The scripted dialog returns path, which becomes the name field's text.
    QTest::mouseClick(child<QPushButton>(QStringLiteral("pbSelectDataFile")), Qt::LeftButton);
    QCOMPARE(child<QLineEdit>(QStringLiteral("leDataFile"))->text(), path);
    // Declines the overwrite question.
    itsDialogs.answerYes = false;
    saveData()->setChecked(true);
    QCOMPARE(itsDialogs.boxes.last(),
             QStringLiteral("Log File Exists|Do you want to overwrite the existing log file?"));
    QVERIFY(!saveData()->isChecked());
    QVERIFY(!itsWindow->logger());
    // The old file is neither truncated nor appended to.
    QCOMPARE(contents(path), QByteArray("precious\r\n"));
}

void TestLogFile::unwritableFolderInstallsNoLogger_data()
{
    // Two ways of making run.csv impossible to create inside "locked".
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("folder without write permission") << true;
    // Also for root, whom permissions do not stop.
    QTest::newRow("folder that is a file") << false;
}

void TestLogFile::unwritableFolderInstallsNoLogger()
{
    QFETCH(bool, readOnlyFolder);
    // Root ignores the missing write permission, so only the second row runs for root.
    if (readOnlyFolder && ::geteuid() == 0)
        QSKIP("permissions do not hold for root");
    QVERIFY(startModule(QString(), QString()));
    const QString folder = itsDir.filePath(QStringLiteral("locked"));
    if (readOnlyFolder) {
        QVERIFY(QDir().mkpath(folder));
        // Read and enter only, with no write permission for the owner.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    } else {
        // A plain file named "locked" takes the folder's place; it is closed when file leaves
        // scope.
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString path = folder + QStringLiteral("/run.csv");
    startLogging(path);
    // The warning quotes the full path.
    QCOMPARE(itsDialogs.boxes.last(), QStringLiteral("Warning|Could not open file ") + path + " for writing.");
    QVERIFY(!saveData()->isChecked());
    QVERIFY(!itsWindow->logger());
    QVERIFY(child<QPushButton>(QStringLiteral("pbSelectDataFile"))->isEnabled());
    // Restores write permission or removes the file, so the temporary folder can be removed.
    if (readOnlyFolder)
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    else
        QFile::remove(folder);
}

void TestLogFile::uncheckingClosesAndRecheckingAsksAgain()
{
    QVERIFY(startModule(QString(), QString()));
    const QString path = itsDir.filePath(QStringLiteral("again.csv"));
    // With no old file, no overwrite question is asked.
    QFile::remove(path);
    startLogging(path);
    QVERIFY(itsWindow->logger());
    QVERIFY(itsDialogs.boxes.isEmpty());
    // Without a module the identification and calibration fail: the header and two error lines.
    const QByteArray first = contents(path);
    // first is kept to compare the file against after closing and after reopening.
    QVERIFY(first.startsWith("sep=;\r\n#VER;ToF Serial Number;"));
    QVERIFY(first.contains("\r\n#ERR;Retrieve serial numbers and other information. COM stream not open.\r\n"));

    saveData()->setChecked(false);
    QVERIFY(!itsWindow->logger());
    // After closing, writes must no longer reach the file.
    itsWindow->writeLog(QStringLiteral("#TMP;after;close\r\n"));
    QCOMPARE(contents(path), first);

    // Ticking again finds the file from the first run and must ask before overwriting.
    itsDialogs.answerYes = true;
    saveData()->setChecked(true);
    // boxes was empty before, so the question is its first entry.
    QCOMPARE(itsDialogs.boxes.value(0),
             QStringLiteral("Log File Exists|Do you want to overwrite the existing log file?"));
    QVERIFY(itsWindow->logger());
    // Written anew, not appended (no timestamps without a module).
    QCOMPARE(contents(path), first);
}

void TestLogFile::fullDeviceWarnsAndStops()
{
    // Every write to /dev/full fails, so the first log write fails.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full");
    QVERIFY(startModule(QString(), QString()));
    startLogging(QStringLiteral("/dev/full"));
    // The failure is handled after the write that met it.
    QTRY_VERIFY(!saveData()->isChecked());
    // After the failure the logger is gone, just as after unticking the box.
    QVERIFY(!itsWindow->logger());
    QVERIFY(itsDialogs.boxes.last().startsWith(QStringLiteral("Warning|Writing to the log file /dev/full failed: ")));
    // The failure also appears in the log window as an #ERR line.
    QVERIFY(
        itsWindow->logWindow()->text().contains(QStringLiteral("#ERR;Write log file. Writing to /dev/full failed")));
    QVERIFY(child<QPushButton>(QStringLiteral("pbSelectDataFile"))->isEnabled());
}

void TestLogFile::fileSizeLimitKeepsEveryEarlierLine()
{
    QVERIFY(startModule(QStringLiteral("b"), QStringLiteral("NimbusB")));
    const QString path = itsDir.filePath(QStringLiteral("limited.csv"));
    // Byte size of the header block, used to size the limit.
    const int headerSize = LogFormat::headerBlock().size();
    // Room for the header and some cycles of 3 x 3 results and histograms.
    rlimit saved;
    // Kept so the limit can be restored after the run.
    getrlimit(RLIMIT_FSIZE, &saved);
    // With SIGXFSZ ignored, a write beyond the file size limit fails with an error instead of
    // ending the process; the previous handler is kept for restoring.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // Only the soft limit is lowered, to 200000 bytes beyond the header, and the hard limit stays
    // as saved. The limit holds for every file this process writes until it is restored.
    limit.rlim_cur = rlim_t(headerSize + 200000);
    setrlimit(RLIMIT_FSIZE, &limit);
    startLogging(path);
    child<QCheckBox>(QStringLiteral("cbContinuousMode"))->setChecked(true);
    // Logging stops by itself once a write meets the limit; the cycles get up to 60 seconds to
    // fill the file.
    QTRY_VERIFY_WITH_TIMEOUT(!saveData()->isChecked(), 60000);
    // Restored before the checks, so a failing check cannot leave the limit in place.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    child<QCheckBox>(QStringLiteral("cbContinuousMode"))->setChecked(false);

    QVERIFY(itsDialogs.boxes.last().startsWith(QStringLiteral("Warning|Writing to the log file ")));
    QVERIFY(!itsWindow->logger());
    const QByteArray log = contents(path);
    // The log filled more than half of the allowed room and never exceeded it.
    QVERIFY(log.size() > headerSize + 100000);
    QVERIFY(log.size() <= headerSize + 200000);
    QString fault;
    const QList<QByteArray> lines = wholeLines(log, &fault);
    // No fault means the file ends in a complete "\r\n" line: the write that met the limit left no
    // partial line behind.
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // The file still begins with the unchanged header block.
    QVERIFY(log.startsWith(LogFormat::headerBlock().toLatin1()));
    QVERIFY(lines.size() > 50);
}

QTEST_MAIN(TestLogFile)
#include "tst_logfile.moc"
