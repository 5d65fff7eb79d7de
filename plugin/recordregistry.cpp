// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "jsonrpcclientplugin.h"

#include <utility>

// An unnamed record stands for no remote object yet, so an empty name finds nothing.
JsonRpcClientPlugin::RecordRef JsonRpcClientPlugin::firstRecordNamed(const QString &name) const
{
    const auto it = namedRecords.constFind(name);
    return it == namedRecords.constEnd() ? RecordRef() : it->first();
}

bool JsonRpcClientPlugin::isRegistered(const RecordRef &record) const
{
    const auto it = rpcObjects.constFind(record->remoteId);
    return it != rpcObjects.constEnd() && it->data() == record.data();
}

void JsonRpcClientPlugin::nameRecord(const RecordRef &record, const QString &name)
{
    record->name = name;
    namedRecords[name].insert(record->remoteId, record);
}

JsonRpcClientPlugin::RecordRef JsonRpcClientPlugin::takeRecord(quint32 objectId)
{
    const RecordRef record = rpcObjects.take(objectId);
    if (record && !record->name.isEmpty()) {
        const auto it = namedRecords.find(record->name);
        it->remove(objectId);
        if (it->isEmpty())
            namedRecords.erase(it);
    }
    return record;
}

QMap<quint32, JsonRpcClientPlugin::RecordRef> JsonRpcClientPlugin::takeAllRecords()
{
    namedRecords.clear();
    return std::exchange(rpcObjects, {});
}
