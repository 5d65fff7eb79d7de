// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include <jsonrpcqt/client.h>
#include <jsonrpcqt/remoteobject.h>

#include <jsonrpcobject.h>
#include <requesttext_p.h>

#include <jsonrpcnet/networkpeer.h>

#include <QEventLoop>
#include <QJsonValue>

namespace JsonRpc {

// The client becomes the QObject parent, so deleting the client deletes this object too. The
// connection state is read from the proxy at once, as its signal tells only of what happens after
// the connect below; setConnected() then keeps the copy current.
RemoteObject::RemoteObject(const QString &name, JsonRpcObject *proxy, Client *client)
    : QObject(client)
    , m_name(name)
    , m_client(client)
    , m_proxy(proxy)
    , m_connected(proxy->isConnected())
{
    connect(proxy, &JsonRpcObject::connected, this, &RemoteObject::setConnected);
}

// Handlers are withdrawn first, through the client's peer, so the peer must still be usable when
// this runs.
RemoteObject::~RemoteObject()
{
    announceHandlers(false);
    // Its proxy goes with it, and says its last "unsubscribe".
    delete m_proxy.data();
}

Reply *RemoteObject::call(const QString &method, const QVariant &params, int timeoutMs)
{
    return m_client->call(m_name, method, params, timeoutMs);
}

Result RemoteObject::callAndWait(const QString &method, const QVariant &params, int timeoutMs)
{
    return m_client->callAndWait(m_name, method, params, timeoutMs);
}

void RemoteObject::start(Reply *reply, const QVariant &params, int timeoutMs)
{
    m_client->start(reply, params, timeoutMs);
}

// Runs a nested event loop until the reply finishes or is destroyed. False means that the reply
// was deleted meanwhile, and the caller must not touch it.
bool RemoteObject::wait(Reply *reply)
{
    const QPointer<Reply> watched = reply;
    // A reply that has finished already would not wake the loop, which would then run on.
    if (!reply->isFinished()) {
        QEventLoop loop;
        connect(reply, &Reply::finished, &loop, &QEventLoop::quit);
        // A slot run meanwhile may delete the client, and the reply with it.
        connect(reply, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !watched.isNull();
}

Error RemoteObject::clientGone()
{
    return Error(Error::LinkLost, QStringLiteral("the client went away during the call"));
}

// Only names that are new are passed on, each once: with "a" subscribed, a list of "a", "b", "b"
// sends just "b".
void RemoteObject::subscribe(const QStringList &events)
{
    QStringList added;
    for (const QString &event : events) {
        if (!m_subscriptions.contains(event) && !added.contains(event))
            added.append(event);
    }
    if (added.isEmpty() || !m_proxy)
        return;
    // Recorded before the signal, so that a slot finds the new names in the list.
    m_subscriptions += added;
    m_proxy->subscribe(added);
    emit subscriptionsChanged();
}

void RemoteObject::unsubscribe(const QStringList &events)
{
    QStringList removed;
    for (const QString &event : events) {
        // A name repeated in events has no entry left the second time, so it is sent once.
        if (m_subscriptions.removeAll(event) > 0)
            removed.append(event);
    }
    if (removed.isEmpty() || !m_proxy)
        return;
    m_proxy->unsubscribe(removed);
    emit subscriptionsChanged();
}

// Invalid params stand for none and are let through; a valid value that is no structure, such as a
// lone number, is refused before it reaches the peer.
bool RemoteObject::notify(const QString &method, const QVariant &params)
{
    if (params.isValid() && !JsonRpcText::isStructure(params)) {
        qWarning("JsonRpc::RemoteObject %s: notify(%s): params must be an array or an object",
            qPrintable(m_name), qPrintable(method));
        return false;
    }
    return m_client->m_peer->notify(
        m_client->m_peer->objectId(m_name), JsonRpcText::notification(method, params));
}

void RemoteObject::setRequestHandler(
    const QString &method, std::function<QVariant(const QVariant &params)> handler)
{
    // Tested before wrapping: the lambda below makes a non-empty function even around an empty
    // handler, which would then throw when called.
    if (!handler) {
        removeRequestHandler(method);
        return;
    }
    setRequestHandler(method, [handler = std::move(handler)](const ServerRequest &request) {
        request.respond(handler(request.params()));
    });
}

void RemoteObject::setRequestHandler(
    const QString &method, std::function<void(const ServerRequest &request)> handler)
{
    // With no context, the handler stays until it is replaced or removed.
    setRequestHandler(method, nullptr, std::move(handler));
}

void RemoteObject::setRequestHandler(const QString &method, const QObject *context,
    std::function<QVariant(const QVariant &params)> handler)
{
    if (!handler) {
        removeRequestHandler(method);
        return;
    }
    // The lambda takes a ServerRequest, which selects the overload that stores the handler; what
    // the wrapped function returns becomes the answer.
    setRequestHandler(
        method, context, [handler = std::move(handler)](const ServerRequest &request) {
            request.respond(handler(request.params()));
        });
}

void RemoteObject::setRequestHandler(const QString &method, const QObject *context,
    std::function<void(const ServerRequest &request)> handler)
{
    // Drops the old handler's context connection as well. That goes by method name alone, so the
    // old context's end would otherwise remove the new handler.
    removeRequestHandler(method);
    if (!handler)
        return;
    Handled handled { std::move(handler), {} };
    if (context)
        handled.contextGone = connect(
            context, &QObject::destroyed, this, [this, method] { removeRequestHandler(method); });
    m_handlers.insert(method, std::move(handled));
    m_client->m_peer->setRequestHandled(m_client->m_peer->objectId(m_name), method, true);
}

void RemoteObject::removeRequestHandler(const QString &method)
{
    const auto found = m_handlers.find(method);
    if (found == m_handlers.end())
        return;
    QObject::disconnect(found->contextGone);
    m_handlers.erase(found);
    m_client->m_peer->setRequestHandled(m_client->m_peer->objectId(m_name), method, false);
}

// The default handler is announced under QString() in place of a method name; an empty function
// withdraws it.
void RemoteObject::setDefaultRequestHandler(
    std::function<void(const ServerRequest &request)> handler)
{
    m_defaultHandler = std::move(handler);
    m_client->m_peer->setRequestHandled(
        m_client->m_peer->objectId(m_name), QString(), bool(m_defaultHandler));
}

// A method's own handler wins over the default. The result is empty when neither is set, so test
// it before calling.
RemoteObject::Handler RemoteObject::handlerOf(const QString &method) const
{
    const auto found = m_handlers.constFind(method);
    return found != m_handlers.cend() ? found->handler : m_defaultHandler;
}

QList<Reply *> RemoteObject::callBatch(const QVariantList &calls, int timeoutMs)
{
    return m_client->callBatch(m_name, calls, timeoutMs);
}

// Tells the peer only; the stored handlers stay as they are.
void RemoteObject::announceHandlers(bool handled) const
{
    const quint32 objectId = m_client->m_peer->objectId(m_name);
    for (auto it = m_handlers.cbegin(); it != m_handlers.cend(); ++it)
        m_client->m_peer->setRequestHandled(objectId, it.key(), handled);
    if (m_defaultHandler)
        m_client->m_peer->setRequestHandled(objectId, QString(), handled);
}

void RemoteObject::setConnected(bool connected)
{
    if (connected == m_connected)
        return;
    // Stored before the client and the signal's receivers are told, so that they read the new
    // state.
    m_connected = connected;
    // The plugin tells the proxies before its own signal, which the client's list of connected
    // objects follows: a slot calling from here finds its object in it.
    m_client->updateConnected();
    emit connectedChanged(connected);
}

} // namespace JsonRpc
