// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "websockettransport.h"
#include "transportsettings_p.h"

#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

WebSocketTransport::WebSocketTransport(
    const EndpointUrl &url, const NetworkSettings &settings, QObject *parent)
    : Transport(parent)
    , m_url(url)
    , m_settings(settings)
{
}

WebSocketTransport::~WebSocketTransport()
{
    close();
}

void WebSocketTransport::open()
{
    close();
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    socket->setMaxAllowedIncomingMessageSize(quint64(m_settings.maxMessageBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(m_settings.maxMessageBytes));
    if (m_url.tls)
        socket->setSslConfiguration(tlsConfiguration(m_settings));
    connect(socket, &QWebSocket::connected, this, &Transport::up);
    connect(socket, &QWebSocket::textMessageReceived, this,
        [this](const QString &text) { emit message(text.toUtf8()); });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
        [this](const QByteArray &bytes) { emit message(bytes); });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
        [this, socket] { lose(socket->errorString()); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        lose(socket->closeReason().isEmpty() ? QStringLiteral("closed by the server")
                                             : socket->closeReason());
    });

    QUrl url = m_url.url;
    url.setUserInfo(QString());
    QNetworkRequest request(url);
    const QByteArray credentials = authorization(m_url, m_settings);
    if (!credentials.isEmpty())
        request.setRawHeader("Authorization", credentials);
    socket->open(request);
    if (m_settings.connectTimeoutMs >= 0) {
        QTimer::singleShot(m_settings.connectTimeoutMs, socket, [this, socket] {
            if (socket->state() != QAbstractSocket::ConnectedState)
                lose(QStringLiteral("no connection within %1 ms").arg(m_settings.connectTimeoutMs));
        });
    }
}

void WebSocketTransport::send(const QByteArray &text)
{
    if (m_socket)
        m_socket->sendTextMessage(QString::fromUtf8(text));
}

void WebSocketTransport::close()
{
    if (!m_socket)
        return;
    QWebSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void WebSocketTransport::lose(const QString &reason)
{
    if (!m_socket)
        return;
    close();
    emit down(reason);
}
