// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "jsonrpcclientplugin.h"
#include "jsonrpcobject.h"

#include <QSet>

#include <algorithm>

QObject *JsonRpcClientPlugin::getObject(QString name)
{
    auto *proxy = new JsonRpcObject(name, this);
    connect(proxy, &QObject::destroyed, this, &JsonRpcClientPlugin::on_rpcObjectDestroyed);
    if (firstRecordNamed(name))
        proxy->setConnected(true);
    proxies.append(proxy);
    return proxy;
}

QStringList JsonRpcClientPlugin::connectedObjects()
{
    QStringList names;
    QSet<QString> seen;
    for (const RecordRef &record : qAsConst(rpcObjects)) {
        if (!record->name.isEmpty() && !seen.contains(record->name)) {
            seen.insert(record->name);
            names.append(record->name);
        }
    }
    return names;
}

void JsonRpcClientPlugin::on_rpcObjectDestroyed(QObject *obj)
{
    // Only the address is compared: the proxy is already being destroyed.
    const auto it = std::find_if(proxies.begin(), proxies.end(),
                                 [obj](JsonRpcObject *proxy) { return proxy == obj; });
    if (it != proxies.end())
        proxies.erase(it);
}

QVector<QPointer<JsonRpcObject>> JsonRpcClientPlugin::proxiesNamed(const QString &name) const
{
    QVector<QPointer<JsonRpcObject>> walk;
    for (JsonRpcObject *proxy : proxies) {
        if (proxy->rpcObjectName == name)
            walk.append(proxy);
    }
    return walk;
}
