// SPDX-License-Identifier: GPL-3.0-or-later
#include "automationserver.h"

#include "clientoutput.h"
#include "peeruser.h"

#include <QTcpServer>
#include <QTcpSocket>

// The QTcpServer is a child of this object and is deleted with it.
AutomationServer::AutomationServer(QObject* parent)
    : QObject(parent),
      itsServer(new QTcpServer(this)),
      itsDropping(false),
      itsBusy(false),
      itsReadDeferred(false)
{
    connect(itsServer, &QTcpServer::newConnection, this, &AutomationServer::acceptConnections);
}

AutomationServer::~AutomationServer()
{
    if (itsClient) {
        // The owner has already torn its session down; no signal may reach it now.
        disconnect(itsClient, nullptr, this, nullptr);
        itsClient->abort();
        delete itsClient;
    }
    itsServer->close();
}

bool AutomationServer::listen(quint16 port)
{
    return itsServer->listen(QHostAddress(QHostAddress::LocalHost), port);
}

bool AutomationServer::isListening() const
{
    return itsServer->isListening();
}

quint16 AutomationServer::port() const
{
    return itsServer->serverPort();
}

QString AutomationServer::errorString() const
{
    return itsServer->errorString();
}

// The peer is read before abort(), which resets the socket; the refusal leaves itsClient and the
// parser untouched.
void AutomationServer::refuse(QTcpSocket* connection, const QString& reason)
{
    const QString peer =
        connection->peerAddress().toString() + QLatin1Char(':') + QString::number(connection->peerPort());
    connection->abort();
    connection->deleteLater();
    emit clientRefused(peer + QStringLiteral(": ") + reason);
}

// Only the outermost call clears itsBusy. Example: a calibration processes events, readyRead
// arrives and readCommands only sets itsReadDeferred; when the work ends the read is queued rather
// than run inline, so it starts from a fresh event.
template <typename Work>
void AutomationServer::runExclusively(Work work)
{
    const bool outer = !itsBusy;
    itsBusy = true;
    work();
    if (!outer)
        return;
    itsBusy = false;
    if (itsReadDeferred) {
        itsReadDeferred = false;
        QMetaObject::invokeMethod(this, &AutomationServer::readCommands, Qt::QueuedConnection);
    }
}

void AutomationServer::acceptConnections()
{
    // Each pending connection is checked in turn: loopback, then the same user, then whether a
    // client is already served; the first check that fails names the reason.
    while (QTcpSocket* connection = itsServer->nextPendingConnection()) {
        if (!connection->peerAddress().isLoopback()) {
            refuse(connection, QStringLiteral("not a connection of this computer"));
            continue;
        }
        if (!PeerUser::isSameUser(*connection)) {
            refuse(connection, QStringLiteral("the client runs as another user"));
            continue;
        }
        if (itsClient) {
            refuse(connection, QStringLiteral("another client is being served"));
            continue;
        }
        itsClient = connection;
        itsDropping = false;
        itsParser.reset();
        connect(connection, &QTcpSocket::disconnected, this, &AutomationServer::endSession);
        connect(connection, &QTcpSocket::readyRead, this, &AutomationServer::readCommands);
        // The window's handler may process events, so a read arriving during it is deferred.
        runExclusively([this] { emit clientConnected(); });
        // Data may have come with the connection, before readyRead was connected.
        if (itsClient == connection && connection->bytesAvailable() > 0)
            readCommands();
    }
}

// Does nothing without a client or once a drop is pending; while a handler runs it only marks the
// read as deferred.
void AutomationServer::readCommands()
{
    QTcpSocket* connection = itsClient;
    if (!connection || itsDropping)
        return;
    if (itsBusy) {
        itsReadDeferred = true;
        return;
    }
    const QVector<AutomationCommand> commands = itsParser.feed(connection->readAll());
    if (itsParser.isHttpRequest()) {
        drop(QStringLiteral("the connection began like an HTTP request"));
        return;
    }
    for (const AutomationCommand& command : commands) {
        // A command may run long and process events; the client may be gone after it.
        if (itsClient != connection || itsDropping)
            return;
        // Invalid commands are answered here and never reach commandReceived; the loop goes on
        // with the next one.
        if (command.kind == AutomationCommand::Invalid) {
            QString reason;
            if (!ClientOutput::write(connection, AutomationCommand::invalidReply(), &reason)) {
                drop(reason);
                return;
            }
            continue;
        }
        runExclusively([this, &command] { emit commandReceived(command); });
    }
    // Data that arrived while a command ran raise no new readyRead (the
    // socket does not emit it again inside its own handler).
    if (itsClient == connection && !itsBusy && connection->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &AutomationServer::readCommands, Qt::QueuedConnection);
}

// Only the first call for a client counts, and itsDropping stops further reads. The abort is
// queued, so a caller inside ClientOutput::write returns before the socket closes; the QPointer
// and the comparison with itsClient skip a socket that was deleted or replaced meanwhile.
void AutomationServer::drop(const QString& reason)
{
    if (!itsClient || itsDropping)
        return;
    itsDropping = true;
    emit clientDropped(reason);
    QPointer<QTcpSocket> connection = itsClient;
    QMetaObject::invokeMethod(
        this,
        [this, connection] {
            // When abort() emits disconnected, endSession runs from it and clears itsClient, so
            // the second check skips the direct call.
            if (connection && connection == itsClient)
                connection->abort();
            // abort() reports the disconnection only for a connected socket.
            if (connection && connection == itsClient)
                endSession();
        },
        Qt::QueuedConnection);
}

// The socket's signals are cut first so its disconnected cannot run this again; state is reset
// before clientDisconnected so the owner finds the server ready for a new client. deleteLater
// because this may run inside the socket's own signal.
void AutomationServer::endSession()
{
    QTcpSocket* connection = itsClient;
    if (!connection)
        return;
    disconnect(connection, nullptr, this, nullptr);
    itsParser.reset();
    itsClient = nullptr;
    itsDropping = false;
    itsReadDeferred = false;
    emit clientDisconnected();
    connection->deleteLater();
}
