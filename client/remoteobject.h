// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcqt/jsonrpcqt_global.h>
#include <jsonrpcqt/result.h>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

class JsonRpcObject;

namespace JsonRpc {

class Client;
class Reply;

// One remote object by name, whether or not it is connected now: its connection state, its
// notifications, and the events it is subscribed to, which are sent again each time it comes
// back. A client has one for each name (Client::remoteObject()); deleting it ends its
// subscriptions, and the next remoteObject() of the name makes a new one.
class JSONRPCQT_EXPORT RemoteObject : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(RemoteObject)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool connected READ isConnected NOTIFY connectedChanged)
    Q_PROPERTY(QStringList subscriptions READ subscriptions NOTIFY subscriptionsChanged)

public:
    ~RemoteObject() override;

    QString name() const { return m_name; }
    bool isConnected() const { return m_connected; }
    QStringList subscriptions() const { return m_subscriptions; }

    // As Client::call() and Client::callAndWait() for this object.
    Reply *call(const QString &method, const QVariant &params = {}, int timeoutMs = -1);
    Result callAndWait(const QString &method, const QVariant &params = {}, int timeoutMs = -1);

    // Subscribes to the events not yet subscribed, with one "subscribe" request.
    void subscribe(const QStringList &events);
    // Unsubscribes from the subscribed ones, with one "unsubscribe" request.
    void unsubscribe(const QStringList &events);

signals:
    void connectedChanged(bool connected);
    // An event the object is subscribed to.
    void notification(const QString &event, const QVariant &params);
    void subscriptionsChanged();

private:
    friend class Client;

    RemoteObject(const QString &name, JsonRpcObject *proxy, Client *client);
    void setConnected(bool connected);

    const QString m_name;
    Client *const m_client;
    QPointer<JsonRpcObject> m_proxy; // the plugin's
    bool m_connected = false;
    QStringList m_subscriptions;
};

} // namespace JsonRpc
