// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcqt/jsonrpcqt_global.h>
#include <jsonrpcqt/result.h>
#include <jsonrpcqt/serverrequest.h>
#include <jsonrpcqt/typedreply.h>

#include <QHash>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>

class JsonRpcObject;

namespace JsonRpc {

class Client;
class Reply;

/// One remote object by name, whether or not it is connected now: its connection state, its
/// notifications, the events it is subscribed to, which are sent again each time it comes back,
/// and the handlers of the server's requests. A client has one for each name
/// (Client::remoteObject()); deleting it ends its subscriptions and its handlers, and the next
/// remoteObject() of the name makes a new one.
class JSONRPCQT_EXPORT RemoteObject : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(RemoteObject)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool connected READ isConnected NOTIFY connectedChanged)
    Q_PROPERTY(QStringList subscriptions READ subscriptions NOTIFY subscriptionsChanged)

public:
    ~RemoteObject() override;

    /// The endpoint's name.
    QString name() const { return m_name; }
    /// Whether the object is connected now.
    bool isConnected() const { return m_connected; }
    /// The events subscribed to.
    QStringList subscriptions() const { return m_subscriptions; }

    /// As Client::call() and Client::callAndWait() for this object.
    Reply *call(const QString &method, const QVariant &params = {}, int timeoutMs = -1);
    /// Calls the method and waits in a nested event loop for the end, as Client::callAndWait().
    Result callAndWait(const QString &method, const QVariant &params = {}, int timeoutMs = -1);

    /// As call(), with a reply that reads the result as T (TypedReply::value()) and ends with
    /// Error::BadResult where it does not have that type. Generated clients call this.
    template <typename T>
    TypedReply<T> *callTyped(const QString &method, const QVariant &params = {}, int timeoutMs = -1)
    {
        auto *reply = new TypedReply<T>(m_name, method, m_client);
        start(reply, params, timeoutMs);
        return reply;
    }
    /// As callTyped(), waiting in a nested event loop for the end, as callAndWait().
    template <typename T>
    TypedResult<T> callTypedAndWait(
        const QString &method, const QVariant &params = {}, int timeoutMs = -1)
    {
        TypedReply<T> *reply = callTyped<T>(method, params, timeoutMs);
        if (!wait(reply))
            return { T {}, clientGone() };
        const TypedResult<T> outcome = reply->typedOutcome();
        delete reply;
        return outcome;
    }

    /// Subscribes to the events not yet subscribed, with one "subscribe" request.
    void subscribe(const QStringList &events);
    /// Unsubscribes from the subscribed ones, with one "unsubscribe" request.
    void unsubscribe(const QStringList &events);

    /// Sends a notification, a message without id that the server does not answer, as LSP's
    /// "initialized" or MCP's "notifications/initialized"; params are an array, an object or
    /// none. False when the object is not connected or the params are neither.
    bool notify(const QString &method, const QVariant &params = {});

    /// Answers the server's requests for the method with the handler's value, a null QVariant
    /// being null. Without a handler a request gets -32601 "Method not found".
    void setRequestHandler(
        const QString &method, std::function<QVariant(const QVariant &params)> handler);
    /// The same, for answers that come later or are errors: the handler answers the request
    /// when it can (ServerRequest::respond(), respondError()).
    void setRequestHandler(
        const QString &method, std::function<void(const ServerRequest &request)> handler);
    /// The same, the handler dropped when the context object is destroyed, as connect() drops
    /// a functor with its context.
    void setRequestHandler(const QString &method, const QObject *context,
        std::function<QVariant(const QVariant &params)> handler);
    /// The same, for answers that come later or are errors.
    void setRequestHandler(const QString &method, const QObject *context,
        std::function<void(const ServerRequest &request)> handler);
    /// The method's requests get -32601 "Method not found" again (or go to the handler of every
    /// method, where there is one).
    void removeRequestHandler(const QString &method);
    /// Answers the server's requests for the methods that have no handler of their own; none,
    /// or an empty one, leaves them the -32601 answer. A handler that throws answers -32603.
    void setDefaultRequestHandler(std::function<void(const ServerRequest &request)> handler);

    /// Sends the calls as one batch (one JSON array, one POST over HTTP): each a map with
    /// "method" and, where there are some, "params". The replies come in the calls' order, owned
    /// by the caller, and each ends as a call's does, however the server answers the batch.
    QList<Reply *> callBatch(const QVariantList &calls, int timeoutMs = -1);

Q_SIGNALS:
    /// The object connected or went away; once connected, it can be called from the slot.
    void connectedChanged(bool connected);
    /// Every notification of the object, subscribed to or not.
    void notification(const QString &event, const QVariant &params);
    /// subscriptions() changed.
    void subscriptionsChanged();

private:
    friend class Client;

    using Handler = std::function<void(const ServerRequest &request)>;

    RemoteObject(const QString &name, JsonRpcObject *proxy, Client *client);
    /// Makes the call that the reply follows.
    void start(Reply *reply, const QVariant &params, int timeoutMs);
    /// Runs a nested event loop until the reply has finished; false when a slot deleted it
    /// (with its client) meanwhile.
    static bool wait(Reply *reply);
    static Error clientGone();
    void setConnected(bool connected);
    /// Tells the far side which of the server's requests come here.
    void announceHandlers(bool handled) const;

    const QString m_name;
    Client *const m_client;
    QPointer<JsonRpcObject> m_proxy; ///< the plugin's
    bool m_connected = false;
    QStringList m_subscriptions;
    struct Handled
    {
        Handler handler;
        QMetaObject::Connection contextGone; ///< with a context object
    };
    QHash<QString, Handled> m_handlers;
    Handler m_defaultHandler;
    /// The handler for a request of the method, or none.
    Handler handlerOf(const QString &method) const;
};

} // namespace JsonRpc
