// SPDX-License-Identifier: GPL-3.0-or-later
#include "automation.h"
#include "ui_mainwindow.h"

#include "clientoutput.h"
#include "commandclock.h"
#include "linkhealth.h"
#include "logging.h"

#include <QCoreApplication>
#include <QTcpSocket>

// The server is a member, not a child, so it gets no parent. A failed listen is not reported here;
// the caller reads isListening() and listenError().
Automation::Automation(QObject* parent, Ui::MainWindow* widgets, Logging** loggerSlot, quint16 port)
    : QObject(parent),
      itsServer(nullptr),
      itsWidgets(widgets),
      itsLoggerSlot(loggerSlot),
      itsLinkHealth(nullptr),
      itsConnected(false)
{
    // Connection, command and disconnection drive the session handlers below; refusals and drops
    // reach only the log window as text and leave the served session unchanged.
    connect(&itsServer, &AutomationServer::clientConnected, this, &Automation::newAutomationConnection);
    connect(&itsServer, &AutomationServer::commandReceived, this, &Automation::executeAutomationCommand);
    connect(&itsServer, &AutomationServer::clientDisconnected, this, &Automation::disconnectAutomation);
    connect(&itsServer, &AutomationServer::clientRefused, this, [this](const QString& reason) {
        emit message(QStringLiteral("Automation: connection refused, ") + reason + QLatin1Char('.'));
    });
    connect(&itsServer, &AutomationServer::clientDropped, this, [this](const QString& reason) {
        emit message(QStringLiteral("Automation: client dropped, ") + reason + QLatin1Char('.'));
    });
    itsServer.listen(port);
}

Automation::~Automation()
{
    // The window has removed the logger already; a last disconnection must
    // not reach the window's widgets while it is being torn down.
    disconnect(&itsServer, nullptr, this, nullptr);
}

// Continuous mode is unchecked both when the controls are taken away and when they come back, so
// it is off when a client takes over and when it leaves.
void Automation::setLocalControlsEnabled(bool enabled)
{
    itsWidgets->cbContinuousMode->setChecked(false);
    for (QWidget* control :
         {static_cast<QWidget*>(itsWidgets->cbSaveData), static_cast<QWidget*>(itsWidgets->cbContinuousMode),
          static_cast<QWidget*>(itsWidgets->pbSequence), static_cast<QWidget*>(itsWidgets->pbNewCalibration),
          static_cast<QWidget*>(itsWidgets->pbClearCalibration), static_cast<QWidget*>(itsWidgets->pbSelectDataFile)})
        control->setEnabled(enabled);
}

// Order matters: file logging stops, the controls that could restart it are disabled, and only
// then does the slot's logger, reused if one is present, get the client's socket.
void Automation::newAutomationConnection()
{
    // Unchecking the box ends file logging (the window's handler).
    itsWidgets->cbSaveData->setChecked(false);
    itsWidgets->cbContinuousMode->setChecked(false);
    setLocalControlsEnabled(false);

    Logging*& logger = *itsLoggerSlot;
    if (!logger)
        logger = new Logging(nullptr);
    logger->setSocket(itsServer.client());
    // A failed write to the client drops it; drop() works through a queued call, so the logger is
    // deleted later in disconnectAutomation, not during its own log().
    connect(logger, &Logging::socketWriteFailed, &itsServer, &AutomationServer::drop);

    // Connected before the window's handler runs: it processes events, and
    // a log file must not be started meanwhile.
    itsConnected = true;
    emit automationClientConnected();
}

// Iterations and Threshold go through the spin boxes, so their limits and change handlers apply as
// for the user; fromText already keeps byte arguments to 0..255, so the casts lose nothing.
void Automation::executeAutomationCommand(const AutomationCommand& command)
{
    switch (command.kind) {
    case AutomationCommand::Iterations:
        itsWidgets->sbIterations->setValue(command.value);
        break;
    case AutomationCommand::Threshold:
        itsWidgets->sbThreshold->setValue(command.value);
        break;
    case AutomationCommand::Measure:
        emit automationDoMeasurement();
        break;
    case AutomationCommand::Calibrate:
        emit automationDoCalibration(uint8_t(command.value));
        break;
    case AutomationCommand::ZoneMode:
        emit automationSetPixels(uint8_t(command.value));
        break;
    case AutomationCommand::SpadMap:
        emit automationSetSPADMap(uint8_t(command.value));
        break;
    case AutomationCommand::Histograms:
        emit automationSwitchHistograms(uint8_t(command.value));
        break;
    case AutomationCommand::ShortRange:
        emit automationSwitchShortRangeMode(command.value == 1);
        break;
    case AutomationCommand::LinkStatus:
        answerLinkStatus();
        break;
    // The server answers Invalid commands itself and never passes them here.
    case AutomationCommand::Invalid:
        break;
    }
}

// Answers nothing without link health or a client; a failed or backed-up write drops the client.
void Automation::answerLinkStatus()
{
    QTcpSocket* client = itsServer.client();
    if (!itsLinkHealth || !client)
        return;
    const QString record = LinkHealth::record(itsLinkHealth->figures(), CommandClock::now());
    QString reason;
    if (!ClientOutput::write(client, record.toLatin1(), &reason))
        itsServer.drop(reason);
}

// Pending events run while the logger still exists; it is then deleted and the slot emptied.
// itsConnected turns false before the signal so its handlers see the session ended.
void Automation::disconnectAutomation()
{
    QCoreApplication::processEvents();
    Logging*& logger = *itsLoggerSlot;
    delete logger;
    logger = nullptr;
    setLocalControlsEnabled(true);
    itsConnected = false;
    emit automationClientDisconnected();
}
