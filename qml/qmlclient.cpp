// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "qmlclient.h"
#include "qmlremoteobject.h"

#include <jsonrpcqt/client.h>
#include <jsonrpcqt/qmlcall.h>
#include <jsonrpcqt/remoteobject.h>
#include <jsonrpcqt/reply.h>
#include <jsonrpcnet/networksettings.h>

#include <QJSEngine>
#include <QMetaMethod>

#include <optional>
#include <utility>

using JsonRpc::Qml::plain;

namespace {
// An endpoint's map as its value; nothing, with the reason, for one that describes none.
std::optional<JsonRpc::ProcessEndpoint> processEndpoint(const QVariantMap &map, QString *error)
{
    using E = JsonRpc::ProcessEndpoint;
    // Default-constructed on purpose: its field values are the defaults kept for whatever the map
    // leaves out.
    E endpoint;
    // Turns a word into its position in the names and stores that in chosen. For "cancel" with the
    // names none, lsp, mcp, the value "lsp" stores 1. A missing key succeeds and leaves chosen at
    // the default it came with; an unlisted word, the empty one included, fails and fills error
    // with the words that are accepted.
    const auto choose
        = [&map, error](const char *key, std::initializer_list<const char *> names, int *chosen) {
              if (!map.contains(QLatin1String(key)))
                  return true;
              const QString given = map.value(QLatin1String(key)).toString();
              int index = 0;
              for (const char *name : names) {
                  if (given == QLatin1String(name)) {
                      *chosen = index;
                      return true;
                  }
                  ++index;
              }
              QStringList known;
              for (const char *name : names)
                  known.append(QLatin1String(name));
              *error = QStringLiteral("unknown %1 \"%2\" (use %3)")
                           .arg(QLatin1String(key), given, known.join(QStringLiteral(", ")));
              return false;
          };
    // "name" is accepted here although this function does not read it: addEndpoint() takes it from
    // the same map.
    static const QStringList keys { QStringLiteral("name"), QStringLiteral("program"),
        QStringLiteral("arguments"), QStringLiteral("workingDirectory"),
        QStringLiteral("environment"), QStringLiteral("framing"), QStringLiteral("cancel"),
        QStringLiteral("restart"), QStringLiteral("maxRestarts"), QStringLiteral("restartWindowMs"),
        QStringLiteral("shutdownGraceMs") };
    // Checked before anything is read, so a misspelt key is reported instead of quietly leaving a
    // default in force. The map iterates in key order, so of several unknown keys the
    // alphabetically first is named.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!keys.contains(it.key())) {
            *error = QStringLiteral("unknown key \"%1\" (use %2)")
                         .arg(it.key(), keys.join(QStringLiteral(", ")));
            return std::nullopt;
        }
    }
    endpoint.program = map.value(QStringLiteral("program")).toString();
    endpoint.arguments = map.value(QStringLiteral("arguments")).toStringList();
    endpoint.workingDirectory = map.value(QStringLiteral("workingDirectory")).toString();
    const QVariantMap environment = map.value(QStringLiteral("environment")).toMap();
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        endpoint.environment.insert(it.key(), it.value().toString());
    // Plain ints, since choose() writes through an int pointer; each starts at the endpoint's own
    // default.
    int framing = endpoint.framing;
    int cancel = endpoint.cancel;
    int restart = endpoint.restart;
    if (!choose("framing", { "newline", "content-length" }, &framing)
        || !choose("cancel", { "none", "lsp", "mcp" }, &cancel)
        || !choose("restart", { "on-failure", "always", "never" }, &restart))
        return std::nullopt;
    // These casts tie the order of the names above to the order of the enumerators: changing one
    // means changing the other.
    endpoint.framing = E::Framing(framing);
    endpoint.cancel = E::Cancel(cancel);
    endpoint.restart = E::Restart(restart);
    // The default passed to value() counts only when the key is absent. A value present that does
    // not convert to a number becomes 0.
    endpoint.maxRestarts = map.value(QStringLiteral("maxRestarts"), endpoint.maxRestarts).toInt();
    endpoint.restartWindowMs
        = map.value(QStringLiteral("restartWindowMs"), endpoint.restartWindowMs).toInt();
    endpoint.shutdownGraceMs
        = map.value(QStringLiteral("shutdownGraceMs"), endpoint.shutdownGraceMs).toInt();
    return endpoint;
}
// The settings' map as the client's settings; what it does not name keeps its default.
JsonRpc::NetworkSettings networkSettings(const QVariantMap &map)
{
    JsonRpc::NetworkSettings settings;
    // Points into the local settings, so a listed number is written straight to its field. The
    // table must not outlive this function.
    const QHash<QString, int *> numbers { { QStringLiteral("connectTimeoutMs"),
                                              &settings.connectTimeoutMs },
        { QStringLiteral("callTimeoutMs"), &settings.callTimeoutMs },
        { QStringLiteral("keepAliveMs"), &settings.keepAliveMs },
        { QStringLiteral("backoffStartMs"), &settings.backoffStartMs },
        { QStringLiteral("backoffCapMs"), &settings.backoffCapMs } };
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString &key = it.key();
        // value() gives a null pointer for a key that is not in the table, which sends it on to
        // the settings that are not plain ints.
        if (int *number = numbers.value(key)) {
            *number = it.value().toInt();
        } else if (key == QLatin1String("maxMessageBytes")) {
            settings.maxMessageBytes = it.value().toLongLong();
        } else if (key == QLatin1String("caFile")) {
            settings.caFile = it.value().toString();
        } else if (key == QLatin1String("authorization")) {
            settings.authorization = it.value().toString().toUtf8();
        } else if (key == QLatin1String("headers")) {
            const QVariantMap headers = plain(it.value()).toMap();
            for (auto header = headers.cbegin(); header != headers.cend(); ++header)
                settings.headers.append(
                    { header.key().toUtf8(), header.value().toString().toUtf8() });
        } else {
            // An unknown setting is skipped with a warning and the others still apply, whereas an
            // unknown key in a process endpoint rejects that endpoint.
            qWarning("JsonRpcClient: settings: no setting is named %s", qPrintable(key));
        }
    }
    return settings;
}
} // namespace

