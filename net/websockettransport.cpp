// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "websockettransport_p.h"
#include "transportsettings_p.h"

#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimerEvent>
#include <QWebSocket>

WebSocketTransport::WebSocketTransport(
    const EndpointUrl &url, const JsonRpc::NetworkSettings &settings, QObject *parent)
    : Transport(parent)
    , m_url(url)
    , m_settings(settings)
{
}

void WebSocketTransport::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_connectTimer.timerId()) {
        m_connectTimer.stop();
        lose(QStringLiteral("no connection within %1 ms").arg(m_settings.connectTimeoutMs));
    } else if (event->timerId() == m_pingTimer.timerId()) {
        // It repeats while the connection is up.
        keepAlive();
    } else {
        QObject::timerEvent(event);
    }
}

// close() only parks the socket in m_closed, so it is still a child here. Taking its parent away
// keeps QObject's destructor from deleting it on the spot, perhaps inside one of its own signals;
// the event loop deletes it instead.
WebSocketTransport::~WebSocketTransport()
{
    close();
    if (m_closed) {
        m_closed->setParent(nullptr);
        m_closed->deleteLater();
    }
}

void WebSocketTransport::open()
{
    close();
    if (m_closed)
        m_closed->deleteLater();
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    socket->setMaxAllowedIncomingMessageSize(quint64(m_settings.maxMessageBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(m_settings.maxMessageBytes));
    if (m_url.tls)
        socket->setSslConfiguration(tlsConfiguration(m_settings));
    // The flags are cleared and the timers switched before up(), because the listener may send or
    // close from inside that call. A keepAliveMs of 0 pings every millisecond, a negative one not
    // at all.
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        m_connectTimer.stop();
        m_up = true;
        // As for tcp://: a call's frame goes out at once, not after the server's delayed ACK.
        if (auto *tcp = socket->findChild<QTcpSocket *>())
            tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_heard = m_pinged = false;
        if (m_settings.keepAliveMs >= 0)
            m_pingTimer.start(qMax(m_settings.keepAliveMs, 1), this);
        up();
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        m_heard = true;
        message(text.toUtf8());
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &bytes) {
        m_heard = true;
        message(bytes);
    });
    // A pong carries no text for the listener, but it counts as a sign of life like a message
    // does.
    connect(socket, &QWebSocket::pong, this, [this] { m_heard = true; });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
        [this, socket] { lose(socket->errorString()); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        // Before the handshake, the socket's error says why (a refused port, say).
        if (!m_up && socket->error() != QAbstractSocket::UnknownSocketError)
            lose(socket->errorString());
        else
            lose(socket->closeReason().isEmpty() ? QStringLiteral("closed by the server")
                                                 : socket->closeReason());
    });

    const QNetworkRequest request = requestTo(m_url, m_settings);
    // Started before the socket opens, so the limit covers the whole way to connected(), handshake
    // included; a negative setting means no limit.
    if (m_settings.connectTimeoutMs >= 0)
        m_connectTimer.start(m_settings.connectTimeoutMs, this);
    socket->open(request);
    // Pongs to the server's pings are written inside QWebSocket, out of sight; what it reads is
    // where they come from. Its socket exists once it is opening.
    if (auto *tcp = socket->findChild<QTcpSocket *>())
        connect(tcp, &QIODevice::readyRead, this, &WebSocketTransport::checkBacklog);
}

void WebSocketTransport::send(const QByteArray &text)
{
    if (m_socket)
        m_socket->sendTextMessage(QString::fromUtf8(text));
}

qint64 WebSocketTransport::backlog() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}

// Clearing m_socket and disconnecting come before abort(), so nothing abort() emits can reach
// lose() and report a down(). The inner TCP socket is disconnected separately, as checkBacklog()
// is connected to it and not to the QWebSocket.
void WebSocketTransport::close()
{
    m_connectTimer.stop();
    m_pingTimer.stop();
    m_up = false;
    if (!m_socket)
        return;
    QWebSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    if (auto *tcp = socket->findChild<QTcpSocket *>())
        tcp->disconnect(this);
    socket->abort();
    if (m_closed)
        m_closed->deleteLater();
    m_closed = socket;
}

// One tick each keepAliveMs. With 30000, a server last heard at 10 s passes the tick at 30 s, is
// pinged at 60 s and, still silent, is lost at 90 s. Anything heard in between sets m_heard, and
// the next tick starts over.
void WebSocketTransport::keepAlive()
{
    if (std::exchange(m_heard, false)) {
        m_pinged = false;
        return;
    }
    if (m_pinged) {
        lose(QStringLiteral("no answer to a ping within %1 ms").arg(m_settings.keepAliveMs));
        return;
    }
    m_pinged = true;
    m_socket->ping();
}

// A backlog of exactly maxMessageBytes is still allowed; one byte more ends the connection.
void WebSocketTransport::checkBacklog()
{
    if (m_socket && m_socket->bytesToWrite() > m_settings.maxMessageBytes)
        lose(backlogFailure(m_socket->bytesToWrite(), m_settings));
}

// An error is often followed by disconnected(); the first to arrive clears m_socket through
// close(), so down() is told once. It comes last, when the transport is ready for another open().
void WebSocketTransport::lose(const QString &reason)
{
    if (!m_socket)
        return;
    close();
    down(reason);
}
