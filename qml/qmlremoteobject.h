// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "qmlclient.h"

#include <jsonrpcqt/serverrequest.h>

#include <QHash>
#include <QJSValue>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqml.h>

// RemoteObject in QML: one remote object of a client by name. Any number of them may name the
// same object; they share one underneath, and each hears only the events it subscribes to.
class QmlRemoteObject : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_NAMED_ELEMENT(RemoteObject)
    Q_INTERFACES(QQmlParserStatus)
    Q_DISABLE_COPY(QmlRemoteObject)
    Q_PROPERTY(QmlClient *client READ client WRITE setClient NOTIFY clientChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool connected READ isConnected NOTIFY connectedChanged)
    Q_PROPERTY(QStringList subscriptions READ subscriptions WRITE setSubscriptions NOTIFY
            subscriptionsChanged)

public:
    explicit QmlRemoteObject(QObject *parent = nullptr);
    ~QmlRemoteObject() override;

    QmlClient *client() const { return m_client; }
    void setClient(QmlClient *client);
    QString name() const { return m_name; }
    void setName(const QString &name);
    bool isConnected() const { return m_connected; }
    QStringList subscriptions() const { return m_subscriptions; }
    void setSubscriptions(const QStringList &events);

    // callback(result, error), or without one a Promise with cancel(), as JsonRpcClient.call().
    Q_INVOKABLE QJSValue call(const QString &method, const QVariant &params = QVariant(),
        const QJSValue &callback = QJSValue());
    // A notification to the object; false when it is not connected.
    Q_INVOKABLE bool notify(const QString &method, const QVariant &params = QVariant());
    // The calls, each {method, params}, as one batch: a Promise for each, in their order, as
    // call() without a callback gives.
    Q_INVOKABLE QJSValue callBatch(const QVariantList &calls);
    // Answers the server's requests for the method with what handler(params) returns, or, for
    // a Promise (any thenable), with what it resolves to; one that throws, or whose Promise is
    // rejected, answers with the error -32603 and the thrown text as its message. A handler of
    // two parameters, handler(params, request), answers later with request.respond(result) or
    // request.respondError(code, message, data). A handler that is no function removes the
    // method's. Where several RemoteObjects of one name handle a method, the one that set its
    // handler last answers, and the others' handlers stay for when it goes.
    Q_INVOKABLE void setRequestHandler(const QString &method, const QJSValue &handler);

    // Answers a request of the server's with this object's handler for its method.
    void answer(const JsonRpc::ServerRequest &request);

    void classBegin() override { }
    void componentComplete() override;

signals:
    void clientChanged();
    void nameChanged();
    void connectedChanged();
    void subscriptionsChanged();
    void notification(const QString &event, const QVariant &params);

private:
    void bind();
    void follow();
    void unbind();
    void clientGone();
    void setConnected(bool connected);

    QPointer<QmlClient> m_client;
    QString m_name;
    QStringList m_subscriptions;
    QHash<QString, QJSValue> m_handlers;
    QJSValue m_callHandler; // calls a handler, in the handler's engine: see answer()
    bool m_connected = false;
    bool m_complete = false;
    bool m_bound = false;
    QMetaObject::Connection m_reset;
    QMetaObject::Connection m_gone;
    QMetaObject::Connection m_connectedChanged;
    QMetaObject::Connection m_notification;
};
