// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// The plugin's side of the proxies: handing them out, listing the connected objects, and
// forgetting a proxy that is destroyed.
#include "jsonrpcclientplugin.h"
#include "jsonrpcobject.h"

QObject *JsonRpcClientPlugin::getObject(QString name)
{
    auto *proxy = new JsonRpcObject(name, this);
    connect(proxy, &QObject::destroyed, this, &JsonRpcClientPlugin::on_rpcObjectDestroyed);
    if (rpcObjects.firstNamed(name))
        proxy->setConnected(true);
    proxies.add(proxy, name);
    return proxy;
}

QStringList JsonRpcClientPlugin::connectedObjects()
{
    return rpcObjects.names();
}

void JsonRpcClientPlugin::on_rpcObjectDestroyed(QObject *obj)
{
    // The proxy's own destructor has usually been here first.
    forgetProxy(obj);
}
