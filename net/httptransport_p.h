// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "endpointurl_p.h"
#include <jsonrpcnet/networksettings.h>
#include "transport_p.h"

#include <QHash>
#include <QList>
#include <QQueue>
#include <QSet>

#include <memory>
#include <vector>

class QTimer;
typedef void CURLM;
struct curl_slist;

// http:// and https:// endpoints: one POST per request over a few kept-alive connections,
// every answer paired with its request, on libcurl's multi interface driven by the event loop.
// The server is up once a connection to it can be made. A request that fails for want of a
// connection makes the transport try a new one: if that fails too, the transport goes down,
// otherwise only that request fails. One refused while another request has its connection
// fails alone, as with a server that takes a few connections at a time. Answers are delivered
// once curl has returned, never from inside its callbacks. What a request's event stream brings
// is handed on as it comes, answers among it, and the endpoint pairs those by id. Texts that
// await no answer have connections of their own beside the requests', so that a server holding
// every request's stream until it is answered is answered. Once the server has set up a session
// (MCP's Mcp-Session-Id), a GET opens the event stream of what the server sends outside any
// request, unless the server answers 405; dropped, it is opened again after the time the server
// asks for, or a back-off, from the last event's id (Last-Event-ID), as MCP's SDKs do.
class JSONRPCNET_EXPORT HttpTransport : public Transport
{
    Q_OBJECT
    Q_DISABLE_COPY(HttpTransport)

public:
    HttpTransport(const EndpointUrl &url, const JsonRpc::NetworkSettings &settings,
        QObject *parent = nullptr);
    ~HttpTransport() override;

    void open() override;
    void send(const QByteArray &text) override;
    void post(const QByteArray &text) override;
    void close() override;
    // Every text not yet answered by the server's HTTP response: queued, held or under way.
    qint64 backlog() const override;
    bool holdsRequests() const override { return true; }
    // Drops the request, waiting or under way; one under way takes its connection with it.
    void cancel(const QByteArray &request) override;

    // At most this many connections to the server at a time carry requests, each one; texts
    // that await no answer have up to PostConnections more.
    static constexpr int MaxConnections = 4;
    static constexpr int PostConnections = 2;
    // Times in a row the session's event stream is opened again without an event in between
    // before the transport gives up on it.
    static constexpr int MaxListenAttempts = 5;

private:
    struct Transfer;
    struct SocketWatch;

    static int socketCallback(void *easy, int socket, int what, void *self, void *watch);
    static int timerCallback(CURLM *multi, long timeoutMs, void *self);
    static int closeSocketCallback(void *self, int socket);

    void probe();
    void dispatch();
    // Starts a transfer of the text; awaited for a request.
    void start(const QByteArray &text, bool awaited);
    // From the event loop: a receiver may be inside one of this transport's calls.
    void scheduleDispatch();
    Transfer *takeTransfer();
    void socketAction(int socket, int events);
    void collectDone();
    void finish(Transfer *transfer, int code);
    void probed(bool reached, const QString &reason);
    // Whether a request under way has a connection to the server that still stands.
    bool isConnected() const;
    void unwatch(SocketWatch *watch);
    void closeTransfers();
    // The request headers, with the session's id when the server gave one.
    void rebuildHeaders();
    // Appends the endpoint's credentials and headers, and the session's id.
    curl_slist *appendOwnHeaders(curl_slist *headers) const;
    void noteSession(const Transfer *transfer);
    // Hands on what the event streams under way have brought but their answers.
    void handOnEvents();
    // The session's own event stream: opened, and when it ends, opened again or given up.
    void listen();
    void listened(Transfer *transfer, int code);
    void stopListening();
    // The stream is over with its session: the next one starts afresh.
    void forgetListening();
    void lose(const QString &reason);

    const EndpointUrl m_url;
    const JsonRpc::NetworkSettings m_settings;
    QByteArray m_target; // the URL as curl is given it, without user info
    QByteArray m_caBundle; // PEM, for https://
    // The request headers; a list the session has replaced lives on while a transfer uses it.
    std::shared_ptr<curl_slist> m_headers;
    QByteArray m_sessionId;
    CURLM *m_multi = nullptr;
    QTimer *m_curlTimer = nullptr;
    QHash<int, SocketWatch *> m_watches; // by socket
    QSet<Transfer *> m_active;
    QList<Transfer *> m_spare; // configured easy handles to reuse
    Transfer *m_probe = nullptr;
    Transfer *m_listen = nullptr; // the session's event stream, while it is open
    QTimer *m_listenTimer = nullptr; // until it is opened again
    std::shared_ptr<curl_slist> m_listenHeaders;
    QByteArray m_lastEventId; // of the session's stream, to resume it from
    qint64 m_retryMs = -1; // the reconnection time it asked for
    int m_listenAttempts = 0; // openings since its last event
    bool m_listenRefused = false; // the server offers no such stream
    QQueue<QByteArray> m_waiting; // requests
    QQueue<QByteArray> m_posts; // texts that await no answer
    qint64 m_queuedBytes = 0; // of both queues
    // Requests that failed for want of a connection, held until the probe says whether the
    // server is still there.
    QList<QPair<QByteArray, QString>> m_held;
    quint64 m_answers = 0; // responses received, to tell a healthy server from one that is gone
    quint64 m_generation = 0; // bumped by close(), so delivery notices a slot closing
    bool m_up = false;
    bool m_dispatchPosted = false;
};
