// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef AUTOMATIONSERVER_H
#define AUTOMATIONSERVER_H

#include "automationcommand.h"
#include "automationparser.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

class QTcpServer;

// The network side of automation: listens on the loopback interface, serves
// one client at a time and turns what it sends into commands.
//
// Who may connect: a peer on the loopback interface, of this process's own
// user (PeerUser), while no other client is served; any other connection is
// closed at once and reported through clientRefused, the served client
// unaffected. A connection that begins like an HTTP request is closed
// without a command of it being executed (AutomationParser).
//
// Commands run one after the other, in the order sent: while one runs (a
// calibration processes events), further data wait in the socket and are
// read after it.
//
// Invalid commands are answered with "#ERR;;Invalid command.\r\n"; all other
// output is written by whoever holds client() (the logger). A client that
// does not read what it is sent, or whose connection refuses data, is
// dropped (drop()) through the normal disconnection.
class AutomationServer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 39998;

    explicit AutomationServer(QObject* parent = nullptr);
    ~AutomationServer() override;

    // Starts listening on 127.0.0.1:`port` (0: any free port, for tests).
    // False, with errorString(), when the port cannot be had.
    bool listen(quint16 port = DefaultPort);
    bool isListening() const;
    quint16 port() const;
    QString errorString() const;

    // The connection being served, or null.
    QTcpSocket* client() const { return itsClient; }
    bool hasClient() const { return itsClient != nullptr; }

    // Ends the served client's connection after the current event, through
    // clientDisconnected; `reason` goes out through clientDropped. Safe to
    // call from inside a write to the client.
    void drop(const QString& reason);

signals:
    void clientConnected();
    void clientDisconnected();
    void commandReceived(const AutomationCommand& command);
    void clientRefused(const QString& reason);
    void clientDropped(const QString& reason);

private slots:
    void acceptConnections();
    void readCommands();
    void endSession();

private:
    void refuse(QTcpSocket* connection, const QString& reason);
    // Runs `work` (a handler that may process events); a read that arrives
    // meanwhile is done afterwards.
    template <typename Work>
    void runExclusively(Work work);

    QTcpServer* itsServer;
    QPointer<QTcpSocket> itsClient;
    AutomationParser itsParser;
    bool itsDropping;
    bool itsBusy;
    bool itsReadDeferred;
};

#endif // AUTOMATIONSERVER_H
