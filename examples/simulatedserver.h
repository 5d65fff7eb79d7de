// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "farsidecontrol.h"

#include <QList>
#include <QObject>
#include <QStringList>

class NetworkPeer;
class SimulatedObject;

// Serves the simulated objects as JSON-RPC 2.0 servers on loopback, each on a port of its own,
// over TCP (a stream of JSON texts) or WebSocket, so the demo can reach them through the
// network far side as it would real servers. The script's control of the far side acts on the
// servers, and on the network peer for the link.
class SimulatedServer : public QObject, public FarSideControl
{
    Q_OBJECT
    Q_DISABLE_COPY(SimulatedServer)

public:
    enum Transport { Tcp, WebSocket };

    SimulatedServer(Transport transport, NetworkPeer *peer, QObject *parent = nullptr);
    ~SimulatedServer() override;

    // Takes ownership and starts serving it; false if no port could be had.
    bool addObject(SimulatedObject *object);
    // NAME=URL of every object served.
    QStringList endpoints() const;

    bool disconnectObject(const QString &name) override;
    bool reconnectObject(const QString &name) override;
    void dropLink() override;
    void restoreLink() override;

private:
    struct Served;
    struct Client;

    bool listen(Served *served);
    void stopListening(Served *served);
    void accept(Served *served, Client *client);
    void send(Client *client, const QByteArray &text);
    void drop(Served *served, Client *client);
    Served *servedNamed(const QString &name) const;

    const Transport m_transport;
    NetworkPeer *const m_peer;
    QList<Served *> m_served;
};
