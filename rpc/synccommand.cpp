// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "failurelog.h"
#include "jsonrpcclientplugin.h"

#include <hostcommands/jsonrpcresponse.h>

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
    if (!record) {
        if (FailureLog::enabled())
            FailureLog::call(
                rpc_object_name, method_name, FailureLog::notConnected(connectedObjects()));
        return notConnectedError();
    }
    if (!isDirectCallAllowed(rpc_object_name, method_name))
        return {};
    JsonRpcResponse *reply = sendRequest(record, method_name, params);
    if (!reply)
        return {};

    // The reply stays registered: the dispatcher ends and releases it, also after a time-out.
    // Nothing below touches the plugin once the loop has returned, since a slot run by the loop
    // may have destroyed it.
    QVariantMap answer;
    bool ended = false;
    QEventLoop loop;
    QTimer timer;
    const QMetaObject::Connection finished
        = connect(reply, &Response::finished, this, [reply, &answer, &ended, &loop] {
              if (reply->isFinished())
                  answer = reply->answer();
              ended = true;
              loop.quit();
          });
    // A reply deleted without finishing (the link lost, the plugin destroyed) ends the wait too.
    const QMetaObject::Connection destroyed
        = connect(reply, &QObject::destroyed, &loop, [&ended, &loop] {
              ended = true;
              loop.quit();
          });
    // A negative time-out waits without limit.
    if (timeout_ms >= 0) {
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(timeout_ms);
    }
    loop.exec(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(finished);
    QObject::disconnect(destroyed);
    // The other ends said why where they happened.
    if (!ended && FailureLog::enabled())
        FailureLog::call(rpc_object_name, method_name,
            QStringLiteral("no answer within %1 ms; a later one is dropped").arg(timeout_ms));
    return answer.isEmpty() ? QVariant() : QVariant(answer);
}

bool JsonRpcClientPlugin::isDirectCallAllowed(const QString &object, const QString &method_name)
{
    if (method_name == QLatin1String("subscribe") || method_name == QLatin1String("unsubscribe")
        || method_name == QLatin1String("unsubscribeAll")) {
        qWarning("direct subscription not allowed");
        if (FailureLog::enabled())
            FailureLog::call(
                object, method_name, QStringLiteral("refused: subscriptions go through a proxy"));
        return false;
    }
    return true;
}