QmlClient::QmlClient(QObject *parent)
    : QObject(parent)
{
}

QmlClient::~QmlClient()
{
    // The client's teardown ends the calls under way and takes its objects down. No callback
    // runs into a script whose client is going, and what the RemoteObjects' handlers do
    // meanwhile meets the rest of this one still whole.
    m_closing = true;
    if (m_client)
        m_client->disconnect(this);
    // reset() clears the pointer before it deletes the client, so whatever asks for client() or
    // connectedObjects() during the teardown gets null or an empty list.
    m_client.reset();
}

void QmlClient::setEndpoints(const QVariantList &endpoints)
{
    if (endpoints == m_endpoints)
        return;
    // Before the component is complete the list is only stored, so that setting several properties
    // in a row builds one client, in componentComplete(). Afterwards each real change replaces the
    // whole client.
    m_endpoints = endpoints;
    emit endpointsChanged();
    if (m_complete)
        rebuild();
}

QStringList QmlClient::connectedObjects() const
{
    return m_client ? m_client->connectedObjects() : QStringList();
}

QObject *QmlClient::client() const
{
    return m_client.get();
}

void QmlClient::setCallTimeout(int timeoutMs)
{
    if (timeoutMs == m_callTimeout)
        return;
    // Needs no rebuild, unlike the settings: post() reads the value anew for each call, so calls
    // already under way keep the timeout they began with.
    m_callTimeout = timeoutMs;
    emit callTimeoutChanged();
}

void QmlClient::setSettings(const QVariantMap &settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    emit settingsChanged();
    if (m_complete)
        rebuild();
}

