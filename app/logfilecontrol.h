// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LOGFILECONTROL_H
#define LOGFILECONTROL_H

#include <QObject>
#include <QString>

class ConfigurationCommands;
class LogWindow;
class Logging;
class QWidget;

namespace Ui {
class MainWindow;
}

// The measurement log file behind "Select File" and "Save Data To File":
// choosing the file, opening it as the window's logger, closing it, and a
// failed write, which keeps the whole lines and ends the logging.
class LogFileControl : public QObject
{
    Q_OBJECT

public:
    // logger: the window's logger slot, which the automation client's logger
    // also uses; configuration: whose dialogs ask and tell the user.
    LogFileControl(Ui::MainWindow* ui, Logging** logger, ConfigurationCommands* configuration, LogWindow* logWindow,
                   QWidget* dialogParent);

    void selectFile();
    // The box's new state. While an automation client is connected its
    // logger is installed: no log file may replace it, nor may unchecking
    // remove it (a configuration load, a queued signal).
    void saveDataChanged(int state, bool automationClientConnected);

signals:
    // A log file was opened: its header, the identification and the
    // calibration read-back are due.
    void started();

private:
    void stop();
    void uncheckQuietly();
    void enableFileChoice(bool enabled);
    void reportFailure(const QString& fileName, const QString& reason);

    Ui::MainWindow* itsUi;
    Logging** itsLogger;
    ConfigurationCommands* itsConfiguration;
    LogWindow* itsLogWindow;
    QWidget* itsDialogParent;
    QString itsDirectory;
};

#endif
