// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "httptransport.h"
#include "transportsettings_p.h"

#include <QPointer>
#include <QSslSocket>
#include <QTimer>

namespace {
// Headers longer than this are no headers.
constexpr int MaxHeaderBytes = 64 * 1024;
} // namespace

struct HttpTransport::Connection
{
    QSslSocket *socket = nullptr;
    bool connected = false;
    QByteArray request; // in flight, or empty
    QByteArray buffer; // what has arrived of the response
    // The response being read.
    int status = 0; // 0 until its headers are in
    QString reason;
    qint64 contentLength = -1;
    bool chunked = false;
    bool closeAfter = false;
    QByteArray body;
};

HttpTransport::HttpTransport(
    const EndpointUrl &url, const NetworkSettings &settings, QObject *parent)
    : Transport(parent)
    , m_url(url)
    , m_settings(settings)
{
    const QString path = url.url.path(QUrl::FullyEncoded).isEmpty()
        ? QStringLiteral("/")
        : url.url.path(QUrl::FullyEncoded);
    const QString query
        = url.url.hasQuery() ? QLatin1Char('?') + url.url.query(QUrl::FullyEncoded) : QString();
    const int defaultPort = url.tls ? 443 : 80;
    QString host = url.url.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    if (url.url.port(defaultPort) != defaultPort)
        host += QLatin1Char(':') + QString::number(url.url.port());
    m_head = "POST " + (path + query).toUtf8() + " HTTP/1.1\r\nHost: " + host.toUtf8()
        + "\r\nContent-Type: application/json\r\nAccept: application/json\r\n";
    const QByteArray credentials = authorization(url, settings);
    if (!credentials.isEmpty())
        m_head += "Authorization: " + credentials + "\r\n";
    m_head += "Content-Length: ";
}

HttpTransport::~HttpTransport()
{
    close();
}

void HttpTransport::open()
{
    close();
    m_open = true;
    // HTTP has no connection of its own to watch: the first one made says the server (and its
    // certificate) can be reached.
    connectOne();
}

void HttpTransport::send(const QByteArray &text)
{
    if (!m_up)
        return;
    m_waiting.enqueue(text);
    dispatch();
}

void HttpTransport::close()
{
    m_open = false;
    m_up = false;
    m_waiting.clear();
    for (Connection *connection : std::exchange(m_connections, {})) {
        connection->socket->disconnect(this);
        connection->socket->abort();
        connection->socket->deleteLater();
        delete connection;
    }
}

HttpTransport::Connection *HttpTransport::connectOne()
{
    auto *connection = new Connection;
    auto *socket = new QSslSocket(this);
    connection->socket = socket;
    m_connections.append(connection);
    if (m_url.tls)
        socket->setSslConfiguration(tlsConfiguration(m_settings));
    const auto ready = [this, connection] {
        connection->connected = true;
        connection->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (!m_up) {
            m_up = true;
            emit up();
        }
        dispatch();
    };
    connect(socket, m_url.tls ? &QSslSocket::encrypted : &QSslSocket::connected, this, ready);
    connect(socket, &QAbstractSocket::errorOccurred, this,
        [this, connection] { connectionEnded(connection, connection->socket->errorString()); });
    connect(socket, &QAbstractSocket::disconnected, this, [this, connection] {
        connectionEnded(connection, QStringLiteral("closed by the server"));
    });
    connect(socket, &QIODevice::readyRead, this, [this, connection] { readResponse(connection); });
    const quint16 port = quint16(m_url.url.port(m_url.tls ? 443 : 80));
    if (m_url.tls)
        socket->connectToHostEncrypted(m_url.url.host(), port);
    else
        socket->connectToHost(m_url.url.host(), port);
    if (m_settings.connectTimeoutMs >= 0) {
        QTimer::singleShot(m_settings.connectTimeoutMs, socket, [this, connection] {
            if (!connection->connected)
                connectionEnded(connection,
                    QStringLiteral("no connection within %1 ms").arg(m_settings.connectTimeoutMs));
        });
    }
    return connection;
}

void HttpTransport::dispatch()
{
    while (!m_waiting.isEmpty()) {
        Connection *idle = nullptr;
        bool connecting = false;
        for (Connection *connection : qAsConst(m_connections)) {
            if (!connection->connected)
                connecting = true;
            else if (connection->request.isEmpty() && !idle)
                idle = connection;
        }
        if (!idle) {
            if (!connecting && m_connections.size() < MaxConnections)
                connectOne();
            return;
        }
        idle->request = m_waiting.dequeue();
        // One write, so the request leaves in as few packets as it can.
        idle->socket->write(
            m_head + QByteArray::number(idle->request.size()) + "\r\n\r\n" + idle->request);
    }
}

void HttpTransport::readResponse(Connection *connection)
{
    connection->buffer += connection->socket->readAll();
    QString failure;
    while (!connection->request.isEmpty() && parse(connection, &failure)) {
        const QPointer<HttpTransport> guard(this);
        finishResponse(connection, failure);
        if (!guard || !m_connections.contains(connection))
            return;
        failure.clear();
    }
    if (connection->request.isEmpty() && !connection->buffer.isEmpty())
        connectionEnded(connection, QStringLiteral("bytes from the server without a request"));
}

