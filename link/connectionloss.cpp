// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "failurelog.h"
#include "jsonrpcclientplugin.h"

#include <hostcommands/jsonrpcresponse.h>

#include <QPointer>

#include <utility>

void JsonRpcClientPlugin::connectionStateChanged(Tarvik::Connection::State state)
{
    if (state != Tarvik::Connection::LinkLost)
        return;
    // Every object known when the link went is gone at once. Slots reached from here see an
    // empty registry, and an object announced meanwhile gets a fresh record that stays.
    const QMap<quint32, RecordRef> records = rpcObjects.takeAll();
    const QPointer<JsonRpcClientPlugin> alive(this);
    for (const RecordRef &record : records) {
        // A slot may have destroyed the plugin, and every reply with it.
        if (!alive)
            return;
        // The link is gone, so the replies are dropped at once rather than failed.
        const auto replies = std::exchange(record->pendingReplies, {});
        if (FailureLog::enabled()) {
            for (const JsonRpcResponse *reply : replies)
                FailureLog::call(FailureLog::objectName(record->name(), record->remoteId),
                    reply->method(), QStringLiteral("the link was lost during the call"));
        }
        qDeleteAll(replies);
        if (!record->name().isEmpty())
            disconnectProxies(record->name());
    }
}
