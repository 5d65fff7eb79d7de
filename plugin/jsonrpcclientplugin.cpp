// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "jsonrpcclientplugin.h"
#include "jsonrpcobject.h"

#include <hostcommands/jsonrpcresponse.h>

#include <utility>

JsonRpcClientPlugin::JsonRpcClientPlugin(QObject *parent)
    : QObject(parent)
{
}

JsonRpcClientPlugin::~JsonRpcClientPlugin()
{
    // Proxies go first, while the connection and the registry still serve their final
    // "unsubscribe". They leave the proxy registry before, so their destruction finds nothing
    // there to change.
    const QList<JsonRpcObject *> owned = proxies.takeAll();
    const QVector<QPointer<JsonRpcObject>> snapshot(owned.cbegin(), owned.cend());
    for (const QPointer<JsonRpcObject> &proxy : snapshot) {
        if (!proxy)
            continue;
        disconnect(proxy, nullptr, this, nullptr);
        delete proxy.data();
    }

    // Taken out first so that whatever a reply's destruction reaches sees an empty registry.
    const QMap<quint32, RecordRef> records = rpcObjects.takeAll();
    for (const RecordRef &record : records)
        qDeleteAll(std::exchange(record->pendingReplies, {}));
}

QString JsonRpcClientPlugin::moduleVersion() const
{
    return QStringLiteral(JSONRPCCLIENT_VERSION);
}
