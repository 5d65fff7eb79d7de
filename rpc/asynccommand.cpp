// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "jsonrpcclientplugin.h"

#include <jsonrpcresponse.h>

QObject *JsonRpcClientPlugin::postCommand(
    QString rpc_object_name, QString method_name, QVariant params)
{
    if (rpc_object_name.isEmpty() || !isDirectCallAllowed(method_name))
        return nullptr;
    const RecordRef record = rpcObjects.firstNamed(rpc_object_name);
    if (!record)
        return nullptr;
    return sendRequest(record, method_name, params);
}
