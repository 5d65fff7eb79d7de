// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcnet/callfailure.h>
#include "endpointurl_p.h"
#include "fifo_p.h"
#include "messageparser_p.h"
#include "transport_p.h"
#include <jsonrpcnet/networksettings.h>

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QJsonArray>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Endpoint;
class QJsonValue;

// Who hears what an endpoint brings (the network peer): plain calls rather than a signal each,
// whose connections every one of thousands of idle endpoints would hold.
class EndpointListener
{
public:
    virtual void wentUp(Endpoint *endpoint) = 0;
    // Every request in flight is given up: no answered() will come for it.
    virtual void wentDown(Endpoint *endpoint) = 0;
    // A connection ended, or could not be made, for that reason; another is tried if again.
    virtual void failed(Endpoint *endpoint, const QString &reason, bool again) = 0;
    // The answer to a request sent with that tag: parsed is the text's own object, or empty
    // for an answer written here, an error; answer its map, where the parser made one.
    virtual void answered(Endpoint *endpoint, quint32 tag, const QByteArray &text,
        const QJsonObject &parsed, const QVariantMap &answer)
        = 0;
    // A notification; variants its members, where the parser made them.
    virtual void notified(Endpoint *endpoint, const QByteArray &text, const QJsonObject &parsed,
        const QVariantMap &variants)
        = 0;
    // The answer to a call of the client's own: the server's, or an error of the far side's,
    // whose failure says why; variants its members', and read what the call's reader made of
    // its result, where the parser made them.
    virtual void callAnswered(Endpoint *endpoint, qint64 id, const QJsonObject &answer,
        CallFailure failure, const QVariantMap &variants, const std::shared_ptr<void> &read)
        = 0;
    // A request of the server's for a handled method, over the connection of that count; its
    // answer goes through answerRequest(). A batch of the server's is answered as one batch,
    // once its handled requests are.
    virtual void requested(Endpoint *endpoint, const QJsonObject &request, int connection) = 0;
    // Every text that crosses the wire, for tracing.
    virtual void traffic(Endpoint *endpoint, bool outgoing, const QByteArray &text) = 0;
    // Whether anything hears traffic(): an endpoint guards itself against its hearers then.
    virtual bool hearsTraffic() const = 0;
    // What the transport's read brought has all been handed on: see Transport.
    virtual void drained(Endpoint *endpoint) = 0;
    // The server forgot the session it had named.
    virtual void sessionEnded(Endpoint *endpoint) = 0;
    // Where texts too large for the thread they come to are parsed.
    virtual MessageParser *parser() = 0;

protected:
    ~EndpointListener() = default;
};

// One remote object: a JSON-RPC 2.0 server behind one transport. It keeps the transport up,
// reconnecting with exponential back-off and jitter, pairs the server's answers with the
// requests by their JSON-RPC id, answers the server's own requests, and says when it goes up
// and down. Every request in flight is either answered, ended by its deadline, or given up when
// the endpoint goes down. A large text is parsed on the parser's thread; what the transport
// brings after it, its end among it, waits for it, so that all is taken in the order it came,
// and no call whose answer came in time is ended by its deadline meanwhile.
class JSONRPCNET_EXPORT Endpoint : public QObject, private TransportListener
{
    Q_OBJECT
    Q_DISABLE_COPY(Endpoint)

public:
    enum State { Down, Connecting, Up };
    Q_ENUM(State)

    // The listener, which must outlive the endpoint, knows it by its object id.
    Endpoint(quint32 objectId, const QString &name, const EndpointUrl &url,
        const JsonRpc::NetworkSettings &settings, EndpointListener *listener,
        QObject *parent = nullptr);
    ~Endpoint() override;

    quint32 objectId() const { return m_objectId; }
    QString name() const { return m_name; }
    const EndpointUrl &url() const { return m_url; }
    State state() const { return m_state; }
    // Whether it keeps (re)connecting: from start() until stop(), or until a process endpoint
    // stays down.
    bool isRunning() const { return m_running; }
    // Why it is down: empty while up or before its first attempt.
    QString downReason() const { return m_downReason; }
    // While the transport hands on a read: see Transport.
    bool isReading() const;

