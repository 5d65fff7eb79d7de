// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "simulatedpeer.h"
#include "simulatedservice.h"

#include <QJsonDocument>

namespace {
// Answers requests and raises events for a set of objects in this process, letting through only
// what their presence allows. A request enters at receive(), is served by serveRequest(), and its
// answer comes back through answer(); events come through notify(). Both, like the connect and
// disconnect messages, leave by send(), which traces and posts them. These paths share m_linkUp
// and the Presence of each object: while the link is down or the object offline, nothing is
// answered or notified. Objects must be added before start() to be announced by it.
constexpr qint32 ProtocolTag = 0x29111995;

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

const char *typeName(qint32 type)
{
    // These words are for the trace only; the message itself carries the number.
    switch (type) {
    case 0:
        return "notification";
    case 1:
        return "response";
    case 3:
        return "connected";
    case 4:
        return "disconnected";
    case 17:
        return "denied";
    default:
        return "other";
    }
}
} // namespace

SimulatedPeer::SimulatedPeer(HostConnection *connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
{
    connection->setPeer(this);
}

void SimulatedPeer::addObject(SimulatedObject *object)
{
    object->setParent(this);
    // Both maps are keyed by id, so ids must be unique: a second object with the same id would
    // take the first one's place here.
    m_objects.insert(object->id(), object);
    m_presence.insert(object->id(), {});
    connect(object, &SimulatedObject::event, this,
        [this, object](
            const QString &event, const QJsonValue &params) { notify(object, event, params); });
}

void SimulatedPeer::start()
{
    restoreLink();
}

bool SimulatedPeer::disconnectObject(const QString &name)
{
    SimulatedObject *object = objectNamed(name);
    if (!object || !m_presence[object->id()].online)
        return false;
    m_presence[object->id()].online = false;
    // Subscriptions go with the object, so after a reconnection its events stop in notify() until
    // they are subscribed to again.
    object->reset();
    Tarvik::Command::Message message;
    message.type = 4;
    message.objectId = object->id();
    message.tag = ProtocolTag;
    send(message);
    return true;
}

bool SimulatedPeer::reconnectObject(const QString &name)
{
    SimulatedObject *object = objectNamed(name);
    if (!object || !m_linkUp || m_presence[object->id()].online)
        return false;
    announce(object);
    return true;
}

void SimulatedPeer::dropLink()
{
    if (!m_linkUp)
        return;
    m_linkUp = false;
    // No disconnect message is sent for each object: the single state change below stands for them
    // all.
    for (SimulatedObject *object : qAsConst(m_objects)) {
        m_presence[object->id()].online = false;
        object->reset();
    }
    if (trace)
        trace(R"(<- {"state":-100})");
    // Queued too, so it cannot overtake messages already on their way.
    m_connection->postState(Tarvik::Connection::LinkLost);
}

void SimulatedPeer::restoreLink()
{
    if (m_linkUp)
        return;
    m_linkUp = true;
    if (trace)
        trace(R"(<- {"state":2})");
    // Posted ahead of the announcements, which follow in ascending id order because m_objects is a
    // QMap: objects 7 and 3 are announced as 3, then 7.
    m_connection->postState(Tarvik::Connection::Connected);
    for (SimulatedObject *object : qAsConst(m_objects))
        announce(object);
}

void SimulatedPeer::announce(SimulatedObject *object)
{
    Presence &presence = m_presence[object->id()];
    presence.online = true;
    // The first announcement makes this 1. After a disconnection and a reconnection it is 2, so an
    // answer to a request taken in session 1 no longer matches in answer().
    ++presence.session;
    Tarvik::Command::Message message;
    message.type = 3;
    message.objectId = object->id();
    message.tag = ProtocolTag;
    send(message);
}

bool SimulatedPeer::receive(HostConnection *, const OutgoingRequest &request)
{
    // Traced before the checks, so a refused request shows in the trace too.
    if (trace) {
        trace("-> "
            + compact({ { QStringLiteral("object"), qint64(request.objectId) },
                { QStringLiteral("uid"), qint64(request.uid) },
                { QStringLiteral("request"), QJsonDocument::fromJson(request.text).object() } }));
    }
    SimulatedObject *object = m_objects.value(request.objectId);
    if (!m_linkUp || !object || !m_presence.value(object->id()).online)
        return false; // nobody there to send it to
    // True says only that the request was handed over; what comes of it goes through answer().
    handle(object, request);
    return true;
}

void SimulatedPeer::handle(SimulatedObject *object, const OutgoingRequest &request)
{
    // The session is read now and the request copied into the callback, because the answer may
    // come after this call has returned.
    const quint64 session = m_presence.value(object->id()).session;
    serveRequest(object, request.text, [this, object, session, request](const QJsonObject &body) {
        answer(object, session, request, body);
    });
}

void SimulatedPeer::answer(SimulatedObject *object, quint64 session, const OutgoingRequest &request,
    const QJsonObject &body)
{
    const Presence presence = m_presence.value(object->id());
    if (!m_linkUp || !presence.online || presence.session != session)
        return; // the object has gone since; its answer goes with it
    Tarvik::Command::Message message;
    message.type = 1;
    message.uid = request.uid;
    message.objectId = object->id();
    message.tag = ProtocolTag;
    message.data = compact(body);
    send(message);
}

void SimulatedPeer::notify(SimulatedObject *object, const QString &event, const QJsonValue &params)
{
    // An event that fails one of these tests is lost, not kept for later.
    if (!m_linkUp || !m_presence.value(object->id()).online || !object->isSubscribed(event))
        return;
    Tarvik::Command::Message message;
    message.type = 0;
    message.objectId = object->id();
    message.tag = ProtocolTag;
    message.data = compact(eventNotification(event, params));
    send(message);
}

void SimulatedPeer::send(const Tarvik::Command::Message &message)
{
    if (trace) {
        QJsonObject line { { QStringLiteral("type"), QLatin1String(typeName(message.type)) },
            { QStringLiteral("object"), qint64(message.objectId) } };
        // A zero uid is left out of the line, and so is the data of connect and disconnect
        // messages, which are sent without it.
        if (message.uid)
            line.insert(QStringLiteral("uid"), qint64(message.uid));
        if (message.data.isValid())
            line.insert(QStringLiteral("data"),
                QJsonDocument::fromJson(message.data.toByteArray()).object());
        trace("<- " + compact(line));
    }
    m_connection->post(message);
}

SimulatedObject *SimulatedPeer::objectNamed(const QString &name) const
{
    // If two objects share a name, the one with the lower id is found.
    for (SimulatedObject *object : m_objects) {
        if (object->name() == name)
            return object;
    }
    return nullptr;
}
