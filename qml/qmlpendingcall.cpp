// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "qmlpendingcall.h"

#include <jsonrpcqt/qmlcall.h>
#include <jsonrpcqt/reply.h>

#include <QJSEngine>

QmlPendingCall::QmlPendingCall(JsonRpc::Reply *reply, QObject *context)
    : QObject(context)
    , m_reply(reply)
{
    connect(reply, &JsonRpc::Reply::finished, this, [this] {
        QJSEngine *engine = qjsEngine(parent());
        if (engine) {
            const JsonRpc::Error error = m_reply->error();
            emit ended(error ? QJSValue() : engine->toScriptValue(m_reply->result()),
                JsonRpc::Qml::errorValue(engine, error));
        }
        deleteLater();
    });
}

QJSValue QmlPendingCall::promise(QJSEngine *engine)
{
    // The engine's own Promise, settled by ended(). The script collects nothing of this object,
    // which has its context for a parent.
    static const char *const factory = R"((function (pending) {
    var promise = new Promise(function (resolve, reject) {
        pending.ended.connect(function (result, error) {
            if (error === null)
                resolve(result)
            else
                reject(error)
        })
    })
    promise.cancel = function () { pending.cancel() }
    return promise
}))";
    return engine->evaluate(QString::fromLatin1(factory)).call({ engine->newQObject(this) });
}

void QmlPendingCall::cancel()
{
    if (m_reply)
        m_reply->cancel();
}
