// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "httptransport_p.h"
#include "httpresponsehead_p.h"
#include "httpsessionend_p.h"
#include "eventstream_p.h"
#include "transportsettings_p.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QPointer>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QTimer>

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace {
bool curlReady()
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// Failures that say the server could not be reached, rather than that it answered badly.
bool unreachable(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return true;
    default:
        return false;
    }
}
} // namespace

struct HttpTransport::Transfer
{
    explicit Transfer(qint64 maxBodyBytes)
        : head(maxBodyBytes)
        , stream(maxBodyBytes)
    {
    }
    ~Transfer() { curl_easy_cleanup(easy); }

    CURL *easy = nullptr;
    QByteArray request;
    bool awaited = false; // a request, rather than a text that awaits no answer
    std::shared_ptr<curl_slist> headers; // the list it was started with
    QByteArray body;
    HttpResponseHead head;
    EventStream stream; // for a body that is an event stream
    QByteArrayList events; // read from the stream, not yet handed on
    QString failure; // why one of the callbacks below stopped the transfer
    quint64 answersAtStart = 0;
    char error[CURL_ERROR_SIZE] = {};

    // What went wrong, as curl says it; a refused or unreachable server as the system says it,
    // like the other transports.
    QString failureText(CURLcode code) const
    {
        const long osError = code == CURLE_COULDNT_CONNECT ? connectError() : 0;
        if (osError != 0)
            return QString::fromLocal8Bit(strerror(int(osError)));
        const QString said = QString::fromUtf8(error).trimmed();
        return said.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : said;
    }

    // The system's error for a connection that failed, 0 if it told none.
    long connectError() const
    {
        long osError = 0;
        return curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError) == CURLE_OK ? osError : 0;
    }

    static size_t onHeader(char *line, size_t, size_t size, void *self)
    {
        auto *transfer = static_cast<Transfer *>(self);
        if (transfer->head.feed(line, size))
            return size;
        transfer->failure = transfer->head.failure();
        return 0;
    }

    static size_t onBody(char *bytes, size_t, size_t size, void *self)
    {
        auto *transfer = static_cast<Transfer *>(self);
        if (transfer->head.isEventStream()) {
            if (transfer->stream.feed(bytes, qsizetype(size), &transfer->events))
                return size;
            transfer->failure = transfer->stream.error();
            return 0;
        }
        const qint64 limit = transfer->head.maxBodyBytes();
        if (transfer->body.size() + qint64(size) > limit) {
            transfer->failure
                = HttpResponseHead::bodyOverLimit(transfer->body.size() + qint64(size), limit);
            return 0;
        }
        transfer->body.append(bytes, int(size));
        return size;
    }
};

struct HttpTransport::SocketWatch
{
    QSocketNotifier *read;
    QSocketNotifier *write;
    bool reading = false; // whether curl waits to read from it
};

HttpTransport::HttpTransport(
    const EndpointUrl &url, const JsonRpc::NetworkSettings &settings, QObject *parent)
    : Transport(parent)
    , m_url(url)
    , m_settings(settings)
    , m_curlTimer(new QTimer(this))
    , m_listenTimer(new QTimer(this))
{
    curlReady();
    m_curlTimer->setSingleShot(true);
    m_listenTimer->setSingleShot(true);
    connect(m_listenTimer, &QTimer::timeout, this, &HttpTransport::listen);
    connect(m_curlTimer, &QTimer::timeout, this, [this] { socketAction(CURL_SOCKET_TIMEOUT, 0); });
    m_target = url.url.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toUtf8();
    if (url.tls) {
        // The same trust as the other transports: the system's store and the CA file.
        QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
        if (!settings.caFile.isEmpty())
            authorities += QSslCertificate::fromPath(settings.caFile, QSsl::Pem);
        for (const QSslCertificate &certificate : qAsConst(authorities))
            m_caBundle += certificate.toPem();
    }
    rebuildHeaders();
}

HttpTransport::~HttpTransport()
{
    close();
    qDeleteAll(m_spare);
}

