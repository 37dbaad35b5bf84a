// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewexport.h"

#include "configurationcommands.h"
#include "frametext.h"
#include "getresultscommand.h"
#include "userdialogs.h"
#include "viewpicture.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QStandardPaths>
#include <QStatusBar>

// Keeps the window and configuration as given; the folder of the last save starts empty, so the
// first suggestion falls back to the pictures folder.
ViewExport::ViewExport(QMainWindow* window, ConfigurationCommands* configuration)
    : itsWindow(window),
      itsConfiguration(configuration)
{
}

QString ViewExport::suggestedFileName() const
{
    // The folder falls back in turn: the folder of the last successful save, then the platform's
    // pictures folder, then the home folder. Each step is taken only when the one before gave an
    // empty path.
    QString directory = itsLastDirectory;
    if (directory.isEmpty())
        directory = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (directory.isEmpty())
        directory = QDir::homePath();
    // The yyyyMMdd-HHmmss stamp makes names sort by time. Two saves in the same second get the
    // same suggested name.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return QDir(directory).filePath(QStringLiteral("nimbus-view-") + stamp + QStringLiteral(".png"));
}

bool ViewExport::savePicture(QWidget* page, QWidget* viewArea, DistancePlot3D* view)
{
    // Captured before the dialog opens, so the file shows the views as they were when the command
    // was given.
    const QImage picture = ViewPicture::capture(page, viewArea, view);
    UserDialogs* dialogs = itsConfiguration->dialogs();
    const QString title = tr("Save View as Picture");
    const QString fileName =
        dialogs->saveFileName(itsWindow, title, suggestedFileName(),
                              UserDialogs::fileFilter(tr("PNG Images"), QStringLiteral("png")), QStringLiteral("png"));
    // An empty name means no file was chosen: nothing is written, no message is shown and the
    // remembered folder stays as it was.
    if (fileName.isEmpty())
        return false;
    QString error;
    if (!ViewPicture::savePng(picture, fileName, &error)) {
        dialogs->warning(itsWindow, title,
                         tr("The picture could not be saved to %1: %2").arg(QDir::toNativeSeparators(fileName), error));
        return false;
    }
    // Remembered only after a successful write, so a failed save does not move the next
    // suggestion.
    itsLastDirectory = QFileInfo(fileName).absolutePath();
    itsWindow->statusBar()->showMessage(tr("Picture saved to %1.").arg(QDir::toNativeSeparators(fileName)),
                                        StatusMessageMs);
    return true;
}

bool ViewExport::copyFrame(const GetResultsCommand& results)
{
    const QString text = FrameText::zoneTable(results);
    if (text.isEmpty()) {
        itsWindow->statusBar()->showMessage(tr("No frame to copy."), StatusMessageMs);
        return false;
    }
    // Reached only with non-empty text, so an empty frame never replaces what the clipboard held.
    QGuiApplication::clipboard()->setText(text);
    itsWindow->statusBar()->showMessage(tr("Frame copied to the clipboard."), StatusMessageMs);
    return true;
}