bool HttpTransport::parse(Connection *c, QString *failure)
{
    QByteArray &buffer = c->buffer;
    while (c->status == 0) {
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer.size() > MaxHeaderBytes) {
                *failure
                    = QStringLiteral("HTTP: no end of headers in %1 bytes").arg(MaxHeaderBytes);
                return true;
            }
            return false;
        }
        const QByteArrayList lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        const QByteArrayList statusLine = lines.first().trimmed().split(' ');
        bool ok = false;
        const int status = statusLine.value(1).toInt(&ok);
        if (!statusLine.first().startsWith("HTTP/1.") || !ok) {
            *failure = QStringLiteral("HTTP: no status line");
            return true;
        }
        if (status >= 100 && status < 200)
            continue; // an interim answer; the real one follows
        c->status = status;
        c->reason = QString::fromLatin1(lines.first().trimmed().split(' ').mid(2).join(' '));
        c->contentLength = -1;
        c->chunked = false;
        c->closeAfter = statusLine.first() == "HTTP/1.0";
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed().toLower();
            if (name == "content-length")
                c->contentLength = value.toLongLong(&ok);
            else if (name == "transfer-encoding")
                c->chunked = value.contains("chunked");
            else if (name == "connection")
                c->closeAfter
                    = value.contains("close") || (c->closeAfter && !value.contains("keep-alive"));
        }
        if (c->contentLength > m_settings.maxMessageBytes) {
            *failure = QStringLiteral("HTTP: body of %1 bytes or more over the limit of %2 bytes")
                           .arg(c->contentLength)
                           .arg(m_settings.maxMessageBytes);
            c->closeAfter = true;
            return true;
        }
        if (!c->chunked && c->contentLength < 0)
            c->closeAfter = true; // the body ends with the connection
    }

    if (c->chunked) {
        for (;;) {
            const int lineEnd = buffer.indexOf("\r\n");
            if (lineEnd < 0)
                return false;
            bool ok = false;
            const qint64 size
                = buffer.left(lineEnd).split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                *failure = QStringLiteral("HTTP: bad chunk");
                c->closeAfter = true;
                return true;
            }
            if (size == 0) {
                // The last chunk, then trailers up to an empty line.
                const int trailersEnd = buffer.indexOf("\r\n\r\n", lineEnd);
                if (trailersEnd < 0 && buffer.mid(lineEnd, 4) != "\r\n\r\n")
                    return false;
                buffer.remove(0, qMax(trailersEnd, lineEnd) + 4);
                return true;
            }
            if (c->body.size() + size > m_settings.maxMessageBytes) {
                *failure
                    = QStringLiteral("HTTP: body of %1 bytes or more over the limit of %2 bytes")
                          .arg(c->body.size() + size)
                          .arg(m_settings.maxMessageBytes);
                c->closeAfter = true;
                return true;
            }
            if (buffer.size() < lineEnd + 2 + size + 2)
                return false;
            c->body += buffer.mid(lineEnd + 2, int(size));
            buffer.remove(0, lineEnd + 2 + int(size) + 2);
        }
    }
    if (c->contentLength >= 0) {
        if (buffer.size() < c->contentLength)
            return false;
        c->body = buffer.left(int(c->contentLength));
        buffer.remove(0, int(c->contentLength));
        return true;
    }
    // Until the server closes.
    if (buffer.size() > m_settings.maxMessageBytes) {
        *failure = QStringLiteral("HTTP: body of %1 bytes or more over the limit of %2 bytes")
                       .arg(buffer.size())
                       .arg(m_settings.maxMessageBytes);
        return true;
    }
    return false;
}

void HttpTransport::finishResponse(Connection *connection, const QString &failure)
{
    const QByteArray request = std::exchange(connection->request, {});
    const int status = std::exchange(connection->status, 0);
    const QByteArray body = std::exchange(connection->body, {});
    QString why = failure;
    if (why.isEmpty() && (status < 200 || status > 299))
        why = QStringLiteral("HTTP %1 %2").arg(status).arg(connection->reason);
    if (connection->closeAfter || !failure.isEmpty())
        remove(connection);
    const QPointer<HttpTransport> guard(this);
    emit answered(request, why.isEmpty() ? body : QByteArray(), why);
    if (guard)
        dispatch();
}

void HttpTransport::connectionEnded(Connection *connection, const QString &reason)
{
    if (!m_connections.contains(connection))
        return;
    // A body that runs to the end of the connection is whole now.
    if (!connection->request.isEmpty() && connection->status != 0 && connection->closeAfter
        && !connection->chunked && connection->contentLength < 0) {
        connection->body = std::exchange(connection->buffer, {});
        finishResponse(connection, QString());
        return;
    }
    const bool inFlight = !connection->request.isEmpty();
    const bool wasConnected = connection->connected;
    remove(connection);
    // An idle connection that the server closes is the usual end of keep-alive; anything else
    // means the server cannot be reached.
    if (inFlight || !wasConnected)
        lose(reason);
    else
        dispatch();
}

void HttpTransport::remove(Connection *connection)
{
    if (!m_connections.removeOne(connection))
        return;
    connection->socket->disconnect(this);
    connection->socket->abort();
    connection->socket->deleteLater();
    delete connection;
}

void HttpTransport::lose(const QString &reason)
{
    if (!m_open)
        return;
    close();
    emit down(reason);
}
