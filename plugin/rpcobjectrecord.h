// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QMap>
#include <QString>

class JsonRpcResponse;

// What the plugin knows of one remote object announced on the connection. Shared between the
// registry and the calls that use it, so it outlives its removal from the registry until the
// last of them returns.
struct RpcObjectRecord
{
    quint32 requestCounter = 0; // the next request's JSON-RPC id
    quint32 remoteId = 0; // key in the registry, never changed
    QString name; // empty until "getObjectName" answers
    quint32 nameRequestUid = 0; // uid of the outstanding name request, or 0
    QMap<quint32, JsonRpcResponse *> pendingReplies; // by request uid; not owned
};
