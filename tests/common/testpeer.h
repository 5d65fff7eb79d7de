// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <hostcommands/hostcommands.h>

#include <QJsonObject>
#include <QList>
#include <QObject>

#include <functional>

// The far side of a HostConnection, scripted by a test: it records every request it is given,
// refuses them on demand, and sends the messages a test asks for, now or queued.
class TestPeer : public RemotePeer
{
public:
    static constexpr qint32 Tag = 0x29111995;

    TestPeer();
    ~TestPeer() override;

    HostConnection connection;
    QList<OutgoingRequest> requests; // in the order given
    bool refuse = false;
    int received = 0; // requests offered, accepted or not
    // Runs for every accepted request, after it is recorded; answers must be posted.
    std::function<void(const OutgoingRequest &)> responder;

    bool receive(HostConnection *link, const OutgoingRequest &request) override;

    static Tarvik::Command::Message make(qint32 type, quint32 objectId, quint32 uid = 0,
        const QVariant &data = QVariant(), qint32 tag = Tag);
    // Delivers now, as the connection's message() signal.
    void send(const Tarvik::Command::Message &message) { connection.deliver(message); }

    void announce(quint32 objectId) { send(make(3, objectId)); }
    void leave(quint32 objectId) { send(make(4, objectId)); }
    void answer(const OutgoingRequest &request, const QByteArray &text);
    void answerResult(const OutgoingRequest &request, const QVariant &result);
    // Queues the answer, so it arrives from the event loop.
    void postResult(const OutgoingRequest &request, const QVariant &result);
    static QByteArray resultText(const OutgoingRequest &request, const QVariant &result);
    void deny(const OutgoingRequest &request) { send(make(17, request.objectId, request.uid)); }
    void notify(quint32 objectId, const QByteArray &payload)
    {
        send(make(0, objectId, 0, payload));
    }
    void notifyEvent(quint32 objectId, const QString &event, const QVariant &params = QVariant());

    // Announces the object and names it through its "getObjectName" request.
    void connectObject(quint32 objectId, const QString &name);

    OutgoingRequest last() const { return requests.last(); }
    QJsonObject json(int index) const;
    QList<OutgoingRequest> take() { return std::exchange(requests, {}); }
};
