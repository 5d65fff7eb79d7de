// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "qmlremoteobject.h"

#include "qmlserverrequest.h"

#include <jsonrpcqt/qmlcall.h>
#include <jsonrpcqt/remoteobject.h>
#include <jsonrpcqt/reply.h>

#include <QJSEngine>

// Ties a QML element to the object of its name that the client shares among such elements. The tie
// stands while the component is complete and has both a client and a name: bind() acquires the
// object, asks for its events and registers the request handlers, and unbind() hands the same
// back. A change of client or name therefore unbinds under the old value before it binds under the
// new. Calls and notifications go out through the client, and requests from the server come in
// through answer(), which runs the handler in script.
QmlRemoteObject::QmlRemoteObject(QObject *parent)
    : QObject(parent)
{
}

QmlRemoteObject::~QmlRemoteObject()
{
    // The client keeps plain pointers to the elements that handle requests, so this one has to be
    // taken out before it is gone.
    unbind();
}

void QmlRemoteObject::setClient(QmlClient *client)
{
    if (client == m_client)
        return;
    unbind();
    m_client = client;
    emit clientChanged();
    bind();
}

void QmlRemoteObject::setName(const QString &name)
{
    if (name == m_name)
        return;
    unbind();
    m_name = name;
    emit nameChanged();
    bind();
}

void QmlRemoteObject::setSubscriptions(const QStringList &events)
{
    if (events == m_subscriptions)
        return;
    // Before bind() the list is just stored, and bind() asks for it later. Once bound, the whole
    // old list is given back and the whole new one asked for: from [a, b] to [b, c], b is dropped
    // and wanted again. The member is assigned afterwards because unwant() needs the old list.
    if (m_bound && m_client) {
        m_client->unwant(m_name, m_subscriptions);
        m_client->want(m_name, events);
    }
    m_subscriptions = events;
    emit subscriptionsChanged();
}

QJSValue QmlRemoteObject::call(
    const QString &method, const QVariant &params, const QJSValue &callback)
{
    if (!m_client) {
        qWarning(
            "RemoteObject %s: call(%s) without a client", qPrintable(m_name), qPrintable(method));
        return {};
    }
    // Passing this as the caller makes the callback or Promise go with this element rather than
    // with the client.
    return m_client->call(this, m_name, method, params, callback);
}

QJSValue QmlRemoteObject::callBatch(const QVariantList &calls)
{
    QJSEngine *engine = qjsEngine(this);
    JsonRpc::RemoteObject *object = m_bound && m_client ? m_client->object(m_name) : nullptr;
    if (!engine || !object) {
        qWarning("RemoteObject %s: callBatch() without a client", qPrintable(m_name));
        return {};
    }
    QVariantList plainCalls;
    for (const QVariant &call : calls)
        plainCalls.append(JsonRpc::Qml::plain(call));
    const QList<JsonRpc::Reply *> replies = object->callBatch(plainCalls, m_client->callTimeout());
    QJSValue promises = engine->newArray(uint(replies.size()));
    for (int i = 0; i < replies.size(); ++i) {
        JsonRpc::Reply *reply = replies.at(i);
        // deleteLater() waits for the event loop, so whatever else hears finished() can still read
        // the reply's result.
        connect(reply, &JsonRpc::Reply::finished, reply, &QObject::deleteLater);
        promises.setProperty(quint32(i),
            JsonRpc::Qml::promiseOf(
                this, reply, [](const JsonRpc::Reply *ended) { return ended->result(); }));
    }
    return promises;
}

bool QmlRemoteObject::notify(const QString &method, const QVariant &params)
{
    return m_bound && m_client && m_client->notify(m_name, method, params);
}

void QmlRemoteObject::setRequestHandler(const QString &method, const QJSValue &handler)
{
    // The handler is kept even while unbound, for bind() to register. Removing one that was not
    // there ends here, so the client is not told of it.
    if (handler.isCallable())
        m_handlers.insert(method, handler);
    else if (m_handlers.remove(method) == 0)
        return;
    if (m_bound && m_client)
        m_client->handle(m_name, method, this, handler.isCallable());
}