    // Connects, and keeps reconnecting after every loss until stop().
    void start();
    // Closes the transport; an endpoint that was up says wentDown(), giving up its requests.
    void stop();
    // Sends one request text; its answer comes as answered(tag, text). Only while up.
    void send(quint32 tag, const QByteArray &text);
    // Sends a notification text: a message without id, which nothing answers. Only while up.
    void notify(const QByteArray &text);
    // Sends a call of the client's own, whose text write() gives for the id of the endpoint's
    // own it goes out with; the id, or 0 while down. Its answer comes as callAnswered(),
    // whatever becomes of the call, as for a request.
    qint64 sendCall(const std::function<QByteArray(qint64 id)> &write,
        MessageParser::ResultReader reader = nullptr);
    // Sends count calls of the client's own as one batch, each written with an id of the
    // endpoint's own, which it returns; nothing while down. Each answer comes as
    // callAnswered().
    QList<qint64> sendBatch(
        int count, const std::function<QByteArray(int index, qint64 id)> &write);
    // Gives up that call of the client's own, if it is still in flight: what carries it is
    // freed where the transport allows, a late answer is dropped quietly, and callAnswered()
    // comes at once with an error of the far side's, so that whoever waits for it is released.
    void cancelCall(qint64 id);

    // Whether the server's requests for that method go to requested() rather than getting the
    // -32601 "Method not found" answer; an empty method stands for every method.
    void setHandled(const QString &method, bool handled);
    // Answers a server's request of that id with the answer's text, if the connection it came
    // over is still the one up.
    void answerRequest(int connection, const QJsonValue &id, const QByteArray &answer);

    // The wait before the next attempt after that many failed in a row: the start doubled per
    // failure up to the cap, then between half and all of it, by the random fraction (0 to 1).
    static int reconnectDelay(
        int failures, const JsonRpc::NetworkSettings &settings, double random);

signals:
    // An attempt to connect failed; another follows after the back-off.
    void connectFailed(const QString &reason);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    struct InFlight
    {
        quint32 tag = 0;
        qint64 due = 0; // on m_clock; 0 without a deadline, or one due at once
        QByteArray text; // for a transport that holds requests, to cancel it by
        bool cancelled = false; // its answer, if one comes, is not wanted
        // The client's own batch it is in, counted from 1; OwnCall for a call of the client's
        // own alone, 0 for the host's.
        int batch = 0;
        // A call of the client's own alone may have its result read on the parser's thread.
        MessageParser::ResultReader reader = nullptr;
    };
    static constexpr int OwnCall = -1;
    struct Deadline
    {
        qint64 id;
        qint64 due;
    };

    void connectNow();
    void transportUp() override;
    // A text of the server's: answers, notifications, its requests, or a batch of them.
    void transportMessage(const QByteArray &text) override;
    void receive(const QByteArray &text, const MessageParser::Parsed &parsed);
    // Takes what the transport brought, in order, up to a text still being parsed.
    void takePending();
    // Tells whoever hears the traffic of a text that came; false if that deleted the endpoint.
    bool tellTraffic(const QByteArray &text);
    // Whether a text that came is taken at once: nothing waits before it, and it is small
    // enough to parse here.
    bool takesAtOnce(const QByteArray &text) const;
    // The answer to one sent text, paired by the transport (HTTP).
    void transportAnswered(const QByteArray &request, const QByteArray &answer,
        const QString &failure, CallFailure kind, int status) override;
    // An answer paired by the transport, as parsed, with the parser's map where it made one.
    void takeAnswer(const QByteArray &request, const QByteArray &answer, const QString &failure,
        CallFailure kind, int status, const MessageParser::Parsed &parsed);
    void transportDown(const QString &reason, CallFailure failure) override;
    void goDown(const QString &reason, CallFailure failure);
    // Whether the endpoint tries again after its connection ended so; a process endpoint
    // follows its restart policy and budget, and says why it stays down.
    enum class Restart { Again, Stays, GivenUp };
    Restart restartsAfter(const QString &why, bool cleanly);
    void transportDrained() override { m_listener->drained(this); }
    void transportSessionEnded() override { m_listener->sessionEnded(this); }
    // Ends the client's own calls in flight, for that reason, and forgets the host's.
    void forgetInFlight(const QString &why, CallFailure failure = CallFailure::LinkLost);
    // Hands on a call's answer or failure to whoever made the call, with the parser's map of
    // the answer and what the call's reader made of it, where the parser made them.
    void deliver(qint64 id, const InFlight &call, const QByteArray &text, const QJsonObject &parsed,
        CallFailure failure, const QVariantMap &answer = {},
        const std::shared_ptr<void> &read = {});
    // The far side's error answer says the HTTP status where there is one.
    void failCall(
        qint64 id, const InFlight &call, const QString &why, CallFailure failure, int status = 0);
    // Hands on the server's answer, with what the parser made of its text, if it did; or a
    // failure for one that is not well formed.
    void deliverAnswer(qint64 id, const InFlight &call, const QByteArray &text,
        const QJsonObject &answer, const MessageParser::Parsed *made = nullptr);
    // Ends the calls of those batches that their answers left out.
    void endUnanswered(const QSet<int> &batches);
    // A batch's answer paired by the transport, as parsed.
    void answerBatch(const QByteArray &request, const QByteArray &answer, const QString &failure,
        CallFailure kind, int status, const MessageParser::Parsed &parsed);
    // Ends every call of those batches: with the server's error for them all when there is one,
    // else with the far side's.
    void endBatches(const QSet<int> &batches, const QJsonObject &serverError, const QString &why,
        CallFailure failure, int status = 0);
    // The answer owed to the server for one message, as parsed, a server request getting one;
    // made is what the parser made of the text, where it is the message's.
    QJsonValue receiveOne(const QJsonValue &value, const QByteArray &text,
        const MessageParser::Parsed *made = nullptr);
    // Gives up the call in flight of that id; see cancelCall().
    void giveUp(qint64 id);
    // Tells the server, where the URL says how, that the call of that id is given up.
    void tellCancelled(qint64 id);
    // A request, which the server answers.
    void write(const QByteArray &text);
    // A text the server answers nothing to: a notification, or an answer of the client's.
    void post(const QByteArray &text);
    // Drops the connection, true, where the text would take what waits to be written past
    // maxMessageBytes.
    bool dropsForBacklog(const QByteArray &text);
    void scheduleReconnect();
    // When a call sent now is due, on m_clock; 0 without a deadline.
    qint64 deadline() const;
    // A call sent, with its deadline.
    void remember(qint64 id, const InFlight &call);
    std::optional<InFlight> takeInFlight(qint64 id);
    // An id for a call of the client's own that no call in flight has.
    qint64 takeOwnId();
    void expireCalls();

