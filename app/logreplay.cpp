// SPDX-License-Identifier: GPL-3.0-or-later
#include "logreplay.h"

#include "configurationcommands.h"
#include "logwindow.h"
#include "replaycontrols.h"
#include "replayplayer.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QToolBar>

// Ties a ReplayPlayer to a tool bar, the file dialog and the window title. choose() asks for a log
// and passes it to open(). open() closes any running replay, opens the file in the player and
// lists unreadable lines in the log window. It then renames the window, shows the tool bar, emits
// started() and starts playing. close() restores the title, hides the tool bar and emits
// stopped(); the controls' close request calls it as well. The tool bar is built once and shown
// only while a log is open.
LogReplay::LogReplay(QMainWindow* window, LogWindow* logWindow, ConfigurationCommands* configuration)
    : QObject(window),
      itsWindow(window),
      itsLogWindow(logWindow),
      itsConfiguration(configuration),
      itsPlayer(new ReplayPlayer(this)),
      itsToolBar(new QToolBar(tr("Replay"), window)),
      itsControls(new ReplayControls(itsPlayer, itsToolBar))
{
    itsToolBar->setObjectName(QStringLiteral("replayToolBar"));
    itsToolBar->setMovable(false);
    itsToolBar->addWidget(itsControls);
    window->addToolBar(Qt::BottomToolBarArea, itsToolBar);
    // Stays hidden until open() succeeds; close() hides it again.
    itsToolBar->hide();
    connect(itsControls, &ReplayControls::closeRequested, this, &LogReplay::close);
    connect(itsPlayer, &ReplayPlayer::errorReported, itsLogWindow, &LogWindow::appendMessage);
}

LogReplay::~LogReplay()
{
    // The player's last signals must not reach a window that is being taken down.
    itsPlayer->pause();
    // All of the player's connections are cut, to the views as well as to the log window.
    disconnect(itsPlayer, nullptr, nullptr, nullptr);
}

bool LogReplay::isReplaying() const
{
    return itsPlayer->isOpen();
}

void LogReplay::choose()
{
    UserDialogs* dialogs = itsConfiguration->dialogs();
    const QString name = dialogs->openFileName(itsWindow, tr("Open Measurement Log"), itsDirectory,
                                               UserDialogs::fileFilter(tr("Measurement Logs"), QStringLiteral("csv"))
                                                   + QStringLiteral(";;") + tr("All Files (*)"));
    // A cancelled dialog changes nothing: neither the folder nor a running replay.
    if (name.isEmpty())
        return;
    itsDirectory = QFileInfo(name).absolutePath();
    open(name);
}

bool LogReplay::open(const QString& fileName)
{
    // A running replay ends first, so a failed open also leaves no replay running, and stopped()
    // has already been emitted.
    close();
    if (!itsPlayer->open(fileName)) {
        const QString reason = itsPlayer->reader().errorString();
        itsLogWindow->appendMessage(QStringLiteral("Replay: ") + reason);
        // Skipped lines are listed even when the open fails, before the warning box opens.
        reportBadLines(fileName);
        itsConfiguration->dialogs()->warning(itsWindow, tr("Open Measurement Log"), reason);
        return false;
    }
    // The title is saved only after close() has restored the previous one, so it never carries a
    // replay suffix, and close() puts back the title from before any replay.
    itsTitle = itsWindow->windowTitle();
    itsWindow->setWindowTitle(QStringLiteral("%1 - Replay of %2").arg(itsTitle, QFileInfo(fileName).fileName()));
    reportBadLines(fileName);
    itsControls->showLog();
    itsToolBar->show();
    emit started();
    itsPlayer->play();
    return true;
}

void LogReplay::close()
{
    // With no log open nothing happens, so stopped() is emitted once per replay.
    if (!itsPlayer->isOpen())
        return;
    itsPlayer->close();
    itsToolBar->hide();
    itsWindow->setWindowTitle(itsTitle);
    emit stopped();
}

void LogReplay::reportBadLines(const QString& fileName)
{
    const MeasurementLogReader& reader = itsPlayer->reader();
    if (reader.badLineCount() == 0)
        return;
    itsLogWindow->appendMessage(QStringLiteral("Replay: %1 line(s) of \"%2\" skipped:")
                                    .arg(reader.badLineCount())
                                    .arg(QFileInfo(fileName).fileName()));
    for (const MeasurementLogReader::Issue& issue : reader.issues())
        itsLogWindow->appendMessage(QStringLiteral("  line %1: %2").arg(issue.line).arg(issue.reason));
    // The reader's issue list can be shorter than its bad-line count. For example, 12 bad lines
    // with 10 listed issues end with "and 2 more line(s)".
    if (reader.badLineCount() > reader.issues().size())
        itsLogWindow->appendMessage(
            QStringLiteral("  and %1 more line(s)").arg(reader.badLineCount() - reader.issues().size()));
}
