// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "harness.h"

#include <jsonrpcclientplugin.h>
#include <jsonrpcobject.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {
// The tag the model accepts. modelMessage() ignores a message carrying another tag, and
// deliverMessage() sends such strays on purpose.
constexpr qint32 Tag = 0x29111995;

// The plugin's own diagnostics; any other warning breaks an invariant.
bool isKnownWarning(const QString &text)
{
    // These must match the whole text. The two below match by prefix, so whatever follows the
    // prefix is accepted too.
    static const QStringList exact { "connection request failed", "direct subscription not allowed",
        "Access denied for get RPC object name", "RPC objects without name not allowed",
        "Invalid notify data", "Empty event name" };
    return exact.contains(text) || text.startsWith("json-rpc: unparsed message type ")
        || text.startsWith("In response JSON parse error: ");
}

// HARNESS_TRACE=1 prints every action, to replay a failing seed by eye.
const bool tracing = qEnvironmentVariableIsSet("HARNESS_TRACE");
// The line is only made when it is printed: steps are meant to cost microseconds.
#define TRACE(line)                                                                                \
    do {                                                                                           \
        if (tracing)                                                                               \
            traceLine(line);                                                                       \
    } while (false)
void traceLine(const QString &line)
{
    if (tracing)
        std::fprintf(stderr, "%s\n", qPrintable(line));
}

// A Qt message handler is a plain function without context, so it reaches the running harness
// through these two variables. Hence one Harness at a time: a second would save harnessHandler as
// its own previous handler, and the first unexpected warning would then call itself without end.
QString *currentFailure = nullptr;
QtMessageHandler previousHandler = nullptr;

// Debug, info and known warnings are swallowed here. Anything else becomes the failure, if none is
// recorded yet, and is still passed on to be printed.
void harnessHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtDebugMsg || type == QtInfoMsg || isKnownWarning(text))
        return;
    if (currentFailure && currentFailure->isEmpty())
        *currentFailure = "unexpected warning: " + text;
    previousHandler(type, context, text);
}

Tarvik::Command::Message makeMessage(
    qint32 type, quint32 objectId, quint32 uid, const QByteArray &data, qint32 tag = Tag)
{
    Tarvik::Command::Message message;
    message.type = type;
    message.objectId = objectId;
    message.uid = uid;
    message.tag = tag;
    // Null and empty differ here: a null array leaves the message's data as it was constructed,
    // while an empty but non-null one is assigned.
    if (!data.isNull())
        message.data = data;
    return message;
}
} // namespace

// The far end of one connection. Requests the plugin sends arrive in receive(), which tells the
// model first and then refuses the request, or keeps it open for a later answer.
struct Harness::Peer : RemotePeer
{
    explicit Peer(Harness *harness)
        : harness(harness)
    {
        connection.setPeer(this);
    }

    bool receive(HostConnection *, const OutgoingRequest &request) override
    {
        // Refused requests are reported as well, because they use up a request id like accepted
        // ones.
        harness->modelRequest(request, !refuse);
        if (refuse)
            return false;
        harness->m_open.append(request);
        // Some answers come queued, to land inside a waiting call or at the end of the step.
        if (harness->m_source.chance(30)) {
            // The request stays in m_open although its answer is posted, so deliverMessage() can
            // answer it a second time.
            ++harness->m_messages;
            connection.post(
                makeMessage(1, request.objectId, request.uid, harness->pickAnswer(&request)));
        }
        return true;
    }

    Harness *harness;
    HostConnection connection;
    // Set by action 9 and kept until that action draws again for this peer, also while the other
    // connection is bound.
    bool refuse = false;
};

Harness::Harness(ChoiceSource &source, bool smallPayloads)
    : m_source(source)
    , m_smallPayloads(smallPayloads)
{
    currentFailure = &m_failure;
    // Installed before the plugin is made, so that warnings from its construction count too.
    previousHandler = qInstallMessageHandler(harnessHandler);
    for (int i = 0; i < 2; ++i) {
        m_peers[i] = std::make_unique<Peer>(this);
        HostConnection *connection = &m_peers[i]->connection;
        // Made before the plugin's own connections, so the model hears each message first.
        QObject::connect(connection, &HostConnection::message, connection,
            [this, connection](
                const Tarvik::Command::Message &message) { modelMessage(connection, message); });
        QObject::connect(connection, &HostConnection::stateChanged, connection,
            [this, connection](Tarvik::Connection::State state) { modelState(connection, state); });
    }
    makePlugin();
    bind(0);
}

