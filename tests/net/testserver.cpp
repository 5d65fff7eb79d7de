// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "testserver.h"

#include "contentlengthframer_p.h"
#include "jsonstreamsplitter_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {
// Plays a JSON-RPC peer over TCP, local sockets, WebSockets or HTTP, as the kind given at
// construction decides. listen() creates the one listener needed, and each accepted connection
// becomes a Client record holding either a device or a WebSocket. Incoming bytes are cut into
// texts by readStream or readHttp, or arrive whole from a WebSocket, and meet in handle, which
// records them, asks respond for answers and sends these through sendTo. Records live in m_clients
// until removeClient or dropClients frees them, so the reading loops look there before touching a
// client again.
constexpr qint64 Limit = 256 * 1024 * 1024;
}

TestServer::TestServer(Kind kind, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
{
    // service gives the default answers; a test may put its own function here, and handle calls it
    // for the texts it doesn't settle itself.
    respond = [this](const QByteArray &text) { return service(this, text); };
}

TestServer::~TestServer()
{
    close();
}

bool TestServer::listen(quint16 port)
{
    switch (m_kind) {
    case Tcp:
    case TcpContentLength:
    case Http:
        m_tcp = new QTcpServer(this);
        connect(m_tcp, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_tcp->nextPendingConnection())
                addStreamClient(socket);
        });
        return m_tcp->listen(QHostAddress::LocalHost, port);
    case Local: {
        m_local = new QLocalServer(this);
        connect(m_local, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = m_local->nextPendingConnection())
                addStreamClient(socket);
        });
        // The process id and this object's address keep the names of servers alive at the same
        // time apart, in one process or in several.
        const QString name = QDir::temp().filePath(QStringLiteral("jsonrpc-test-%1-%2")
                                                       .arg(QCoreApplication::applicationPid())
                                                       .arg(quintptr(this), 0, 16));
        // On Unix a socket file left by a crashed process would make listen() fail, so it is
        // removed first.
        QLocalServer::removeServer(name);
        return m_local->listen(name);
    }
    case WebSocket:
    case SecureWebSocket:
        m_webSocket = new QWebSocketServer(QStringLiteral("test"),
            m_kind == SecureWebSocket ? QWebSocketServer::SecureMode
                                      : QWebSocketServer::NonSecureMode,
            this);
        // The configuration has to be in place before listening starts, as the first handshake
        // already needs it.
        if (m_kind == SecureWebSocket)
            m_webSocket->setSslConfiguration(tls);
        connect(m_webSocket, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *socket = m_webSocket->nextPendingConnection())
                addWebSocketClient(socket);
        });
        // Handshake failures are the client's to report.
        connect(m_webSocket, &QWebSocketServer::sslErrors, this, [] {});
        return m_webSocket->listen(QHostAddress::LocalHost, port);
    }
    return false;
}

// Asks the listener, so the result is the real port even when listen() was given 0 and the system
// chose one. A local socket has no port and gives 0.
quint16 TestServer::port() const
{
    if (m_tcp)
        return m_tcp->serverPort();
    if (m_webSocket)
        return m_webSocket->serverPort();
    return 0;
}

// Call it after listen(): the local name comes from m_local, and the port is known only once the
// listener is bound.
QString TestServer::url() const
{
    const QString port = QString::number(this->port());
    switch (m_kind) {
    case Tcp:
        return QStringLiteral("tcp://127.0.0.1:") + port;
    case TcpContentLength:
        return QStringLiteral("tcp://127.0.0.1:") + port
            + QStringLiteral("?framing=content-length");
    case Local:
        return QStringLiteral("unix:") + m_local->fullServerName();
    case WebSocket:
        return QStringLiteral("ws://127.0.0.1:") + port + QStringLiteral("/rpc");
    case SecureWebSocket:
        return QStringLiteral("wss://localhost:") + port + QStringLiteral("/rpc");
    case Http:
        return QStringLiteral("http://127.0.0.1:") + port + QStringLiteral("/rpc");
    }
    return {};
}

void TestServer::close()
{
    if (m_tcp)
        m_tcp->close();
    if (m_local)
        m_local->close();
    if (m_webSocket)
        m_webSocket->close();
    dropClients();
}

// Connected clients stay and are still answered; just new TCP connections, HTTP included, are
// turned away.
void TestServer::stopListening()
{
    if (m_tcp)
        m_tcp->close();
}

