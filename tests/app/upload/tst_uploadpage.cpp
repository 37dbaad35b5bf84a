// SPDX-License-Identifier: GPL-3.0-or-later
// The "File Upload" page against nimbus-evm-sim (NIMBUS_EVM_SIM_PATH), a
// process of its own, reached through the control logic's stack as in the
// program: a 1 MiB archive arrives byte for byte while the event loop keeps
// running, each upload fault ends in a clear message, and the page's own
// checks (no file, no stream, cancel) say what happened.

#include "controllogic.h"
#include "evmsimprocess.h"
#include "keluploadfiledemowidget.h"
#include "pseudorandombytes.h"
#include "userdialogs.h"

#include "Communication/nodestate.h"
#include "Communication/nodestatemanager.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>

using KelCore::Communication::NodeState;
using KelCore::Communication::NodeStateManager;

namespace {

// The exact text the page writes to the log and shows in its dialog after a successful upload; the
// 1 MiB test compares both against it, so the page and this string must change together.
const QString UploadedText = QStringLiteral(
    "Binaries file was uploaded to EVM successfully. Disconnect and reconnect the EVM module now. Please wait while "
    "the EVM updates. This will take several minutes and reboot the EVM twice.");

// Answers in place of the user and notes what was asked.
class RecordingDialogs : public UserDialogs
{
public:
    // Title and text are stored as a pair, so one dialog adds two entries; an empty list proves
    // that no dialog was shown.
    void information(QWidget*, const QString& title, const QString& text) override { boxes << title << text; }
    // Caption, directory and filter are recorded in that order, so asked.value(1) is the folder
    // the dialog opened in; an empty answer plays the part of a cancelled dialog.
    QString openFileName(QWidget*, const QString& caption, const QString& directory, const QString& filter) override
    {
        asked << caption << directory << filter;
        return answer;
    }

    QStringList boxes;
    QStringList asked;
    QString answer;
};

// The simulator with its uploads in a folder of the test's own, the control
// logic attached to it, and the page.
class Rig
{
public:
    // The page is wired to the logic and to the recording dialogs before start() runs, so every
    // click in a test goes through the control logic and never opens a real dialog.
    Rig()
    {
        page.setControlLogic(&logic);
        page.setDialogs(&dialogs);
    }

    // Fault options are appended after the fixed options. The logic is initialized and supervised
    // only once the simulator runs, and start() succeeds only once the control stream is open.
    bool start(const QStringList& faults = {})
    {
        if (!dir.isValid())
            return false;
        if (!sim.start(QStringList{"--packet-interval-us", "0", "--upload-dir", uploadDir()} + faults))
            return false;
        logic.initialize();
        logic.startSupervision();
        return waitForControlStream();
    }

    // qWait keeps the event loop running, so the control logic can open its stream while this
    // polls every 20 ms for up to 15 s; a missing manager gives false at once.
    bool waitForControlStream()
    {
        NodeStateManager* manager = logic.stateManager(QStringLiteral("CONTROL_STREAM"));
        QElapsedTimer clock;
        clock.start();
        while (manager && manager->lastState() != NodeState::Open && clock.elapsed() < 15000)
            QTest::qWait(20);
        return manager && manager->lastState() == NodeState::Open;
    }

    // An empty string means the file could not be written in full, for example after a short
    // write.
    QString writeArchive(const QByteArray& content, const QString& name = QStringLiteral("archive.zip"))
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            return QString();
        return path;
    }

    // Clicks "Update Binaries" for path and waits for the end.
    bool upload(const QString& path, int timeoutMs = 180000)
    {
        // The spy is made before the click because the page can emit uploadFinished inside the
        // click itself when its checks fail. That is why wait() is skipped when a signal is
        // already there.
        page.findChild<QLineEdit*>("leBinariesFile")->setText(path);
        QSignalSpy finished(&page, &KelUploadFileDemoWidget::uploadFinished);
        page.findChild<QPushButton*>("pbUpdateAllBinaries")->click();
        if (finished.isEmpty() && !finished.wait(timeoutMs))
            return false;
        // The first argument of the first uploadFinished emission is the page's own verdict on the
        // upload.
        return finished.first().first().toBool();
    }

