// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QMap>
#include <QString>

class JsonRpcResponse;
class RecordRegistry;

// What the plugin knows of one remote object announced on the connection. Shared between the
// registry and the calls that use it, so it outlives its removal from the registry until the
// last of them returns. Its id and name are the registry's to set, which keeps its index by name
// in step.
struct RpcObjectRecord
{
    explicit RpcObjectRecord(quint32 remoteId)
        : remoteId(remoteId)
    {
    }

    quint32 requestCounter = 0; // the next request's JSON-RPC id
    const quint32 remoteId; // key in the registry
    quint32 nameRequestUid = 0; // uid of the outstanding name request, or 0
    QMap<quint32, JsonRpcResponse *> pendingReplies; // by request uid; not owned

    // Empty until "getObjectName" answers.
    const QString &name() const { return m_name; }

private:
    friend class RecordRegistry;
    QString m_name;
};
