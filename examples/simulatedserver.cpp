// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "simulatedserver.h"
#include "simulatedobject.h"
#include "simulatedservice.h"

#include "jsonstreamsplitter_p.h"
#include <jsonrpcnet/networkpeer.h>

#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

namespace {
// Gives each object a listening server of its own on the local host, TCP or WebSocket by the
// transport chosen. listen() passes new connections to accept(), which leads a client's incoming
// texts to serveRequest() and the answers to send(); an object's events go through send() to all
// its clients. A client ends in drop(), whether it disconnected, sent input the splitter refused
// or was cut off by stopListening(). Subscriptions belong to the object, not to a client, so the
// clients of one object share them.
constexpr qint64 MaxMessageBytes = 1024 * 1024;
}

struct SimulatedServer::Client
{
    QTcpSocket *tcp = nullptr;
    QWebSocket *webSocket = nullptr;
    // Set for TCP clients only: WebSocket messages arrive whole and need no splitting or framing.
    std::unique_ptr<JsonStreamSplitter> splitter;
};

// The callbacks hold plain pointers to this, so it stays allocated while the object is
// disconnected and is freed only with the server.
struct SimulatedServer::Served
{
    SimulatedObject *object = nullptr;
    quint16 port = 0; // kept across reconnections, so the clients find it again
    QTcpServer *tcp = nullptr;
    QWebSocketServer *webSocket = nullptr;
    QList<Client *> clients;
};

SimulatedServer::SimulatedServer(Transport transport, NetworkPeer *peer, QObject *parent)
    : QObject(parent)
    , m_transport(transport)
    , m_peer(peer)
{
}

SimulatedServer::~SimulatedServer()
{
    // The objects are children, deleted later by the QObject base, so drop() can still call
    // reset() on them here.
    for (Served *served : qAsConst(m_served)) {
        stopListening(served);
        delete served;
    }
}

bool SimulatedServer::addObject(SimulatedObject *object)
{
    object->setParent(this);
    auto *served = new Served;
    served->object = object;
    m_served.append(served);
    connect(object, &SimulatedObject::event, this,
        [this, served](const QString &event, const QJsonValue &params) {
            // One test serves for all: once an event is subscribed to, every connected client gets
            // it, including those that did not ask.
            if (!served->object->isSubscribed(event))
                return;
            const QByteArray text
                = QJsonDocument(eventNotification(event, params)).toJson(QJsonDocument::Compact);
            for (Client *client : qAsConst(served->clients))
                send(client, text);
        });
    return listen(served);
}

QStringList SimulatedServer::endpoints() const
{
    QStringList specs;
    // A port is known only once listen() has succeeded, so ask for the endpoints after adding the
    // objects.
    for (const Served *served : m_served) {
        const QString url = m_transport == Tcp
            ? QStringLiteral("tcp://127.0.0.1:%1").arg(served->port)
            : QStringLiteral("ws://127.0.0.1:%1/").arg(served->port);
        specs.append(served->object->name() + QLatin1Char('=') + url);
    }
    return specs;
}

bool SimulatedServer::listen(Served *served)
{
    if (m_transport == Tcp) {
        served->tcp = new QTcpServer(this);
        connect(served->tcp, &QTcpServer::newConnection, this, [this, served] {
            // Several connections may be waiting when the signal comes, so all of them are taken.
            while (QTcpSocket *socket = served->tcp->nextPendingConnection()) {
                auto *client = new Client;
                client->tcp = socket;
                client->splitter = std::make_unique<JsonStreamSplitter>(MaxMessageBytes);
                accept(served, client);
            }
        });
        // Port 0 lets the system choose. If it picks 40123, that is stored below, and a later
        // listen() asks for 40123 again.
        if (!served->tcp->listen(QHostAddress::LocalHost, served->port))
            return false;
        served->port = served->tcp->serverPort();
        return true;
    }
    served->webSocket
        = new QWebSocketServer(served->object->name(), QWebSocketServer::NonSecureMode, this);
    connect(served->webSocket, &QWebSocketServer::newConnection, this, [this, served] {
        while (QWebSocket *socket = served->webSocket->nextPendingConnection()) {
            auto *client = new Client;
            client->webSocket = socket;
            accept(served, client);
        }
    });
    if (!served->webSocket->listen(QHostAddress::LocalHost, served->port))
        return false;
    served->port = served->webSocket->serverPort();
    return true;
}