// Also used to replace a plugin that a slot destroyed. The slots pass no sender, so reenter() goes
// on to a caller action and never takes its branch for deleting a proxy.
void Harness::makePlugin()
{
    m_plugin = std::make_unique<JsonRpcClientPlugin>();
    QObject::connect(
        m_plugin.get(), &JsonRpcClientPlugin::rpcObjectConnected, [this] { reenter(nullptr); });
    QObject::connect(
        m_plugin.get(), &JsonRpcClientPlugin::rpcObjectDisonnected, [this] { reenter(nullptr); });
    QObject::connect(
        m_plugin.get(), &JsonRpcClientPlugin::rpcObjectEvent, [this] { reenter(nullptr); });
}

// Runs at the end of a step, when no call of the old plugin is on the stack any more. The peers,
// the binding and m_open are kept, so the new plugin can receive answers to requests its
// predecessor sent.
void Harness::replacePlugin()
{
    TRACE("  the plugin was destroyed; a new one takes its place");
    // Objects released with deleteLater() must go first, or the check below would report them as
    // outliving the plugin.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    checkNothingOutlived(QStringLiteral("the plugin a slot destroyed"));
    m_replies.clear();
    m_proxies.clear();
    m_model.clear();
    // A name request still awaited from the old plugin will not come, and must not be mistaken for
    // one of the new plugin's requests.
    m_expectingName = false;
    makePlugin();
    bind(m_bound);
}

Harness::~Harness()
{
    // The plugin goes first, while the peers, the model and the watch lists its signals reach
    // still exist. The message handler is taken out before currentFailure is cleared. After
    // finish() the reset has nothing left to do.
    m_plugin.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qInstallMessageHandler(previousHandler);
    currentFailure = nullptr;
}

// One action with all it sets off, then the posted messages, then the pending deletions, and only
// then the comparison with the model. Returns false once an invariant is broken, which ends the
// caller's loop.
bool Harness::step()
{
    ++m_steps;
    act(0);
    QCoreApplication::processEvents();
    // processEvents() leaves deletions requested at this same loop level pending, so they are sent
    // by type. Without this, check() would report finished replies as not released.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!m_plugin)
        replacePlugin();
    // Picks up replies the plugin made for itself during the step, and those of a plugin just
    // replaced.
    watchNewReplies();
    return check();
}

// Destroys the plugin and checks that its replies and proxies went with it. An earlier failure is
// left as it is and makes this return false at once.
bool Harness::finish()
{
    if (!m_failure.isEmpty())
        return false;
    m_plugin.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    checkNothingOutlived(QStringLiteral("the plugin"));
    return m_failure.isEmpty();
}

void Harness::act(int depth)
{
    if (m_source.chance(55))
        deliverMessage();
    else
        callerAction(depth);
}

