// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include <jsonrpcnet/networkpeer.h>
#include "endpoint_p.h"
#include "endpointurl_p.h"
#include "processtransport_p.h"
#include "printabletext_p.h"
#include "transportsettings_p.h"

#include <hostcommands/hostconnection.h>
#include "parsedtext_p.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QPointer>
#include <QScopeGuard>
#include <QSslCertificate>

#include <atomic>
#include <optional>
#include <string_view>
#include <utility>

namespace {
// Carries the requests of a host connection to named endpoints and brings back what their servers
// send. receive() finds the endpoint by object id and passes the text on; what comes back enters
// through Listener, is queued in m_held by hold(), and is handed out by deliverHeld(), which asks
// takeNext() what may go next. What an object must hear one at a time moves to m_waiting while
// that object is busy. None of this state is locked, so the peer and its endpoints belong on one
// thread.
constexpr qint32 ProtocolTag = 0x29111995;

enum MessageType : qint32 {
    NotificationMessage = 0,
    ResponseMessage = 1,
    ObjectConnectedMessage = 3,
    ObjectDisconnectedMessage = 4,
    // Never the connection's: for requested() and callAnswered().
    ServerRequestMessage = 100,
    CallAnswerMessage = 101,
};

// Types from 100 up end in signals of the peer instead. The destructor asks this to pick out what
// the connection still has to get.
bool isConnectionMessage(qint32 type)
{
    return type < ServerRequestMessage;
}

// What is delivered one at a time for an object.
bool waitsForItsObject(qint32 type)
{
    return type == NotificationMessage || type == ServerRequestMessage;
}

// Object ids are never reused in the process, so a peer that takes another's place cannot be
// sent what was meant for the other's objects.
std::atomic<quint32> nextObjectId { 1 };

// Returns false so that a check can report and leave in one statement; the error may be null.
bool failed(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool isNameRequest(const QByteArray &text)
{
    // Cheap test first: almost every request is something else. The plugin writes the method
    // before the params, so only the head before them is searched, however large they are.
    const qsizetype params = text.indexOf(",\"params\":");
    const std::string_view head(text.constData(), std::size_t(params < 0 ? text.size() : params));
    // The name may also stand elsewhere in the head, in a string id for one, so a hit counts only
    // once the parsed method equals it.
    return head.find("getObjectName") != std::string_view::npos
        && QJsonDocument::fromJson(text).object().value(QStringLiteral("method"))
        == QLatin1String("getObjectName");
}
} // namespace

// Turns what an endpoint reports into held messages. Most of it may come in the middle of a read,
// so client code is reached later, from deliverHeld() or the event loop; only traffic() calls out
// at once.
class NetworkPeer::Listener final : public EndpointListener
{
public:
    explicit Listener(NetworkPeer *peer)
        : m_peer(peer)
    {
    }