void QmlClient::componentComplete()
{
    m_complete = true;
    rebuild();
}

// Replaces the client with one made from the current settings and endpoints, then restores on it
// what m_shared records. That map outlives the clients, and so is the lasting record of objects,
// subscriptions and handlers.
void QmlClient::rebuild()
{
    // Asked before the client is replaced, as the new one can no longer tell. It decides on the
    // connectedObjectsChanged() further down, which tells listeners that the old names are gone.
    const bool hadObjects = !connectedObjects().isEmpty();
    m_client = std::make_unique<JsonRpc::Client>(networkSettings(m_settings));
    connect(m_client.get(), &JsonRpc::Client::connectedObjectsChanged, this,
        &QmlClient::connectedObjectsChanged);
    connect(m_client.get(), &JsonRpc::Client::objectConnected, this, &QmlClient::objectConnected);
    connect(
        m_client.get(), &JsonRpc::Client::objectDisconnected, this, &QmlClient::objectDisconnected);
    // An endpoint that connects clears its recorded error. This is connected after the forwarding
    // above, so slots of objectConnected() still run with the old error in place.
    connect(m_client.get(), &JsonRpc::Client::objectConnected, this,
        [this](const QString &name) { setEndpointError(name, QString()); });
    connect(m_client.get(), &JsonRpc::Client::sessionEnded, this, &QmlClient::sessionEnded);
    connect(m_client.get(), &JsonRpc::Client::endpointFailed, this,
        [this](const QString &name, const QString &reason, bool retrying) {
            // Recorded before the signal goes on, so a slot of endpointFailed() already finds the
            // reason in the errors map.
            setEndpointError(name, reason);
            emit endpointFailed(name, reason, retrying);
        });
    // The map is emptied before the signal, so slots that read it see no errors of the client
    // before.
    if (!std::exchange(m_endpointErrors, {}).isEmpty())
        emit endpointErrorsChanged();
    // The connection to the client before went with it.
    m_traffic = {};
    // Covers listeners that connected before this client existed; connectNotify() covers later
    // ones. With no listener, no message is converted to a QString.
    if (isSignalConnected(QMetaMethod::fromSignal(&QmlClient::traffic)))
        hearTraffic();
    for (const QVariant &endpoint : qAsConst(m_endpoints))
        addEndpoint(endpoint);
    // The objects in use come back on the new client, with what they are subscribed to.
    for (auto it = m_shared.begin(); it != m_shared.end(); ++it) {
        it->object = m_client->remoteObject(it.key());
        QStringList events;
        for (auto event = it->events.cbegin(); event != it->events.cend(); ++event) {
            // The values count users of an event: one wanted by three users is still subscribed
            // once.
            if (*event > 0)
                events.append(event.key());
        }
        it->object->subscribe(events);
        for (auto handled = it->handlers.cbegin(); handled != it->handlers.cend(); ++handled)
            installHandler(it.key(), handled.key());
    }
    // Started only when the endpoints, subscriptions and handlers are all in place, so none of
    // them has to catch up with a running client.
    m_client->start();
    if (hadObjects)
        emit connectedObjectsChanged();
    // Comes last, so a slot finds client() new, started and with its shared objects restored.
    emit clientReset();
}

// Adds one endpoint from the list: a map describes a process, anything else is taken as a
// specification string. One that fails is warned about and left out, and the rest of the list goes
// on.
void QmlClient::addEndpoint(const QVariant &given)
{
    // A script's object may come as itself.
    const QVariant endpoint
        = given.userType() == qMetaTypeId<QJSValue>() ? given.value<QJSValue>().toVariant() : given;
    QString error;
    if (endpoint.userType() == QMetaType::QVariantMap) {
        const QVariantMap map = endpoint.toMap();
        const QString name = map.value(QStringLiteral("name")).toString();
        const std::optional<JsonRpc::ProcessEndpoint> process = processEndpoint(map, &error);
        // Either step may fill error. The order matters too: process is dereferenced only once it
        // is known to hold a value.
        if (!process || !m_client->addEndpoint(name, *process, &error))
            qWarning("JsonRpcClient: endpoint %s: %s", qPrintable(name), qPrintable(error));
        return;
    }
    const QString spec = endpoint.toString();
    if (!m_client->addEndpoint(spec, &error))
        qWarning("JsonRpcClient: %s: %s", qPrintable(spec), qPrintable(error));
}