void HttpTransport::rebuildHeaders()
{
    // Transfers under way keep the list they were started with.
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/json");
    // A server may answer with an event stream, as MCP's Streamable HTTP does.
    headers = curl_slist_append(headers, "Accept: application/json, text/event-stream");
    // No waiting for a 100 Continue that many servers never send.
    headers = curl_slist_append(headers, "Expect:");
    m_headers = std::shared_ptr<curl_slist>(appendOwnHeaders(headers), curl_slist_free_all);
}

curl_slist *HttpTransport::appendOwnHeaders(curl_slist *headers) const
{
    const QByteArray credentials = authorization(m_url, m_settings);
    if (!credentials.isEmpty())
        headers
            = curl_slist_append(headers, QByteArray("Authorization: " + credentials).constData());
    for (const auto &header : m_settings.headers) {
        if (!isSendable(header))
            continue;
        headers = curl_slist_append(
            headers, QByteArray(header.first + ": " + header.second).constData());
    }
    if (!m_sessionId.isEmpty())
        headers
            = curl_slist_append(headers, QByteArray("Mcp-Session-Id: " + m_sessionId).constData());
    return headers;
}

void HttpTransport::noteSession(const Transfer *transfer)
{
    const QByteArray session = transfer->head.sessionId();
    // A session the server no longer knows is forgotten, so that the client can start another.
    const bool ended = transfer->head.status() == 404 && !m_sessionId.isEmpty();
    if ((session.isEmpty() || session == m_sessionId) && !ended)
        return;
    m_sessionId = ended ? QByteArray() : session;
    rebuildHeaders();
    // The stream is the session's: another's starts afresh.
    forgetListening();
    if (!m_sessionId.isEmpty())
        m_listenTimer->start(0);
    if (ended)
        sessionEnded();
}

void HttpTransport::open()
{
    close();
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &HttpTransport::socketCallback);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &HttpTransport::timerCallback);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    const long connections = MaxConnections + PostConnections + 1; // and the session's stream
    curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, connections);
    curl_multi_setopt(m_multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, connections);
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, connections);
    // HTTP has no connection of its own to watch: one made says the server (and its
    // certificate) can be reached.
    probe();
}

void HttpTransport::send(const QByteArray &text)
{
    if (!m_up)
        return;
    m_waiting.enqueue(text);
    m_queuedBytes += text.size();
    dispatch();
}

void HttpTransport::post(const QByteArray &text)
{
    if (!m_up)
        return;
    m_posts.enqueue(text);
    m_queuedBytes += text.size();
    dispatch();
}

qint64 HttpTransport::backlog() const
{
    qint64 bytes = m_queuedBytes;
    for (const Transfer *transfer : m_active)
        bytes += transfer->request.size();
    for (const auto &held : m_held)
        bytes += held.first.size();
    return bytes;
}

void HttpTransport::cancel(const QByteArray &request)
{
    if (m_waiting.removeOne(request)) {
        m_queuedBytes -= request.size();
        return;
    }
    for (int i = 0; i < m_held.size(); ++i) {
        if (m_held.at(i).first == request) {
            m_held.removeAt(i);
            return;
        }
    }
    for (Transfer *transfer : qAsConst(m_active)) {
        if (transfer->request != request)
            continue;
        // Its connection is closed with it: what it was carrying is not wanted.
        curl_multi_remove_handle(m_multi, transfer->easy);
        m_active.remove(transfer);
        transfer->request.clear();
        transfer->headers.reset();
        if (m_spare.size() < MaxConnections)
            m_spare.append(transfer);
        else
            delete transfer;
        scheduleDispatch();
        return;
    }
}

void HttpTransport::scheduleDispatch()
{
    if (m_dispatchPosted)
        return;
    m_dispatchPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_dispatchPosted = false;
            dispatch();
        },
        Qt::QueuedConnection);
}

void HttpTransport::close()
{
    ++m_generation;
    m_up = false;
    m_waiting.clear();
    m_posts.clear();
    m_queuedBytes = 0;
    m_held.clear();
    m_curlTimer->stop();
    forgetListening();
    // A session is the connection's: the server is told it is over, and the next connection
    // starts without one.
    if (!m_sessionId.isEmpty()) {
        endHttpSession(m_url, m_settings, std::exchange(m_sessionId, {}));
        rebuildHeaders();
    }
    if (m_multi)
        closeTransfers();
}

