// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "endpointurl_p.h"
#include <jsonrpcnet/networksettings.h>
#include "transport_p.h"

#include <QBasicTimer>
#include <QPointer>

class QWebSocket;

// ws:// and wss:// endpoints: one JSON text per text frame. A quiet connection is pinged, and
// dropped when the ping goes unanswered.
class JSONRPCNET_EXPORT WebSocketTransport : public Transport
{
    Q_OBJECT
    Q_DISABLE_COPY(WebSocketTransport)

public:
    WebSocketTransport(const EndpointUrl &url, const JsonRpc::NetworkSettings &settings,
        QObject *parent = nullptr);
    ~WebSocketTransport() override;

    void open() override;
    void send(const QByteArray &text) override;
    void close() override;
    qint64 backlog() const override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void keepAlive();
    void checkBacklog();
    void lose(const QString &reason);

    const EndpointUrl m_url;
    const JsonRpc::NetworkSettings m_settings;
    QPointer<QWebSocket> m_socket;
    // The last socket closed, kept until the next one opens: it may be closed inside one of its
    // own signals, and a slot reached from there may flush the deferred deletions.
    QPointer<QWebSocket> m_closed;
    // Timers without objects of their own, thousands of endpoints being idle.
    QBasicTimer m_connectTimer;
    QBasicTimer m_pingTimer;
    bool m_up = false;
    bool m_heard = false; // something came from the server since the last ping tick
    bool m_pinged = false; // a ping waits for its pong
};
