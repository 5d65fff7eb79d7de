// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "rawserver.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>

// Accepts loopback connections, counts and remembers each one, then passes its socket to onClient,
// which decides everything that follows. onClient has to be set before a client is accepted, since
// without it the socket is merely counted and listed. The destructor aborts those still alive.
RawServer::RawServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            ++accepted;
            m_clients.append(socket);
            if (onClient)
                onClient(socket);
        }
    });
}

RawServer::~RawServer()
{
    for (const QPointer<QTcpSocket> &socket : qAsConst(m_clients)) {
        if (socket)
            socket->abort();
    }
}

bool RawServer::listen()
{
    return m_server->listen(QHostAddress::LocalHost);
}

quint16 RawServer::port() const
{
    return m_server->serverPort();
}

void RawServer::stopReading(QTcpSocket *socket)
{
    // Qt stops taking bytes from the system once its buffer is full.
    socket->setReadBufferSize(1);
}

bool RawServer::acceptWebSocket(QTcpSocket *socket)
{
    // Peeking leaves an incomplete request in the socket, so after a false return the call can be
    // repeated once more bytes have arrived.
    const QByteArray request = socket->peek(64 * 1024);
    const int end = request.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    // Takes just the head with its blank line; bytes after it stay for the caller.
    socket->read(end + 4);
    QByteArray key;
    for (const QByteArray &line : request.left(end).split('\n')) {
        if (line.toLower().startsWith("sec-websocket-key:"))
            key = line.mid(18).trimmed();
    }
    const QByteArray accept = QCryptographicHash::hash(
        key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                                  .toBase64();
    socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
                  "Upgrade\r\nSec-WebSocket-Accept: "
        + accept + "\r\n\r\n");
    return true;
}