void HttpTransport::closeTransfers()
{
    for (Transfer *transfer : qAsConst(m_active))
        curl_multi_remove_handle(m_multi, transfer->easy);
    // Handles that carried requests keep their settings for the next connection.
    for (Transfer *transfer : std::exchange(m_active, {})) {
        transfer->headers.reset();
        if (m_spare.size() < MaxConnections)
            m_spare.append(transfer);
        else
            delete transfer;
    }
    if (m_probe) {
        curl_multi_remove_handle(m_multi, m_probe->easy);
        delete std::exchange(m_probe, nullptr);
    }
    stopListening();
    curl_multi_cleanup(std::exchange(m_multi, nullptr));
    for (SocketWatch *watch : std::exchange(m_watches, {}))
        unwatch(watch);
}

HttpTransport::Transfer *HttpTransport::takeTransfer()
{
    if (!m_spare.isEmpty())
        return m_spare.takeLast();
    auto *transfer = new Transfer(m_settings.maxMessageBytes);
    CURL *easy = curl_easy_init();
    transfer->easy = easy;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer);
    curl_easy_setopt(easy, CURLOPT_URL, m_target.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &HttpTransport::closeSocketCallback);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    if (m_settings.connectTimeoutMs >= 0)
        curl_easy_setopt(
            easy, CURLOPT_CONNECTTIMEOUT_MS, long(qMax(m_settings.connectTimeoutMs, 1)));
    if (m_settings.keepAliveMs >= 0) {
        const KeepAliveTimes times = keepAliveTimes(m_settings.keepAliveMs);
        curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, long(times.idleSeconds));
        curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, long(times.intervalSeconds));
    }
    if (m_url.tls) {
        curl_blob authorities { m_caBundle.data(), size_t(m_caBundle.size()), CURL_BLOB_NOCOPY };
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &authorities);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    }
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer);
    return transfer;
}

void HttpTransport::probe()
{
    if (m_probe || !m_multi)
        return;
    m_probe = takeTransfer();
    curl_easy_setopt(m_probe->easy, CURLOPT_CONNECT_ONLY, 1L);
    // A handle used before may still point at a header list that has gone.
    curl_easy_setopt(m_probe->easy, CURLOPT_HTTPHEADER, static_cast<curl_slist *>(nullptr));
    m_probe->error[0] = '\0';
    curl_multi_add_handle(m_multi, m_probe->easy);
}

void HttpTransport::dispatch()
{
    if (!m_up || !m_multi)
        return;
    int requests = 0;
    for (const Transfer *transfer : qAsConst(m_active))
        requests += transfer->awaited ? 1 : 0;
    bool added = false;
    // What awaits no answer goes first, and on connections the requests leave it.
    while (m_active.size() < MaxConnections + PostConnections && !m_posts.isEmpty()) {
        start(m_posts.dequeue(), false);
        added = true;
    }
    while (requests < MaxConnections && m_active.size() < MaxConnections + PostConnections
        && !m_waiting.isEmpty()) {
        start(m_waiting.dequeue(), true);
        ++requests;
        added = true;
    }
    // Under way in this turn of the event loop rather than at curl's next time-out.
    if (added)
        socketAction(CURL_SOCKET_TIMEOUT, 0);
}

void HttpTransport::start(const QByteArray &text, bool awaited)
{
    m_queuedBytes -= text.size();
    Transfer *transfer = takeTransfer();
    transfer->request = text;
    transfer->awaited = awaited;
    transfer->headers = m_headers;
    transfer->body.clear();
    transfer->head.reset();
    transfer->stream.reset();
    transfer->events.clear();
    transfer->failure.clear();
    transfer->error[0] = '\0';
    transfer->answersAtStart = m_answers;
    CURL *easy = transfer->easy;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers.get());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(transfer->request.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->request.constData());
    m_active.insert(transfer);
    curl_multi_add_handle(m_multi, easy);
}

