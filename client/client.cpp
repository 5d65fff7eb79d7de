// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "futurecancels_p.h"

#include <jsonrpcqt/client.h>
#include <jsonrpcqt/remoteobject.h>
#include <jsonrpcqt/reply.h>

#include <failurelog.h>
#include <jsonrpcclientplugin.h>
#include <jsonrpcobject.h>
#include <requesttext_p.h>

#include <hostcommands/hostconnection.h>
#include <jsonrpcnet/networkpeer.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace JsonRpc {

namespace {
// These names are turned away by refusal(), which call(), callAndWait() and callBatch() all go
// through. The match is exact, case included.
bool isSubscription(const QString &method)
{
    return method == QLatin1String("subscribe") || method == QLatin1String("unsubscribe")
        || method == QLatin1String("unsubscribeAll");
}

Error notConnected(const QString &object, const QStringList &connected)
{
    // The words the plugin's failure log uses.
    return Error(
        Error::NotConnected, object + QStringLiteral(" is ") + FailureLog::notConnected(connected));
}

// JSON has no NaN nor infinity: written, they would be null, a value the caller never gave.
bool holdsNonFinite(const QVariant &value)
{
    // Lists and maps are searched to any depth: for { "a": [1, NaN] } the map case calls itself
    // for the list, the list case for the double, and true comes back up at the first one found.
    switch (value.userType()) {
    case QMetaType::Double:
        return !qIsFinite(value.toDouble());
    case QMetaType::Float:
        return !qIsFinite(value.toFloat());
    case QMetaType::QVariantList:
        for (const QVariant &each : value.toList()) {
            if (holdsNonFinite(each))
                return true;
        }
        return false;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (holdsNonFinite(it.value()))
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// A call waiting for its object's connection when the client or its endpoint is stopped.
Error linkLost()
{
    return Error(Error::LinkLost, QStringLiteral("the link was lost during the call"));
}

// The far side refuses a call only for an endpoint that is not up: one whose going is on its
// way to the plugin still, or one that stopped trying.
Error goneMeanwhile(
    const QString &object, const QString &why = QStringLiteral("its connection has just gone"))
{
    // arg() applies to the literal alone, before the name is put in front, so a "%1" in an
    // object's name is left as it is.
    return Error(Error::NotConnected, object + QStringLiteral(" is not connected (%1)").arg(why));
}
} // namespace

Client::Client(QObject *parent)
    : Client(JsonRpc::NetworkSettings(), parent)
{
}

// The peer takes the connection's pointer, so m_connection has to be declared, and thereby made,
// before m_peer.
Client::Client(const JsonRpc::NetworkSettings &settings, QObject *parent)
    : QObject(parent)
    , m_connection(std::make_unique<HostConnection>())
    , m_peer(std::make_unique<NetworkPeer>(m_connection.get(), settings))
    , m_plugin(std::make_unique<JsonRpcClientPlugin>())
    , m_callTimeoutMs(settings.callTimeoutMs)
{
    // The due times in m_waiting are read off this clock, so it has to run before the first call.
    m_clock.start();
    connect(m_plugin.get(), &JsonRpcClientPlugin::rpcObjectConnected, this,
        [this](const QString &name) {
            // The order matters: send() looks in m_connected, so with a stale list sendWaiting()
            // would queue its calls again or refuse them. Calls made by slots of objectConnected()
            // go out ahead of those that waited.
            updateConnected();
            emit objectConnected(name);
            sendWaiting(name);
        });
    connect(m_plugin.get(), &JsonRpcClientPlugin::rpcObjectDisonnected, this,
        [this](const QString &name) {
            // What its server asked is asked of nobody now.
            cancelServerRequests(m_peer->objectId(name), QJsonValue());
            updateConnected();
            emit objectDisconnected(name);
        });
    // Bound only after the two connections above, so that whatever the plugin announces from here
    // on is heard.
    m_plugin->setConnection(m_connection.get());
    connect(m_peer.get(), &NetworkPeer::notified, this,
        [this](quint32 objectId, const QJsonObject &notification) {
            // The server gives up a request of its own.
            const QString method = notification.value(QStringLiteral("method")).toString();
            // The two ways a server withdraws a request name it differently: "$/cancelRequest" has
            // it in "id", "notifications/cancelled" in "requestId". Either is still passed on
            // below as a notification.
            const QJsonObject params = notification.value(QStringLiteral("params")).toObject();
            if (method == QLatin1String("$/cancelRequest"))
                cancelServerRequests(objectId, params.value(QStringLiteral("id")));
            else if (method == QLatin1String("notifications/cancelled"))
                cancelServerRequests(objectId, params.value(QStringLiteral("requestId")));
            if (RemoteObject *object = objectOf(objectId)) {
                // The params already made as variants are preferred, and the JSON is converted
                // only when there are none. The map is kept in a local because the iterator points
                // into it.
                const QVariantMap made = m_peer->answerVariants();
                const auto params = made.constFind(QStringLiteral("params"));
                emit object->notification(method,
                    params != made.cend()
                        ? *params
                        : notification.value(QStringLiteral("params")).toVariant());
            }
        });
    connect(m_peer.get(), &NetworkPeer::sessionEnded, this, [this](quint32 objectId) {
        const QString name = m_peer->objectName(objectId);
        if (!name.isEmpty())
            emit sessionEnded(name);
    });
    connect(m_peer.get(), &NetworkPeer::endpointFailed, this,
        [this](quint32 objectId, const QString &reason, bool retrying) {
            const QString name = m_peer->objectName(objectId);
            if (name.isEmpty())
                return;
            emit endpointFailed(name, reason, retrying);
            // While the endpoint is retried its calls stay in m_waiting. Once it is given up on
            // nothing would send them, and one without a time limit would wait for good, so they
            // end here with the reason.
            if (!retrying)
                sendWaiting(name, goneMeanwhile(name, reason));
        });
    connect(m_peer.get(), &NetworkPeer::callAnswered, this,
        [this](quint32 objectId, qint64 id, const QJsonObject &answer, CallFailure failure) {
            // A call that no reply follows any more is not in m_calls: value() gives null and its
            // answer is dropped.
            if (Reply *reply = m_calls.value({ objectId, id }))
                reply->take(answer, failure, m_peer->answerVariants(), m_peer->answerRead());
        });
    connect(m_peer.get(), &NetworkPeer::requested, this,
        [this](quint32 objectId, const QJsonObject &request, int connection) {
            const ServerRequest asked(m_peer.get(), objectId, connection, request);
            // Tracked before the handler runs, because a handler may keep the request and answer
            // later, and a cancellation must find it until then.
            track(objectId, asked);
            RemoteObject *object = objectOf(objectId);
            const RemoteObject::Handler handler
                = object ? object->handlerOf(asked.method()) : RemoteObject::Handler();
            // An object that remoteObject() never made and a method without a handler come to the
            // same: the server gets JSON-RPC's "Method not found" instead of waiting for an
            // answer.
            if (!handler) {
                asked.respondError(-32601, QStringLiteral("Method not found"));
                return;
            }
            // An exception must not cross the event loop: it is the handler's failure to answer.
            try {
                handler(asked);
            } catch (const std::exception &thrown) {
                asked.respondError(-32603,
                    QStringLiteral("Internal error: ") + QString::fromLocal8Bit(thrown.what()));
            } catch (...) {
                asked.respondError(-32603, QStringLiteral("Internal error"));
            }
        });
}

Client::~Client()
{
    // The calls under way end first, while all of the client is there for their slots; a call
    // made from those is refused.
    m_closing = true;
    // The keys are copied first, since sendWaiting() takes entries out of m_waiting.
    const QStringList waitingFor = m_waiting.keys();
    for (const QString &name : waitingFor)
        sendWaiting(name, RemoteObject::clientGone());
    // The first entry is looked up anew each round, because ending a reply changes m_calls and
    // runs slots. The loop comes to its end only if end() takes the reply out through unfollow().
    while (!m_calls.isEmpty())
        m_calls.cbegin().value()->end({}, RemoteObject::clientGone());
    // So do replies of no call under way (one whose failure is on its way): what awaits them
    // hears that the client went.
    QList<QPointer<Reply>> left; // a slot may delete one
    for (Reply *reply : findChildren<Reply *>(QString(), Qt::FindDirectChildrenOnly))
        left.append(reply);
    for (const QPointer<Reply> &reply : qAsConst(left)) {
        if (reply)
            reply->end({}, RemoteObject::clientGone());
    }
    // Replies still there are deleted as children by ~QObject, after m_futureCancels has gone, so
    // their watched flag has to be cleared while both sides exist.
    if (m_futureCancels)
        m_futureCancels->release();
    // The queued call of runWhenGone() would never reach a destroyed client, so what is left in
    // m_gone runs now.
    runGone();
    // The objects and their proxies, then the plugin, while the connection it is bound to is
    // there.
    qDeleteAll(std::exchange(m_objects, {}));
    // Reset here and not left to the members' own destruction: the connections made in the
    // constructor still hold, and their lambdas use m_connected, m_objects and m_calls, which
    // would otherwise be destroyed before the plugin and the peer.
    m_plugin.reset();
    m_peer.reset();
}

void Client::runWhenGone(std::shared_ptr<Detail::EndHooks> list)
{
    // Only the list that finds m_gone empty queues a run; those added before it comes share it,
    // since runGone() takes them all.
    const bool first = m_gone.empty();
    m_gone.push_back(std::move(list));
    // A client that goes runs them itself.
    if (first && !m_closing)
        QMetaObject::invokeMethod(
            this, [this] { runGone(); }, Qt::QueuedConnection);
}

void Client::runGone()
{
    // Taken out before running, so that a hook that deletes another reply adds to a fresh vector
    // and not to the one being walked.
    for (const std::shared_ptr<Detail::EndHooks> &list : std::exchange(m_gone, {}))
        Reply::runEndHooks(list, true);
}

bool Client::addEndpoint(const QString &spec, QString *error)
{
    if (!m_peer->addEndpoint(spec, error))
        return false;
    // Its remote object may be there already, with handlers.
    if (RemoteObject *object = m_objects.value(spec.section(QLatin1Char('='), 0, 0)))
        object->announceHandlers(true);
    return true;
}

bool Client::addEndpoint(const QString &name, const ProcessEndpoint &process, QString *error)
{
    if (!m_peer->addEndpoint(name, process, error))
        return false;
    if (RemoteObject *object = m_objects.value(name))
        object->announceHandlers(true);
    return true;
}

void Client::start()
{
    m_peer->start();
}

void Client::stop()
{
    m_peer->stop();
    // Waiting calls were never handed to the peer and stand only in m_waiting, so stopping the
    // peer cannot end them.
    const QStringList waitingFor = m_waiting.keys();
    for (const QString &name : waitingFor)
        sendWaiting(name, linkLost());
}

void Client::sendWaiting(const QString &name, const Error &refused)
{
    // Taken out of the map first: send() may queue a call again under the same name, and that must
    // go to a new list, not to the one being walked.
    const QList<Waiting> waiting = m_waiting.take(name);
    const QPointer<Client> alive(this);
    for (const Waiting &call : waiting) {
        // Deleted, cancelled or timed out meanwhile; or the client, by a slot.
        if (!alive)
            return;
        if (!call.reply || call.reply->isFinished())
            continue;
        // What is left of the call's own time: due at 5000 with the clock at 3200 leaves 1800 ms.
        // An overdue call gets 0, because a negative value would make send() start the default
        // time afresh. A call without a due time passes -1 and so meets the same unlimited default
        // again.
        const int left = call.due > 0 ? int(qMax<qint64>(call.due - m_clock.elapsed(), 0)) : -1;
        // Ended now rather than from the event loop: the client may be going.
        if (const Error error = refused ? refused : send(call.reply, call.params, left))
            call.reply->end({}, error);
    }
}

void Client::connectNotify(const QMetaMethod &signal)
{
    // m_traffic is true while its connection holds, so one connection serves however many
    // listeners there are.
    if (signal != QMetaMethod::fromSignal(&Client::traffic) || m_traffic)
        return;
    m_traffic = connect(m_peer.get(), &NetworkPeer::traffic, this,
        [this](quint32 objectId, bool outgoing, const QByteArray &text) {
            // Let go of with the first text nobody hears: disconnectNotify() may not ask, under
            // the lock it is called with.
            static const QMetaMethod own = QMetaMethod::fromSignal(&Client::traffic);
            if (!isSignalConnected(own)) {
                // m_traffic is left empty, which reads as false, so the next listener makes
                // connectNotify() connect again.
                QObject::disconnect(std::exchange(m_traffic, {}));
                return;
            }
            emit traffic(m_peer->objectName(objectId), outgoing, text);
        });
}

bool Client::startEndpoint(const QString &name)
{
    return m_peer->startEndpoint(name);
}

bool Client::stopEndpoint(const QString &name)
{
    if (!m_peer->stopEndpoint(name))
        return false;
    sendWaiting(name, linkLost());
    return true;
}

bool Client::removeEndpoint(const QString &name)
{
    if (!m_peer->removeEndpoint(name))
        return false;
    // Waiting calls are kept by name and not by object id, so they are still found once the
    // endpoint is forgotten.
    sendWaiting(name, linkLost());
    return true;
}

QString Client::endpointError(const QString &name) const
{
    return m_peer->endpointError(name);
}

bool Client::isEndpointRunning(const QString &name) const
{
    return m_peer->isEndpointRunning(name);
}

bool Client::waitForConnected(const QString &name, int timeoutMs)
{
    if (m_connected.contains(name))
        return true;
    // Object id 0 means that no endpoint has the name. Waiting would then only use up the
    // time-out.
    if (m_peer->objectId(name) == 0) {
        qWarning(
            "JsonRpc::Client: waitForConnected(%s): no endpoint has that name", qPrintable(name));
        return false;
    }
    const QPointer<Client> alive(this);
    QEventLoop loop;
    // The loop is the receiver of these connections, so they go with it on return and the
    // references they capture never outlive their locals.
    connect(this, &Client::objectConnected, &loop, [&loop, &name](const QString &which) {
        if (which == name)
            loop.quit();
    });
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    // A negative time-out counts as 0 here, unlike in call(), where it stands for the default: the
    // loop still runs once through the events that are ready.
    QTimer::singleShot(qMax(timeoutMs, 0), &loop, &QEventLoop::quit);
    loop.exec();
    // The state is read anew instead of noting what ended the loop: an object that connected and
    // went again gives false. The pointer is tested first, since m_connected went with a deleted
    // client.
    return alive && m_connected.contains(name);
}

Error Client::refusal(const QString &method, const QVariant &params) const
{
    if (m_closing)
        return Error(Error::Refused, QStringLiteral("the client is being destroyed"));
    // An invalid variant means no params and passes. Anything else has to be an array or an
    // object, the two forms JSON-RPC allows.
    if (params.isValid() && !JsonRpcText::isStructure(params))
        return Error(Error::InvalidParams,
            QStringLiteral("params must be an array or an object, not %1")
                .arg(QString::fromLatin1(params.typeName())));
    if (holdsNonFinite(params))
        return Error(Error::InvalidParams,
            QStringLiteral("params hold NaN or an infinity, which JSON has no number for"));
    if (isSubscription(method))
        return Error(Error::Refused,
            QStringLiteral("%1 goes through RemoteObject::subscribe() and unsubscribe()")
                .arg(method));
    return {};
}

Reply *Client::call(
    const QString &object, const QString &method, const QVariant &params, int timeoutMs)
{
    auto *reply = new Reply(object, method, this);
    start(reply, params, timeoutMs);
    return reply;
}

void Client::start(Reply *reply, const QVariant &params, int timeoutMs)
{
    // fail() ends the reply from the event loop, so the caller, who has the reply only once call()
    // returns, can still connect to its end.
    if (const Error refused = send(reply, params, timeoutMs))
        reply->fail(refused);
}

// No error means that the call is sent or queued, not that it succeeded. On an error the reply is
// left untouched, and each caller decides how it ends: start() fails it later, sendWaiting() ends
// it now, callAndWait() deletes it.
Error Client::send(Reply *reply, const QVariant &params, int timeoutMs)
{
    const QString &method = reply->method();
    if (const Error refused = refusal(method, params))
        return refused;
    const QString &object = reply->remoteObject();
    if (!m_connected.contains(object)) {
        // One that is on its way waits for it, within the call's own time.
        if (!m_peer->isStarted() || !m_peer->isEndpointRunning(object))
            return notConnected(object, m_connected);
        // Zero is a real limit here; only a negative value falls back on the settings, and if
        // theirs is negative too the call has no limit.
        const int timeout = timeoutMs >= 0 ? timeoutMs : m_callTimeoutMs;
        reply->waitFor(timeout);
        // With the clock at 2000 and a time-out of 300000 the call is due at 302000. The time
        // spent waiting thus counts, and sendWaiting() passes on only the rest.
        m_waiting[object].append({ reply, params, timeout >= 0 ? m_clock.elapsed() + timeout : 0 });
        return {};
    }
    // Written as the plugin writes its requests, but with integers past 2^53 exact, and with
    // the id the far side gives it.
    const quint32 objectId = m_peer->objectId(object);
    // The id is known only inside call(), so the text is made by a callback. It captures locals by
    // reference and therefore has to run before call() returns.
    const qint64 id = m_peer->call(
        objectId,
        [&](qint64 id) {
            return JsonRpcText::request(id, method, params, JsonRpcText::Integers::Exact);
        },
        reply->resultReader());
    // Id 0 means that the peer refused the call although m_connected still lists the object.
    if (id == 0)
        return goneMeanwhile(object);
    reply->follow(objectId, id, timeoutMs);
    return {};
}

Result Client::callAndWait(
    const QString &object, const QString &method, const QVariant &params, int timeoutMs)
{
    auto *reply = new Reply(object, method, this);
    // send() is used directly, not start(), so a refusal is returned at once without entering an
    // event loop.
    if (const Error refused = send(reply, params, timeoutMs)) {
        delete reply;
        return Result({}, refused);
    }
    // A failed wait means that a slot destroyed the client. The reply was its child and went with
    // it, so neither the reply nor any member may be touched here.
    if (!RemoteObject::wait(reply))
        return Result({}, RemoteObject::clientGone());
    // The outcome is copied out before the reply that holds it is deleted.
    const Result outcome = reply->outcome();
    delete reply;
    return outcome;
}

RemoteObject *Client::remoteObject(const QString &name)
{
    // A new name gets a null entry, filled in below through this reference. Nothing in between may
    // insert into m_objects, since a rehash would leave the reference dangling.
    RemoteObject *&object = m_objects[name];
    if (!object) {
        object
            = new RemoteObject(name, static_cast<JsonRpcObject *>(m_plugin->getObject(name)), this);
        // If someone deletes the object, its entry goes and the next use of the name makes
        // another. In the destructor the map has been emptied beforehand, so this finds nothing to
        // remove.
        connect(object, &QObject::destroyed, this, [this, name] { m_objects.remove(name); });
    }
    return object;
}

QObject *Client::plugin() const
{
    return m_plugin.get();
}

void Client::follow(Reply *reply)
{
    reply->m_followed = true;
    // The key is made from the reply's own ids, so they must be set before this and stay unchanged
    // until unfollow() builds the same key.
    m_calls.insert({ reply->m_objectId, reply->m_id }, reply);
}

void Client::unfollow(Reply *reply)
{
    m_calls.remove({ reply->m_objectId, reply->m_id });
    reply->m_followed = false;
}

QList<Reply *> Client::callBatch(const QString &object, const QVariantList &calls, int timeoutMs)
{
    // replies has one entry for each call, in the caller's order, while sent and sending hold,
    // index for index, only those that can go. If the second of three calls has no method, sending
    // has two entries and its index 1 is the third call.
    QList<Reply *> replies;
    QList<std::pair<QString, QVariant>> sent;
    QList<Reply *> sending;
    const quint32 objectId = m_peer->objectId(object);
    // Read once for the whole batch. Unlike send(), a batch does not wait for a connecting
    // endpoint: its calls fail.
    const bool connected = m_connected.contains(object);
    for (const QVariant &each : calls) {
        // An entry that is no map becomes an empty one, so it fails below for want of a method and
        // the rest of the batch still goes.
        const QVariantMap call = each.toMap();
        const QString method = call.value(QStringLiteral("method")).toString();
        const QVariant params = call.value(QStringLiteral("params"));
        auto *reply = new Reply(object, method, this);
        replies.append(reply);
        const Error refused = method.isEmpty()
            ? Error(Error::InvalidParams, QStringLiteral("a call of a batch needs a method"))
            : refusal(method, params);
        if (refused)
            reply->fail(refused);
        else if (!connected)
            reply->fail(notConnected(object, m_connected));
        else {
            sent.append({ method, params });
            sending.append(reply);
        }
    }
    const QList<qint64> ids
        = m_peer->callBatch(objectId, int(sent.size()), [&sent](int index, qint64 id) {
              return JsonRpcText::request(
                  id, sent.at(index).first, sent.at(index).second, JsonRpcText::Integers::Exact);
          });
    for (int i = 0; i < sending.size(); ++i) {
        Reply *reply = sending.at(i);
        // Ids are matched to replies by index, so a count that differs means that the batch was
        // not taken, and every reply meant for it fails.
        if (ids.size() != sending.size()) {
            reply->fail(goneMeanwhile(object));
            continue;
        }
        reply->follow(objectId, ids.at(i), timeoutMs);
    }
    return replies;
}

namespace {
QByteArray idKey(const QJsonValue &id)
{
    // A JSON document has an array or object at its top, hence the wrapping. The text keeps types
    // apart: the number 7 gives [7], the string "7" gives ["7"].
    return QJsonDocument(QJsonArray { id }).toJson(QJsonDocument::Compact);
}
} // namespace

void Client::track(quint32 objectId, const ServerRequest &request)
{
    // Those answered or gone are swept out now and then, not one by one: each time the map has
    // doubled since.
    if (m_serverRequests.size() >= m_sweepAt) {
        for (auto it = m_serverRequests.begin(); it != m_serverRequests.end();)
            it = ServerRequest::isPending(*it) ? std::next(it) : m_serverRequests.erase(it);
        // With 100 requests still pending the next sweep comes at 200 entries; with 10 it comes at
        // 64, so a small map is not swept over and over.
        m_sweepAt = qMax<qsizetype>(64, 2 * m_serverRequests.size());
    }
    // The id goes back to JSON so that its key matches the one made from a cancellation. The map
    // holds weak pointers and so keeps no request alive.
    m_serverRequests.insert({ objectId, idKey(QJsonValue::fromVariant(request.id())) }, request.d);
}

void Client::cancelServerRequests(quint32 objectId, const QJsonValue &id)
{
    // take() removes the entry along with the cancelling, so the same id cannot be cancelled
    // twice. An undefined or null id stands for all of the object's requests, as when it
    // disconnects.
    if (!id.isUndefined() && !id.isNull()) {
        ServerRequest::cancel(m_serverRequests.take({ objectId, idKey(id) }).lock());
        return;
    }
    for (auto it = m_serverRequests.begin(); it != m_serverRequests.end();) {
        if (it.key().first != objectId) {
            ++it;
            continue;
        }
        ServerRequest::cancel(it->lock());
        it = m_serverRequests.erase(it);
    }
}

RemoteObject *Client::objectOf(quint32 objectId) const
{
    // Null when the id has no name any more, or when remoteObject() was never called for it.
    return m_objects.value(m_peer->objectName(objectId));
}

void Client::updateConnected()
{
    const QStringList now = m_plugin->connectedObjects();
    if (now == m_connected)
        return;
    // Stored before the signal, so that a slot reading connectedObjects() or making a call meets
    // the new list.
    m_connected = now;
    emit connectedObjectsChanged();
}

} // namespace JsonRpc
