// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "endpoint_p.h"
#include "integralid_p.h"
#include "processtransport_p.h"
#include "printabletext_p.h"
#include "transportsettings_p.h"

#include "httptransport_p.h"
#include "streamtransport_p.h"
#include "websockettransport_p.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QTimerEvent>

namespace {

// The id of a request text. The plugin writes it first, so most texts need no parsing.
std::optional<qint64> requestId(const QByteArray &text)
{
    static const QByteArray prefix = QByteArrayLiteral("{\"id\":");
    if (text.startsWith(prefix)) {
        qint64 id = 0;
        qsizetype i = prefix.size();
        const qsizetype start = i;
        while (i < text.size() && i - start < 15 && text.at(i) >= '0' && text.at(i) <= '9')
            id = id * 10 + (text.at(i++) - '0');
        if (i > start && i < text.size() && (text.at(i) == ',' || text.at(i) == '}'))
            return id;
    }
    return integralId(QJsonDocument::fromJson(text).object().value(QStringLiteral("id")));
}

// Compared as text: a QJsonValue made of the literal would cost a string each time.
bool isVersion2(const QJsonObject &message)
{
    const QJsonValue version = message.value(QStringLiteral("jsonrpc"));
    return version.isString() && version.toString() == QLatin1String("2.0");
}

// An answer has a result or an error, never both nor neither.
bool isWellFormedAnswer(const QJsonObject &message)
{
    return message.contains(QStringLiteral("result")) != message.contains(QStringLiteral("error"));
}

const char *const MalformedAnswer = "the answer has neither a result nor an error, or both";

// A request id as a key: a string and a number of the same digits differ.
QByteArray idKey(const QJsonValue &id)
{
    return QJsonDocument(QJsonArray { id }).toJson(QJsonDocument::Compact);
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject errorObject(const QJsonValue &id, int code, const QString &message, int status = 0)
{
    QJsonObject error { { QStringLiteral("code"), code }, { QStringLiteral("message"), message } };
    if (status != 0)
        error.insert(
            QStringLiteral("data"), QJsonObject { { QStringLiteral("httpStatus"), status } });
    return { { QStringLiteral("jsonrpc"), QStringLiteral("2.0") }, { QStringLiteral("id"), id },
        { QStringLiteral("error"), error } };
}

} // namespace

Endpoint::Endpoint(quint32 objectId, const QString &name, const EndpointUrl &url,
    const JsonRpc::NetworkSettings &settings, EndpointListener *listener, QObject *parent)
    : QObject(parent)
    , m_objectId(objectId)
    , m_name(name)
    , m_url(url)
    , m_listener(listener)
    , m_settings(settings)
{
    m_clock.start();
    switch (url.kind) {
    case EndpointUrl::Tcp:
    case EndpointUrl::Local:
        m_transport = new StreamTransport(url, settings, this);
        break;
    case EndpointUrl::WebSocket:
        m_transport = new WebSocketTransport(url, settings, this);
        break;
    case EndpointUrl::Http:
        m_transport = new HttpTransport(url, settings, this);
        break;
    case EndpointUrl::Process:
        m_transport = new ProcessTransport(name, url, settings, this);
        break;
    }
    m_transport->setListener(this);
}

Endpoint::~Endpoint()
{
    // Gone before its listener, which it tells nothing once closed.
    m_transport->close();
    delete m_transport;
}

bool Endpoint::isReading() const
{
    return m_transport->isReading();
}

void Endpoint::start()
{
    if (m_running)
        return;
    m_running = true;
    m_failures = 0;
    m_warned = false;
    m_ends.clear();
    connectNow();
}

void Endpoint::stop()
{
    // What the transport brought and is not taken yet goes with the connection.
    m_pending.reset();
    m_expireWhenTaken = false;
    m_running = false;
    m_reconnectTimer.stop();
    m_transport->close();
    forgetInFlight(QStringLiteral("the link was lost during the call"));
    const bool wasUp = m_state == Up;
    m_state = Down;
    if (wasUp)
        m_listener->wentDown(this);
}

void Endpoint::send(quint32 tag, const QByteArray &text)
{
    if (m_state != Up)
        return;
    if (const std::optional<qint64> id = requestId(text))
        remember(*id, { tag, deadline(), m_transport->holdsRequests() ? text : QByteArray() });
    write(text);
}

qint64 Endpoint::sendCall(
    const std::function<QByteArray(qint64 id)> &write, MessageParser::ResultReader reader)
{
    if (m_state != Up)
        return 0;
    const qint64 id = takeOwnId();
    const QByteArray text = write(id);
    remember(id,
        { 0, deadline(), m_transport->holdsRequests() ? text : QByteArray(), false, OwnCall,
            reader });
    this->write(text);
    return id;
}

QList<qint64> Endpoint::sendBatch(int count, const std::function<QByteArray(int, qint64)> &write)
{
    if (m_state != Up || count <= 0)
        return {};
    QList<qint64> ids;
    QByteArray text = "[";
    for (int i = 0; i < count; ++i) {
        const qint64 id = takeOwnId();
        if (i > 0)
            text += ',';
        text += write(i, id);
        ids.append(id);
    }
    text += ']';
    const int number = ++m_batches;
    const qint64 due = deadline();
    for (const qint64 id : qAsConst(ids))
        remember(id, { 0, due, m_transport->holdsRequests() ? text : QByteArray(), false, number });
    this->write(text);
    return ids;
}

qint64 Endpoint::takeOwnId()
{
    // Far apart from the host's ids, which meet these only after two billion calls; the ids of
    // calls still in flight are never given twice, even then.
    qint64 id = m_nextOwnId;
    while (m_inFlight.contains(id))
        id = id > 1 ? id - 1 : TopOwnId;
    m_nextOwnId = id > 1 ? id - 1 : TopOwnId;
    return id;
}

qint64 Endpoint::deadline() const
{
    return m_settings.callTimeoutMs >= 0 ? m_clock.elapsed() + m_settings.callTimeoutMs : 0;
}

void Endpoint::remember(qint64 id, const InFlight &call)
{
    m_inFlight.insert(id, call);
    if (m_settings.callTimeoutMs < 0)
        return;
    m_deadlines.push_back({ id, call.due });
    if (!m_deadlineTimer.isActive())
        m_deadlineTimer.start(m_settings.callTimeoutMs, this);
}

void Endpoint::cancelCall(qint64 id)
{
    const auto call = m_inFlight.constFind(id);
    if (call != m_inFlight.cend() && call->batch != 0 && !call->cancelled)
        giveUp(id);
}

void Endpoint::giveUp(qint64 id)
{
    const auto call = m_inFlight.find(id);
    call->cancelled = true;
    const InFlight given = *call;
    // A transport that holds the request lets go of it, and of the connection that carries it,
    // once no call of it is wanted (a batch's text carries several). Any other has written it:
    // its answer may still come, and is dropped then; its deadline still bounds how long it is
    // remembered.
    if (!given.text.isNull()) {
        bool wanted = false;
        for (auto it = m_inFlight.cbegin(); given.batch > 0 && it != m_inFlight.cend(); ++it)
            wanted = wanted || (it->text == given.text && !it->cancelled);
        if (!wanted) {
            for (auto it = m_inFlight.begin(); it != m_inFlight.end();)
                it = it->text == given.text ? m_inFlight.erase(it) : std::next(it);
            m_transport->cancel(given.text);
        }
    }
    tellCancelled(id);
    failCall(id, given, QStringLiteral("the call was given up"), CallFailure::Cancelled);
}

void Endpoint::tellCancelled(qint64 id)
{
    if (m_url.cancel == EndpointUrl::NoCancel || m_state != Up)
        return;
    const bool lsp = m_url.cancel == EndpointUrl::LspCancel;
    post(compact({ { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
        { QStringLiteral("method"),
            lsp ? QStringLiteral("$/cancelRequest") : QStringLiteral("notifications/cancelled") },
        { QStringLiteral("params"),
            QJsonObject {
                { lsp ? QStringLiteral("id") : QStringLiteral("requestId"), double(id) } } } }));
}

void Endpoint::notify(const QByteArray &text)
{
    if (m_state == Up)
        post(text);
}

void Endpoint::setHandled(const QString &method, bool handled)
{
    if (handled)
        m_handled.insert(method);
    else
        m_handled.remove(method);
}

void Endpoint::answerRequest(int connection, const QJsonValue &id, const QByteArray &answer)
{
    // An answer for a server that has gone would reach the one that took its place.
    if (m_state != Up || connection != m_connections)
        return;
    const auto owed = m_owedFor.find(idKey(id));
    if (owed == m_owedFor.end()) {
        post(answer);
        return;
    }
    const int number = *owed;
    m_owedFor.erase(owed);
    OwedBatch &batch = m_owedBatches[number];
    batch.answers.append(answer);
    if (--batch.missing > 0)
        return;
    const QByteArray text = '[' + batch.answers.join(',') + ']';
    m_owedBatches.remove(number);
    post(text);
}

void Endpoint::connectNow()
{
    if (!m_running)
        return;
    m_state = Connecting;
    m_transport->open();
}

void Endpoint::transportUp()
{
    m_state = Up;
    m_downReason.clear();
    ++m_connections;
    m_upAt = m_clock.elapsed();
    m_listener->wentUp(this);
}

void Endpoint::transportDown(const QString &reason, CallFailure failure)
{
    // After what came before it.
    if (hasPending()) {
        Pending down;
        down.kind = Pending::Down;
        down.reason = reason;
        down.failure = failure;
        queue(std::move(down));
        return;
    }
    goDown(reason, failure);
}

void Endpoint::goDown(const QString &reason, CallFailure failure)
{
    const bool wasUp = m_state == Up;
    m_state = Down;
    const QString why = printableText(reason, MaxReasonLength);
    m_downReason = why;
    // A server that speaks otherwise is told as such; a child process says why it went.
    if (failure == CallFailure::BadAnswer)
        forgetInFlight(why, failure);
    else if (m_url.kind == EndpointUrl::Process)
        forgetInFlight(QStringLiteral("the object went away during the call: ") + why, failure);
    else
        forgetInFlight(QStringLiteral("the object went away during the call"), failure);
    // The failure count stands until a connection has lasted the longest back-off: a server
    // that accepts and closes at once is backed off like one that refuses. Told here rather
    // than by a timer, which thousands of idle endpoints would each keep running.
    if (wasUp && m_clock.elapsed() - m_upAt >= qMax(m_settings.backoffCapMs, 0)) {
        m_failures = 0;
        m_warned = false;
    } else {
        ++m_failures;
    }
    // A server that exits with 0 did as it was told (LSP's "exit").
    const bool exitedCleanly = m_url.kind == EndpointUrl::Process
        && static_cast<ProcessTransport *>(m_transport)->exitedCleanly();
    const Restart restart = m_running ? restartsAfter(why, exitedCleanly) : Restart::Stays;
    const bool again = restart == Restart::Again;
    const bool wasRunning = m_running;
    m_running = again;
    // One warning for a lost connection or a first failed attempt; the retries that follow are
    // quiet until the endpoint has been up for a while again. A server that exited cleanly and
    // stays down is not warned of.
    if (restart == Restart::GivenUp
        || (restart == Restart::Stays && wasRunning && !exitedCleanly)) {
        qWarning("jsonrpc-net: %s (%s): %s", qPrintable(m_name), qPrintable(m_url.displayString()),
            qPrintable(m_downReason));
    } else if (again && !m_warned) {
        m_warned = true;
        qWarning("jsonrpc-net: %s (%s): %s, reconnecting", qPrintable(m_name),
            qPrintable(m_url.displayString()), qPrintable(why));
    }
    m_listener->failed(this, m_downReason, again);
    if (wasUp)
        m_listener->wentDown(this);
    else
        emit connectFailed(why);
    // A slot of connectFailed may have stopped the endpoint: scheduleReconnect() then does not.
    if (again)
        scheduleReconnect();
}

Endpoint::Restart Endpoint::restartsAfter(const QString &why, bool cleanly)
{
    if (m_url.kind != EndpointUrl::Process)
        return Restart::Again;
    const JsonRpc::ProcessEndpoint &process = m_url.process;
    if (process.restart == JsonRpc::ProcessEndpoint::RestartNever
        || (process.restart == JsonRpc::ProcessEndpoint::RestartOnFailure && cleanly)) {
        m_downReason = why + QStringLiteral("; not restarted");
        return Restart::Stays;
    }
    // A server that keeps ending soon after its start is given up on, as editors give up on a
    // language server.
    const qint64 now = m_clock.elapsed();
    m_ends.append(now);
    while (!m_ends.isEmpty() && now - m_ends.first() > qMax(process.restartWindowMs, 0))
        m_ends.removeFirst();
    if (m_ends.size() > qMax(process.maxRestarts, 0)) {
        m_downReason = why
            + QStringLiteral("; not restarted: it ended %1 times within %2 s")
                  .arg(m_ends.size())
                  .arg(process.restartWindowMs / 1000);
        m_ends.clear();
        return Restart::GivenUp;
    }
    return Restart::Again;
}

void Endpoint::forgetInFlight(const QString &why, CallFailure failure)
{
    // What is owed to a server that has gone is owed to nobody.
    m_owedBatches.clear();
    m_owedFor.clear();
    // The host hears of its calls' end from the object's going; the client's own calls end
    // here.
    QList<QPair<qint64, InFlight>> own;
    for (auto it = m_inFlight.cbegin(); it != m_inFlight.cend(); ++it) {
        if (it->batch != 0 && !it->cancelled)
            own.append({ it.key(), *it });
    }
    m_inFlight.clear();
    m_deadlines.clear();
    m_deadlineTimer.stop();
    if (own.isEmpty())
        return;
    const QPointer<Endpoint> guard(this);
    for (const auto &call : qAsConst(own)) {
        failCall(call.first, call.second, why, failure);
        if (!guard)
            return;
    }
}

void Endpoint::deliver(qint64 id, const InFlight &call, const QByteArray &text,
    const QJsonObject &parsed, CallFailure failure, const QVariantMap &answer,
    const std::shared_ptr<void> &read)
{
    if (call.batch == 0) {
        m_listener->answered(this, call.tag, text, parsed, answer);
        return;
    }
    if (m_answeredBatches && call.batch != OwnCall)
        m_answeredBatches->insert(call.batch);
    m_listener->callAnswered(this, id, parsed, failure, answer, read);
}

void Endpoint::failCall(
    qint64 id, const InFlight &call, const QString &why, CallFailure failure, int status)
{
    const QJsonObject error = errorObject(double(id), -32001, why, status);
    // The host's calls are answered with a text of the far side's, which it parses itself.
    deliver(id, call, compact(error), call.batch != 0 ? error : QJsonObject(), failure);
}

void Endpoint::endUnanswered(const QSet<int> &batches)
{
    for (const InFlight &call : qAsConst(m_inFlight)) {
        if (batches.contains(call.batch) && !call.cancelled) {
            qWarning("jsonrpc-net: %s: the batch's answer leaves a call out", qPrintable(m_name));
            endBatches(batches, {}, QStringLiteral("the batch's answer leaves the call out"),
                CallFailure::BadAnswer);
            return;
        }
    }
}

int Endpoint::reconnectDelay(int failures, const JsonRpc::NetworkSettings &settings, double random)
{
    const qint64 full = qMin<qint64>(
        qint64(qMax(settings.backoffStartMs, 0)) << qBound(0, failures, 30), settings.backoffCapMs);
    return int(full / 2 + qint64(double(full - full / 2) * qBound(0.0, random, 1.0)));
}

void Endpoint::scheduleReconnect()
{
    // A slot may have stopped the endpoint meanwhile.
    if (!m_running)
        return;
    m_reconnectTimer.start(
        reconnectDelay(m_failures, m_settings, QRandomGenerator::global()->generateDouble()), this);
}

void Endpoint::timerEvent(QTimerEvent *event)
{
    // Each of them fires once a start.
    const int id = event->timerId();
    if (id == m_reconnectTimer.timerId()) {
        m_reconnectTimer.stop();
        connectNow();
    } else if (id == m_deadlineTimer.timerId()) {
        m_deadlineTimer.stop();
        expireCalls();
    } else {
        QObject::timerEvent(event);
    }
}

void Endpoint::write(const QByteArray &text)
{
    if (dropsForBacklog(text))
        return;
    m_listener->traffic(this, true, text);
    m_transport->send(text);
}

void Endpoint::post(const QByteArray &text)
{
    if (dropsForBacklog(text))
        return;
    m_listener->traffic(this, true, text);
    m_transport->post(text);
}

bool Endpoint::dropsForBacklog(const QByteArray &text)
{
    // What waits for a server that reads nothing is held to the message limit: the connection
    // goes rather than the memory. A text alone may be larger.
    const qint64 backlog = m_transport->backlog();
    if (backlog == 0 || backlog + text.size() <= m_settings.maxMessageBytes)
        return false;
    m_transport->close();
    transportDown(backlogFailure(backlog, m_settings), CallFailure::LinkLost);
    return true;
}

void Endpoint::transportMessage(const QByteArray &text)
{
    if (!tellTraffic(text) || m_state != Up)
        return;
    if (takesAtOnce(text)) {
        receive(text, MessageParser::Parsed(QJsonDocument::fromJson(text)));
        return;
    }
    Pending pending;
    pending.text = text;
    queue(std::move(pending));
}

bool Endpoint::tellTraffic(const QByteArray &text)
{
    if (!m_listener->hearsTraffic())
        return true;
    // Whoever hears it may stop the endpoint, or delete it.
    const QPointer<Endpoint> guard(this);
    m_listener->traffic(this, false, text);
    return guard;
}

bool Endpoint::takesAtOnce(const QByteArray &text) const
{
    return !hasPending() && text.size() < MessageParser::OffThreadBytes;
}

void Endpoint::queue(Pending &&pending)
{
    if (pending.text.size() >= MessageParser::OffThreadBytes) {
        // The readers of the calls in flight now: an answer that comes later is to none of
        // them.
        MessageParser::ResultReaders readers;
        for (auto it = m_inFlight.cbegin(); it != m_inFlight.cend(); ++it) {
            if (it->reader && !it->cancelled)
                readers.insert(it.key(), it->reader);
        }
        pending.number = m_listener->parser()->parse(
            pending.text, readers, this, [this](quint64 number, MessageParser::Parsed parsed) {
                // Gone with a connection stopped meanwhile.
                if (!m_pending)
                    return;
                for (Pending &each : *m_pending) {
                    if (each.number == number) {
                        each.parsed = std::move(parsed);
                        takePending();
                        return;
                    }
                }
            });
    }
    if (!m_pending)
        m_pending = std::make_unique<std::vector<Pending>>();
    m_pending->push_back(std::move(pending));
}

void Endpoint::takePending()
{
    const QPointer<Endpoint> guard(this);
    while (hasPending()) {
        Pending &front = m_pending->front();
        if (front.kind != Pending::Down && !front.parsed) {
            if (front.number != 0)
                return; // still on the parser's thread
            front.parsed = MessageParser::Parsed(QJsonDocument::fromJson(front.text));
        }
        Pending taken = std::move(front);
        m_pending->erase(m_pending->begin());
        if (taken.kind == Pending::Down) {
            goDown(taken.reason, taken.failure);
        } else if (taken.kind == Pending::Answer) {
            takeAnswer(taken.request, taken.text, taken.reason, taken.failure, taken.status,
                *taken.parsed);
        } else {
            receive(taken.text, *taken.parsed);
        }
        if (!guard)
            return;
        // What the parser made is freed where it was made.
        if (taken.number != 0)
            m_listener->parser()->dispose(*std::exchange(taken.parsed, std::nullopt));
    }
    if (std::exchange(m_expireWhenTaken, false))
        expireCalls();
}

void Endpoint::receive(const QByteArray &text, const MessageParser::Parsed &parsed)
{
    const QJsonDocument &document = parsed.document;
    if (!document.isArray()) {
        const QJsonValue owed = receiveOne(
            document.isObject() ? QJsonValue(document.object()) : QJsonValue(), text, &parsed);
        if (owed.isObject() && m_state == Up)
            post(compact(owed.toObject()));
        return;
    }
    const QJsonArray batch = document.array();
    if (batch.isEmpty()) {
        receiveOne(QJsonValue(), text);
        return;
    }
    // A batch of requests is owed one batch of answers; a batch of answers to one of the
    // client's batches ends what it leaves out.
    QJsonArray owed;
    QSet<int> answered;
    QByteArrayList handedOn;
    const QPointer<Endpoint> guard(this);
    {
        // What receiveOne() finds of each, while the batch is taken apart.
        m_answeredBatches = &answered;
        m_handedOn = &handedOn;
        const auto taken = qScopeGuard([this, &guard] {
            if (guard) {
                m_answeredBatches = nullptr;
                m_handedOn = nullptr;
            }
        });
        int index = 0;
        for (const QJsonValue &element : batch) {
            const MessageParser::Parsed made = parsed.element(index++);
            const QJsonValue answer = receiveOne(element, compact(element.toObject()), &made);
            // A receiver may have stopped or deleted the endpoint.
            if (!guard || m_state != Up)
                return;
            if (answer.isObject())
                owed.append(answer);
        }
    }
    if (!handedOn.isEmpty()) {
        // Written once the handlers have answered.
        const int number = ++m_owedBatchCount;
        QByteArrayList answers;
        for (const QJsonValue &answer : qAsConst(owed))
            answers.append(compact(answer.toObject()));
        m_owedBatches.insert(number, { answers, int(handedOn.size()) });
        for (const QByteArray &id : qAsConst(handedOn))
            m_owedFor.insert(id, number);
        owed = QJsonArray();
    }
    if (!answered.isEmpty()) {
        endUnanswered(answered);
        if (!guard || m_state != Up)
            return;
    }
    if (!owed.isEmpty())
        post(QJsonDocument(owed).toJson(QJsonDocument::Compact));
}

QJsonValue Endpoint::receiveOne(
    const QJsonValue &value, const QByteArray &text, const MessageParser::Parsed *made)
{
    const QJsonObject message = value.toObject();
    if (!value.isObject() || !isVersion2(message)) {
        qWarning("jsonrpc-net: %s: not a JSON-RPC 2.0 message, dropped", qPrintable(m_name));
        return {};
    }
    const QJsonValue id = message.value(QStringLiteral("id"));
    if (message.contains(QStringLiteral("method"))) {
        if (id.isUndefined()) {
            m_listener->notified(this, text, message, made ? made->answer : QVariantMap());
            return {};
        }
        if (m_handled.contains(message.value(QStringLiteral("method")).toString())
            || m_handled.contains(QString())) {
            if (m_handedOn)
                m_handedOn->append(idKey(id));
            m_listener->requested(this, message, m_connections);
            return {};
        }
        // The client offers no methods, and the server must not be left waiting.
        return errorObject(id, -32601, QStringLiteral("Method not found"));
    }
    const std::optional<qint64> number = integralId(id);
    const std::optional<InFlight> call = number ? takeInFlight(*number) : std::nullopt;
    if (!call && id.isNull() && message.contains(QStringLiteral("error"))) {
        // An error the server could not give an id, as for a batch it cannot read: the oldest
        // batch of the client's still waiting gets it.
        int oldest = 0;
        for (const InFlight &waiting : qAsConst(m_inFlight)) {
            if (waiting.batch > 0 && !waiting.cancelled && (oldest == 0 || waiting.batch < oldest))
                oldest = waiting.batch;
        }
        if (oldest != 0) {
            endBatches({ oldest }, message, {}, CallFailure::None);
            return {};
        }
    }
    if (!call) {
        qWarning(
            "jsonrpc-net: %s: answer matches no request in flight, dropped", qPrintable(m_name));
        return {};
    }
    // An answer that came in the event stream of its request: a stream whose calls are all
    // answered is let go of, as a server may hold it open.
    if (!call->text.isNull()) {
        bool awaited = false;
        for (auto it = m_inFlight.cbegin(); !awaited && it != m_inFlight.cend(); ++it)
            awaited = it->text == call->text;
        if (!awaited)
            m_transport->cancel(call->text);
    }
    if (!call->cancelled)
        deliverAnswer(*number, *call, text, message, made);
    return {};
}

void Endpoint::deliverAnswer(qint64 id, const InFlight &call, const QByteArray &text,
    const QJsonObject &answer, const MessageParser::Parsed *made)
{
    if (isWellFormedAnswer(answer)) {
        deliver(id, call, text, answer, CallFailure::None, made ? made->answer : QVariantMap(),
            made ? made->read : nullptr);
        return;
    }
    qWarning("jsonrpc-net: %s: %s", qPrintable(m_name), MalformedAnswer);
    failCall(id, call, QString::fromLatin1(MalformedAnswer), CallFailure::BadAnswer);
}

std::optional<Endpoint::InFlight> Endpoint::takeInFlight(qint64 id)
{
    const auto found = m_inFlight.find(id);
    if (found == m_inFlight.end())
        return std::nullopt;
    const InFlight call = *found;
    m_inFlight.erase(found);
    // Answers come mostly in order, so the deadlines answered in front go at once.
    while (!m_deadlines.empty()) {
        const auto still = m_inFlight.constFind(m_deadlines.front().id);
        if (still != m_inFlight.cend() && still->due == m_deadlines.front().due)
            break;
        m_deadlines.pop_front();
    }
    // An endpoint gone idle holds no timer, there being thousands of them.
    if (m_deadlines.empty())
        m_deadlineTimer.stop();
    return call;
}

void Endpoint::expireCalls()
{
    // An answer among what waits for the parser may be due: it came in time.
    if (hasPending()) {
        m_expireWhenTaken = true;
        return;
    }
    const qint64 now = m_clock.elapsed();
    struct Expired
    {
        qint64 id;
        InFlight call;
    };
    QList<Expired> expired;
    while (!m_deadlines.empty() && m_deadlines.front().due <= now) {
        const Deadline deadline = m_deadlines.front();
        m_deadlines.pop_front();
        const auto call = m_inFlight.find(deadline.id);
        if (call != m_inFlight.end() && call->due == deadline.due) {
            expired.append({ deadline.id, *call });
            m_inFlight.erase(call);
        }
    }
    if (!m_deadlines.empty())
        m_deadlineTimer.start(int(m_deadlines.front().due - now), this);
    const QString why = callTimeoutFailure(m_settings);
    const QPointer<Endpoint> guard(this);
    for (const Expired &each : qAsConst(expired)) {
        // A transport that holds the request frees what carries it.
        if (!each.call.text.isNull())
            m_transport->cancel(each.call.text);
        if (each.call.cancelled)
            continue;
        tellCancelled(each.id);
        qWarning("jsonrpc-net: %s: %s", qPrintable(m_name), qPrintable(why));
        failCall(each.id, each.call, why, CallFailure::Timeout);
        if (!guard)
            return;
    }
}

void Endpoint::transportAnswered(const QByteArray &request, const QByteArray &answer,
    const QString &failure, CallFailure kind, int status)
{
    if (takesAtOnce(answer)) {
        takeAnswer(request, answer, failure, kind, status,
            MessageParser::Parsed(QJsonDocument::fromJson(answer)));
        return;
    }
    Pending pending;
    pending.kind = Pending::Answer;
    pending.text = answer;
    pending.request = request;
    pending.reason = failure;
    pending.failure = kind;
    pending.status = status;
    queue(std::move(pending));
}

void Endpoint::takeAnswer(const QByteArray &request, const QByteArray &answer,
    const QString &failure, CallFailure kind, int status, const MessageParser::Parsed &parsed)
{
    if (request.startsWith('[')) {
        answerBatch(request, answer, failure, kind, status, parsed);
        return;
    }
    const QJsonObject body = parsed.document.object();
    const std::optional<qint64> id = requestId(request);
    // Only the request itself: an answer to a server's request has an id too.
    const auto found = id ? m_inFlight.constFind(*id) : m_inFlight.cend();
    if (found == m_inFlight.cend() || found->text != request)
        return; // given up already, or no call
    const std::optional<InFlight> call = takeInFlight(*id);
    if (!answer.isEmpty()) {
        if (!tellTraffic(answer))
            return;
        const QJsonValue answerId = body.value(QStringLiteral("id"));
        // HTTP pairs the answer with its request, so an error whose id the server could not
        // tell (null, as for an invalid request) still belongs to it. A server's own error
        // stands whatever the HTTP status, since servers map their errors to statuses.
        const bool isError = body.contains(QStringLiteral("error"));
        if (isVersion2(body)
            && (answerId == QJsonValue(double(*id)) || (answerId.isNull() && isError))
            && (isError || (failure.isEmpty() && body.contains(QStringLiteral("result"))))) {
            deliverAnswer(*id, *call, answer, body, &parsed);
            return;
        }
    }
    const QString what = failure.isEmpty() ? QStringLiteral("the body is no JSON-RPC answer")
                                           : printableText(failure);
    qWarning("jsonrpc-net: %s: %s", qPrintable(m_name), qPrintable(what));
    failCall(*id, *call, what, failure.isEmpty() ? CallFailure::BadAnswer : kind, status);
}

void Endpoint::answerBatch(const QByteArray &request, const QByteArray &answer,
    const QString &failure, CallFailure kind, int status, const MessageParser::Parsed &parsed)
{
    QSet<int> batches;
    for (const InFlight &call : qAsConst(m_inFlight)) {
        if (call.batch > 0 && call.text == request)
            batches.insert(call.batch);
    }
    if (batches.isEmpty())
        return; // given up already
    if (!answer.isEmpty() && !tellTraffic(answer))
        return;
    const QJsonDocument &body = parsed.document;
    const QPointer<Endpoint> guard(this);
    if (failure.isEmpty() && body.isArray()) {
        int index = -1;
        for (const QJsonValue &element : body.array()) {
            ++index;
            const QJsonObject message = element.toObject();
            const std::optional<qint64> id = integralId(message.value(QStringLiteral("id")));
            const auto call = id ? m_inFlight.constFind(*id) : m_inFlight.cend();
            if (call == m_inFlight.cend() || !batches.contains(call->batch) || !isVersion2(message))
                continue;
            const InFlight taken = *takeInFlight(*id);
            const MessageParser::Parsed made = parsed.element(index);
            if (!taken.cancelled)
                deliverAnswer(*id, taken, compact(message), message, &made);
            if (!guard)
                return;
        }
        endUnanswered(batches);
        return;
    }
    // One error for the whole batch is each call's; anything else fails them all.
    const QJsonObject single = body.object();
    if (isVersion2(single) && single.contains(QStringLiteral("error"))) {
        endBatches(batches, single, {}, CallFailure::None);
        return;
    }
    const QString what = !failure.isEmpty()
        ? printableText(failure)
        : QStringLiteral("the body is no JSON-RPC answer to the batch");
    qWarning("jsonrpc-net: %s: %s", qPrintable(m_name), qPrintable(what));
    endBatches(batches, {}, what, failure.isEmpty() ? CallFailure::BadAnswer : kind, status);
}

void Endpoint::endBatches(const QSet<int> &batches, const QJsonObject &serverError,
    const QString &why, CallFailure failure, int status)
{
    QList<QPair<qint64, InFlight>> members;
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();) {
        if (batches.contains(it->batch)) {
            members.append({ it.key(), *it });
            it = m_inFlight.erase(it);
        } else {
            ++it;
        }
    }
    const QPointer<Endpoint> guard(this);
    for (const auto &call : qAsConst(members)) {
        if (!guard)
            return;
        if (call.second.cancelled)
            continue;
        if (!serverError.isEmpty()) {
            QJsonObject own = serverError;
            own.insert(QStringLiteral("id"), double(call.first));
            deliver(call.first, call.second, compact(own), own, CallFailure::None);
        } else {
            failCall(call.first, call.second, why, failure, status);
        }
    }
}