int HttpTransport::socketCallback(void *, int socket, int what, void *self, void *)
{
    // A socket's notifiers live as long as the socket, so that a connection going back and
    // forth between requests and the cache costs no new ones. Its read notifier stays on
    // between requests: under GLib turning a notifier on or off wakes the event loop, twice a
    // request, and a kept connection is read from only when the server closes it, which then
    // turns the notifier off.
    auto *transport = static_cast<HttpTransport *>(self);
    SocketWatch *watch = transport->m_watches.value(socket);
    if (what == CURL_POLL_REMOVE) {
        if (watch) {
            watch->reading = false;
            watch->write->setEnabled(false);
        }
        return 0;
    }
    if (!watch) {
        watch = new SocketWatch {
            new QSocketNotifier(socket, QSocketNotifier::Read, transport),
            new QSocketNotifier(socket, QSocketNotifier::Write, transport),
        };
        connect(watch->read, &QSocketNotifier::activated, transport, [transport, socket, watch] {
            if (watch->reading)
                transport->socketAction(socket, CURL_CSELECT_IN);
            else
                watch->read->setEnabled(false);
        });
        connect(watch->write, &QSocketNotifier::activated, transport,
            [transport, socket] { transport->socketAction(socket, CURL_CSELECT_OUT); });
        transport->m_watches.insert(socket, watch);
    }
    watch->reading = what & CURL_POLL_IN;
    if (watch->reading)
        watch->read->setEnabled(true);
    watch->write->setEnabled(what & CURL_POLL_OUT);
    return 0;
}

int HttpTransport::closeSocketCallback(void *self, int socket)
{
    auto *transport = static_cast<HttpTransport *>(self);
    if (SocketWatch *watch = transport->m_watches.take(socket))
        transport->unwatch(watch);
    return ::close(socket);
}

int HttpTransport::timerCallback(CURLM *, long timeoutMs, void *self)
{
    // curl asks to be called back, never to be called from here.
    auto *transport = static_cast<HttpTransport *>(self);
    if (timeoutMs < 0)
        transport->m_curlTimer->stop();
    else
        transport->m_curlTimer->start(int(qMin<long>(timeoutMs, 0x7fffffff)));
    return 0;
}

void HttpTransport::unwatch(SocketWatch *watch)
{
    // Possibly from inside one of the notifiers' own signals.
    for (QSocketNotifier *notifier : { watch->read, watch->write }) {
        notifier->setEnabled(false);
        notifier->disconnect(this);
        notifier->deleteLater();
    }
    delete watch;
}

void HttpTransport::socketAction(int socket, int events)
{
    if (!m_multi)
        return;
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    const QPointer<HttpTransport> guard(this);
    beginRead();
    const quint64 generation = m_generation;
    handOnEvents();
    if (guard && m_generation == generation)
        collectDone();
    if (guard)
        endRead();
}

void HttpTransport::handOnEvents()
{
    // Taken out first: a receiver may send, and so start transfers, or cancel them.
    struct Event
    {
        QByteArray text;
        QByteArray request; // for an error that names no call: the stream's own request's
    };
    std::vector<Event> events;
    for (Transfer *transfer : qAsConst(m_active)) {
        if (transfer->head.isEventStream())
            noteSession(transfer);
        for (QByteArray &event : transfer->events) {
            // Answers, progress and the server's own requests alike: the endpoint pairs the
            // answers by their ids. Only an error with a null id, which the server could not
            // pair, belongs to the stream's request as an HTTP body would.
            bool unpaired = false;
            if (transfer->awaited && event.contains("null")) {
                const QJsonObject message = QJsonDocument::fromJson(event).object();
                unpaired = message.value(QStringLiteral("id")).isNull()
                    && message.contains(QStringLiteral("error"));
            }
            events.push_back({ std::move(event), unpaired ? transfer->request : QByteArray() });
        }
        transfer->events.clear();
    }
    if (m_listen) {
        // Besides what the server sends of its own accord, it may replay answers there.
        for (QByteArray &event : m_listen->events)
            events.push_back({ std::move(event), {} });
        if (!m_listen->events.isEmpty())
            m_listenAttempts = 0;
        m_listen->events.clear();
        // A stream resumed keeps the id it was resumed from until an event brings another.
        if (!m_listen->stream.lastEventId().isEmpty())
            m_lastEventId = m_listen->stream.lastEventId();
    }
    const QPointer<HttpTransport> guard(this);
    const quint64 generation = m_generation;
    for (const Event &event : events) {
        if (event.request.isNull())
            message(event.text);
        else
            answered(event.request, event.text, {}, CallFailure::None);
        if (!guard || m_generation != generation)
            return;
    }
}

