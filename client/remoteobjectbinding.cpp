// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include <jsonrpcqt/client.h>
#include <jsonrpcqt/remoteobject.h>
#include <jsonrpcqt/remoteobjectbinding.h>

namespace JsonRpc {

// Tracks whether the object called m_name is connected at the current client, which may be a
// Client or an object that holds one in its "client" property. Changes of client or name, a
// clientReset() signal and the client's connectedObjectsChanged all end in update(), which
// recomputes m_connected. Nothing resolved is stored: typedClient() looks the Client up again at
// each use.
RemoteObjectBinding::RemoteObjectBinding(QObject *parent)
    : QObject(parent)
{
}

RemoteObjectBinding::~RemoteObjectBinding() = default;

void RemoteObjectBinding::setClient(QObject *client)
{
    if (client == m_client)
        return;
    QObject::disconnect(m_reset);
    m_client = client;
    // QML's JsonRpcClient makes a new client whenever its endpoints change.
    if (client && !qobject_cast<Client *>(client)
        && client->metaObject()->indexOfSignal("clientReset()") >= 0)
        m_reset = connect(client, SIGNAL(clientReset()), this, SLOT(rebind()));
    rebind();
    emit clientChanged();
}

void RemoteObjectBinding::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    // Before nameChanged, so that its handlers see the connection state of the new name.
    update();
    emit nameChanged();
}

Client *RemoteObjectBinding::typedClient() const
{
    if (auto *client = qobject_cast<Client *>(m_client))
        return client;
    return m_client ? qobject_cast<Client *>(m_client->property("client").value<QObject *>())
                    : nullptr;
}

RemoteObject *RemoteObjectBinding::remoteObject() const
{
    Client *client = typedClient();
    return client && !m_name.isEmpty() ? client->remoteObject(m_name) : nullptr;
}

int RemoteObjectBinding::callTimeout() const
{
    const QVariant timeout = m_client ? m_client->property("callTimeout") : QVariant();
    // A client without a "callTimeout" property gives an invalid QVariant, hence -1.
    return timeout.isValid() ? timeout.toInt() : -1;
}

void RemoteObjectBinding::rebind()
{
    // Otherwise the Client used before would go on triggering update().
    QObject::disconnect(m_objects);
    if (Client *client = typedClient())
        m_objects
            = connect(client, &Client::connectedObjectsChanged, this, &RemoteObjectBinding::update);
    update();
}

void RemoteObjectBinding::update()
{
    Client *client = typedClient();
    const bool connected
        = client && !m_name.isEmpty() && client->connectedObjects().contains(m_name);
    // Moving from one connected name to another leaves this true and emits nothing.
    if (connected == m_connected)
        return;
    m_connected = connected;
    emit connectedChanged();
}

} // namespace JsonRpc
