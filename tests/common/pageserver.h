// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PAGESERVER_H
#define PAGESERVER_H

// A web server on the loopback interface for tests: answers every request
// with the same canned HTTP response and closes the connection. It notes the
// request lines it saw. Nothing leaves the machine.

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

class PageServer : public QObject
{
public:
    // Port 0 lets the system pick a free port, which port() then reports; the result of listen()
    // is not checked here, so a test should ask isListening() before using the address.
    PageServer()
    {
        connect(&itsServer, &QTcpServer::newConnection, this, &PageServer::accept);
        itsServer.listen(QHostAddress::LocalHost, 0);
    }

    static QByteArray response(int status, const QByteArray& reason, const QByteArray& body,
                               const QByteArray& extraHeaders = QByteArray())
    {
        // The header lines are joined verbatim, so each line in `extraHeaders` must end in "\r\n"
        // itself; for example, response(404, "Not Found", "") yields a 404 status line,
        // Content-Length 0 and an empty body.
        return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
               + "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"
               + extraHeaders + "Connection: close\r\n\r\n" + body;
    }
    static QByteArray page(const QByteArray& body) { return response(200, "OK", body); }

    bool isListening() const { return itsServer.isListening(); }
    quint16 port() const { return itsServer.serverPort(); }
    QString address(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path); }
    // Until this is called the response is empty, so a client gets nothing back before the server
    // closes the connection.
    void setResponse(const QByteArray& response) { itsResponse = response; }
    QList<QByteArray> requests() const { return itsRequests; }

private:
    void accept()
    {
        // One newConnection signal can stand for several waiting clients, so all pending
        // connections are taken.
        while (QTcpSocket* socket = itsServer.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                QByteArray& pending = itsPending[socket];
                pending += socket->readAll();
                // A request can arrive in pieces; only the header part, up to the blank line, is
                // awaited, and any body is not read.
                if (!pending.contains("\r\n\r\n"))
                    return;
                // Records the request line alone, such as "GET /x HTTP/1.1".
                itsRequests << pending.left(pending.indexOf("\r\n"));
                itsPending.remove(socket);
                socket->write(itsResponse);
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QTcpServer itsServer;
    QByteArray itsResponse;
    QList<QByteArray> itsRequests;
    // Bytes received per socket until the end of its headers has arrived; the entry is removed
    // once the socket is answered.
    QHash<QTcpSocket*, QByteArray> itsPending;
};

#endif // PAGESERVER_H