    void wentUp(Endpoint *endpoint) override
    {
        m_peer->post(ObjectConnectedMessage, endpoint->objectId(), 0, {}, endpoint);
    }
    void failed(Endpoint *endpoint, const QString &reason, bool again) override
    {
        // Rare, and heard by code of the client's: from the event loop, never inside a read.
        const quint32 id = endpoint->objectId();
        // Only the id travels, as the endpoint may be gone when this runs. With the peer as
        // context, the call is dropped if the peer goes first.
        QMetaObject::invokeMethod(
            m_peer,
            [peer = m_peer, id, reason, again] { emit peer->endpointFailed(id, reason, again); },
            Qt::QueuedConnection);
    }
    void wentDown(Endpoint *endpoint) override
    {
        // While stopping, the lost link stands for every object.
        if (m_peer->m_started)
            m_peer->post(ObjectDisconnectedMessage, endpoint->objectId(), 0, {}, endpoint);
    }
    void answered(Endpoint *endpoint, quint32 tag, const QByteArray &text,
        const QJsonObject &parsed, const QVariantMap &answer) override
    {
        m_peer->post(ResponseMessage, endpoint->objectId(), tag, text, endpoint, parsed, answer);
    }
    void notified(Endpoint *endpoint, const QByteArray &text, const QJsonObject &parsed,
        const QVariantMap &variants) override
    {
        m_peer->post(
            NotificationMessage, endpoint->objectId(), 0, text, endpoint, parsed, variants);
    }
    void callAnswered(Endpoint *endpoint, qint64 id, const QJsonObject &answer, CallFailure failure,
        const QVariantMap &variants, const std::shared_ptr<void> &read) override
    {
        // Built without message(), whose table of trace names ends at type 4; so neither this nor
        // a server's request writes a "<-" trace line.
        m_peer->hold({ { 0, endpoint->objectId(), CallAnswerMessage, ProtocolTag, {} }, answer,
                         variants, failure, 0, id, read },
            endpoint);
    }
    void requested(Endpoint *endpoint, const QJsonObject &request, int connection) override
    {
        m_peer->hold({ { 0, endpoint->objectId(), ServerRequestMessage, ProtocolTag, {} }, request,
                         {}, CallFailure::None, connection },
            endpoint);
    }
    void traffic(Endpoint *endpoint, bool outgoing, const QByteArray &text) override
    {
        // The signal carries the whole text, the trace only its first 2000 bytes.
        if (m_peer->isSignalConnected(wire()))
            emit m_peer->traffic(endpoint->objectId(), outgoing, text);
        if (m_peer->trace)
            m_peer->trace((outgoing ? "   => " : "   <= ")
                + QByteArray::number(endpoint->objectId()) + ' ' + text.left(2000));
    }
    bool hearsTraffic() const override
    {
        return m_peer->isSignalConnected(wire()) || m_peer->trace;
    }
    static QMetaMethod wire() { return QMetaMethod::fromSignal(&NetworkPeer::traffic); }
    // The other half of hold(): what was queued during a read without a posted delivery goes out
    // here.
    void drained(Endpoint *) override { m_peer->deliverHeld(); }
    void sessionEnded(Endpoint *endpoint) override
    {
        // From inside curl's work: heard from the event loop.
        const quint32 id = endpoint->objectId();
        QMetaObject::invokeMethod(
            m_peer, [peer = m_peer, id] { emit peer->sessionEnded(id); }, Qt::QueuedConnection);
    }
    MessageParser *parser() override
    {
        // Made on first use, so a peer whose endpoints never ask for it has none, and dispose()
        // then does nothing.
        if (!m_peer->m_parser)
            m_peer->m_parser = std::make_unique<MessageParser>();
        return m_peer->m_parser.get();
    }

private:
    NetworkPeer *const m_peer;
};

NetworkPeer::NetworkPeer(
    HostConnection *connection, const JsonRpc::NetworkSettings &settings, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_settings(settings)
    , m_listener(std::make_unique<Listener>(this))
{
    connection->setPeer(this);
}

NetworkPeer::~NetworkPeer()
{
    // What is held still arrives; then the objects go with the peer, and their calls in flight
    // with them.
    for (const std::deque<Held> &waiting : qAsConst(m_waiting)) {
        // Those set aside go before m_held: they were taken from its front earlier, so an object's
        // notifications keep their order.
        for (const Held &held : waiting) {
            if (isConnectionMessage(held.message.type))
                m_connection->post(held.message);
        }
    }
    for (const Held &held : m_held) {
        if (isConnectionMessage(held.message.type))
            m_connection->post(held.message);
    }
    for (auto it = m_endpoints.cbegin(); it != m_endpoints.cend(); ++it) {
        if (it.value()->state() == Endpoint::Up)
            m_connection->post(message(ObjectDisconnectedMessage, it.key(), 0, {}));
    }
    // Another peer may have taken this one's place on the connection since; its entry must stay.
    if (m_connection->peer() == this)
        m_connection->setPeer(nullptr);
    // Before their listener.
    qDeleteAll(std::exchange(m_endpoints, {}));
}

bool NetworkPeer::addEndpoint(const QString &spec, QString *error)
{
    // Split at the first '=', so the URL may hold more of them: "a=b=c" gives the name "a" and the
    // URL "b=c". An empty name, as in "=b", is refused by the overload called below.
    const int equals = spec.indexOf(QLatin1Char('='));
    if (equals < 0)
        return failed(error, QStringLiteral("expected NAME=URL"));
    return addEndpoint(spec.left(equals), spec.mid(equals + 1), error);
}

bool NetworkPeer::addEndpoint(const QString &name, const QString &url, QString *error)
{
    if (name.isEmpty())
        return failed(error, QStringLiteral("expected NAME=URL, with a name"));
    QString why;
    const std::optional<EndpointUrl> parsed = EndpointUrl::parse(url, &why);
    if (!parsed)
        return failed(error, why);
    return add(name, *parsed, error);
}

bool NetworkPeer::addEndpoint(
    const QString &name, const JsonRpc::ProcessEndpoint &process, QString *error)
{
    if (name.isEmpty())
        return failed(error, QStringLiteral("an endpoint needs a name"));
    if (process.program.isEmpty())
        return failed(error, QStringLiteral("a process endpoint needs a program"));
    if (!process.workingDirectory.isEmpty() && !QFileInfo(process.workingDirectory).isDir())
        return failed(error,
            QStringLiteral("the working directory %1 is no directory")
                .arg(process.workingDirectory));
    return add(name, EndpointUrl::fromProcess(process), error);
}

// Both public ways of adding end here. Each check comes before an id is drawn and the endpoint
// made, so a failed call leaves the peer as it was and the caller learns the reason at once.
bool NetworkPeer::add(const QString &name, const EndpointUrl &url, QString *error)
{
    QString why;
    if (objectId(name) != 0)
        return failed(error, QStringLiteral("the name %1 is taken").arg(name));
    if (url.kind == EndpointUrl::Process
        && ProcessTransport::locate(url.process.program, &why).isEmpty())
        return failed(error, why);
    if (url.kind == EndpointUrl::Http || url.kind == EndpointUrl::WebSocket) {
        for (const auto &header : m_settings.headers) {
            // The error names the header but leaves out its value, which may be a secret.
            if (!isSendable(header))
                return failed(error,
                    QStringLiteral("the header \"%1\" cannot be sent: a header needs a name, and "
                                   "neither its name nor its value may hold a line break")
                        .arg(printableText(QString::fromUtf8(header.first))));
        }
    }
    if (url.tls && !m_settings.caFile.isEmpty()) {
        QFile file(m_settings.caFile);
        if (!file.open(QIODevice::ReadOnly))
            return failed(error,
                QStringLiteral("cannot read the CA file %1: %2")
                    .arg(m_settings.caFile, file.errorString()));
        // The certificates are read only to see that there are some, and dropped again.
        if (QSslCertificate::fromDevice(&file, QSsl::Pem).isEmpty())
            return failed(error,
                QStringLiteral("no PEM certificate in the CA file %1").arg(m_settings.caFile));
    }

    // The first id in the process is 1, which leaves 0 to mean "no object" in objectId().
    const quint32 id = nextObjectId++;
    auto *endpoint = new Endpoint(id, name, url, m_settings, m_listener.get(), this);
    m_endpoints.insert(id, endpoint);
    // Added before start(), an endpoint just lies in the map until start() goes through all of
    // them.
    if (m_started)
        endpoint->start();
    return true;
}

Endpoint *NetworkPeer::endpointNamed(const QString &name) const
{
    // An unknown name becomes id 0, under which the map has nothing, so the answer is null.
    return m_endpoints.value(objectId(name));
}

bool NetworkPeer::startEndpoint(const QString &name)
{
    Endpoint *endpoint = endpointNamed(name);
    if (!endpoint)
        return false;
    // On a peer not yet started this does nothing, yet the answer is true: it tells whether the
    // name is known, not whether the endpoint runs.
    if (m_started)
        endpoint->start();
    return true;
}

bool NetworkPeer::stopEndpoint(const QString &name)
{
    Endpoint *endpoint = endpointNamed(name);
    if (!endpoint)
        return false;
    // The peer does not remember this: its next start() starts the endpoint again.
    endpoint->stop();
    return true;
}

bool NetworkPeer::removeEndpoint(const QString &name)
{
    const quint32 id = objectId(name);
    // Out of the map before it is stopped, so the name is free again at once and requests for its
    // id are refused.
    Endpoint *endpoint = m_endpoints.take(id);
    if (!endpoint)
        return false;
    endpoint->stop();
    // Perhaps inside one of its own deliveries.
    endpoint->deleteLater();
    return true;
}

QString NetworkPeer::endpointError(const QString &name) const
{
    const Endpoint *endpoint = endpointNamed(name);
    return endpoint ? endpoint->downReason() : QString();
}

bool NetworkPeer::isEndpointRunning(const QString &name) const
{
    const Endpoint *endpoint = endpointNamed(name);
    return endpoint && endpoint->isRunning();
}

void NetworkPeer::start()
{
    if (!m_started) {
        m_started = true;
        if (trace)
            trace(R"(<- {"state":2})");
        // Posted before the endpoints start, so that the link is reported up ahead of the objects
        // on it.
        m_connection->postState(Tarvik::Connection::Connected);
    }
    // Those stopped alone, or given up on, start again too.
    for (Endpoint *endpoint : qAsConst(m_endpoints))
        endpoint->start();
}

void NetworkPeer::stop()
{
    if (!m_started)
        return;
    // Cleared before the endpoints stop, because wentDown() reads it to keep back a message for
    // each object.
    m_started = false;
    for (Endpoint *endpoint : qAsConst(m_endpoints))
        endpoint->stop();
    if (trace)
        trace(R"(<- {"state":-100})");
    // Queued, so it cannot overtake the messages already on their way.
    m_connection->postState(Tarvik::Connection::LinkLost);
}

quint32 NetworkPeer::objectId(const QString &name) const
{
    for (auto it = m_endpoints.cbegin(); it != m_endpoints.cend(); ++it) {
        if (it.value()->name() == name)
            return it.key();
    }
    return 0;
}

QString NetworkPeer::objectName(quint32 objectId) const
{
    const Endpoint *endpoint = m_endpoints.value(objectId);
    return endpoint ? endpoint->name() : QString();
}

bool NetworkPeer::receive(HostConnection *, const OutgoingRequest &request)
{
    // Counts how deep calls of this method are nested. While it is above 0, deliverHeld() only
    // posts a delivery; the guard lowers it on every way out.
    ++m_receiving;
    const auto received = qScopeGuard([this] { --m_receiving; });
    if (trace) {
        trace("-> {\"object\":" + QByteArray::number(request.objectId)
            + ",\"request\":" + request.text + ",\"uid\":" + QByteArray::number(request.uid) + '}');
    }
    Endpoint *endpoint = m_endpoints.value(request.objectId);
    // Only an object that is up, and so announced, has a transport to carry the request.
    if (!endpoint || endpoint->state() != Endpoint::Up)
        return false;
    // Answered here, from the name the endpoint was added under; the server never sees the
    // request.
    if (isNameRequest(request.text)) {
        answerName(request.objectId, request, endpoint->name());
        return true;
    }
    endpoint->send(request.uid, request.text);
    return true;
}

void NetworkPeer::answerName(quint32 objectId, const OutgoingRequest &request, const QString &name)
{
    const QJsonObject answer { { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
        { QStringLiteral("id"), request.id }, { QStringLiteral("result"), name } };
    // No endpoint is passed, so hold() posts a delivery, and the answer arrives only after
    // receive() has returned. The uid pairs it with the request.
    post(ResponseMessage, objectId, request.uid,
        QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

Tarvik::Command::Message NetworkPeer::message(
    qint32 type, quint32 objectId, quint32 uid, const QByteArray &data) const
{
    if (trace) {
        // Indexed by type, so only 0 to 4 may come here; the empty name fills the unused 2. The
        // line is written when the message is made, not when it is delivered.
        static const char *const names[]
            = { "notification", "response", "", "connected", "disconnected" };
        QByteArray line = "<- {\"type\":\"" + QByteArray(names[type])
            + "\",\"object\":" + QByteArray::number(objectId);
        if (uid)
            line += ",\"uid\":" + QByteArray::number(uid);
        if (!data.isNull())
            line += ",\"data\":" + data.left(2000);
        trace(line + '}');
    }
    // Null data becomes an invalid QVariant, while data that is empty but not null stays a byte
    // array.
    return { uid, objectId, type, ProtocolTag, data.isNull() ? QVariant() : QVariant(data) };
}

QVariantMap NetworkPeer::answerVariants() const
{
    // Set only while slots of callAnswered() or notified() run, so this must be read inside the
    // slot; at other times the map is empty.
    return m_answerDelivered ? m_answerDelivered->answer : QVariantMap();
}

std::shared_ptr<void> NetworkPeer::answerRead() const
{
    return m_answerDelivered ? m_answerDelivered->read : nullptr;
}

void NetworkPeer::dispose(const QVariant &value)
{
    if (m_parser)
        m_parser->dispose(value);
}

void NetworkPeer::dispose(const std::shared_ptr<void> &value)
{
    if (m_parser)
        m_parser->dispose(value);
}

void NetworkPeer::post(qint32 type, quint32 objectId, quint32 uid, const QByteArray &data,
    const Endpoint *from, const QJsonObject &parsed, const QVariantMap &answer)
{
    hold({ message(type, objectId, uid, data), parsed, answer }, from);
}

void NetworkPeer::hold(Held &&held, const Endpoint *from)
{
    m_held.push_back(std::move(held));
    // While the endpoint is reading, delivery is left to drained(); anything else needs an event
    // of its own.
    if (!from || !from->isReading())
        scheduleDelivery();
}

void NetworkPeer::deliverHeld()
{
    // A transport may drain inside send(), and the sender hears of nothing before it returns;
    // a delivery is posted for that only when something waits for it.
    if (m_receiving > 0) {
        if (!m_held.empty() || !m_waiting.isEmpty())
            scheduleDelivery();
        return;
    }
    // Any slot or delivery below may delete the peer, so this is tested after each one, before a
    // member is touched again.
    const QPointer<NetworkPeer> alive(this);
    Held next;
    while (takeNext(&next)) {
        // A slot that waits in a nested event loop still gets the messages behind this one.
        if (!m_held.empty())
            scheduleDelivery();
        const quint32 objectId = next.message.objectId;
        const bool notification = waitsForItsObject(next.message.type);
        // Marks the object busy until its slots return. Once an object is down, notifications and
        // requests still set aside for it are dropped, or they would be heard after its end.
        if (notification)
            m_notifying.insert(objectId);
        else if (next.message.type == ObjectDisconnectedMessage)
            m_waiting.remove(objectId);
        if (next.message.type == ServerRequestMessage) {
            emit requested(objectId, next.parsed, next.connection);
            if (!alive)
                return;
        } else if (next.message.type == CallAnswerMessage) {
            // A slot may run a nested event loop that delivers another message. Putting the outer
            // one back lets answerVariants() in the outer slot still find its own, and leaves no
            // pointer to this local behind.
            const Held *outer = std::exchange(m_answerDelivered, &next);
            emit callAnswered(objectId, next.id, next.parsed, next.failure);
            if (!alive)
                return;
            m_answerDelivered = outer;
        } else {
            // The answer was parsed to be paired; its reply takes that instead of parsing it
            // again.
            std::optional<ParsedText> lent;
            // Must outlive deliver(), during which the reply is read. Answers made by answerName()
            // have no parsed object, so nothing is lent for them.
            if (next.message.type == ResponseMessage && !next.parsed.isEmpty())
                lent.emplace(next.message.data.toByteArray(), next.parsed, next.answer);
            m_connection->deliver(next.message);
            if (!alive)
                return;
            // A notification goes out twice: to the connection, then as a signal with its parsed
            // members.
            if (next.message.type == NotificationMessage) {
                const Held *outer = std::exchange(m_answerDelivered, &next);
                emit notified(objectId, next.parsed);
                if (!alive)
                    return;
                m_answerDelivered = outer;
            }
        }
        // From here on takeNext() may hand out what was set aside for this object, which the next
        // round of the loop picks up.
        if (notification)
            m_notifying.remove(objectId);
        // What the parser made is freed where it was made.
        if (m_parser && !next.answer.isEmpty()) {
            // Exchanged rather than copied, so that no reference stays in next and the parser's
            // can be the last one.
            m_parser->dispose(std::exchange(next.parsed, {}));
            m_parser->dispose(std::exchange(next.answer, {}));
        }
    }
}

bool NetworkPeer::notify(quint32 objectId, const QByteArray &text)
{
    Endpoint *endpoint = m_endpoints.value(objectId);
    if (!endpoint || endpoint->state() != Endpoint::Up)
        return false;
    endpoint->notify(text);
    return true;
}

void NetworkPeer::setRequestHandled(quint32 objectId, const QString &method, bool handled)
{
    if (Endpoint *endpoint = m_endpoints.value(objectId))
        endpoint->setHandled(method, handled);
}

void NetworkPeer::answerRequest(
    quint32 objectId, int connection, const QJsonValue &id, const QByteArray &answer)
{
    if (Endpoint *endpoint = m_endpoints.value(objectId))
        endpoint->answerRequest(connection, id, answer);
}

qint64 NetworkPeer::call(
    quint32 objectId, const std::function<QByteArray(qint64 id)> &write, ResultReader reader)
{
    Endpoint *endpoint = m_endpoints.value(objectId);
    // The id is known only once the endpoint makes the call, so the caller passes a function that
    // writes the text around it. An unknown object gives 0, and callBatch() an empty list.
    return endpoint ? endpoint->sendCall(write, reader) : 0;
}

QList<qint64> NetworkPeer::callBatch(
    quint32 objectId, int count, const std::function<QByteArray(int index, qint64 id)> &write)
{
    Endpoint *endpoint = m_endpoints.value(objectId);
    return endpoint ? endpoint->sendBatch(count, write) : QList<qint64>();
}

void NetworkPeer::cancelCall(quint32 objectId, qint64 id)
{
    if (Endpoint *endpoint = m_endpoints.value(objectId))
        endpoint->cancelCall(id);
}

bool NetworkPeer::takeNext(Held *next)
{
    // Looked through first, as these are older than what m_held has for the same object. A busy
    // object is passed over without holding up the others.
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (m_notifying.contains(it.key()))
            continue;
        *next = std::move(it->front());
        it->pop_front();
        // An entry is erased with its last message, so that m_waiting.isEmpty() in deliverHeld()
        // means that nothing waits.
        if (it->empty())
            m_waiting.erase(it);
        return true;
    }
    while (!m_held.empty()) {
        Held &front = m_held.front();
        const quint32 objectId = front.message.objectId;
        // Say a slot for object 5 runs a nested event loop, and a notification and an answer for 5
        // come in. The notification moves to m_waiting[5]; the answer is handed out at once, so a
        // slot waiting for it goes on. When the slot returns, the outer deliverHeld() frees 5 and
        // takes the notification.
        if (waitsForItsObject(front.message.type) && m_notifying.contains(objectId)) {
            m_waiting[objectId].push_back(std::move(front));
            m_held.pop_front();
            continue;
        }
        *next = std::move(front);
        m_held.pop_front();
        return true;
    }
    // Messages may still be waiting for busy objects; the deliverHeld() whose slot keeps an object
    // busy comes back for them.
    return false;
}

void NetworkPeer::scheduleDelivery()
{
    // One posted event serves however many messages are queued before it runs.
    if (m_deliveryPosted)
        return;
    m_deliveryPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before delivering, so that a nested event loop inside a slot can be given a
            // delivery of its own.
            m_deliveryPosted = false;
            deliverHeld();
        },
        Qt::QueuedConnection);
}
