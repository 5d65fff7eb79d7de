// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "jsonrpcclientplugin.h"

#include <jsonrpcresponse.h>

#include <utility>

void JsonRpcClientPlugin::connectionStateChanged(Tarvik::Connection::State state)
{
    if (state != Tarvik::Connection::LinkLost)
        return;
    // Walks a snapshot and takes each record out as it is ended, so that slots reached from here
    // see only the objects still standing, and objects announced meanwhile stay registered.
    const QMap<quint32, RecordRef> records = rpcObjects;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const RecordRef &record = it.value();
        if (rpcObjects.value(it.key()) != record)
            continue; // already ended by a slot
        rpcObjects.remove(it.key());
        // The link is gone, so the replies are dropped at once rather than failed.
        qDeleteAll(std::exchange(record->pendingReplies, {}));
        if (!record->name.isEmpty())
            disconnectProxies(record->name);
    }
}
