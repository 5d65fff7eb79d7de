// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "qmlremoteobject.h"

#include "qmlserverrequest.h"

#include <jsonrpcqt/remoteobject.h>

#include <QJSEngine>

// Ties a QML element to the object its client shares among all users of one name. bind takes
// effect once the component is complete and both client and name are set: it acquires the name,
// counts the subscriptions and calls follow, which connects to the shared object and runs again
// after each client reset. unbind undoes this, and must run before the client or name changes.
// Request handlers stay in m_handlers, so they can be installed again on each new shared object.
QmlRemoteObject::QmlRemoteObject(QObject *parent)
    : QObject(parent)
{
}

QmlRemoteObject::~QmlRemoteObject()
{
    unbind();
}

void QmlRemoteObject::setClient(QmlClient *client)
{
    if (client == m_client)
        return;
    // unwant and release must reach the old client, so this comes before the assignment.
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
    if (m_bound && m_client) {
        // unwant needs the very list that want counted, so the exchange happens before
        // m_subscriptions changes. If nobody else uses them, going from [a, b] to [b, c]
        // unsubscribes a and b, then subscribes b and c.
        m_client->unwant(m_name, m_subscriptions);
        m_client->want(m_name, events);
    }
    m_subscriptions = events;
    emit subscriptionsChanged();
}

void QmlRemoteObject::call(const QString &method, const QVariant &params, const QJSValue &callback)
{
    if (!m_client) {
        qWarning(
            "RemoteObject %s: call(%s) without a client", qPrintable(m_name), qPrintable(method));
        return;
    }
    m_client->call(this, m_name, method, params, callback);
}

bool QmlRemoteObject::notify(const QString &method, const QVariant &params)
{
    return m_bound && m_client && m_client->notify(m_name, method, params);
}

void QmlRemoteObject::setRequestHandler(const QString &method, const QJSValue &handler)
{
    // A value that is not callable removes the handler. If this element had none, it stops there,
    // leaving alone a handler that another element of the same name may have installed on the
    // shared object.
    if (handler.isCallable())
        m_handlers.insert(method, handler);
    else if (m_handlers.remove(method) == 0)
        return;
    handle(method, handler.isCallable());
}

// Installs or removes this object's handler for the method on the shared object.
void QmlRemoteObject::handle(const QString &method, bool handled)
{
    // While there is no shared object the handler is merely kept in m_handlers, and follow
    // installs it later.
    JsonRpc::RemoteObject *object = m_bound && m_client ? m_client->object(m_name) : nullptr;
    if (!object)
        return;
    if (!handled) {
        object->removeRequestHandler(method);
        return;
    }
    // The shared object can outlive this element, so the lambda holds a guarded pointer. It looks
    // the handler up at each request.
    const QPointer<QmlRemoteObject> self(this);
    object->setRequestHandler(method, [self, method](const JsonRpc::ServerRequest &request) {
        QJSEngine *engine = self ? qjsEngine(self) : nullptr;
        const QJSValue handler = self ? self->m_handlers.value(method) : QJSValue();
        if (!engine || !handler.isCallable()) {
            request.respondError(-32601, QStringLiteral("Method not found"));
            return;
        }
        // A handler that takes the request as well answers through it, when it can.
        const bool later = handler.property(QStringLiteral("length")).toInt() >= 2;
        QJSValueList arguments { engine->toScriptValue(request.params()) };
        if (later)
            arguments.append(engine->newQObject(new QmlServerRequest(request)));
        const QJSValue value = QJSValue(handler).call(arguments);
        // A script error is answered in either form. Otherwise function(params) has length 1 and
        // its return value is the response, while function(params, request) has length 2 and its
        // return value is ignored.
        if (value.isError())
            request.respondError(-32603, value.toString());
        else if (!later)
            request.respond(value.toVariant());
    });
}

void QmlRemoteObject::componentComplete()
{
    m_complete = true;
    bind();
}

void QmlRemoteObject::bind()
{
    // Both setters and componentComplete try to bind, so whichever supplies the last missing part
    // succeeds.
    if (!m_complete || !m_client || m_name.isEmpty())
        return;
    m_bound = true;
    // Acquired before want, so that an existing client has the object ready and the events are
    // subscribed at once.
    m_client->acquire(m_name);
    m_client->want(m_name, m_subscriptions);
    m_reset = connect(m_client, &QmlClient::clientReset, this, &QmlRemoteObject::follow);
    m_gone = connect(m_client, &QObject::destroyed, this, &QmlRemoteObject::clientGone);
    follow();
}

// Connects to the shared object, which a new client replaces.
void QmlRemoteObject::follow()
{
    // This runs more than once per binding, so the earlier connections go first; two to one object
    // would deliver every notification twice.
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
    for (auto it = m_handlers.cbegin(); it != m_handlers.cend(); ++it)
        handle(it.key(), true);
    // The object may have been connected before the signal was, so its present state is read once.
    setConnected(object->isConnected());
}

void QmlRemoteObject::unbind()
{
    if (!m_bound)
        return;
    // Must precede clearing m_bound, since handle finds the shared object only while that is set.
    for (auto it = m_handlers.cbegin(); it != m_handlers.cend(); ++it)
        handle(it.key(), false);
    m_bound = false;
    QObject::disconnect(m_reset);
    QObject::disconnect(m_gone);
    QObject::disconnect(m_connectedChanged);
    QObject::disconnect(m_notification);
    if (m_client) {
        // unwant comes first because the last release erases the entry that holds the event
        // counts.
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
    // follow and unbind also call this, often with the state unchanged, and QML should hear only
    // of real changes.
    if (connected == m_connected)
        return;
    m_connected = connected;
    emit connectedChanged();
}
