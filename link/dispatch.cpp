// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "failurelog.h"
#include "jsonrpcclientplugin.h"
#include "jsonrpcobject.h"
#include "protocol_p.h"

#include <hostcommands/jsonrpcresponse.h>
#include <hostcommands/notification.h>
#include <hostcommands/request.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QScopeGuard>

namespace {
enum MessageType : qint32 {
    NotificationMessage = 0,
    ResponseMessage = 1,
    ObjectConnectedMessage = 3,
    ObjectDisconnectedMessage = 4,
    AccessDeniedMessage = 17,
};

} // namespace

bool JsonRpcClientPlugin::message(const Tarvik::Command::Message &msg)
{
    if (msg.tag != JsonRpcProtocol::Tag)
        return false;
    switch (msg.type) {
    case NotificationMessage:
        handleNotification(msg);
        return true;
    case ResponseMessage:
    case AccessDeniedMessage:
        return handleReply(msg);
    case ObjectConnectedMessage:
        handleObjectConnected(msg.objectId);
        return true;
    case ObjectDisconnectedMessage:
        handleObjectDisconnected(msg.objectId);
        return true;
    default:
        qWarning("json-rpc: unparsed message type %d", msg.type);
        return true;
    }
}

void JsonRpcClientPlugin::handleObjectConnected(quint32 objectId)
{
    const RecordRef record = rpcObjects.findOrAdd(objectId);
    // A refused name request leaves the record unnamed and the previous uid in place.
    if (JsonRpcResponse *reply = sendRequest(record, QStringLiteral("getObjectName"), QVariant()))
        record->nameRequestUid = quint32(reply->request()->uid());
}

bool JsonRpcClientPlugin::handleReply(const Tarvik::Command::Message &msg)
{
    const RecordRef record = rpcObjects.find(msg.objectId);
    if (!record)
        return false;
    const quint32 uid = msg.uid;
    JsonRpcResponse *reply = record->pendingReplies.take(uid);

    if (msg.type == AccessDeniedMessage) {
        if (reply) {
            if (FailureLog::enabled())
                FailureLog::call(FailureLog::objectName(record->name(), msg.objectId),
                    reply->method(), QStringLiteral("refused by the host's allowed commands"));
            const QPointer<JsonRpcResponse> guard(reply);
            reply->setError(AccessDeniedMessage);
            // A slot may have deleted it, which the plugin tolerates though it never asks for it.
            if (guard)
                reply->deleteLater();
        }
        // 0 stands for "no name request outstanding", never for a request.
        if (record->nameRequestUid != 0 && uid == record->nameRequestUid) {
            qWarning("Access denied for get RPC object name");
            record->nameRequestUid = 0;
        }
        return true;
    }

    if (!reply) {
        if (FailureLog::enabled())
            FailureLog::object(FailureLog::objectName(record->name(), msg.objectId),
                QStringLiteral("answer to no pending call dropped (uid %1)").arg(uid));
        return true;
    }
    // Settled before any slot runs, so a name request that a slot starts stays outstanding.
    const bool nameReply = uid == record->nameRequestUid;
    if (nameReply)
        record->nameRequestUid = 0;
    const QPointer<JsonRpcResponse> guard(reply);
    const QPointer<JsonRpcClientPlugin> alive(this);
    if (FailureLog::enabled())
        logServerError(
            FailureLog::objectName(record->name(), msg.objectId), reply, msg.data.toByteArray());
    reply->finish(msg.data.toByteArray());
    // A slot of finished() may have deleted the reply, ended the object, or destroyed the plugin
    // (with its replies); only what is left is touched, and the reply is released last however
    // this ends.
    const auto release = qScopeGuard([&guard] {
        if (guard)
            guard->deleteLater();
    });
    if (!alive || !rpcObjects.isRegistered(record))
        return true;

    if (nameReply) {
        const QString name = guard ? guard->result().toString() : QString();
        if (name.isEmpty()) {
            qWarning("RPC objects without name not allowed");
            // Ended as a disconnection ends it, or its replies would never finish and its
            // proxies would stay connected to an object that has left the registry.
            rpcObjects.take(msg.objectId);
            endRecord(record);
            return true;
        } else {
            if (record->name().isEmpty()) {
                rpcObjects.name(record, name);
                setProxiesConnected(name, true);
                // Unless a slot has ended the object meanwhile, and said so already.
                if (!alive)
                    return true;
                if (rpcObjects.isRegistered(record))
                    emit rpcObjectConnected(name);
                if (!alive)
                    return true;
            }
        }
    }

    // Runs after the proxies' re-subscriptions, whose requests keep the queue busy.
    if (record->pendingReplies.isEmpty() && !record->name().isEmpty()
        && rpcObjects.isRegistered(record)) {
        for (const QPointer<JsonRpcObject> &proxy : proxies.snapshot(record->name())) {
            if (proxy)
                emit proxy->requestQueueEmpty();
        }
    }
    return true;
}

