// SPDX-License-Identifier: GPL-3.0-or-later
#include "keluploadfiledemowidget.h"
#include "ui_keluploadfiledemowidget.h"

#include "Commands/uploadfilejob.h"
#include "Communication/comstream.h"
#include "controllogic.h"
#include "kelassert.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QScrollBar>
#include <QTextCursor>

using KelRasPi::Commands::UploadFileJob;
using KelRasPi::Commands::UploadFileTransfer;

// The fixed path on the EVM used by the page's own button; uploadFile takes its target from the
// caller instead.
const QString KelUploadFileDemoWidget::TargetPath = QStringLiteral("/home/kel/KEL_INSTALL.zip");

namespace {
// The same text goes to the log and to the information dialog after a successful upload.
QString uploadedText()
{
    return KelUploadFileDemoWidget::tr(
        "Binaries file was uploaded to EVM successfully. Disconnect and reconnect the EVM module now. Please wait "
        "while the EVM updates. This will take several minutes and reboot the EVM twice.");
}
} // namespace

// itsDialogs starts at the widget's own default dialogs, so it never holds null. itsCallerWaits
// stays false except while uploadFile runs.
KelUploadFileDemoWidget::KelUploadFileDemoWidget(QWidget* parent)
    : QWidget(parent),
      itsUi(new Ui::KelUploadFileDemoWidget),
      itsControlLogic(nullptr),
      itsDialogs(&itsDefaultDialogs),
      itsCallerWaits(false)
{
    // setupUi connects the buttons to their on_..._clicked slots by name.
    itsUi->setupUi(this);
    // Older log lines are dropped once the log passes MaximumLogLines blocks.
    itsUi->teUpdateLog->document()->setMaximumBlockCount(MaximumLogLines);

    // The stream of the moment: the stack may close or rebuild it between two packets.
    itsJob = std::make_unique<UploadFileJob>([this]() -> KelCore::Communication::IComExecutor* {
        // The stream is asked for on each call, not kept, and is null while no control logic is
        // set.
        return itsControlLogic ? itsControlLogic->controlStream() : nullptr;
    });
    // These connections drive the page's own display. uploadFile adds its own temporary finished
    // connection as well.
    connect(itsJob.get(), &UploadFileJob::progress, this, &KelUploadFileDemoWidget::onProgress);
    connect(itsJob.get(), &UploadFileJob::finished, this, &KelUploadFileDemoWidget::onUploadEnded);
}

KelUploadFileDemoWidget::~KelUploadFileDemoWidget()
{
    // An upload cut off here leaves the EVM with a partial file, which it drops with the next upload.
    if (itsJob->isRunning())
        QApplication::restoreOverrideCursor();
    // Keeps a finished or progress signal sent while the job is torn down from reaching this
    // widget.
    disconnect(itsJob.get(), nullptr, this, nullptr);
}

void KelUploadFileDemoWidget::setControlLogic(ControlLogic* controlLogic)
{
    itsControlLogic = controlLogic;
}

void KelUploadFileDemoWidget::setDialogs(UserDialogs* dialogs)
{
    // Passing null returns to the default dialogs.
    itsDialogs = dialogs ? dialogs : &itsDefaultDialogs;
}

void KelUploadFileDemoWidget::appendLog(const QString& text)
{
    appendLine(text, Qt::black);
}

void KelUploadFileDemoWidget::appendHighlightedLog(const QString& text)
{
    appendLine(text, Qt::red);
}

void KelUploadFileDemoWidget::appendLine(const QString& text, const QColor& colour)
{
    // Inserted as text: QTextEdit::append would show a path or a device
    // message that looks like markup as markup.
    QTextDocument* document = itsUi->teUpdateLog->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // A new block only when text exists, so the first line does not follow an empty one.
    if (!document->isEmpty())
        cursor.insertBlock();
    QTextCharFormat format;
    format.setForeground(colour);
    cursor.insertText(text, format);
    QScrollBar* scrollBar = itsUi->teUpdateLog->verticalScrollBar();
    // Scrolls to the bottom so the newest line stays visible.
    scrollBar->setValue(scrollBar->maximum());
}

bool KelUploadFileDemoWidget::isUploading() const
{
    return itsJob->isRunning();
}

void KelUploadFileDemoWidget::on_pbSelectBinariesFile_clicked()
{
    // The folder of the current file, or the working folder as before.
    const QString current = itsUi->leBinariesFile->text();
    // For example, "/data/fw/KEL.zip" opens the dialog in "/data/fw".
    const QString directory = current.isEmpty() ? QStringLiteral(".") : QFileInfo(current).absolutePath();
    const QString chosen =
        itsDialogs->openFileName(this, tr("Select Binaries File"), directory, QStringLiteral("Archives (*.zip)"));
    if (chosen.isEmpty())
        return;
    // The canonical path is empty when the file cannot be resolved; the chosen path is kept then.
    const QString canonical = QFileInfo(chosen).canonicalFilePath();
    itsUi->leBinariesFile->setText(canonical.isEmpty() ? chosen : canonical);
}