    const quint32 m_objectId;
    const QString m_name;
    const EndpointUrl m_url;
    EndpointListener *const m_listener;
    const JsonRpc::NetworkSettings m_settings;
    Transport *m_transport = nullptr;
    // Timers without objects of their own, thousands of endpoints being idle.
    QBasicTimer m_reconnectTimer;
    QBasicTimer m_deadlineTimer;
    QElapsedTimer m_clock;
    State m_state = Down;
    bool m_running = false;
    int m_failures = 0; // connection attempts failed in a row
    qint64 m_upAt = 0; // on m_clock, when the last connection came up
    bool m_warned = false; // since the endpoint was last up for a while
    QString m_downReason;
    QList<qint64> m_ends; // on m_clock, a process endpoint's ends within its restart window
    static constexpr int MaxReasonLength = 1000;
    QHash<qint64, InFlight> m_inFlight; // by JSON-RPC id
    QSet<QString> m_handled;
    // Batches of the server's whose handled requests are not all answered yet: the answers so
    // far, and how many are missing; by their number, and the number by each request's id.
    struct OwedBatch
    {
        QByteArrayList answers;
        int missing = 0;
    };
    QHash<int, OwedBatch> m_owedBatches;
    QMultiHash<QByteArray, int> m_owedFor; // a server may give two requests one id
    int m_owedBatchCount = 0;
    QByteArrayList *m_handedOn = nullptr; // the ids of handled requests, while a batch is read
    // Ids of the client's own calls count down from the top of the signed 32-bit range, which
    // servers that type ids as 32-bit integers (LSP's) take, while the host's count up from 0.
    static constexpr qint64 TopOwnId = 0x7fffffff;
    qint64 m_nextOwnId = TopOwnId;
    int m_batches = 0;
    QSet<int> *m_answeredBatches = nullptr; // while a batch of answers is taken apart
    int m_connections = 0; // made so far, the one up being the last
    Fifo<Deadline> m_deadlines; // in the order sent; some already answered
    // What the transport brought behind a text still being parsed: texts, or its end.
    struct Pending
    {
        enum Kind { Message, Answer, Down };
        Kind kind = Message;
        QByteArray text; // a message, or an answer's body
        quint64 number = 0; // the parser's, for a text given it
        std::optional<MessageParser::Parsed> parsed; // once parsed
        QByteArray request; // an answer's
        QString reason; // the end's, or why an answer's transfer failed
        CallFailure failure = CallFailure::None;
        int status = 0; // an answer's HTTP status
    };
    // Queues what the transport brought behind a text still being parsed; a large text goes to
    // the parser.
    void queue(Pending &&pending);
    // Made with the first; an idle endpoint holds none.
    std::unique_ptr<std::vector<Pending>> m_pending;
    bool hasPending() const { return m_pending && !m_pending->empty(); }
    bool m_expireWhenTaken = false; // the deadlines came while texts were pending
};
