// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "farsidecontrol.h"
#include "simulatedobject.h"

#include <hostcommands/hostcommands.h>

#include <QHash>
#include <QMap>
#include <QObject>

#include <functional>

// The far side of the demo's connection, in the same process: a few remote objects that speak
// JSON-RPC 2.0. Every answer and notification is posted, so it reaches the client from the event
// loop, as it would from a real transport.
class SimulatedPeer : public QObject, public RemotePeer, public FarSideControl
{
    Q_OBJECT
    Q_DISABLE_COPY(SimulatedPeer)

public:
    explicit SimulatedPeer(HostConnection *connection, QObject *parent = nullptr);

    // Takes ownership; the object is offline until start() or reconnectObject().
    void addObject(SimulatedObject *object);
    // Brings the link up and announces every object.
    void start();

    bool disconnectObject(const QString &name) override;
    bool reconnectObject(const QString &name) override;
    void dropLink() override;
    void restoreLink() override;

    // Called with one line of compact JSON for every message that crosses the connection.
    std::function<void(const QByteArray &line)> trace;

    bool receive(HostConnection *connection, const OutgoingRequest &request) override;

private:
    struct Presence
    {
        bool online = false;
        quint64 session = 0; // changes at every reconnection, so late answers of a gone object die
    };

    void announce(SimulatedObject *object);
    void handle(SimulatedObject *object, const OutgoingRequest &request);
    void answer(SimulatedObject *object, quint64 session, const OutgoingRequest &request,
        const QJsonObject &body);
    void notify(SimulatedObject *object, const QString &event, const QJsonValue &params);
    void send(const Tarvik::Command::Message &message);
    SimulatedObject *objectNamed(const QString &name) const;

    HostConnection *const m_connection;
    QMap<quint32, SimulatedObject *> m_objects;
    QHash<quint32, Presence> m_presence;
    bool m_linkUp = false;
};
