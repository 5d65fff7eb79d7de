// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "jsonrpcclientplugin.h"
#include "jsonrpcobject.h"

#include <algorithm>

QObject *JsonRpcClientPlugin::getObject(QString name)
{
    auto *proxy = new JsonRpcObject(name, this);
    connect(proxy, &QObject::destroyed, this, &JsonRpcClientPlugin::on_rpcObjectDestroyed);
    if (firstRecordNamed(name))
        proxy->setConnected(true);
    proxies.append(proxy);
    proxiesByName[name].append(proxy);
    proxyNames.insert(proxy, name);
    return proxy;
}

QStringList JsonRpcClientPlugin::connectedObjects()
{
    // Each name is listed at the lowest id that bears it.
    QStringList names;
    for (const RecordRef &record : qAsConst(rpcObjects)) {
        if (record->name.isEmpty())
            continue;
        const auto bearers = namedRecords.constFind(record->name);
        if (bearers->firstKey() == record->remoteId)
            names.append(record->name);
    }
    return names;
}

namespace {
// Only addresses are compared: the proxy may already be half destroyed.
template <typename List> bool removeFirst(List &list, const QObject *obj)
{
    const auto it = std::find_if(
        list.begin(), list.end(), [obj](const JsonRpcObject *proxy) { return proxy == obj; });
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}
} // namespace

void JsonRpcClientPlugin::on_rpcObjectDestroyed(QObject *obj)
{
    forgetProxy(obj);
}

void JsonRpcClientPlugin::forgetProxy(const QObject *obj)
{
    // The proxy's own destructor has usually been here first.
    const auto named = proxyNames.find(obj);
    if (named == proxyNames.end())
        return;
    const QString name = *named;
    proxyNames.erase(named);
    removeFirst(proxies, obj);
    const auto bucket = proxiesByName.find(name);
    if (bucket == proxiesByName.end())
        return;
    removeFirst(*bucket, obj);
    if (bucket->isEmpty())
        proxiesByName.erase(bucket);
}

JsonRpcClientPlugin::ProxySnapshot JsonRpcClientPlugin::proxiesNamed(const QString &name) const
{
    ProxySnapshot snapshot;
    const auto bucket = proxiesByName.constFind(name);
    if (bucket != proxiesByName.constEnd()) {
        for (JsonRpcObject *proxy : *bucket)
            snapshot.append(proxy);
    }
    return snapshot;
}