void Harness::deliverMessage()
{
    ++m_messages;
    // The ten entries are weights: type 1 comes up three times in ten, type 3 twice, the others
    // once. -1 is not sent as such but replaced by a random number.
    static const qint32 types[] = { 0, 1, 1, 1, 3, 3, 4, 17, 2, -1 };
    qint32 type = types[m_source.pick(10)];
    if (type == -1)
        type = qint32(m_source.pick(0xffffffffu));
    const qint32 tag = m_source.chance(92) ? Tag : qint32(m_source.pick(3));
    // Just four ids, 1 to 4, so that messages often meet an object that is already registered.
    quint32 objectId = 1 + m_source.pick(4);
    quint32 uid = 0;
    QByteArray data;
    int index = -1;
    const OutgoingRequest *request = nullptr;
    // Three in four of these answer a request that is really open, with its object and uid. The
    // rest carry made-up ids, as an answer nobody waits for would.
    if ((type == 1 || type == 17) && !m_open.isEmpty() && m_source.chance(75)) {
        index = int(m_source.pick(quint32(m_open.size())));
        request = &m_open.at(index);
        objectId = request->objectId;
        uid = request->uid;
    } else if (m_source.chance(10)) {
        objectId = m_source.pick(0xffffffffu);
    }
    if (!request)
        uid = m_source.chance(20) ? 0 : m_source.pick(0xffffffffu);
    if (type == 1)
        data = pickAnswer(request);
    else if (type == 0)
        data = pickNotification();
    const Tarvik::Command::Message message = makeMessage(type, objectId, uid, data, tag);
    // The message is complete by now, so request may dangle after the removal. It happens before
    // delivery because the plugin may send new requests meanwhile, which append to m_open. One
    // answered request in five stays open and can be answered again.
    if (index >= 0 && m_source.chance(80))
        m_open.removeAt(index);
    // Now and then on the connection that is not bound, which must change nothing.
    int via = m_bound >= 0 ? m_bound : 0;
    // Swaps 0 and 1. With nothing bound via starts at 0, and either connection is then an unbound
    // one.
    if (m_source.chance(5))
        via = 1 - via;
    TRACE(QString("%1deliver type %2 tag %3 object %4 uid %5 via %6: %7")
              .arg(QString(m_depth * 2, ' '))
              .arg(type)
              .arg(tag == Tag)
              .arg(objectId)
              .arg(uid)
              .arg(via)
              .arg(QString::fromUtf8(data.left(80))));
    m_peers[via]->connection.deliver(message);
}

void Harness::callerAction(int depth)
{
    // A slot may have destroyed the plugin; the step replaces it when it ends.
    if (!m_plugin)
        return;
    // Thirteen equally likely actions, 0 to 12. Proxies are made by two of them and subscriptions
    // changed by two, so both come up twice as often as the others.
    const quint32 action = m_source.pick(13);
    TRACE(QString("%1action %2").arg(QString(m_depth * 2, ' ')).arg(action));
    switch (action) {
    case 0: {
        // Only the caller's own replies get re-entrant slots: nobody else can reach the
        // plugin's internal ones (name queries, subscriptions).
        // Mostly to a named object, so that replies finish and their slots act.
        QString name = pickName();
        // Each named object is taken with 60 percent, otherwise the next is tried. With two of
        // them the first gets 60, the second 24, and in the remaining 16 the name picked above
        // stays, which may be unknown or empty.
        for (const ModelRecord &record : qAsConst(m_model)) {
            if (!record.name.isEmpty() && m_source.chance(60)) {
                name = record.name;
                break;
            }
        }
        if (auto *reply
            = qobject_cast<Response *>(m_plugin->postCommand(name, pickMethod(), pickParams()))) {
            // Watched first, so the watch hears finished() before a slot deletes the reply.
            watchNewReplies();
            QObject::connect(reply, &Response::finished, [this, reply] { reenterReply(reply); });
        }
        break;
    }
    case 1:
        // Ended by an answer already posted, or by the zero time-out: no wall clock.
        m_plugin->sendCommand(pickName(), pickMethod(), pickParams(), 0);
        break;
    case 2:
    case 3: {
        // A few live proxies are enough for every walk; hundreds would only slow each step.
        if (m_proxies.size() >= 12) {
            // Taken from the list before it is deleted, so slots running during the deletion no
            // longer find it there. The entry may already be null, and deleting null does nothing.
            delete m_proxies.takeFirst().data();
            break;
        }
        auto *proxy = static_cast<JsonRpcObject *>(m_plugin->getObject(pickName()));
        TRACE(QString("%1  new proxy %2 '%3' %4")
                  .arg(QString(m_depth * 2, ' '))
                  .arg(quintptr(proxy), 0, 16)
                  .arg(proxy->objectName())
                  .arg(proxy->isConnected()));
        hookProxy(proxy);
        m_proxies.append(proxy);
        break;
    }
    case 4:
        // The entry stays in the list as null until check() removes it, so the other actions must
        // test what they draw.
        if (!m_proxies.isEmpty())
            delete m_proxies.at(int(m_source.pick(quint32(m_proxies.size())))).data();
        break;
    case 5:
    case 6:
        if (!m_proxies.isEmpty()) {
            JsonRpcObject *proxy = m_proxies.at(int(m_source.pick(quint32(m_proxies.size()))));
            if (!proxy)
                break;
            QStringList names;
            // The count, 0 to 3, is drawn once and kept in n. Half the names are "tick", the event
            // pickNotification() mostly sends, so that notifications find subscribers.
            for (quint32 i = 0, n = m_source.pick(4); i < n; ++i)
                names << (m_source.chance(50) ? "tick" : pickName());
            if (m_source.chance(60))
                proxy->subscribe(names);
            else
                proxy->unsubscribe(names);
        }
        break;
    case 7:
        // -1, 0 or 1, where -1 leaves the plugin without a connection.
        bind(int(m_source.pick(3)) - 1);
        break;
    case 8:
        if (m_bound >= 0) {
            // Held by reference because a slot run by the first setState() may bind the other
            // connection, and both changes must reach the same one. LinkLost empties the model,
            // Connecting leaves it as it is.
            HostConnection &connection = m_peers[m_bound]->connection;
            connection.setState(m_source.chance(80) ? Tarvik::Connection::LinkLost
                                                    : Tarvik::Connection::Connecting);
            connection.setState(Tarvik::Connection::Connected);
        }
        break;
    case 9:
        if (m_bound >= 0)
            m_peers[m_bound]->refuse = m_source.chance(25);
        break;
    case 10:
        if (!m_proxies.isEmpty()) {
            if (JsonRpcObject *proxy = m_proxies.at(int(m_source.pick(quint32(m_proxies.size())))))
                cutOffProxy(proxy);
        }
        break;
    case 11:
        // Rarely, and only from a slot, inside one of the plugin's own calls.
        if (depth > 0 && m_source.chance(30)) {
            TRACE(QString("%1  destroy the plugin").arg(QString(m_depth * 2, ' ')));
            // reset() empties the pointer before it destroys the plugin, so slots running during
            // the destruction already see null. It stays null until step() ends, which is why
            // slots test m_plugin before they use it.
            m_plugin.reset();
        }
        break;
    default:
        // From a slot this delivers a message while the plugin may still be handling another one.
        if (depth > 0)
            deliverMessage();
        else
            m_plugin->connectedObjects();
        break;
    }
}

