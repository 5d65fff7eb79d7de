// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "failurelog.h"
#include "jsonrpcclientplugin.h"
#include "protocol_p.h"
#include "requesttext_p.h"

#include <hostcommands/jsonrpcresponse.h>
#include <hostcommands/request.h>

#include <QThread>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QJSValue>
#else
#include <QDataStream>
#include <QIODevice>
#endif

namespace {
// Whether a script value that converts to an empty list and an empty map was an empty object.
// On Qt 5, QJSEngine's value type registers stream operators that write the value as the engine
// turns it into a QVariant, a QVariantMap or a QVariantList; reading that back tells the two
// apart with nothing more than Qt Core. Qt 6's has none, and converts only to maps, lists and
// string lists, so there the value itself is asked.
bool isEmptyScriptObject(const QVariant &value)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    if (value.metaType() != QMetaType::fromType<QJSValue>())
        return false;
    const QJSValue script = value.value<QJSValue>();
    return script.isObject() && !script.isArray();
#else
    static const int scriptValueType = QMetaType::type("QJSValue");
    if (scriptValueType == QMetaType::UnknownType || value.userType() != scriptValueType)
        return false;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    if (!QMetaType::save(out, scriptValueType, value.constData()))
        return false;
    QDataStream in(bytes);
    quint32 nullOrUndefined = 0;
    QVariant plain;
    in >> nullOrUndefined;
    if (nullOrUndefined != 0)
        return false;
    in >> plain;
    return in.status() == QDataStream::Ok && plain.userType() == QMetaType::QVariantMap;
#endif
}

// Script engines hand arrays and objects over wrapped in their own value type (QJSEngine's
// QJSValue), which the JSON conversion would write as null. Such a value is sent as the list or
// map it converts to, and an empty one as what it was.
QVariant plainParams(const QVariant &params)
{
    if (params.userType() < QMetaType::User)
        return params;
    const bool toMap = params.canConvert<QVariantMap>();
    if (toMap) {
        const QVariantMap map = params.value<QVariantMap>();
        if (!map.isEmpty())
            return map;
    }
    if (params.canConvert<QVariantList>()) {
        const QVariantList list = params.value<QVariantList>();
        if (!list.isEmpty() || !toMap || !isEmptyScriptObject(params))
            return list;
        return QVariantMap();
    }
    return params;
}
} // namespace

JsonRpcResponse *JsonRpcClientPlugin::sendRequest(
    RecordRef record, const QString &method_name, const QVariant &params)
{
    const quint32 id = record->requestCounter++;
    const QVariant plain = plainParams(params);
    if (FailureLog::enabled() && JsonRpcText::carriesParams(plain)
        && !JsonRpcText::isStructure(plain))
        FailureLog::call(record->name(), method_name,
            QStringLiteral("params are no array or object (%1), sent as they are")
                .arg(QString::fromLatin1(plain.typeName())));
    const QByteArray text = JsonRpcText::request(id, method_name, plain);

    auto *request = new Request(
        int(id), int(record->remoteId), QVariant(0), QVariant(text), JsonRpcProtocol::Tag);
    // Parented, so that a script engine given the reply never takes it over.
    auto *reply = new JsonRpcResponse(request, method_name, &replyOwner);
    request->setParent(reply);
    const quint32 uid = quint32(request->uid());
    // Registered before the connection sees the request: its answer may come at any time after.
    record->pendingReplies.insert(uid, reply);

    // A call with a result cannot cross threads, so such a connection refuses like a missing one,
    // without Qt's own complaint.
    bool accepted = true;
    const bool invoked = connection && requestMethod.isValid()
        && connection->thread() == QThread::currentThread()
        && requestMethod.invoke(connection, Qt::DirectConnection, Q_RETURN_ARG(bool, accepted),
            Q_ARG(const Request *, request));
    if (invoked && accepted)
        return reply;

    qWarning("connection request failed");
    // Nothing was sent, so no answer will ever end this reply.
    if (record->pendingReplies.value(uid) == reply)
        record->pendingReplies.remove(uid);
    delete reply;
    return nullptr;
}
