// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QTcpServer;
class QTcpSocket;

// A TCP server on loopback that does with each client only what the test tells it to, for
// servers that misbehave: close at once, never read, flood, fall silent.
class RawServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(RawServer)

public:
    explicit RawServer(QObject *parent = nullptr);
    ~RawServer() override;

    bool listen();
    quint16 port() const;

    // Called for every client accepted; the socket belongs to the server.
    std::function<void(QTcpSocket *)> onClient;
    int accepted = 0;

    // Reads nothing more from the socket, so the client's writes pile up.
    static void stopReading(QTcpSocket *socket);
    // Answers the WebSocket handshake once its request is in; true when it has been answered.
    static bool acceptWebSocket(QTcpSocket *socket);

private:
    QTcpServer *m_server;
    QList<QPointer<QTcpSocket>> m_clients;
};
