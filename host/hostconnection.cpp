// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include <hostcommands/hostconnection.h>
#include <hostcommands/outgoingrequest.h>
#include <hostcommands/remotepeer.h>
#include <hostcommands/request.h>

// Carries requests to the peer by direct call and brings its messages and state changes back as
// signals. request() returns the peer's own verdict. post() and postState() queue on this object's
// event loop, so their effects keep the posting order, while deliver() and setState() act at once
// and can overtake them.
RemotePeer::~RemotePeer() = default;

HostConnection::HostConnection(QObject *parent)
    : QObject(parent)
{
}

HostConnection::~HostConnection() = default;

bool HostConnection::request(const Request *request)
{
    if (!request || !m_peer)
        return false;
    OutgoingRequest outgoing;
    outgoing.uid = quint32(request->uid());
    outgoing.id = request->id();
    outgoing.objectId = quint32(request->objectId());
    outgoing.command = request->command();
    outgoing.text = request->data().toByteArray();
    outgoing.tag = request->tag();
    return m_peer->receive(this, outgoing);
}

void HostConnection::post(const Tarvik::Command::Message &message)
{
    // The lambda holds its own copy of the message; Qt discards the queued call if the connection
    // is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, message] { emit this->message(message); }, Qt::QueuedConnection);
}

void HostConnection::deliver(const Tarvik::Command::Message &message)
{
    emit this->message(message);
}

void HostConnection::setState(Tarvik::Connection::State state)
{
    if (state == m_state)
        return;
    // Stored before emitting, so slots that read state() see the new value.
    m_state = state;
    emit stateChanged(state);
}

void HostConnection::postState(Tarvik::Connection::State state)
{
    QMetaObject::invokeMethod(
        this, [this, state] { setState(state); }, Qt::QueuedConnection);
}

void HostConnection::setAllowedCommands(const QString &commands)
{
    emit allowedCommandsChanged(commands);
}
