// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include <jsonrpcqt/client.h>
#include <jsonrpcqt/remoteobject.h>

#include <jsonrpcobject.h>

namespace JsonRpc {

RemoteObject::RemoteObject(const QString &name, JsonRpcObject *proxy, Client *client)
    : QObject(client)
    , m_name(name)
    , m_client(client)
    , m_proxy(proxy)
    , m_connected(proxy->isConnected())
{
    connect(proxy, &JsonRpcObject::connected, this, &RemoteObject::setConnected);
    connect(proxy, &JsonRpcObject::notification, this, &RemoteObject::notification);
}

RemoteObject::~RemoteObject()
{
    // Its proxy goes with it, and says its last "unsubscribe".
    delete m_proxy.data();
}

Reply *RemoteObject::call(const QString &method, const QVariant &params, int timeoutMs)
{
    return m_client->call(m_name, method, params, timeoutMs);
}

Result RemoteObject::callAndWait(const QString &method, const QVariant &params, int timeoutMs)
{
    return m_client->callAndWait(m_name, method, params, timeoutMs);
}

void RemoteObject::subscribe(const QStringList &events)
{
    QStringList added;
    for (const QString &event : events) {
        if (!m_subscriptions.contains(event) && !added.contains(event))
            added.append(event);
    }
    if (added.isEmpty() || !m_proxy)
        return;
    m_subscriptions += added;
    m_proxy->subscribe(added);
    emit subscriptionsChanged();
}

void RemoteObject::unsubscribe(const QStringList &events)
{
    QStringList removed;
    for (const QString &event : events) {
        if (m_subscriptions.removeAll(event) > 0)
            removed.append(event);
    }
    if (removed.isEmpty() || !m_proxy)
        return;
    m_proxy->unsubscribe(removed);
    emit subscriptionsChanged();
}

void RemoteObject::setConnected(bool connected)
{
    if (connected == m_connected)
        return;
    m_connected = connected;
    emit connectedChanged(connected);
}

} // namespace JsonRpc