void HttpTransport::collectDone()
{
    // Taken out of curl first, so that the receivers of the answers may call it again.
    struct Done
    {
        std::unique_ptr<Transfer> transfer;
        CURLcode code;
        bool probe;
        bool listen; // the session's event stream
        QString reason; // the probe's
    };
    std::vector<Done> done;
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        Transfer *transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        done.push_back({ std::unique_ptr<Transfer>(transfer), message->data.result,
            transfer == m_probe, transfer == m_listen, {} });
    }
    for (Done &finished : done) {
        curl_multi_remove_handle(m_multi, finished.transfer->easy);
        if (finished.probe) {
            // Its connection is closed with its handle, while the socket's watch is here.
            finished.reason = finished.transfer->failureText(finished.code);
            finished.transfer.reset();
            m_probe = nullptr;
        } else if (finished.listen) {
            m_listen = nullptr;
        } else {
            m_active.remove(finished.transfer.get());
        }
    }
    const QPointer<HttpTransport> guard(this);
    const quint64 generation = m_generation;
    for (Done &finished : done) {
        if (!guard || m_generation != generation)
            return; // closed by a receiver: what is left is not wanted
        if (finished.probe) {
            probed(finished.code == CURLE_OK, finished.reason);
            continue;
        }
        if (finished.listen) {
            listened(finished.transfer.get(), finished.code);
            continue;
        }
        finish(finished.transfer.get(), finished.code);
        if (guard && m_generation == generation && m_spare.size() < MaxConnections)
            m_spare.append(finished.transfer.release());
    }
    if (guard && m_generation == generation)
        dispatch();
}

void HttpTransport::finish(Transfer *transfer, int result)
{
    const CURLcode code = CURLcode(result);
    const QByteArray request = std::exchange(transfer->request, {});
    const bool awaited = transfer->awaited;
    transfer->headers.reset();
    const bool streamed = transfer->head.isEventStream();
    const QByteArray body = std::exchange(transfer->body, {});
    if (code == CURLE_OK) {
        ++m_answers;
        noteSession(transfer);
        if (!awaited)
            return;
        const int status = transfer->head.status();
        const bool refused = status < 200 || status > 299;
        QString failure = refused
            ? QStringLiteral("HTTP %1 %2").arg(status).arg(transfer->head.reason()).trimmed()
            : QString();
        // A stream's answers have been handed on as they came: what it left out ends here.
        if (!refused && streamed)
            failure = QStringLiteral("the event stream ended without an answer");
        // The status is told where it is why the call fails.
        answered(request, body, failure, CallFailure::BadAnswer, refused ? status : 0);
        return;
    }
    if (!awaited) {
        // Nothing waits for it; a server that has gone is noticed all the same.
        if (unreachable(code))
            probe();
        return;
    }
    if (!transfer->failure.isEmpty()) {
        answered(request, {}, transfer->failure, CallFailure::BadAnswer);
        return;
    }
    QString reason = transfer->failureText(code);
    // A server that is no HTTP server at all.
    if ((code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_WEIRD_SERVER_REPLY)
        && transfer->head.status() == 0)
        reason = QStringLiteral("HTTP: no status line");
    const bool lost = unreachable(code) || code == CURLE_OPERATION_TIMEDOUT;
    // Lost for want of a connection, with no other answer since it was sent: whether the
    // server is still there decides between this request failing and the transport going down.
    // A server that refuses connections beyond a few still serves those it has. A connection
    // reset while being made, or refused by a server that is going, is no such refusal.
    const bool refusedBesideOthers = code == CURLE_COULDNT_CONNECT
        && transfer->connectError() == ECONNREFUSED && isConnected();
    if (lost && m_answers == transfer->answersAtStart && !refusedBesideOthers) {
        m_held.append({ request, reason });
        probe();
        return;
    }
    answered(request, {}, reason, lost ? CallFailure::LinkLost : CallFailure::BadAnswer);
}

