// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "failurelog.h"
#include "jsonrpcclientplugin.h"

#include <hostcommands/jsonrpcresponse.h>

// Returns null without sending when the call is refused or the object is unknown; otherwise hands
// over to sendRequest(), whose result may also be null.
QObject *JsonRpcClientPlugin::postCommand(
    QString rpc_object_name, QString method_name, QVariant params)
{
    if (rpc_object_name.isEmpty() || !isDirectCallAllowed(rpc_object_name, method_name))
        return nullptr;
    const RecordRef record = rpcObjects.firstNamed(rpc_object_name);
    if (!record) {
        // Asked first, so that connectedObjects() is gathered only for a log that is on.
        if (FailureLog::enabled())
            FailureLog::call(
                rpc_object_name, method_name, FailureLog::notConnected(connectedObjects()));
        return nullptr;
    }
    return sendRequest(record, method_name, params);
}
