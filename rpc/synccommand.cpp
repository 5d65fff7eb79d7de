// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "jsonrpcclientplugin.h"

#include <jsonrpcresponse.h>

#include <QEventLoop>
#include <QTimer>

namespace {
QVariantMap notConnectedError()
{
    return { { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
        { QStringLiteral("error"),
            QVariantMap { { QStringLiteral("code"), -32000 },
                { QStringLiteral("message"), QStringLiteral("RPC object not connected") } } } };
}
} // namespace

QVariant JsonRpcClientPlugin::sendCommand(
    QString rpc_object_name, QString method_name, QVariant params, int timeout_ms)
{
    if (rpc_object_name.isEmpty())
        return {};
    const RecordRef record = rpcObjects.firstNamed(rpc_object_name);
    if (!record)
        return notConnectedError();
    if (!isDirectCallAllowed(method_name))
        return {};
    JsonRpcResponse *reply = sendRequest(record, method_name, params);
    if (!reply)
        return {};

    // The reply stays registered: the dispatcher ends and releases it, also after a time-out.
    // Nothing below touches the plugin once the loop has returned, since a slot run by the loop
    // may have destroyed it.
    QVariantMap answer;
    QEventLoop loop;
    QTimer timer;
    const QMetaObject::Connection finished
        = connect(reply, &Response::finished, this, [reply, &answer, &loop] {
              if (reply->isFinished())
                  answer = reply->answer();
              loop.quit();
          });
    // A reply deleted without finishing (the link lost, the plugin destroyed) ends the wait too.
    const QMetaObject::Connection destroyed
        = connect(reply, &QObject::destroyed, &loop, &QEventLoop::quit);
    // A negative time-out waits without limit.
    if (timeout_ms >= 0) {
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(timeout_ms);
    }
    loop.exec(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(finished);
    QObject::disconnect(destroyed);
    return answer.isEmpty() ? QVariant() : QVariant(answer);
}

bool JsonRpcClientPlugin::isDirectCallAllowed(const QString &method_name)
{
    if (method_name == QLatin1String("subscribe") || method_name == QLatin1String("unsubscribe")
        || method_name == QLatin1String("unsubscribeAll")) {
        qWarning("direct subscription not allowed");
        return false;
    }
    return true;
}