void JsonRpcClientPlugin::logServerError(
    const QString &object, const JsonRpcResponse *reply, const QByteArray &text)
{
    const QJsonObject error
        = QJsonDocument::fromJson(text).object().value(QStringLiteral("error")).toObject();
    if (!error.isEmpty())
        FailureLog::call(object, reply->method(),
            QStringLiteral("the server answered error %1: %2")
                .arg(error.value(QStringLiteral("code")).toInt())
                .arg(error.value(QStringLiteral("message")).toString()));
}

void JsonRpcClientPlugin::handleNotification(const Tarvik::Command::Message &msg)
{
    const RecordRef record = rpcObjects.find(msg.objectId);
    if (!record)
        return;
    const Notification notification(msg.data.toByteArray(), msg.tag);
    // Until it has a name the object is nobody's to hear from.
    if (record->name().isEmpty())
        return;

    const QVariantList payload = notification.data().toList();
    if (payload.isEmpty()) {
        qWarning("Invalid notify data");
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload.first().toByteArray(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning("In response JSON parse error: %s", error.errorString().toLocal8Bit().constData());
        return;
    }
    const QVariantMap body = document.toVariant().toMap();
    const QString eventName = body.value(QStringLiteral("method")).toString();
    if (eventName.isEmpty()) {
        qWarning("Empty event name");
        return;
    }
    const QVariant params = body.value(QStringLiteral("params"));

    const QString name = record->name();
    const QPointer<JsonRpcClientPlugin> alive(this);
    for (const QPointer<JsonRpcObject> &proxy : proxies.snapshot(name)) {
        if (proxy && proxy->subscriptions.contains(eventName))
            emit proxy->notification(eventName, params);
    }
    // A slot may have destroyed the plugin, and its proxies with it.
    if (alive)
        emit rpcObjectEvent(name, eventName, params);
}

void JsonRpcClientPlugin::handleObjectDisconnected(quint32 objectId)
{
    const RecordRef record = rpcObjects.take(objectId);
    if (record)
        endRecord(record);
}

void JsonRpcClientPlugin::endRecord(const RecordRef &record)
{
    // One at a time: a slot reached from setError() may look at the record meanwhile, or
    // destroy the plugin, whose replies then go with it.
    const QPointer<JsonRpcClientPlugin> alive(this);
    while (!record->pendingReplies.isEmpty()) {
        const QPointer<JsonRpcResponse> reply
            = record->pendingReplies.take(record->pendingReplies.firstKey());
        if (FailureLog::enabled())
            FailureLog::call(FailureLog::objectName(record->name(), record->remoteId),
                reply->method(), QStringLiteral("the object went away during the call"));
        reply->setError(0);
        if (!alive)
            return;
        if (reply)
            reply->deleteLater();
    }
    if (!record->name().isEmpty())
        disconnectProxies(record->name());
}

void JsonRpcClientPlugin::disconnectProxies(const QString &name)
{
    const QPointer<JsonRpcClientPlugin> alive(this);
    setProxiesConnected(name, false);
    if (alive)
        emit rpcObjectDisonnected(name);
}

void JsonRpcClientPlugin::setProxiesConnected(const QString &name, bool connected)
{
    const ProxyRegistry::Walk walk = proxies.walk(name);
    for (const QPointer<JsonRpcObject> &proxy : walk.proxies()) {
        if (walk.superseded())
            break;
        if (proxy)
            proxy->setConnected(connected);
    }
}
