// SPDX-License-Identifier: GPL-3.0-or-later
#include "logfilecontrol.h"
#include "ui_mainwindow.h"

#include "configurationcommands.h"
#include "logging.h"
#include "logwindow.h"

#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

// Runs the measurement log file for the main window. selectFile() fills the file field and
// remembers its folder. saveDataChanged() reacts to the save box by opening a Logging object into
// the window's logger slot, or by deleting it. The slot is a pointer to the window's own pointer,
// so whatever logger this object installs is the one the window writes to. A queued write-failure
// signal comes back through reportFailure(), which logs the failure, unchecks the box and warns
// the user. Each refused start unchecks the box with its signals blocked, so saveDataChanged()
// does not run a second time.
LogFileControl::LogFileControl(Ui::MainWindow* ui, Logging** logger, ConfigurationCommands* configuration,
                               LogWindow* logWindow, QWidget* dialogParent)
    : QObject(nullptr),
      itsUi(ui),
      itsLogger(logger),
      itsConfiguration(configuration),
      itsLogWindow(logWindow),
      itsDialogParent(dialogParent)
{
}

void LogFileControl::selectFile()
{
    // Starts in the folder of the last chosen file, or in the home folder before any file has been
    // chosen.
    const QString start =
        itsDirectory.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::HomeLocation) : itsDirectory;
    const QString name = itsConfiguration->dialogs()->saveFileName(itsDialogParent, tr("Select Output File"), start,
                                                                   tr("Output Files (*.csv)"), QStringLiteral("csv"));
    // A cancelled dialog empties the field.
    itsUi->leDataFile->setText(name);
    // Only a real choice updates the remembered folder, so a cancel keeps the previous folder for
    // the next dialog.
    if (!name.isEmpty())
        itsDirectory = QFileInfo(name).absolutePath();
}

void LogFileControl::saveDataChanged(int state, bool automationClientConnected)
{
    // While a client is connected the box may only stay unchecked: a check is reverted silently,
    // and an uncheck returns without stop(), so the client's logger stays in the slot.
    if (automationClientConnected) {
        if (state != Qt::Unchecked)
            uncheckQuietly();
        return;
    }
    // Both unchecked and partially checked states close any open file.
    if (state != Qt::Checked) {
        stop();
        return;
    }
    UserDialogs* dialogs = itsConfiguration->dialogs();
    const QString fileName = itsUi->leDataFile->text();
    if (fileName.isEmpty()) {
        dialogs->warning(itsDialogParent, tr("Warning"), tr("Output filename is empty."));
        uncheckQuietly();
        return;
    }
    const QFileInfo info(fileName);
    // Only an existing regular file asks before being overwritten; answering no unchecks the box
    // and opens nothing.
    if (info.exists() && info.isFile()
        && !dialogs->question(itsDialogParent, tr("Log File Exists"),
                              tr("Do you want to overwrite the existing log file?"))) {
        uncheckQuietly();
        return;
    }
    // Never one logger over another.
    stop();
    auto* logger = new Logging(fileName, nullptr);
    // A logger that fails to open is deleted before it reaches the slot, and stop() has already
    // emptied the slot, so no logging runs afterwards.
    if (!logger->open()) {
        delete logger;
        dialogs->warning(itsDialogParent, tr("Warning"), tr("Could not open file ") + fileName + tr(" for writing."));
        uncheckQuietly();
        return;
    }
    *itsLogger = logger;
    // Queued: the failure is noticed inside a write, and the handler deletes the logger.
    const QPointer<Logging> failed(logger);
    connect(
        logger, &Logging::fileWriteFailed, this,
        [this, failed, fileName](const QString& reason) {
            // Skips reports from a logger that was deleted or replaced after the signal was
            // queued, for example when the user has already switched to another file.
            if (failed && failed == *itsLogger)
                reportFailure(fileName, reason);
        },
        Qt::QueuedConnection);
    // The file field and its button stay disabled while this file is written; stop() enables them
    // again.
    enableFileChoice(false);
    emit started();
}

void LogFileControl::stop()
{
    // Deleting a null slot does nothing, so stop() is harmless when no file is open; clearing the
    // slot makes the window's writes skip logging.
    delete *itsLogger;
    *itsLogger = nullptr;
    enableFileChoice(true);
}

void LogFileControl::uncheckQuietly()
{
    // With the box's signals blocked, unchecking does not reach saveDataChanged() and so does not
    // call stop() a second time.
    const QSignalBlocker blocker(itsUi->cbSaveData);
    itsUi->cbSaveData->setChecked(false);
}

void LogFileControl::enableFileChoice(bool enabled)
{
    itsUi->pbSelectDataFile->setEnabled(enabled);
    itsUi->leDataFile->setEnabled(enabled);
}

void LogFileControl::reportFailure(const QString& fileName, const QString& reason)
{
    // The log-window line is written first and the modal warning comes last, so the report is
    // recorded before anything waits for the user.
    itsLogWindow->appendReport(QStringLiteral("#ERR;Write log file. Writing to ") + fileName
                               + QStringLiteral(" failed: ") + reason
                               + QStringLiteral(". Logging stopped; the lines written before are kept."));
    // Unchecking stops the logging through the box's handler.
    itsUi->cbSaveData->setChecked(false);
    itsConfiguration->dialogs()->warning(
        itsDialogParent, tr("Warning"),
        tr("Writing to the log file %1 failed: %2.\n\nLogging has stopped. The lines written before "
           "are kept in the file.")
            .arg(fileName, reason));
}