    QStringList log() const
    {
        // Each appended log entry is one line, so index n is the n-th message.
        return page.findChild<QTextEdit*>("teUpdateLog")->toPlainText().split(QLatin1Char('\n'));
    }
    QProgressBar* progress() const { return page.findChild<QProgressBar*>("pbarUpload"); }

    QString uploadDir() const { return dir.filePath(QStringLiteral("uploads")); }
    // The simulator keeps an upload under this name in the upload folder; the 1 MiB test also
    // finds this path in the simulator's output.
    QString storedPath() const { return uploadDir() + QStringLiteral("/KEL_INSTALL.zip"); }
    QByteArray stored() const
    {
        QFile file(storedPath());
        // A missing file reads as an empty array, so a failed upload compares unequal to any
        // non-empty content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Members are destroyed in reverse order, so the page goes first, while the logic, the dialogs
    // and the simulator it uses still exist.
    QTemporaryDir dir;
    EvmSimProcess sim{QStringLiteral(NIMBUS_EVM_SIM_PATH)};
    RecordingDialogs dialogs;
    ControlLogic logic;
    KelUploadFileDemoWidget page;
};

// These are the four lines the page logs before any outcome. A success adds "Success." and the
// final text; a failure adds one failure line and then details.
QStringList startLines(const QString& path)
{
    return {"Checking file " + path + ".", "Success.", "Uploading file to EVM " + path + ".",
            "Please wait. This will take a while."};
}

} // namespace

