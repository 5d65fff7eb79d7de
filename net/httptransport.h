// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "endpointurl.h"
#include "networksettings.h"
#include "transport.h"

#include <QByteArrayList>
#include <QList>
#include <QQueue>

class QSslSocket;

// http:// and https:// endpoints: one POST per request over a few kept-alive connections, one
// request in flight on each, every answer paired with its request. The server is up once a
// connection to it is made; a connection that fails with a request in flight, or cannot be
// made, takes the transport down. Requests go out whole in one write, without waiting on
// Nagle's algorithm, which is why this speaks HTTP/1.1 itself rather than through
// QNetworkAccessManager.
class JSONRPCNET_EXPORT HttpTransport : public Transport
{
    Q_OBJECT
    Q_DISABLE_COPY(HttpTransport)

public:
    HttpTransport(
        const EndpointUrl &url, const NetworkSettings &settings, QObject *parent = nullptr);
    ~HttpTransport() override;

    void open() override;
    void send(const QByteArray &text) override;
    void close() override;

    // At most this many connections to the server at a time.
    static constexpr int MaxConnections = 4;

private:
    struct Connection;

    Connection *connectOne();
    void dispatch();
    void readResponse(Connection *connection);
    // Parses what has arrived; true once the response is whole (or broken, with failure set).
    bool parse(Connection *connection, QString *failure);
    void finishResponse(Connection *connection, const QString &failure);
    void connectionEnded(Connection *connection, const QString &reason);
    void remove(Connection *connection);
    void lose(const QString &reason);

    const EndpointUrl m_url;
    const NetworkSettings m_settings;
    QByteArray m_head; // the request line and headers, up to the Content-Length value
    QList<Connection *> m_connections;
    QQueue<QByteArray> m_waiting;
    bool m_open = false;
    bool m_up = false;
};
