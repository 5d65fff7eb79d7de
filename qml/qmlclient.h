// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QVariant>
#include <QtQml/qqml.h>

#include <memory>

class QmlRemoteObject;

namespace JsonRpc {
class Client;
class RemoteObject;
class Result;
} // namespace JsonRpc

// JsonRpcClient in QML: a JsonRpc::Client whose endpoints are a property, each "NAME=URL" or a
// child process described as a map ({name, program, arguments, workingDirectory, environment,
// framing, cancel, restart, maxRestarts, restartWindowMs, shutdownGraceMs}). It connects once
// the component is complete, and afresh whenever the endpoints change.
class QmlClient : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_NAMED_ELEMENT(JsonRpcClient)
    Q_INTERFACES(QQmlParserStatus)
    Q_DISABLE_COPY(QmlClient)
    Q_PROPERTY(QVariantList endpoints READ endpoints WRITE setEndpoints NOTIFY endpointsChanged)
    // Why each endpoint that is down is down, by name: the reason of JsonRpc::Client's
    // endpointError().
    Q_PROPERTY(QVariantMap endpointErrors READ endpointErrors NOTIFY endpointErrorsChanged)
    Q_PROPERTY(QStringList connectedObjects READ connectedObjects NOTIFY connectedObjectsChanged)
    Q_PROPERTY(int callTimeout READ callTimeout WRITE setCallTimeout NOTIFY callTimeoutChanged)
    // The network settings, as JsonRpc::NetworkSettings has them, by name: headers (a map),
    // authorization, caFile, connectTimeoutMs, callTimeoutMs, keepAliveMs, backoffStartMs,
    // backoffCapMs, maxMessageBytes; those left out keep their defaults. Changing them connects
    // afresh.
    Q_PROPERTY(QVariantMap settings READ settings WRITE setSettings NOTIFY settingsChanged)
    // The JsonRpc::Client underneath, for the QML types of generated clients.
    Q_PROPERTY(QObject *client READ client NOTIFY clientReset)

public:
    explicit QmlClient(QObject *parent = nullptr);
    ~QmlClient() override;

    QVariantList endpoints() const { return m_endpoints; }
    void setEndpoints(const QVariantList &endpoints);
    QVariantMap endpointErrors() const { return m_endpointErrors; }
    QStringList connectedObjects() const;
    QObject *client() const;
    // In ms for every call; negative (the default) leaves it to the network far side's deadline.
    int callTimeout() const { return m_callTimeout; }
    void setCallTimeout(int timeoutMs);
    QVariantMap settings() const { return m_settings; }
    void setSettings(const QVariantMap &settings);

    // callback(result, error): error is null, or {reason, code, message, data, text}. Without
    // a callback, a Promise of the result, rejected with the error object, with cancel().
    Q_INVOKABLE QJSValue call(const QString &object, const QString &method,
        const QVariant &params = QVariant(), const QJSValue &callback = QJSValue())
    {
        return post(object, method, params, callback, this);
    }

    // One endpoint alone, as JsonRpc::Client's; false for a name no endpoint has.
    Q_INVOKABLE bool startEndpoint(const QString &name);
    Q_INVOKABLE bool stopEndpoint(const QString &name);

    // A notification to the object; false when it is not connected.
    Q_INVOKABLE bool notify(
        const QString &object, const QString &method, const QVariant &params = QVariant());

    void classBegin() override { }
    void componentComplete() override;

    // For the RemoteObjects of this client: one JsonRpc::RemoteObject a name however many use
    // it, subscribed to the events any of them wants. A RemoteObject's calls call back only
    // while it is there.
    JsonRpc::RemoteObject *acquire(const QString &name);
    JsonRpc::RemoteObject *object(const QString &name) const;
    QJSValue call(QObject *caller, const QString &object, const QString &method,
        const QVariant &params, const QJSValue &callback)
    {
        return post(object, method, params, callback, caller);
    }
    void release(const QString &name);
    void want(const QString &name, const QStringList &events);
    // The owner handles (or no longer handles) the server's requests for the method on the
    // object of that name; the last of those that handle it answers.
    void handle(const QString &name, const QString &method, QmlRemoteObject *owner, bool handled);
    void unwant(const QString &name, const QStringList &events);

signals:
    void endpointsChanged();
    void connectedObjectsChanged();
    void callTimeoutChanged();
    void settingsChanged();
    void objectConnected(const QString &name);
    void objectDisconnected(const QString &name);
    void endpointErrorsChanged();
    // The server of that endpoint forgot the session it had named.
    void sessionEnded(const QString &name);
    // A text that crossed the wire to or from the object, for a log of the session; heard only
    // while something is connected to it.
    void traffic(const QString &object, bool outgoing, const QString &text);
    // An endpoint went down, or could not connect, for that reason; it is tried again if
    // retrying.
    void endpointFailed(const QString &name, const QString &reason, bool retrying);
    // The client underneath was made anew; every object of it with it.
    void clientReset();

private:
    struct Shared
    {
        QPointer<JsonRpc::RemoteObject> object;
        int users = 0;
        QHash<QString, int> events;
        QHash<QString, QList<QmlRemoteObject *>> handlers; // by method, the last answering
    };

    // Has the shared object's requests for the method answered by its RemoteObjects.
    void installHandler(const QString &name, const QString &method);

    void rebuild();
    void connectNotify(const QMetaMethod &signal) override;
    // Hears the client's traffic() for this one's.
    void hearTraffic();
    // Adds one entry of endpoints to the client, or warns why it cannot.
    void addEndpoint(const QVariant &endpoint);
    void setEndpointError(const QString &name, const QString &reason);
    // The callback, or the Promise, is dropped with the context, which is this client or a
    // RemoteObject of it.
    QJSValue post(const QString &object, const QString &method, const QVariant &params,
        const QJSValue &callback, QObject *context);
    void answer(QJSValue callback, const JsonRpc::Result &outcome);

    std::unique_ptr<JsonRpc::Client> m_client;
    QVariantList m_endpoints;
    QVariantMap m_settings;
    QVariantMap m_endpointErrors;
    QMetaObject::Connection m_traffic; // to the client's, once traffic() is heard
    int m_callTimeout = -1;
    bool m_complete = false;
    bool m_closing = false;
    QHash<QString, Shared> m_shared;
};