class TestUploadPage : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives an object name, its class and its expected text or title. An empty text means
    // the widget shows no text.
    void formAsItWasDrawn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("text");
        QTest::newRow("group") << "groupBox"
                               << "QGroupBox"
                               << "Update Binaries";
        QTest::newRow("label") << "label"
                               << "QLabel"
                               << "Binaries File";
        QTest::newRow("file") << "leBinariesFile"
                              << "QLineEdit"
                              << "";
        QTest::newRow("select") << "pbSelectBinariesFile"
                                << "QPushButton"
                                << "Select Binaries File";
        QTest::newRow("update") << "pbUpdateAllBinaries"
                                << "QPushButton"
                                << "Update Binaries";
        QTest::newRow("log group") << "groupBox_2"
                                   << "QGroupBox"
                                   << "Log";
        QTest::newRow("log") << "teUpdateLog"
                             << "QTextEdit"
                             << "";
        QTest::newRow("clear") << "pbClearUpdateLog"
                               << "QPushButton"
                               << "Clear Log";
    }

    void formAsItWasDrawn()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, text);
        KelUploadFileDemoWidget page;
        QObject* object = page.findChild<QObject*>(name);
        QVERIFY(object);
        QVERIFY(object->inherits(qPrintable(className)));
        // Group boxes are checked by title. Other widgets are checked by their "text" property
        // only when it or the expected text is non-empty, so a widget without that property passes
        // for an empty expectation.
        if (auto* group = qobject_cast<QGroupBox*>(object))
            QCOMPARE(group->title(), text);
        else if (!object->property("text").toString().isEmpty() || !text.isEmpty())
            QCOMPARE(object->property("text").toString(), text);
        // Window title and read-only state do not depend on the row; they are checked in every
        // row.
        QCOMPARE(page.windowTitle(), QStringLiteral("Form"));
        QVERIFY(page.findChild<QLineEdit*>("leBinariesFile")->isReadOnly());
    }

    void oneMebibyteArrivesByteForByte()
    {
        Rig rig;
        QVERIFY(rig.start());
        // 1 << 20 is 1048576 bytes, the size the simulator later reports storing.
        const QByteArray content = pseudoRandomBytes(1 << 20, 3);
        const QString path = rig.writeArchive(content);

        // The click returns at once; the loop runs between the packets.
        bool loopRanDuringUpload = false;
        QSignalSpy finished(&rig.page, &KelUploadFileDemoWidget::uploadFinished);
        rig.page.findChild<QLineEdit*>("leBinariesFile")->setText(path);
        rig.page.findChild<QPushButton*>("pbUpdateAllBinaries")->click();
        // The upload is still running right after click() returns, so the click does not block
        // until the end.
        QVERIFY(rig.page.isUploading());
        QVERIFY(!rig.page.findChild<QPushButton*>("pbUpdateAllBinaries")->isEnabled());
        QVERIFY(rig.page.findChild<QPushButton*>("pbCancelUpload")->isEnabled());
        // A zero-delay timer fires only when the event loop turns. If the upload held the loop
        // until its end, the callback would run after it and record false.
        QTimer::singleShot(0, [&] { loopRanDuringUpload = rig.page.isUploading(); });
        QVERIFY(finished.wait(180000));
        QVERIFY(loopRanDuringUpload);
        QCOMPARE(finished.first().first().toBool(), true);

        // The progress bar counts packets: its maximum and final value are 1029, the same number
        // the simulator answers at the end of this test.
        QCOMPARE(rig.progress()->maximum(), 1029);
        QCOMPARE(rig.progress()->value(), 1029);
        QCOMPARE(rig.progress()->text(), QStringLiteral("100 %"));
        QCOMPARE(rig.log(), (startLines(path) + QStringList{"Success.", UploadedText}));
        QTextEdit* log = rig.page.findChild<QTextEdit*>("teUpdateLog");
        // The success text in red, the lines before it in black.
        QCOMPARE(log->document()->lastBlock().begin().fragment().charFormat().foreground().color(), QColor(Qt::red));
        QCOMPARE(log->document()->lastBlock().previous().begin().fragment().charFormat().foreground().color(),
                 QColor(Qt::black));
        // Exactly one information box appears, titled "Update".
        QCOMPARE(rig.dialogs.boxes, (QStringList{"Update", UploadedText}));
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(rig.page.findChild<QPushButton*>("pbUpdateAllBinaries")->isEnabled());

        // Sizes are compared first because a size mismatch gives a clearer failure than comparing
        // the bytes.
        QCOMPARE(rig.stored().size(), content.size());
        QVERIFY(rig.stored() == content);
        rig.logic.stopSupervision();
        // stop() ends the simulator and returns its counts keyed by number; its printed output is
        // read afterwards.
        const QMap<int, qulonglong> answered = rig.sim.stop();
        // The simulator names the target path the page sent and the byte count, 1048576 = 1 << 20,
        // then the local file it wrote.
        QVERIFY(rig.sim.output().contains("stored upload for /home/kel/KEL_INSTALL.zip (1048576 bytes) as "
                                          + QFile::encodeName(rig.storedPath())));
        QCOMPARE(answered.value(0x40), 1029ull);
    }

    void faultsGiveClearMessages_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("detail"); // start of the detail line; 64 KiB are 65 packets
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("unplugged");

        // The checksum fault shows only after the last packet, so the detail names packet 65 of
        // 65.
        QTest::newRow("checksum mismatch")
            << QStringList{"--fault-upload-checksum"} << "Packet 65 of 65: Firmware error occured"
            << "The EVM refused the file after receiving all of it: it arrived damaged (checksum mismatch) or could "
               "not be stored. Upload the file again."
            << false;
        // The simulator drops the link after packet 33, as the argument says. This is the only row
        // where the program must see the device unplug and come back.
        QTest::newRow("disconnect half-way")
            << QStringList{"--fault-upload-disconnect", "33"} << "Packet 33 of 65: Could not receive data from driver"
            << "The EVM stopped answering during the upload. Check its USB connection, reconnect it and upload the "
               "file again."
            << true;
        // The simulator refuses packet 5, so the upload stops there with a firmware error.
        QTest::newRow("refused packet")
            << QStringList{"--fault-upload-refuse", "5"} << "Packet 5 of 65: Firmware error occured"
            << "The EVM refused a packet of the upload and dropped the file. Upload the file again." << false;
    }

    void faultsGiveClearMessages()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, detail);
        QFETCH(QString, hint);
        QFETCH(bool, unplugged);

        Rig rig;
        QVERIFY(rig.start(faults));
        // 64 * 1024 = 65536 bytes, which is 65 packets, so the fault points 5 and 33 fall inside
        // the upload.
        const QByteArray content = pseudoRandomBytes(64 * 1024, 5);
        const QString path = rig.writeArchive(content);
        QVERIFY(!rig.upload(path));

        const QStringList log = rig.log();
        const QStringList expected =
            startLines(path) + QStringList{"Failed. Cannot upload file to EVM. File could not be uploaded correctly."};
        // The log has seven lines: four start lines, the failure line, a detail at index 5 and the
        // hint at index 6.
        QCOMPARE(log.mid(0, 5), expected);
        QCOMPARE(log.size(), 7);
        // Only the start of the detail is fixed; on failure QVERIFY2 prints the actual line.
        QVERIFY2(log.at(5).startsWith(detail), qPrintable(log.at(5)));
        QCOMPARE(log.at(6), hint);
        QCOMPARE(rig.dialogs.boxes, QStringList());
        QVERIFY(!QApplication::overrideCursor());
        // A failed upload leaves no stored file, so a broken archive never stands in for the real
        // one.
        QVERIFY(!QFile::exists(rig.storedPath()));
        QVERIFY(rig.page.findChild<QPushButton*>("pbUpdateAllBinaries")->isEnabled());

        // The user does what the page says, and the next upload goes through.
        if (unplugged) {
            QVERIFY(rig.sim.waitForLine("nimbus-evm-sim: unplugged", 1));
            // Plugged in once the program has seen it go.
            NodeStateManager* control = rig.logic.stateManager(QStringLiteral("CONTROL_STREAM"));
            // waitForControlStream returns at once on a stale Open state, so the test first waits
            // for Closed. Only then is the device plugged back in, so the Open it waits for next
            // is the reconnect.
            QTRY_COMPARE_WITH_TIMEOUT(control->lastState(), int(NodeState::Closed), 15000);
            QVERIFY(rig.sim.plugIn());
            QVERIFY(rig.waitForControlStream());
        }
        // The same file is uploaded again, must succeed and must be stored byte for byte, which
        // shows the fault left nothing behind.
        QVERIFY(rig.upload(path));
        QVERIFY(rig.stored() == content);
    }

    void cancelStopsBeforeTheNextPacket()
    {
        Rig rig;
        QVERIFY(rig.start());
        const QString path = rig.writeArchive(pseudoRandomBytes(1 << 20, 9));
        QSignalSpy finished(&rig.page, &KelUploadFileDemoWidget::uploadFinished);
        rig.page.findChild<QLineEdit*>("leBinariesFile")->setText(path);
        rig.page.findChild<QPushButton*>("pbUpdateAllBinaries")->click();
        // Waiting for at least 10 of the 1029 packets makes the cancel land in the middle of the
        // upload.
        QTRY_VERIFY_WITH_TIMEOUT(rig.progress()->value() >= 10, 60000);
        rig.page.findChild<QPushButton*>("pbCancelUpload")->click();
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().toBool(), false);
        const QStringList log = rig.log();
        // Seven lines here too: four start lines, the failure line, the "Stopped after" line and
        // the hint.
        QCOMPARE(log.size(), 7);
        QCOMPARE(log.at(4), QStringLiteral("Failed. Cannot upload file to EVM. File could not be uploaded correctly."));
        // The packet count at the moment of cancelling varies, so only its form is checked.
        QVERIFY2(QRegularExpression("^Stopped after \\d+ of 1029 packets\\.$").match(log.at(5)).hasMatch(),
                 qPrintable(log.at(5)));
        QCOMPARE(log.at(6), QStringLiteral("The upload was cancelled; the EVM keeps its current software."));
        QVERIFY(!QFile::exists(rig.storedPath()));
        QVERIFY(!QApplication::overrideCursor());
    }

    void checksBeforeTheUpload()
    {
        // No simulator: the stack is not even built.
        ControlLogic logic;
        KelUploadFileDemoWidget page;
        page.setControlLogic(&logic);
        QTextEdit* log = page.findChild<QTextEdit*>("teUpdateLog");
        QPushButton* update = page.findChild<QPushButton*>("pbUpdateAllBinaries");

        // With an empty file name the page writes one line and does nothing else.
        update->click();
        QCOMPARE(log->toPlainText(), QStringLiteral("File name for binaries file not set. Exiting."));

        QTemporaryDir dir;
        page.findChild<QPushButton*>("pbClearUpdateLog")->click();
        QCOMPARE(log->toPlainText(), QString());
        // A directory path fails the read check right after "Checking file".
        page.findChild<QLineEdit*>("leBinariesFile")->setText(dir.path());
        update->click();
        QCOMPARE(log->toPlainText().split('\n'),
                 (QStringList{"Checking file " + dir.path() + ".", "Failed. Cannot read file."}));
        QVERIFY(!QApplication::overrideCursor());

        // A readable file, but no control stream.
        log->clear();
        // The "<b>" in the name checks that the log shows text literally; if it were read as HTML,
        // toPlainText would lose the tag and the comparison would fail.
        const QString path = dir.filePath(QStringLiteral("<b>archive.zip"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PK");
        file.close();
        page.findChild<QLineEdit*>("leBinariesFile")->setText(path);
        QSignalSpy finished(&page, &KelUploadFileDemoWidget::uploadFinished);
        update->click();
        // Without a control stream the page emits uploadFinished inside the click, so it is
        // counted without waiting.
        QCOMPARE(finished.size(), 1);
        // The file name shows as it is, not as markup.
        QCOMPARE(log->toPlainText().split('\n'),
                 (startLines(path) + QStringList{"Failed. Cannot upload file to EVM. ComStream not available."}));
        QVERIFY(!QApplication::overrideCursor());

        // The error string is preset so the test proves that uploadFile overwrites it.
        QString error = QStringLiteral("left over");
        QVERIFY(!page.uploadFile(path, KelUploadFileDemoWidget::TargetPath, error));
        QCOMPARE(error, QStringLiteral("ComStream not available."));
    }

    void uploadFileWaitsForTheEnd()
    {
        Rig rig;
        QVERIFY(rig.start());
        const QByteArray content = pseudoRandomBytes(5000, 1);
        QString error = QStringLiteral("left over");
        // uploadFile returns only when the upload has ended, so the stored file is checked with no
        // wait; on success the error comes back empty.
        QVERIFY(rig.page.uploadFile(rig.writeArchive(content), KelUploadFileDemoWidget::TargetPath, error));
        QCOMPARE(error, QString());
        QVERIFY(rig.stored() == content);
        // The caller reports, not the page.
        QCOMPARE(rig.page.findChild<QTextEdit*>("teUpdateLog")->toPlainText(), QString());
        QCOMPARE(rig.dialogs.boxes, QStringList());
    }

    void selectingAFile()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("real.zip")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The dialog returns the link, but the line edit must show the canonical path of the real
        // file.
        QVERIFY(QFile::link(file.fileName(), dir.filePath(QStringLiteral("link.zip"))));

        KelUploadFileDemoWidget page;
        RecordingDialogs dialogs;
        page.setDialogs(&dialogs);
        QLineEdit* edit = page.findChild<QLineEdit*>("leBinariesFile");
        dialogs.answer = dir.filePath(QStringLiteral("link.zip"));
        page.findChild<QPushButton*>("pbSelectBinariesFile")->click();
        // With an empty line edit the dialog opens in "." and filters for zip archives.
        QCOMPARE(dialogs.asked, (QStringList{"Select Binaries File", ".", "Archives (*.zip)"}));
        QCOMPARE(edit->text(), QFileInfo(file.fileName()).canonicalFilePath());

        // Cancelled: the path stays; the dialog opens where the file is.
        dialogs.asked.clear();
        // An empty answer acts as a cancelled dialog.
        dialogs.answer.clear();
        page.findChild<QPushButton*>("pbSelectBinariesFile")->click();
        // After a file was chosen, the next dialog opens in that file's folder, and cancelling
        // keeps the chosen path.
        QCOMPARE(dialogs.asked.value(1), QFileInfo(file.fileName()).canonicalPath());
        QCOMPARE(edit->text(), QFileInfo(file.fileName()).canonicalFilePath());
    }

    void logKeepsTheLast1000Lines()
    {
        KelUploadFileDemoWidget page;
        for (int i = 0; i < 1005; ++i)
            page.appendLog(QStringLiteral("line %1").arg(i));
        QTextEdit* log = page.findChild<QTextEdit*>("teUpdateLog");
        QCOMPARE(log->document()->blockCount(), 1000);
        QCOMPARE(log->document()->firstBlock().text(), QStringLiteral("line 5"));
        QCOMPARE(log->document()->lastBlock().text(), QStringLiteral("line 1004"));
    }
};

// TestUploadPage is declared in this .cpp with Q_OBJECT, so the moc output is included below.
QTEST_MAIN(TestUploadPage)

#include "tst_uploadpage.moc"
