// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "jsonrpcobject.h"
#include "jsonrpcclientplugin.h"

#include <QPointer>

#include <utility>

// Forwards commands to the parent plugin, looked up at each call, and returns an empty result when
// there is none. The subscription list changes first and only the difference is sent, so repeated
// requests cost nothing. When the state turns to connected, the kept list is sent again.
JsonRpcObject::JsonRpcObject(QString name, QObject *parent)
    : QObject(parent)
    , rpcObjectName(std::move(name))
{
    setObjectName(rpcObjectName);
}

JsonRpcObject::~JsonRpcObject()
{
    // The list is passed by value, so unsubscribe can empty the member while it walks its own
    // copy.
    if (!subscriptions.isEmpty())
        unsubscribe(subscriptions);
    if (JsonRpcClientPlugin *owner = plugin())
        owner->forgetProxy(this);
}

JsonRpcClientPlugin *JsonRpcObject::plugin() const
{
    return qobject_cast<JsonRpcClientPlugin *>(parent());
}

QVariant JsonRpcObject::sendCommand(QString method_name, QVariant params, int timeout_ms)
{
    JsonRpcClientPlugin *owner = plugin();
    return owner ? owner->sendCommand(rpcObjectName, method_name, params, timeout_ms) : QVariant();
}

QObject *JsonRpcObject::postCommand(QString method_name, QVariant params)
{
    JsonRpcClientPlugin *owner = plugin();
    return owner ? owner->postCommand(rpcObjectName, method_name, params) : nullptr;
}

void JsonRpcObject::subscribe(QStringList method_list)
{
    JsonRpcClientPlugin *owner = plugin();
    if (!owner)
        return;
    QStringList added;
    for (const QString &name : qAsConst(method_list)) {
        // Each name is recorded at once, so duplicates within one call are dropped too: with "a"
        // subscribed, [a, b, b] sends only [b].
        if (!subscriptions.contains(name)) {
            subscriptions.append(name);
            added.append(name);
        }
    }
    if (!added.isEmpty())
        owner->sendSubscribe(this, added);
}

void JsonRpcObject::unsubscribe(QStringList method_list)
{
    JsonRpcClientPlugin *owner = plugin();
    if (!owner)
        return;
    QStringList removed;
    for (const QString &name : qAsConst(method_list)) {
        if (subscriptions.removeOne(name))
            removed.append(name);
    }
    if (!removed.isEmpty())
        owner->sendUnsubscribe(this, removed);
}

void JsonRpcObject::setConnected(bool connected)
{
    if (connected == connectedFlag)
        return;
    connectedFlag = connected;
    const QPointer<JsonRpcObject> guard(this);
    emit this->connected(connected);
    // A slot may have deleted the proxy.
    if (!guard)
        return;
    // subscribe skips names already in the list, so the list is emptied first and subscribe fills
    // it again; otherwise nothing would be sent. The flag is read anew because a slot may have led
    // to another change.
    if (connectedFlag && !subscriptions.isEmpty())
        subscribe(std::exchange(subscriptions, {}));
}
