// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef AUTOMATION_H
#define AUTOMATION_H

#include "automationcommand.h"
#include "automationserver.h"

#include <QObject>
#include <QString>

#include <cstdint>

class LinkHealth;
class Logging;

namespace Ui {
class MainWindow;
}

// Lets a test script on the same computer drive the program over TCP
// (127.0.0.1:39998, AutomationServer; the language is in docs/automation.md).
// Each command becomes a change of the window's widgets or one of the
// signals below, which the window handles like user input, so automation
// takes the same paths as the user.
//
// While a client is connected it owns the measurement log: file logging is
// stopped, a logger without file is installed in the window's logger slot
// and sends every log line to the client, and the controls that would start
// a log file, continuous mode, a sequence or a calibration are disabled.
class Automation : public QObject
{
    Q_OBJECT

public:
    // widgets and loggerSlot are the window's and must outlive this object.
    // Listens at once; see isListening().
    Automation(QObject* parent, Ui::MainWindow* widgets, Logging** loggerSlot,
               quint16 port = AutomationServer::DefaultPort);
    ~Automation() override;

    bool isConnected() const { return itsConnected; }
    bool isListening() const { return itsServer.isListening(); }
    quint16 port() const { return itsServer.port(); }
    QString listenError() const { return itsServer.errorString(); }

    // Whose figures answer the "(L…)" command; not owned, null answers
    // nothing. Must outlive this object or be set to null.
    void setLinkHealth(const LinkHealth* health) { itsLinkHealth = health; }

signals:
    void automationClientConnected();
    void automationClientDisconnected();
    void automationDoMeasurement();
    void automationDoCalibration(uint8_t operation);
    void automationSetPixels(uint8_t pixelIndex);
    void automationSetSPADMap(uint8_t mapIndex);
    void automationSwitchHistograms(uint8_t operation);
    void automationSwitchShortRangeMode(bool switchOn);
    // For the log window: a connection refused, a client dropped.
    void message(const QString& text);

public slots:
    void newAutomationConnection();
    void executeAutomationCommand(const AutomationCommand& command);
    void disconnectAutomation();

private:
    void setLocalControlsEnabled(bool enabled);
    // The "#LINK" record to the client alone: it is an answer, not a log line.
    void answerLinkStatus();

    AutomationServer itsServer;
    Ui::MainWindow* itsWidgets;
    Logging** itsLoggerSlot;
    const LinkHealth* itsLinkHealth;
    bool itsConnected;
};

#endif // AUTOMATION_H
