// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "endpointurl.h"
#include "networksettings.h"
#include "transport.h"

#include <QPointer>

class QWebSocket;

// ws:// and wss:// endpoints: one JSON text per text frame.
class JSONRPCNET_EXPORT WebSocketTransport : public Transport
{
    Q_OBJECT
    Q_DISABLE_COPY(WebSocketTransport)

public:
    WebSocketTransport(
        const EndpointUrl &url, const NetworkSettings &settings, QObject *parent = nullptr);
    ~WebSocketTransport() override;

    void open() override;
    void send(const QByteArray &text) override;
    void close() override;

private:
    void lose(const QString &reason);

    const EndpointUrl m_url;
    const NetworkSettings m_settings;
    QPointer<QWebSocket> m_socket;
};