// Lets a slot act inside the plugin's own call. Depth 2 is the limit, and it is tested before a
// choice is drawn. It matters most with a ByteSource that has run out: every pick is 0 then, so
// chance(15) always holds and just the depth stops the nesting.
void Harness::reenter(QObject *sender)
{
    if (m_depth >= 2 || !m_failure.isEmpty() || !m_source.chance(15))
        return;
    ++m_depth;
    // A proxy's slot may delete the proxy that emits.
    auto *proxy = qobject_cast<JsonRpcObject *>(sender);
    if (proxy && m_source.chance(10)) {
        TRACE(QString("%1  delete the emitting proxy").arg(QString(m_depth * 2, ' ')));
        // The proxy is gone from here on, while its signal is still being emitted, and must not be
        // touched again.
        delete proxy;
    } else {
        callerAction(m_depth);
    }
    --m_depth;
}

// Acts inside finished() of a caller's own reply: deletes it at once, deletes it later, switches
// the connection, or in two cases of five falls back to reenter() with its lower odds.
void Harness::reenterReply(Response *reply)
{
    if (m_depth >= 2 || !m_failure.isEmpty())
        return;
    const quint32 what = m_source.pick(5);
    TRACE(QString("%1  reply slot %2").arg(QString(m_depth * 2, ' ')).arg(what));
    switch (what) {
    case 0:
        delete reply;
        break;
    case 1:
        reply->deleteLater();
        break;
    case 2:
        if (m_plugin) {
            // Slots that run because of the switch count as one level deeper, so they too stay
            // within the limit.
            ++m_depth;
            bind(m_bound == 0 ? 1 : 0);
            --m_depth;
        }
        break;
    default:
        reenter(nullptr);
        break;
    }
}