void TestServer::dropClients()
{
    // The list is emptied before any socket is touched, so whatever runs during the loop finds no
    // client that is about to be freed.
    for (Client *client : std::exchange(m_clients, {})) {
        if (client->socket) {
            // Disconnecting comes before abort(), which would otherwise emit disconnected and call
            // removeClient in the middle of this loop.
            client->socket->disconnect(this);
            client->socket->abort();
            client->socket->deleteLater();
        } else {
            client->device->disconnect(this);
            if (auto *tcp = qobject_cast<QTcpSocket *>(client->device))
                tcp->abort();
            else if (auto *local = qobject_cast<QLocalSocket *>(client->device))
                local->abort();
            // Deletion is deferred because a handler may drop clients while this very device is
            // still emitting readyRead.
            client->device->deleteLater();
        }
        delete client->framer;
        delete client;
    }
}

int TestServer::clientCount() const
{
    return m_clients.size();
}

void TestServer::push(const QByteArray &text)
{
    for (Client *client : qAsConst(m_clients))
        sendTo(client, text);
}

void TestServer::pushRaw(const QByteArray &bytes)
{
    // The bytes bypass the framer and the HTTP head, so a test can send broken or partial frames.
    // WebSocket clients have no device and are passed over.
    for (Client *client : qAsConst(m_clients)) {
        if (client->device)
            client->device->write(bytes);
    }
}

void TestServer::addStreamClient(QIODevice *device)
{
    auto *client = new Client;
    client->device = device;
    if (m_kind == TcpContentLength)
        client->framer = new ContentLengthFramer(Limit);
    else if (m_kind != Http)
        client->framer = new JsonStreamSplitter(Limit);
    m_clients.append(client);
    // The lambda holds a bare Client pointer. That works because removeClient and dropClients both
    // disconnect the device from this object before they delete the record.
    connect(device, &QIODevice::readyRead, this, [this, client] {
        if (m_kind == Http)
            readHttp(client);
        else
            readStream(client);
    });
    // QIODevice itself has no disconnected signal, so the concrete socket type must be found
    // first.
    if (auto *tcp = qobject_cast<QTcpSocket *>(device))
        connect(tcp, &QTcpSocket::disconnected, this, [this, device] { removeClient(device); });
    else if (auto *local = qobject_cast<QLocalSocket *>(device))
        connect(local, &QLocalSocket::disconnected, this, [this, device] { removeClient(device); });
}