void SimulatedServer::accept(Served *served, Client *client)
{
    served->clients.append(client);
    const auto serve = [this, served, client](const QByteArray &text) {
        // The guard must be tested before served is touched, since served is freed with the
        // server. The search for the client then compares pointers without reading through them,
        // so it works for a deleted client.
        const QPointer<SimulatedServer> guard(this);
        serveRequest(served->object, text, [guard, served, client](const QJsonObject &answer) {
            // Late answers of a client that has gone are dropped.
            if (guard && served->clients.contains(client))
                guard->send(client, QJsonDocument(answer).toJson(QJsonDocument::Compact));
        });
    };
    if (client->tcp) {
        connect(client->tcp, &QIODevice::readyRead, this, [this, served, client, serve] {
            QByteArrayList texts;
            // One read may hold part of a message or several, so the splitter collects whole
            // texts. When it refuses the input, drop() deletes the client and nothing from this
            // read is served.
            if (!client->splitter->feed(client->tcp->readAll(), &texts))
                return drop(served, client);
            for (const QByteArray &text : qAsConst(texts))
                serve(text);
        });
        connect(client->tcp, &QTcpSocket::disconnected, this,
            [this, served, client] { drop(served, client); });
    } else {
        connect(client->webSocket, &QWebSocket::textMessageReceived, this,
            [serve](const QString &text) { serve(text.toUtf8()); });
        connect(client->webSocket, &QWebSocket::disconnected, this,
            [this, served, client] { drop(served, client); });
    }
}

void SimulatedServer::send(Client *client, const QByteArray &text)
{
    if (client->tcp)
        client->tcp->write(client->splitter->frame(text));
    else
        client->webSocket->sendTextMessage(QString::fromUtf8(text));
}

void SimulatedServer::drop(Served *served, Client *client)
{
    // A client already dropped is no longer in the list, so a second call does nothing.
    if (!served->clients.removeOne(client))
        return;
    QObject *socket = client->tcp ? static_cast<QObject *>(client->tcp) : client->webSocket;
    // Must come before abort(), which can emit disconnected and would enter drop() again for the
    // same client.
    socket->disconnect(this);
    if (client->tcp)
        client->tcp->abort();
    else
        client->webSocket->abort();
    // Deleted later because drop() may be running inside one of this socket's own signals.
    socket->deleteLater();
    delete client;
    // A server forgets its clients' subscriptions with them.
    if (served->clients.isEmpty())
        served->object->reset();
}

void SimulatedServer::stopListening(Served *served)
{
    delete served->tcp;
    // Null pointers mark the object as not listening, which disconnectObject() and
    // reconnectObject() test; the port is left for the next listen().
    served->tcp = nullptr;
    delete served->webSocket;
    served->webSocket = nullptr;
    while (!served->clients.isEmpty())
        drop(served, served->clients.first());
}

SimulatedServer::Served *SimulatedServer::servedNamed(const QString &name) const
{
    for (Served *served : m_served) {
        if (served->object->name() == name)
            return served;
    }
    return nullptr;
}

bool SimulatedServer::disconnectObject(const QString &name)
{
    Served *served = servedNamed(name);
    if (!served || (!served->tcp && !served->webSocket))
        return false;
    stopListening(served);
    return true;
}

bool SimulatedServer::reconnectObject(const QString &name)
{
    Served *served = servedNamed(name);
    if (!served || served->tcp || served->webSocket)
        return false;
    // Asks for the same port as before, so this can fail if another program has taken it
    // meanwhile.
    return listen(served);
}

void SimulatedServer::dropLink()
{
    // Stops the peer as a whole, not one object; the servers here keep listening, with their ports
    // unchanged.
    m_peer->stop();
}

void SimulatedServer::restoreLink()
{
    m_peer->start();
}
