// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELUPLOADFILEDEMOWIDGET_H
#define KELUPLOADFILEDEMOWIDGET_H

#include "userdialogs.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <memory>

class ControlLogic;

namespace KelRasPi {
namespace Commands {
class UploadFileJob;
}
} // namespace KelRasPi

namespace Ui {
class KelUploadFileDemoWidget;
}

// The "File Upload" tab: sends a binaries archive to the EVM, which stores it
// as TargetPath and installs it after the user reconnects it. It reaches the
// EVM only through the control stream of the control logic's stack, looked up
// before every packet. The packets go out from the event loop, one per turn,
// so the program goes on measuring and repainting during an upload; the
// progress bar and the log tell how far it is.
class KelUploadFileDemoWidget : public QWidget
{
    Q_OBJECT

public:
    static const QString TargetPath; // "/home/kel/KEL_INSTALL.zip"
    static constexpr int MaximumLogLines = 1000;

    explicit KelUploadFileDemoWidget(QWidget* parent = nullptr);
    ~KelUploadFileDemoWidget() override;

    void setControlLogic(ControlLogic* controlLogic);
    // Where the file dialog and the "Update" box go (tests answer in place of
    // the user); null restores the real dialogs. Not owned.
    void setDialogs(UserDialogs* dialogs);

    // New paragraphs of the log, as plain text (file names and device
    // messages are never read as markup).
    void appendLog(const QString& text);
    void appendHighlightedLog(const QString& text);

    // Uploads sourceFile to target and returns when it is over; the event
    // loop runs meanwhile. False with the reason in error. For callers that
    // need the outcome in place; the page's button does not wait.
    bool uploadFile(const QString& sourceFile, const QString& target, QString& error);

    bool isUploading() const;

signals:
    // When an upload started from the page is over, after its log lines.
    void uploadFinished(bool ok);

public slots:
    void on_pbUpdateAllBinaries_clicked();
    void on_pbSelectBinariesFile_clicked();
    void on_pbClearUpdateLog_clicked();
    void on_pbCancelUpload_clicked();

private:
    void appendLine(const QString& text, const QColor& colour);
    void onProgress(int done, int count);
    void onUploadEnded(bool ok);
    void setUploading(bool uploading);
    void logFailure(const QString& error);

    std::unique_ptr<Ui::KelUploadFileDemoWidget> itsUi;
    ControlLogic* itsControlLogic;
    UserDialogs itsDefaultDialogs;
    UserDialogs* itsDialogs;
    // uploadFile() is waiting for the running upload.
    bool itsCallerWaits;
    std::unique_ptr<KelRasPi::Commands::UploadFileJob> itsJob;
};

#endif // KELUPLOADFILEDEMOWIDGET_H