void TestServer::addWebSocketClient(QWebSocket *socket)
{
    auto *client = new Client;
    client->socket = socket;
    m_clients.append(client);
    connect(socket, &QWebSocket::textMessageReceived, this,
        [this, client](const QString &text) { handle(client, text.toUtf8()); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { removeClient(socket); });
}

void TestServer::readStream(Client *client)
{
    // The texts are kept in a local list, not in the client, so the loop can still stop cleanly
    // after handle has led to the client being deleted.
    QByteArrayList texts;
    client->framer->feed(client->device->readAll(), &texts);
    for (const QByteArray &text : qAsConst(texts)) {
        // An answer may have dropped the client.
        if (!m_clients.contains(client))
            return;
        handle(client, text);
    }
}

void TestServer::readHttp(Client *client)
{
    client->httpBuffer += client->device->readAll();
    // One read may bring several requests or a part of one. The loop handles each complete request
    // and leaves the remainder buffered for the next readyRead.
    for (;;) {
        const int end = client->httpBuffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        int length = 0;
        for (const QByteArray &line : client->httpBuffer.left(end).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toInt();
        }
        // The 4 is the blank line's bytes. With the head ending at 100 and a Content-Length of 20,
        // nothing happens until 124 bytes are in. Without that header the length stays 0 and the
        // body is empty.
        if (client->httpBuffer.size() < end + 4 + length)
            return;
        lastHttpHeaders = client->httpBuffer.left(end);
        const QByteArray body = client->httpBuffer.mid(end + 4, length);
        // The request leaves the buffer before handle runs, since the client may no longer exist
        // afterwards.
        client->httpBuffer.remove(0, end + 4 + length);
        handle(client, body);
        // Closing may have dropped the client.
        if (!m_clients.contains(client))
            return;
    }
}

void TestServer::handle(Client *client, const QByteArray &text)
{
    received.append(text);
    if (m_kind == Http && httpHandler) {
        httpHandler(client->device, text);
        return;
    }
    if (m_kind == Http && rawHttp) {
        client->device->write(rawHttp(text));
        if (closeAfterRaw)
            qobject_cast<QTcpSocket *>(client->device)->disconnectFromHost();
        return;
    }
    const QJsonDocument message = QJsonDocument::fromJson(text);
    if (m_kind == Http && message.isObject() && !message.object().contains(QStringLiteral("id"))) {
        // A notification is taken with no body.
        client->device->write("HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    const QByteArrayList answers = respond(text);
    if (m_kind == Http) {
        // One answer per request; a slow method answers never.
        if (!answers.isEmpty() || httpStatus != 200)
            sendTo(client, answers.value(0));
        return;
    }
    for (const QByteArray &answer : answers)
        sendTo(client, answer);
}

void TestServer::sendTo(Client *client, const QByteArray &text)
{
    if (client->socket) {
        client->socket->sendTextMessage(QString::fromUtf8(text));
    } else if (m_kind == Http) {
        const QByteArray reason = httpStatus == 200 ? "OK" : "Internal Server Error";
        client->device->write("HTTP/1.1 " + QByteArray::number(httpStatus) + ' ' + reason
            + "\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(text.size()) + "\r\nConnection: keep-alive\r\n\r\n" + text);
    } else {
        client->device->write(client->framer->frame(text));
    }
}

// Serves both kinds of client, as the pointer is compared with device and socket alike. A device
// no longer listed is ignored. The device is deleted later because this runs inside its own
// disconnected signal.
void TestServer::removeClient(QObject *device)
{
    for (int i = 0; i < m_clients.size(); ++i) {
        Client *client = m_clients.at(i);
        if (client->device == device || client->socket == device) {
            m_clients.removeAt(i);
            device->disconnect(this);
            device->deleteLater();
            delete client->framer;
            delete client;
            return;
        }
    }
}

QByteArray TestServer::answer(const QJsonValue &id, const QString &member, const QJsonValue &value)
{
    return QJsonDocument(QJsonObject { { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
                             { QStringLiteral("id"), id }, { member, value } })
        .toJson(QJsonDocument::Compact);
}

QByteArrayList TestServer::service(TestServer *server, const QByteArray &text)
{
    // A batch is answered as one, each of its calls as it would be alone.
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (document.isArray()) {
        QByteArrayList answers;
        for (const QJsonValue &each : document.array())
            answers
                += service(server, QJsonDocument(each.toObject()).toJson(QJsonDocument::Compact));
        return answers.isEmpty() ? QByteArrayList()
                                 : QByteArrayList { "[" + answers.join(',') + "]" };
    }
    const QJsonObject call = document.object();
    const QJsonValue id = call.value(QStringLiteral("id"));
    const QString method = call.value(QStringLiteral("method")).toString();
    const QJsonValue params = call.value(QStringLiteral("params"));
    const QString result = QStringLiteral("result");
    if (!call.contains(QStringLiteral("method"))) {
        // The client's answer to an ask: the call that asked gets it, an error as its result.
        const auto asking = server->m_asking.find(id.toString());
        if (!id.isString() || asking == server->m_asking.end())
            return {};
        const QJsonValue askedBy = *asking;
        server->m_asking.erase(asking);
        return { answer(askedBy, result,
            call.contains(result) ? call.value(result) : call.value(QStringLiteral("error"))) };
    }
    if (id.isUndefined()) {
        if (method != QLatin1String("hello"))
            return {};
        return { QJsonDocument(QJsonObject { { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
                                   { QStringLiteral("method"), QStringLiteral("welcome") },
                                   { QStringLiteral("params"), params } })
                     .toJson(QJsonDocument::Compact) };
    }
    if (method == QLatin1String("ask")) {
        const QString asking = QStringLiteral("ask-%1").arg(++server->m_asked);
        server->m_asking.insert(asking, id);
        QJsonArray rest = params.toArray();
        const QJsonValue asked = rest.takeAt(0);
        return { QJsonDocument(
            QJsonObject { { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
                { QStringLiteral("id"), asking }, { QStringLiteral("method"), asked },
                { QStringLiteral("params"), rest } })
                     .toJson(QJsonDocument::Compact) };
    }
    if (method == QLatin1String("echo"))
        return { answer(id, result, params) };
    if (method == QLatin1String("add")) {
        double sum = 0;
        for (const QJsonValue &term : params.toArray())
            sum += term.toDouble();
        return { answer(id, result, sum) };
    }
    if (method == QLatin1String("fail")) {
        return { answer(id, QStringLiteral("error"),
            QJsonObject { { QStringLiteral("code"), 7 },
                { QStringLiteral("message"), QStringLiteral("failed") },
                { QStringLiteral("data"),
                    QJsonObject { { QStringLiteral("why"), QStringLiteral("asked to") } } } }) };
    }
    if (method == QLatin1String("slow"))
        return {};
    if (method == QLatin1String("subscribe") || method == QLatin1String("unsubscribe")) {
        for (const QJsonValue &name : params.toArray().at(0).toArray()) {
            if (method == QLatin1String("subscribe"))
                server->subscribed.append(name.toString());
            else
                server->subscribed.removeAll(name.toString());
        }
        return { answer(id, result, true) };
    }
    return { answer(id, QStringLiteral("error"),
        QJsonObject { { QStringLiteral("code"), -32601 },
            { QStringLiteral("message"), QStringLiteral("Method not found") } }) };
}