void QmlClient::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&QmlClient::traffic) && m_client)
        hearTraffic();
}

void QmlClient::hearTraffic()
{
    // Each new listener brings connectNotify() here. Without this check two listeners would mean
    // two connections, and every message would be emitted twice to both.
    if (m_traffic)
        return;
    m_traffic = connect(m_client.get(), &JsonRpc::Client::traffic, this,
        [this](const QString &object, bool outgoing, const QByteArray &text) {
            emit traffic(object, outgoing, QString::fromUtf8(text));
        });
}

void QmlClient::setEndpointError(const QString &name, const QString &reason)
{
    // A name without an entry reads as an empty reason, so clearing an error that was never set
    // changes nothing and emits nothing. The map thus holds only names that have a reason.
    if (m_endpointErrors.value(name).toString() == reason)
        return;
    if (reason.isEmpty())
        m_endpointErrors.remove(name);
    else
        m_endpointErrors.insert(name, reason);
    emit endpointErrorsChanged();
}

bool QmlClient::startEndpoint(const QString &name)
{
    return m_client && !m_closing && m_client->startEndpoint(name);
}

bool QmlClient::stopEndpoint(const QString &name)
{
    return m_client && !m_closing && m_client->stopEndpoint(name);
}

// Answers in one of two ways: through the callback if it is callable, returning undefined, or else
// through the promise it returns. The context bounds the callback's life: if it is destroyed
// first, the callback is not run.
QJSValue QmlClient::post(const QString &object, const QString &method, const QVariant &params,
    const QJSValue &callback, QObject *context)
{
    // Tested before the null check, because during the teardown m_client is null as well and the
    // other warning would give the wrong cause.
    if (m_closing) {
        qWarning("JsonRpcClient: call(%s, %s) while the client is being destroyed",
            qPrintable(object), qPrintable(method));
        return {};
    }
    if (!m_client) {
        qWarning("JsonRpcClient: call(%s, %s) before the component is complete", qPrintable(object),
            qPrintable(method));
        return {};
    }
    JsonRpc::Reply *reply = m_client->call(object, method, plain(params), m_callTimeout);
    // deleteLater() only queues the deletion, so the reply is still valid for the handlers
    // connected below, though they run after this one in the same emission.
    connect(reply, &JsonRpc::Reply::finished, reply, &QObject::deleteLater);
    if (!callback.isCallable())
        return JsonRpc::Qml::promiseOf(
            context, reply, [](const JsonRpc::Reply *ended) { return ended->result(); });
    connect(reply, &JsonRpc::Reply::finished, context,
        [this, reply, callback] { answer(callback, reply->outcome()); });
    return {};
}

bool QmlClient::notify(const QString &object, const QString &method, const QVariant &params)
{
    if (m_closing || !m_client)
        return false;
    return m_client->remoteObject(object)->notify(method, plain(params));
}

// Checks at the time of the answer, not of the call. The destructor cuts the client's own signals,
// but a reply's finished() is a separate connection, and this is what keeps it from reaching the
// script.
void QmlClient::answer(QJSValue callback, const JsonRpc::Result &outcome)
{
    if (!m_closing)
        JsonRpc::Qml::callBack(this, callback, outcome.result(), outcome.error(), "JsonRpcClient");
}

