// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointer>

namespace JsonRpc {
class Reply;
}

// A call made from QML without a callback, behind the Promise that call() returns: it says when
// the call ended, and gives it up on cancel(). It goes with its context (the RemoteObject or
// JsonRpcClient that made the call), and once the call has ended.
class QmlPendingCall : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(QmlPendingCall)

public:
    QmlPendingCall(JsonRpc::Reply *reply, QObject *context);

    // A Promise of the call's end, resolved with its result or rejected with its error object
    // ({reason, code, message, data, text}), with cancel() beside then().
    QJSValue promise(QJSEngine *engine);

    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void ended(const QJSValue &result, const QJSValue &error);

private:
    QPointer<JsonRpc::Reply> m_reply;
};