void KelUploadFileDemoWidget::on_pbClearUpdateLog_clicked()
{
    itsUi->teUpdateLog->clear();
}

void KelUploadFileDemoWidget::on_pbCancelUpload_clicked()
{
    itsJob->cancel();
}

void KelUploadFileDemoWidget::on_pbUpdateAllBinaries_clicked()
{
    // A second click while a job runs is ignored.
    if (itsJob->isRunning())
        return;
    itsUi->pbarUpload->reset();
    const QString path = itsUi->leBinariesFile->text();
    if (path.isEmpty()) {
        appendLog(tr("File name for binaries file not set. Exiting."));
        return;
    }
    KEL_ASSERT_NOT_NULL(itsControlLogic);
    // A busy cursor, not a wait cursor: the window stays usable meanwhile.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    appendLog(tr("Checking file %1.").arg(path));
    const QFileInfo file(path);
    // The file is checked before the job starts, so a missing file never reaches the EVM.
    if (!file.isFile() || !file.isReadable()) {
        appendLog(tr("Failed. Cannot read file."));
        QApplication::restoreOverrideCursor();
        return;
    }
    appendLog(tr("Success."));
    appendLog(tr("Uploading file to EVM %1.").arg(path));
    appendLog(tr("Please wait. This will take a while."));
    // A failed start ends here with the cursor restored and uploadFinished(false). After a
    // successful start, onUploadEnded reports the result.
    if (!itsJob->start(path, TargetPath)) {
        logFailure(itsJob->error());
        QApplication::restoreOverrideCursor();
        emit uploadFinished(false);
        return;
    }
    setUploading(true);
}

// Blocks in a local event loop until the job finishes and returns its result. itsCallerWaits makes
// onUploadEnded skip the log, cursor, signal and dialog, and the error is cleared first so it
// stays empty on success.
bool KelUploadFileDemoWidget::uploadFile(const QString& sourceFile, const QString& target, QString& error)
{
    KEL_ASSERT_NOT_NULL(itsControlLogic);
    error.clear();
    if (!itsJob->start(sourceFile, target)) {
        error = itsJob->error();
        return false;
    }
    // The caller reports this upload, not the page.
    itsCallerWaits = true;
    setUploading(true);
    bool ok = false;
    QEventLoop loop;
    const QMetaObject::Connection done =
        connect(itsJob.get(), &UploadFileJob::finished, &loop, [&ok, &loop](bool result) {
            ok = result;
            loop.quit();
        });
    loop.exec();
    disconnect(done);
    itsCallerWaits = false;
    setUploading(false);
    if (!ok)
        error = itsJob->error();
    return ok;
}

void KelUploadFileDemoWidget::onProgress(int done, int count)
{
    // The range is set again on each report, since the packet count comes from the job.
    itsUi->pbarUpload->setRange(0, count);
    itsUi->pbarUpload->setValue(done);
}

void KelUploadFileDemoWidget::onUploadEnded(bool ok)
{
    if (itsCallerWaits)
        return;
    setUploading(false);
    // On success the log is written, the cursor restored and the signal sent before the modal
    // dialog is shown.
    if (ok) {
        appendLog(tr("Success."));
        appendHighlightedLog(uploadedText());
        QApplication::restoreOverrideCursor();
        emit uploadFinished(true);
        itsDialogs->information(this, tr("Update"), uploadedText());
        return;
    }
    logFailure(itsJob->error());
    QApplication::restoreOverrideCursor();
    emit uploadFinished(false);
}

void KelUploadFileDemoWidget::logFailure(const QString& error)
{
    appendLog(tr("Failed. Cannot upload file to EVM. ") + error);
    if (!itsJob->detail().isEmpty())
        appendLog(itsJob->detail());
    // At most one cause is added, checked in this order. For example, with 40 packets a failure at
    // packet 40 means the EVM refused the whole file, while a failure at packet 12 means one
    // packet was refused. A failed packet of 0 adds nothing.
    const UploadFileTransfer& transfer = itsJob->transfer();
    if (itsJob->cancelled()) {
        appendLog(tr("The upload was cancelled; the EVM keeps its current software."));
    } else if (transfer.streamFailed()) {
        appendLog(tr("The EVM stopped answering during the upload. Check its USB connection, reconnect it and "
                     "upload the file again."));
    } else if (transfer.failedPacket() > 0 && transfer.failedPacket() == transfer.packetCount()) {
        appendLog(tr("The EVM refused the file after receiving all of it: it arrived damaged (checksum mismatch) "
                     "or could not be stored. Upload the file again."));
    } else if (transfer.failedPacket() > 0) {
        appendLog(tr("The EVM refused a packet of the upload and dropped the file. Upload the file again."));
    }
}

void KelUploadFileDemoWidget::setUploading(bool uploading)
{
    // While uploading only the cancel button can be used; otherwise only the upload and file
    // selection buttons can.
    itsUi->pbUpdateAllBinaries->setEnabled(!uploading);
    itsUi->pbSelectBinariesFile->setEnabled(!uploading);
    itsUi->pbCancelUpload->setEnabled(uploading);
}