// Drops every connection made from the proxy's signals, also those others may hold, before the
// proxy goes. Its end is then not announced through them.
void Harness::cutOffProxy(JsonRpcObject *proxy)
{
    TRACE(
        QString("%1  cut off proxy %2").arg(QString(m_depth * 2, ' ')).arg(quintptr(proxy), 0, 16));
    if (m_source.chance(50))
        proxy->disconnect();
    else
        QObject::disconnect(proxy, nullptr, nullptr, nullptr);
    if (m_source.chance(50))
        delete proxy;
    else
        proxy->deleteLater();
}

// The proxy is its own context object, so these slots vanish with it and never see a deleted
// proxy.
void Harness::hookProxy(JsonRpcObject *proxy)
{
    QObject::connect(proxy, &JsonRpcObject::connected, proxy, [this, proxy](bool on) {
        TRACE(QString("%1  proxy %2 '%3' connected(%4)")
                  .arg(QString(m_depth * 2, ' '))
                  .arg(quintptr(proxy), 0, 16)
                  .arg(proxy->objectName())
                  .arg(on));
        // A second proxy for the same name, from inside the first one's news.
        if (on && m_plugin && m_depth < 2 && m_source.chance(10)) {
            auto *second = static_cast<JsonRpcObject *>(m_plugin->getObject(proxy->objectName()));
            hookProxy(second);
            m_proxies.append(second);
            return;
        }
        reenter(proxy);
    });
    QObject::connect(proxy, &JsonRpcObject::notification, proxy, [this, proxy] { reenter(proxy); });
    QObject::connect(
        proxy, &JsonRpcObject::requestQueueEmpty, proxy, [this, proxy] { reenter(proxy); });
}

// Finds replies as children of the plugin, which includes those it made for itself. Called right
// after a post as well as at the end of each step, so m_watched is needed to hook each reply once.
void Harness::watchNewReplies()
{
    if (!m_plugin)
        return;
    const auto replies = m_plugin->findChildren<Response *>();
    for (Response *reply : replies) {
        if (m_watched.contains(reply))
            continue;
        m_watched.insert(reply);
        // Shared with the slots below, so the record outlives the reply and check() can still read
        // how it ended.
        auto state = std::make_shared<ReplyState>();
        state->reply = reply;
        m_replies.append(state);
        QObject::connect(reply, &Response::finished, [state] { ++state->finished; });
        QObject::connect(reply, &QObject::destroyed, [this, state, reply] {
            state->gone = true;
            // The pointer serves as a key here and is not followed. Were it left in the set, a new
            // reply at the same address would go unwatched.
            m_watched.remove(reply);
        });
    }
}

// Binds peer 0 or 1, or none when which is negative. The plugin must exist.
void Harness::bind(int which)
{
    if (which < 0) {
        // Requests refused for want of a connection take ids that no peer sees.
        for (ModelRecord &record : m_model)
            record.idsUnknown = true;
    }
    // Set before the call, because slots run by setConnection() may read m_bound or bind again.
    m_bound = which;
    m_plugin->setConnection(which < 0 ? nullptr : &m_peers[which]->connection);
}

void Harness::checkNothingOutlived(const QString &plugin)
{
    for (const auto &state : qAsConst(m_replies)) {
        if (!state->gone)
            fail("a reply outlived " + plugin);
    }
    for (const auto &proxy : qAsConst(m_proxies)) {
        if (proxy)
            fail("a proxy outlived " + plugin);
    }
}

bool Harness::check()
{
    if (!m_failure.isEmpty())
        return false;
    // Each name once, at its first object: objects named a, unnamed, a, b give "a, b". The
    // comparison below includes the order.
    QStringList expected;
    for (const ModelRecord &record : qAsConst(m_model)) {
        if (!record.name.isEmpty() && !expected.contains(record.name))
            expected << record.name;
    }
    const QStringList listed = m_plugin->connectedObjects();
    TRACE("  listed: " + listed.join(',') + " model: " + expected.join(','));
    if (listed != expected)
        fail(
            "connectedObjects() is " + listed.join(',') + ", the model says " + expected.join(','));
    for (const auto &proxy : qAsConst(m_proxies)) {
        // Checked in one direction: a proxy that says connected needs a named object, but a proxy
        // not connected is no failure.
        if (proxy && proxy->isConnected() && !expected.contains(proxy->objectName()))
            fail("a proxy for '" + proxy->objectName()
                + "' says connected, but no such object is named");
    }
    for (const auto &state : qAsConst(m_replies)) {
        if (state->finished > 1)
            fail("a reply finished twice");
        // Pending deletions have run by now, so a reply that has finished must be gone. One still
        // waiting for its answer may stay.
        if (state->finished > 0 && !state->gone)
            fail("a finished reply was not released");
    }
    // Forget what has ended.
    m_replies.erase(std::remove_if(m_replies.begin(), m_replies.end(),
                        [](const auto &state) { return state->gone; }),
        m_replies.end());
    m_proxies.erase(std::remove_if(m_proxies.begin(), m_proxies.end(),
                        [](const auto &proxy) { return proxy.isNull(); }),
        m_proxies.end());
    // Bounds the open requests over a long run: at 201 the oldest 100 are dropped and 101 remain.
    if (m_open.size() > 200)
        m_open.erase(m_open.begin(), m_open.begin() + 100);
    return m_failure.isEmpty();
}

