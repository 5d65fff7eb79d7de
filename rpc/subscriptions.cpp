// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "jsonrpcclientplugin.h"
#include "jsonrpcobject.h"

namespace {
// The remote side expects the names as one array inside the params array.
QVariant subscriptionParams(const QStringList &names)
{
    return QVariantList { QVariant(names) };
}
} // namespace

void JsonRpcClientPlugin::sendSubscribe(JsonRpcObject *proxy, const QStringList &names)
{
    if (const RecordRef record = rpcObjects.firstNamed(proxy->rpcObjectName))
        sendRequest(record, QStringLiteral("subscribe"), subscriptionParams(names));
}

void JsonRpcClientPlugin::sendUnsubscribe(JsonRpcObject *proxy, const QStringList &names)
{
    if (const RecordRef record = rpcObjects.firstNamed(proxy->rpcObjectName))
        sendRequest(record, QStringLiteral("unsubscribe"), subscriptionParams(names));
}
