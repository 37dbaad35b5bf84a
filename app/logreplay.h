// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LOGREPLAY_H
#define LOGREPLAY_H

#include <QObject>
#include <QString>

class ConfigurationCommands;
class LogWindow;
class QMainWindow;
class QToolBar;
class ReplayControls;
class ReplayPlayer;

// File > "Open Measurement Log…": choosing a recorded log, opening it in the
// player, telling the user what could not be read, the replay's tool bar
// and the window title that names the file. The window connects the player
// to its views like the measurement cycle and pauses measuring between
// started() and stopped().
class LogReplay : public QObject
{
    Q_OBJECT

public:
    // configuration: whose dialogs ask and tell the user. None is owned.
    LogReplay(QMainWindow* window, LogWindow* logWindow, ConfigurationCommands* configuration);
    ~LogReplay() override;

    ReplayPlayer* player() const { return itsPlayer; }
    ReplayControls* controls() const { return itsControls; }
    bool isReplaying() const;

    // Asks for a log and opens it.
    void choose();
    // Ends a replay that runs, opens the log and starts playing it; false,
    // with the user told why, when the log cannot be replayed.
    bool open(const QString& fileName);
    void close();

signals:
    // The first frame of a log is about to be shown.
    void started();
    // The replay ended; the views still show its last frame.
    void stopped();

private:
    void reportBadLines(const QString& fileName);

    QMainWindow* itsWindow;
    LogWindow* itsLogWindow;
    ConfigurationCommands* itsConfiguration;
    ReplayPlayer* itsPlayer;
    QToolBar* itsToolBar;
    ReplayControls* itsControls;
    QString itsTitle;
    QString itsDirectory;
};

#endif // LOGREPLAY_H
