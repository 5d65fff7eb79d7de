// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcnet/networksettings.h>

#include <QByteArrayList>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QStringList>

#include <functional>

class Framer;
class QIODevice;
class QLocalServer;
class QTcpServer;
class QWebSocket;
class QWebSocketServer;

// Settings whose reconnections come soon, for tests that lose connections.
inline JsonRpc::NetworkSettings quickSettings()
{
    JsonRpc::NetworkSettings settings;
    settings.backoffStartMs = 20;
    settings.backoffCapMs = 200;
    settings.connectTimeoutMs = 5000;
    return settings;
}

// A small JSON-RPC 2.0 server inside the test process, on loopback, over one transport. It
// offers a little service (echo, add, fail, slow, subscribe; ask, which asks the client the
// method in its params and answers with the client's answer; the notification hello, which it
// answers with the notification welcome; a batch of them as one), and a test can replace how it
// answers, push texts or raw bytes to its clients, and drop them.
class TestServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(TestServer)

public:
    enum Kind { Tcp, TcpContentLength, Local, WebSocket, SecureWebSocket, Http };
    Q_ENUM(Kind)

    explicit TestServer(Kind kind, QObject *parent = nullptr);
    ~TestServer() override;

    // On a port chosen by the system unless one is given; secure kinds need tls set first.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString url() const;
    // Stops listening and drops every client.
    void close();
    void dropClients();
    // Takes no new connections; those made stay (TCP kinds).
    void stopListening();
    int clientCount() const;

    QSslConfiguration tls;
    int httpStatus = 200; // what the HTTP server answers with
    // When set, the whole HTTP response to a request body, written as it is; the connection is
    // closed after it if closeAfterRaw.
    std::function<QByteArray(const QByteArray &body)> rawHttp;
    bool closeAfterRaw = false;
    // When set, handles each HTTP request body itself, writing the response to the client's
    // device now or later (an event stream held open, say).
    std::function<void(QIODevice *client, const QByteArray &body)> httpHandler;
    // The texts to send back for one received text; the default runs the little service.
    std::function<QByteArrayList(const QByteArray &text)> respond;
    QByteArrayList received;
    QStringList subscribed;
    QByteArray lastHttpHeaders;

    // Sends a text to every client, framed; or bytes as they are (stream kinds only).
    void push(const QByteArray &text);
    void pushRaw(const QByteArray &bytes);

    static QByteArrayList service(TestServer *server, const QByteArray &text);
    static QByteArray answer(const QJsonValue &id, const QString &member, const QJsonValue &value);

private:
    struct Client
    {
        QIODevice *device = nullptr;
        QWebSocket *socket = nullptr;
        Framer *framer = nullptr;
        QByteArray httpBuffer;
    };

    void addStreamClient(QIODevice *device);
    void addWebSocketClient(QWebSocket *socket);
    void readStream(Client *client);
    void readHttp(Client *client);
    void handle(Client *client, const QByteArray &text);
    void sendTo(Client *client, const QByteArray &text);
    void removeClient(QObject *device);

    const Kind m_kind;
    QTcpServer *m_tcp = nullptr;
    QLocalServer *m_local = nullptr;
    QWebSocketServer *m_webSocket = nullptr;
    QList<Client *> m_clients;
    QHash<QString, QJsonValue> m_asking; // the ids of the ask calls, by the id of their request
    int m_asked = 0;
};
