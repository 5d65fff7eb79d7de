// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "jsonrpcclientplugin.h"

void JsonRpcClientPlugin::setConnection(QObject *newconn)
{
    // Binding the same object again must not connect its signals twice.
    if (newconn == connection)
        return;
    if (connection) {
        disconnect(this, nullptr, connection, nullptr);
        disconnect(connection, nullptr, this, nullptr);
    }
    connection = newconn;
    requestMethod = QMetaMethod();
    if (!connection)
        return;
    const QMetaObject *meta = connection->metaObject();
    const QMetaMethod request = meta->method(meta->indexOfMethod("request(const Request*)"));
    if (request.returnType() == QMetaType::Bool)
        requestMethod = request;
    // By signature text: the host declares these types under exactly these names. A missing
    // signal leaves only Qt's own warning, and the other connections are still made.
    connect(connection, SIGNAL(message(const Tarvik::Command::Message &)), this,
        SLOT(message(const Tarvik::Command::Message &)));
    connect(connection, SIGNAL(allowedCommandsChanged(QString)), this,
        SLOT(allowedCommandsChanged(QString)));
    connect(connection, SIGNAL(stateChanged(Tarvik::Connection::State)), this,
        SLOT(connectionStateChanged(Tarvik::Connection::State)));
}

void JsonRpcClientPlugin::allowedCommandsChanged(QString commands)
{
    if (commands == QLatin1String("JsonRpc"))
        emit allowedCommandsChanged();
}