bool HttpTransport::isConnected() const
{
    // A socket curl waits to read from carries a request under way. The server may have reset
    // it already, with curl yet to hear of it: nothing to read yet, or something, is a
    // connection that still stands.
    for (auto it = m_watches.cbegin(); it != m_watches.cend(); ++it) {
        if (!it.value()->reading)
            continue;
        char next;
        const ssize_t peeked = ::recv(it.key(), &next, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked > 0 || (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
            return true;
    }
    return false;
}

void HttpTransport::probed(bool reached, const QString &reason)
{
    if (!reached) {
        lose(reason);
        return;
    }
    if (!m_up) {
        m_up = true;
        up();
        return;
    }
    const QPointer<HttpTransport> guard(this);
    const quint64 generation = m_generation;
    for (const auto &held : std::exchange(m_held, {})) {
        answered(held.first, {}, held.second, CallFailure::LinkLost);
        if (!guard || m_generation != generation)
            return;
    }
}

void HttpTransport::lose(const QString &reason)
{
    if (!m_multi)
        return;
    close();
    down(reason);
}

void HttpTransport::listen()
{
    if (!m_multi || !m_up || m_sessionId.isEmpty() || m_listen || m_listenRefused)
        return;
    curl_slist *headers = curl_slist_append(nullptr, "Accept: text/event-stream");
    if (!m_lastEventId.isEmpty())
        headers
            = curl_slist_append(headers, QByteArray("Last-Event-ID: " + m_lastEventId).constData());
    m_listenHeaders = std::shared_ptr<curl_slist>(appendOwnHeaders(headers), curl_slist_free_all);
    // A handle of its own, never reused for a POST.
    m_listen = takeTransfer();
    m_listen->headers = m_listenHeaders;
    m_listen->head.reset();
    m_listen->stream.reset();
    m_listen->events.clear();
    m_listen->failure.clear();
    m_listen->error[0] = '\0';
    curl_easy_setopt(m_listen->easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(m_listen->easy, CURLOPT_HTTPHEADER, m_listenHeaders.get());
    ++m_listenAttempts;
    curl_multi_add_handle(m_multi, m_listen->easy);
    socketAction(CURL_SOCKET_TIMEOUT, 0);
}

void HttpTransport::listened(Transfer *transfer, int code)
{
    const int status = transfer->head.status();
    const bool streamed = transfer->head.isEventStream();
    if (transfer->stream.retryMs() >= 0)
        m_retryMs = transfer->stream.retryMs();
    // A session the server has forgotten ends here, as it does for a POST.
    noteSession(transfer);
    if (m_sessionId.isEmpty())
        return;
    // 405: the server sends nothing outside requests. Any other refusal, or something else
    // than a stream, is no stream either; MCP's SDKs give up on it so too.
    if ((CURLcode(code) == CURLE_OK || status != 0)
        && (!streamed || status < 200 || status > 299)) {
        m_listenRefused = true;
        return;
    }
    // Ended or dropped: opened again from the last event, unless it keeps ending without one.
    if (m_listenAttempts >= MaxListenAttempts)
        return;
    const qint64 backoff = qMin<qint64>(1000 << qBound(0, m_listenAttempts - 1, 5), 30000);
    m_listenTimer->start(int(qMin<qint64>(m_retryMs >= 0 ? m_retryMs : backoff, 0x7fffffff)));
}

void HttpTransport::forgetListening()
{
    stopListening();
    m_listenAttempts = 0;
    m_listenRefused = false;
    m_lastEventId.clear();
    m_retryMs = -1;
}

void HttpTransport::stopListening()
{
    m_listenTimer->stop();
    if (!m_listen)
        return;
    if (m_multi)
        curl_multi_remove_handle(m_multi, m_listen->easy);
    delete std::exchange(m_listen, nullptr);
    m_listenHeaders.reset();
}