// Keeps the first reason. Once it is set, step() returns false and the slots stop acting.
void Harness::fail(const QString &why)
{
    if (m_failure.isEmpty())
        m_failure = why;
}

// Repeats in m_model what the plugin should make of a message: which objects are registered, under
// which name, and which name answer is due. Messages on the unbound connection must leave the
// model alone.
void Harness::modelMessage(QObject *connection, const Tarvik::Command::Message &message)
{
    if (!m_plugin || connection != m_plugin->connectionObject() || message.tag != Tag)
        return;
    TRACE(QString("%1  model sees type %2 for %3")
              .arg(QString(m_depth * 2, ' '))
              .arg(message.type)
              .arg(message.objectId));
    switch (message.type) {
    case 3:
        // A known object keeps its name and its id count; it is just asked for its name again.
        m_model[message.objectId]; // created unnamed if new
        m_nameRequestFor = message.objectId;
        m_expectingName = true;
        break;
    case 1: {
        auto it = m_model.find(message.objectId);
        // nameUid 0 means that no name answer is due. Answers to other requests, and repeated
        // ones, change nothing here.
        if (it == m_model.end() || it->nameUid == 0 || message.uid != it->nameUid)
            break;
        it->nameUid = 0;
        const QJsonDocument answer = QJsonDocument::fromJson(message.data.toByteArray());
        // Read through QVariant, so a number counts as a name: {"result":7} gives "7", where
        // QJsonValue::toString() would give an empty string. Broken JSON, an array or an error
        // answer gives an empty name.
        const QString name = answer.isObject()
            ? answer.object().toVariantMap().value("result").toString()
            : QString();
        // An empty answer removes the object even if it had a name. Otherwise the first name
        // stays: an object called a that later answers b is still a.
        if (name.isEmpty())
            m_model.erase(it);
        else if (it->name.isEmpty())
            it->name = name;
        break;
    }
    case 17: {
        auto it = m_model.find(message.objectId);
        // Ends the wait for the name but keeps the object; an answer with that uid arriving later
        // is ignored.
        if (it != m_model.end() && it->nameUid != 0 && message.uid == it->nameUid)
            it->nameUid = 0;
        break;
    }
    case 4:
        m_model.remove(message.objectId);
        break;
    default:
        break;
    }
}

// A lost link on the bound connection forgets all objects. Other states leave the model untouched.
void Harness::modelState(QObject *connection, Tarvik::Connection::State state)
{
    if (m_plugin && connection == m_plugin->connectionObject()
        && state == Tarvik::Connection::LinkLost)
        m_model.clear();
}