void QmlRemoteObject::answer(const JsonRpc::ServerRequest &request)
{
    QJSEngine *engine = qjsEngine(this);
    const QJSValue handler = m_handlers.value(request.method());
    if (!engine || !handler.isCallable()) {
        request.respondError(-32601, QStringLiteral("Method not found"));
        return;
    }
    // In script, which alone tells a thrown value from a returned one on Qt 5, and follows a
    // Promise to its end. A handler that takes the request as well answers through it.
    if (m_callHandler.isUndefined()) {
        // Compiled at the first request and kept for the later ones. What decides between the two
        // kinds of handler is its length, which leaves out parameters with defaults: function
        // (params, request = null) has length 1 and is answered by its return value. A returned
        // Error counts as a failure, just as a thrown one does.
        m_callHandler = engine->evaluate(QStringLiteral(R"((function (handler, params, request) {
    function text(thrown) { return thrown instanceof Error ? thrown.toString() : String(thrown) }
    function fail(thrown) { request.respondError(-32603, text(thrown)) }
    var later = handler.length >= 2
    var value
    try {
        value = later ? handler(params, request) : handler(params)
    } catch (thrown) {
        fail(thrown)
        return
    }
    if (later)
        return
    if (value instanceof Error)
        fail(value)
    else if (value !== null && (typeof value === "object" || typeof value === "function")
             && typeof value.then === "function")
        value.then(function (result) { request.respond(result) }, fail)
    else
        request.respond(value)
}))"));
    }
    // The wrapper has no parent, so the engine owns it and a script may hold it for a later
    // answer. Handlers of one parameter need it too, as the function above responds through it.
    m_callHandler.call({ handler, engine->toScriptValue(request.params()),
        engine->newQObject(new QmlServerRequest(request)) });
}

void QmlRemoteObject::componentComplete()
{
    // Until now the setters have just stored their values, so the order of the properties in QML
    // does not matter.
    m_complete = true;
    bind();
}

void QmlRemoteObject::bind()
{
    if (!m_complete || !m_client || m_name.isEmpty())
        return;
    // Records that there is something to give back; unbind() does nothing without it.
    m_bound = true;
    m_client->acquire(m_name);
    m_client->want(m_name, m_subscriptions);
    m_reset = connect(m_client, &QmlClient::clientReset, this, &QmlRemoteObject::follow);
    m_gone = connect(m_client, &QObject::destroyed, this, &QmlRemoteObject::clientGone);
    for (auto it = m_handlers.cbegin(); it != m_handlers.cend(); ++it)
        m_client->handle(m_name, it.key(), this, true);
    follow();
}

// Connects to the shared object, which a new client replaces.
void QmlRemoteObject::follow()
{
    QObject::disconnect(m_connectedChanged);
    QObject::disconnect(m_notification);
    JsonRpc::RemoteObject *object = m_client->object(m_name);
    if (!object) {
        setConnected(false);
        return;
    }
    m_connectedChanged = connect(
        object, &JsonRpc::RemoteObject::connectedChanged, this, &QmlRemoteObject::setConnected);
    m_notification = connect(
        object, &JsonRpc::RemoteObject::notification, this, &QmlRemoteObject::notification);
    // An object that others already use may be connected by now and would not signal it again, so
    // its present state is taken over.
    setConnected(object->isConnected());
}

void QmlRemoteObject::unbind()
{
    if (!m_bound)
        return;
    // Cleared first, so that a second unbind() finds nothing to do. The rest undoes bind(), with
    // release() last as acquire() came first.
    m_bound = false;
    QObject::disconnect(m_reset);
    QObject::disconnect(m_gone);
    QObject::disconnect(m_connectedChanged);
    QObject::disconnect(m_notification);
    if (m_client) {
        for (auto it = m_handlers.cbegin(); it != m_handlers.cend(); ++it)
            m_client->handle(m_name, it.key(), this, false);
        m_client->unwant(m_name, m_subscriptions);
        m_client->release(m_name);
    }
    setConnected(false);
}

// The client went before this object, which keeps its name and subscriptions for the next one.
void QmlRemoteObject::clientGone()
{
    // The client is null by now: what it took with it is not released.
    unbind();
    emit clientChanged();
}

void QmlRemoteObject::setConnected(bool connected)
{
    if (connected == m_connected)
        return;
    m_connected = connected;
    emit connectedChanged();
}
