// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "jsonrpcqmlplugin.h"
#include "qmlclient.h"
#include "qmlremoteobject.h"

#include <QtQml>

// Makes the two element types available to QML under the given import URI, both at version 1.0.
void JsonRpcQmlPlugin::registerTypes(const char *uri)
{
    qmlRegisterType<QmlClient>(uri, 1, 0, "JsonRpcClient");
    qmlRegisterType<QmlRemoteObject>(uri, 1, 0, "RemoteObject");
}