// Checks each request that reaches a peer against the model: its form, its object and its id. It
// also notes the uid under which a name answer will come.
void Harness::modelRequest(const OutgoingRequest &request, bool accepted)
{
    TRACE(QString("%1  request to %2 uid %3 %4: %5")
              .arg(QString(m_depth * 2, ' '))
              .arg(request.objectId)
              .arg(request.uid)
              .arg(accepted ? "accepted" : "refused")
              .arg(QString::fromUtf8(request.text)));
    const QJsonObject json = QJsonDocument::fromJson(request.text).object();
    const QString method = json.value("method").toString();
    if (method == "unsubscribeAll")
        fail("a request for unsubscribeAll left");
    if (method == "subscribe" || method == "unsubscribe") {
        const QJsonArray params = json.value("params").toArray();
        // The parameters must be a single list inside the list: [["tick"]] passes, ["tick"] and
        // [1,"two",true] do not.
        if (params.size() != 1 || !params.at(0).isArray())
            fail("a direct subscription request left: " + QString::fromUtf8(request.text));
    }
    auto it = m_model.find(request.objectId);
    if (it == m_model.end()) {
        fail("a request went to an object that is not registered: "
            + QString::fromUtf8(request.text));
        // Without a record there is no id count to compare with.
        return;
    }
    const quint32 id = quint32(json.value("id").toDouble());
    // Ids run per object. After a time without a connection the count can't be known, so the
    // comparison is skipped.
    if (!it->idsUnknown && id != it->nextId)
        fail(QString("request id %1 where %2 was due").arg(id).arg(it->nextId));
    // Counts on from the id that came, not from the one expected: after 6 the next due is 7.
    it->nextId = id + 1;
    // The first request a connection message causes is the name request.
    if (m_expectingName && m_nameRequestFor == request.objectId && method == "getObjectName") {
        m_expectingName = false;
        if (accepted)
            it->nameUid = request.uid;
    }
}

QString Harness::pickName()
{
    // So few names that several objects often share one, and one pick in four is empty.
    static const char *names[] = { "a", "b", "c", "" };
    return QString::fromLatin1(names[m_source.pick(4)]);
}

QString Harness::pickMethod()
{
    static const char *methods[]
        = { "m", "m", "m", "subscribe", "unsubscribe", "unsubscribeAll", "getObjectName" };
    return QString::fromLatin1(methods[m_source.pick(7)]);
}

QVariant Harness::pickParams()
{
    switch (m_source.pick(5)) {
    case 0:
        return QVariant();
    case 1:
        return QVariantList { 1, "two", true };
    case 2:
        return QVariantMap { { "k", QVariantList { QVariantMap {} } } };
    case 3:
        // Quotes, a backslash, a non-ASCII letter and a line break all have to survive being
        // written as JSON.
        return QString::fromUtf8("\"quoted\" \\ ä\n");
    default:
        return 3.25;
    }
}

// Six of nine picks are empty, broken, of the wrong shape, very large or an error; the other three
// are proper answers with a name as result. request may be null, and the answer then has no id.
QByteArray Harness::pickAnswer(const OutgoingRequest *request)
{
    switch (m_source.pick(9)) {
    case 0:
        return QByteArray();
    case 1:
        return "{\"result\":";
    case 2:
        return "[\"a\"]";
    case 3: {
        const int depth = m_smallPayloads ? 200 : 4000;
        // Valid brackets nested 200 or 4000 deep, which strains the parser's depth rather than its
        // syntax.
        return QByteArray(depth, '[') + QByteArray(depth, ']');
    }
    case 4:
        return "{\"error\":{\"code\":-32601}}";
    case 5:
        return "{\"result\":" + QByteArray(m_smallPayloads ? 2000 : 200000, '7') + "}";
    default: {
        QJsonObject answer { { "jsonrpc", "2.0" }, { "result", pickName() } };
        if (request)
            answer.insert("id", QJsonDocument::fromJson(request->text).object().value("id"));
        return QJsonDocument(answer).toJson(QJsonDocument::Compact);
    }
    }
}

// Five of eight picks are empty, malformed or without a method; the rest are proper events. Seven
// in ten of those are "tick", the others take a name from pickName(), which can be empty.
QByteArray Harness::pickNotification()
{
    switch (m_source.pick(8)) {
    case 0:
        return QByteArray();
    case 1:
        return "{\"method\":";
    case 2:
        return "[1]";
    case 3:
        return "{\"params\":1}";
    case 4:
        return QByteArray(m_smallPayloads ? 300 : 3000, '{');
    default: {
        const QString event = m_source.chance(70) ? QString("tick") : pickName();
        return QJsonDocument(QJsonObject { { "jsonrpc", "2.0" }, { "method", event },
                                 { "params", QJsonObject { { "n", int(m_source.pick(9)) } } } })
            .toJson(QJsonDocument::Compact);
    }
    }
}