// Counts one more user of the name; each call needs its release(). Before the first client exists
// it returns null, and rebuild() fills in the object later, to be fetched with object().
JsonRpc::RemoteObject *QmlClient::acquire(const QString &name)
{
    Shared &shared = m_shared[name];
    ++shared.users;
    if (!shared.object && m_client)
        shared.object = m_client->remoteObject(name);
    return shared.object;
}

JsonRpc::RemoteObject *QmlClient::object(const QString &name) const
{
    // value() rather than [], so that asking about an unknown name gives null without creating an
    // entry.
    return m_shared.value(name).object;
}

void QmlClient::release(const QString &name)
{
    // With two users the first release brings the count to 1 and stops; the second brings it to 0
    // and goes on to delete the object. The erase after that also drops the name's event counts
    // and handler lists.
    const auto shared = m_shared.find(name);
    // While closing, the client takes its objects down itself.
    if (m_closing || shared == m_shared.end() || --shared->users > 0)
        return;
    // The last one of the name: its subscriptions end with it.
    delete shared->object.data();
    m_shared.erase(shared);
}

// Counts users per event, so the server is asked only when an event gets its first one. If two
// users want "tick", the first call subscribes and the second only raises the count to 2. Without
// an object the counts are kept and rebuild() subscribes from them.
void QmlClient::want(const QString &name, const QStringList &events)
{
    if (m_closing)
        return;
    Shared &shared = m_shared[name];
    QStringList first;
    for (const QString &event : events) {
        if (shared.events[event]++ == 0)
            first.append(event);
    }
    if (shared.object && !first.isEmpty())
        shared.object->subscribe(first);
}

void QmlClient::unwant(const QString &name, const QStringList &events)
{
    const auto shared = m_shared.find(name);
    if (m_closing || shared == m_shared.end())
        return;
    QStringList last;
    for (const QString &event : events) {
        const auto count = shared->events.find(event);
        // Mirrors want(): from a count of 2, the first call leaves 1 and the second unsubscribes.
        // Events that were not counted are ignored, so the count cannot go below zero.
        if (count != shared->events.end() && --*count == 0) {
            shared->events.erase(count);
            last.append(event);
        }
    }
    if (shared->object && !last.isEmpty())
        shared->object->unsubscribe(last);
}

void QmlClient::handle(
    const QString &name, const QString &method, QmlRemoteObject *owner, bool handled)
{
    if (m_closing)
        return;
    Shared &shared = m_shared[name];
    QList<QmlRemoteObject *> &owners = shared.handlers[method];
    // Removed first in either case, so an owner is listed at most once, and one that registers
    // again moves to the end, where it becomes the one that answers.
    owners.removeAll(owner);
    if (handled)
        owners.append(owner);
    // Only the first owner to come and the last to go touch the object. A second owner makes the
    // size 2, and one of two leaving makes it 1 when 0 is looked for, so neither changes the
    // installed handler.
    if (owners.size() == (handled ? 1 : 0) && shared.object) {
        if (handled)
            installHandler(name, method);
        else
            shared.object->removeRequestHandler(method);
    }
    // An empty list left behind would make rebuild() install a handler for a method nobody
    // handles. The owners reference is invalid after this.
    if (owners.isEmpty())
        shared.handlers.remove(method);
}

void QmlClient::installHandler(const QString &name, const QString &method)
{
    // The client owns the object, and the handler with it: it never runs after this client.
    m_shared[name].object->setRequestHandler(
        method, [this, name, method](const JsonRpc::ServerRequest &request) {
            // Looked up for each request, so a change of owners needs no new handler. The list is
            // a copy, which stays intact if the owner's answer leads back into handle(). The owner
            // registered last answers; with none left, the caller gets JSON-RPC's standard "Method
            // not found" error.
            const QList<QmlRemoteObject *> owners = m_shared.value(name).handlers.value(method);
            if (m_closing || owners.isEmpty())
                request.respondError(-32601, QStringLiteral("Method not found"));
            else
                owners.last()->answer(request);
        });
}
