// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef VIEWEXPORT_H
#define VIEWEXPORT_H

#include <QCoreApplication>
#include <QString>

class ConfigurationCommands;
class DistancePlot3D;
class GetResultsCommand;
class QMainWindow;
class QWidget;

// The view menu's exports: "Save View as Picture…" (the page of views as a
// PNG file, ViewPicture) and "Copy Frame" (the frame's zones as text for a
// spreadsheet, FrameText). Asks and tells through the configuration's dialogs;
// says what became of it in the window's status bar. A file that cannot be
// written is reported in a box, never passed over.
class ViewExport
{
    Q_DECLARE_TR_FUNCTIONS(ViewExport)

public:
    static constexpr int StatusMessageMs = 5000;

    // Both must outlive this object.
    ViewExport(QMainWindow* window, ConfigurationCommands* configuration);

    // The picture is taken when the command is given, before the file is
    // asked for: the views go on changing while the dialog is open. True
    // when a file was written.
    bool savePicture(QWidget* page, QWidget* viewArea, DistancePlot3D* view);
    // False, with the clipboard untouched, when there is no valid frame.
    bool copyFrame(const GetResultsCommand& results);

    // "nimbus-view-<date>-<time>.png" in the folder last saved to (at first the pictures folder).
    QString suggestedFileName() const;

private:
    QMainWindow* itsWindow;
    ConfigurationCommands* itsConfiguration;
    QString itsLastDirectory;
};

#endif // VIEWEXPORT_H
