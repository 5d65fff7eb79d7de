// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "faultrelay.h"

#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

struct FaultRelay::Pair
{
    QTcpSocket *client = nullptr;
    QTcpSocket *server = nullptr;
    bool faulty = false;
    qint64 relayed = 0; // bytes of the server's sent on
    QByteArray held; // bytes of the server's not yet sent on
    QByteArrayList delayed; // pieces of the server's not yet sent on, in order
    QTimer *timer = nullptr;
    bool endless = false; // the endless text has started
    bool closed = false;
};

FaultRelay::FaultRelay(Fault fault, quint16 serverPort, QObject *parent)
    : QObject(parent)
    , m_fault(fault)
    , m_serverPort(serverPort)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            auto *pair = new Pair;
            pair->client = client;
            pair->server = new QTcpSocket(client);
            pair->faulty = m_connections++ == 0;
            // The server socket and the timer are the client socket's children, and the pair
            // goes with them, after which no delayed piece can reach it.
            connect(client, &QObject::destroyed, [pair] { delete pair; });
            pair->timer = new QTimer(client);
            connect(pair->timer, &QTimer::timeout, this, [this, pair] { drain(pair); });
            connect(client, &QIODevice::readyRead, this, [this, pair] {
                pair->server->write(pair->client->readAll());
                // The endless text starts with the first call, so that the connection is up,
                // and seen up, before it goes.
                if (pair->faulty && m_fault == Endless && !pair->endless) {
                    pair->endless = true;
                    pair->held = "{\"jsonrpc\":\"2.0\",\"method\":\"endless\",\"params\":\"";
                    pair->timer->start(1);
                }
            });
            connect(pair->server, &QIODevice::readyRead, this,
                [this, pair] { relay(pair, pair->server->readAll()); });
            connect(client, &QTcpSocket::disconnected, this, [this, pair] { close(pair); });
            connect(pair->server, &QTcpSocket::disconnected, this, [this, pair] { close(pair); });
            pair->server->connectToHost(QHostAddress::LocalHost, m_serverPort);
        }
    });
}

FaultRelay::~FaultRelay()
{
    m_server.close();
}

bool FaultRelay::listen()
{
    // No port is given, so the system picks a free one, which port() returns afterwards.
    return m_server.listen(QHostAddress::LocalHost);
}

void FaultRelay::relay(Pair *pair, const QByteArray &bytes)
{
    if (pair->closed)
        return;
    if (!pair->faulty) {
        pair->client->write(bytes);
        return;
    }
    switch (m_fault) {
    case SingleBytes:
    case Coalesced:
        pair->held += bytes;
        // A running timer is not restarted, so later bytes do not put off earlier ones. For
        // Coalesced, pieces arriving at 0, 10 and 25 ms leave together at about 30 ms.
        if (!pair->timer->isActive())
            pair->timer->start(m_fault == SingleBytes ? 0 : 30);
        return;
    case Delayed:
        // In order: each piece waits for the ones before it, and then some.
        pair->delayed.append(bytes);
        if (!pair->timer->isActive())
            pair->timer->start(int(QRandomGenerator::global()->bounded(20)));
        return;
    case CutMidFrame: {
        // Only what is missing from the first 10 bytes goes through. With pieces of 6 and 8 bytes,
        // the first passes whole, 4 bytes of the second follow, and the connection is cut.
        const QByteArray part = bytes.left(int(qMax<qint64>(0, 10 - pair->relayed)));
        pair->client->write(part);
        pair->relayed += part.size();
        if (pair->relayed >= 10) {
            // close() aborts the socket, which discards unsent bytes, so the 10 bytes have to be
            // pushed out first.
            pair->client->flush();
            close(pair);
        }
        return;
    }
    case Corrupted: {
        QByteArray mangled = bytes;
        // relayed is still 0 only until the first bytes have gone through, so later pieces pass
        // unchanged.
        if (pair->relayed == 0 && !mangled.isEmpty())
            mangled[0] = '#';
        pair->relayed += mangled.size();
        pair->client->write(mangled);
        return;
    }
    case Endless:
        return; // the server's own bytes never get through
    }
}

void FaultRelay::drain(Pair *pair)
{
    if (pair->closed)
        return;
    switch (m_fault) {
    case SingleBytes:
        pair->client->write(pair->held.left(1));
        // Flushed one by one, so that bytes do not gather in the socket's buffer and leave
        // together.
        pair->client->flush();
        pair->held.remove(0, 1);
        if (pair->held.isEmpty())
            pair->timer->stop();
        return;
    case Endless:
        // The first firing sends the opening held since the connection was made; later ones send
        // only filler, until the pair is closed.
        pair->client->write(pair->held + QByteArray(16 * 1024, 'x'));
        pair->held.clear();
        return;
    case Delayed:
        // The list cannot be empty here: relay() appends before it starts the timer, and the timer
        // stops once the last piece is taken.
        pair->client->write(pair->delayed.takeFirst());
        if (pair->delayed.isEmpty())
            pair->timer->stop();
        else
            pair->timer->start(int(QRandomGenerator::global()->bounded(20)));
        return;
    // Only Coalesced gets here, since CutMidFrame and Corrupted never start the timer.
    default:
        pair->client->write(std::exchange(pair->held, {}));
        pair->timer->stop();
        return;
    }
}

void FaultRelay::close(Pair *pair)
{
    if (pair->closed)
        return;
    pair->closed = true;
    pair->timer->stop();
    // abort() emits disconnected(), which would call back into this function, so both sockets are
    // first cut off from the relay. The connection that deletes the pair does not have the relay
    // as its receiver and stays in place.
    pair->server->disconnect(this);
    pair->client->disconnect(this);
    pair->server->abort();
    pair->client->abort();
    // This can run inside a signal of the client or of its child, the server socket, so deletion
    // waits for the event loop. The server socket, the timer and the pair then go with the client.
    pair->client->deleteLater();
}
