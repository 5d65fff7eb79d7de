// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcnet/callfailure.h>
#include <jsonrpcnet/jsonrpcnet_global.h>
#include <jsonrpcnet/networksettings.h>
#include <jsonrpcnet/processendpoint.h>

#include <hostcommands/message.h>
#include <hostcommands/remotepeer.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>

class Endpoint;
class MessageParser;
struct EndpointUrl;
class HostConnection;

/// A far side of real servers: every endpoint, configured as NAME=URL, is one remote object on
/// the host connection. It is announced when its transport comes up and announced gone on every
/// loss, which fails its calls in flight, then reconnected. The plugin's "getObjectName" is
/// answered here with NAME; every other request goes to the server as it is, and the server's
/// answers and notifications come back as the connection's messages, in the order they came:
/// delivered in the turn of the event loop that reads them where the transport allows a slot to
/// wait there (TCP, HTTP), else from the event loop's next turn; never inside receive().
///
/// A slot may wait inside a delivery (a nested event loop): answers and announcements still
/// reach it, but an object's further notifications and requests wait until the notification or
/// request being delivered for that object has returned, as QAbstractSocket never emits
/// readyRead() inside its own. So a server's burst of notifications, each handled by a slot that
/// waits for a call, nests no deeper than one delivery an object. Notifications and requests
/// still waiting when their object goes go with it.
///
/// Beside the connection, for clients that need more than a host's requests: notifications of
/// the client's own (notify()), every notification as a signal (notified()), and the server's
/// requests for the methods a client handles (requested(), answered with answerRequest()).
class JSONRPCNET_EXPORT NetworkPeer : public QObject, public RemotePeer
{
    Q_OBJECT
    Q_DISABLE_COPY(NetworkPeer)

public:
    /// The far side of the connection, which must outlive it, with those settings for every
    /// endpoint.
    explicit NetworkPeer(HostConnection *connection, const JsonRpc::NetworkSettings &settings = {},
        QObject *parent = nullptr);
    /// Its objects that are up are announced gone.
    ~NetworkPeer() override;

    /// Adds an endpoint from NAME=URL; false, with the reason in error, for a malformed text, an
    /// empty or repeated name, a URL it cannot reach, or a TLS URL with an unreadable CA file.
    /// Endpoints added while started start at once.
    bool addEndpoint(const QString &spec, QString *error = nullptr);
    /// The same, with the name and the URL apart.
    bool addEndpoint(const QString &name, const QString &url, QString *error = nullptr);
    /// A server run as a child process, as the value describes it; false, with the reason in
    /// error, for a taken or empty name, a program it cannot find, or a working directory that
    /// is not there.
    bool addEndpoint(
        const QString &name, const JsonRpc::ProcessEndpoint &process, QString *error = nullptr);
    /// Starts the endpoint of that name again, where the peer is started, and keeps it
    /// reconnecting; false for a name no endpoint has.
    bool startEndpoint(const QString &name);
    /// Closes the endpoint of that name alone: its calls end with Error::LinkLost, and it stays
    /// down until startEndpoint() or start().
    bool stopEndpoint(const QString &name);
    /// Closes the endpoint of that name and forgets it.
    bool removeEndpoint(const QString &name);
    /// Why the endpoint of that name is down (an exit code and a server's last words on
    /// stderr, a refused connection), or empty while it is up.
    QString endpointError(const QString &name) const;
    /// Whether it keeps (re)connecting: false once stopped, or given up on by its restart policy.
    bool isEndpointRunning(const QString &name) const;

    /// Connects every endpoint, those stopped or given up on among them, and keeps
    /// reconnecting them.
    void start();
    /// Closes every endpoint; the connection then reports the link lost.
    void stop();
    /// Whether start() was called, and stop() not since.
    bool isStarted() const { return m_started; }

    /// The remote object ids of the endpoints, by name; unique in the process.
    quint32 objectId(const QString &name) const;
    /// The name of the endpoint with that object id, or empty.
    QString objectName(quint32 objectId) const;
    /// The endpoint itself, for the library's own tests.
    Endpoint *endpoint(quint32 objectId) const { return m_endpoints.value(objectId); }

    /// Called with one line of compact JSON for every message that crosses the connection and
    /// every text that crosses the wire. Never shows credentials.
    std::function<void(const QByteArray &line)> trace;

    bool receive(HostConnection *connection, const OutgoingRequest &request) override;

    /// Sends the object a notification, its text as written; false unless the object is up.
    bool notify(quint32 objectId, const QByteArray &text);
    /// Whether the object's requests for that method come as requested() rather than getting
    /// the -32601 "Method not found" answer; an empty method stands for every method.
    void setRequestHandled(quint32 objectId, const QString &method, bool handled);
    /// Answers a request of that id that came with requested(), with the answer's text as the
    /// caller wrote it; an answer for a connection that has gone since is dropped.
    void answerRequest(
        quint32 objectId, int connection, const QJsonValue &id, const QByteArray &answer);
    /// Reads a call's result into what the caller wants, on the thread that parses a large
    /// answer: it must touch nothing but the value it is given.
    using ResultReader = std::shared_ptr<void> (*)(const QVariant &result);
    /// Sends a call of the caller's own, beside the connection's requests: write() gives its
    /// text for the id it goes out with. The id, or 0 when the object is not up. Its answer
    /// comes as callAnswered(), an error of the far side's when the server's does not come.
    /// A reader, if given, reads the result of a large answer where it is parsed.
    qint64 call(quint32 objectId, const std::function<QByteArray(qint64 id)> &write,
        ResultReader reader = nullptr);
    /// Sends count calls as one batch, the one of each index written with the id it goes out
    /// with; those ids, or none when the object is not up. Each call's answer comes as
    /// callAnswered(), an error of the far side's among them when the server's does not come.
    QList<qint64> callBatch(
        quint32 objectId, int count, const std::function<QByteArray(int index, qint64 id)> &write);
    /// Gives up a call made with call() or callBatch(): its answer, an error, comes at once.
    void cancelCall(quint32 objectId, qint64 id);
    /// While callAnswered() or notified() is emitted: the message's members as QVariants
    /// (QJsonValue::toVariant() of each), where the far side made them off this thread, as it
    /// does for a large message; empty otherwise, and the receiver converts what it needs itself.
    /// An answer's result made so may be made there alone: callAnswered()'s answer then has it
    /// null.
    QVariantMap answerVariants() const;
    /// While callAnswered() is emitted: what the call's reader made of the result, where it ran;
    /// null otherwise.
    std::shared_ptr<void> answerRead() const;
    /// Lets go of a value made with an answer, on the thread that parses large answers where
    /// there is one, so that freeing it, which costs nearly what making it did, does not stand
    /// this thread still where this holds the last reference.
    void dispose(const QVariant &value);
    /// The same for a value of any type.
    void dispose(const std::shared_ptr<void> &value);

Q_SIGNALS:
    /// The object's server forgot the session it had named (MCP's Mcp-Session-Id, answered
    /// with 404): the requests that follow go without one, as to a new session.
    void sessionEnded(quint32 objectId);
    /// A connection of the object ended, or could not be made, for that reason; another is
    /// tried if retrying.
    void endpointFailed(quint32 objectId, const QString &reason, bool retrying);
    /// Every notification of the object, just after the connection has had it.
    void notified(quint32 objectId, const QJsonObject &notification);
    /// A request of the server's for a handled method, over the connection of that count.
    void requested(quint32 objectId, const QJsonObject &request, int connection);
    /// A text that crossed the wire to or from the object, for a log of the session; emitted
    /// only while something is connected to it, and costing nothing otherwise.
    void traffic(quint32 objectId, bool outgoing, const QByteArray &text);
    /// The answer to a call made with call() or callBatch(); failure says why the far side
    /// wrote it, or is None.
    void callAnswered(quint32 objectId, qint64 id, const QJsonObject &answer, CallFailure failure);

private:
    class Listener;
    friend class Listener;

    struct Held
    {
        Tarvik::Command::Message message;
        QJsonObject parsed; ///< its text's, lent to the reply it finishes; or empty
        QVariantMap answer; ///< the answer's members, where the parser made them
        CallFailure failure = CallFailure::None;
        int connection = 0; ///< a server request's
        qint64 id = 0; ///< a call of the caller's own
        std::shared_ptr<void> read {}; ///< what its reader made of the answer, if it ran
    };

    /// Hands a message on, behind those still held. One that an endpoint's read brings is held
    /// until the read has drained, and delivered then, in the same turn of the event loop; any
    /// other is delivered from the event loop.
    void post(qint32 type, quint32 objectId, quint32 uid = 0, const QByteArray &data = {},
        const Endpoint *from = nullptr, const QJsonObject &parsed = {},
        const QVariantMap &answer = {});
    /// The same for anything held, the client's own deliveries among them.
    void hold(Held &&held, const Endpoint *from);
    /// The message, traced as it is made.
    Tarvik::Command::Message message(
        qint32 type, quint32 objectId, quint32 uid, const QByteArray &data) const;
    void deliverHeld();
    /// The next message that may be delivered now, in the order they came.
    bool takeNext(Held *next);
    void scheduleDelivery();
    void answerName(quint32 objectId, const OutgoingRequest &request, const QString &name);
    bool add(const QString &name, const EndpointUrl &url, QString *error);
    Endpoint *endpointNamed(const QString &name) const;

    HostConnection *const m_connection;
    const JsonRpc::NetworkSettings m_settings;
    std::unique_ptr<Listener> m_listener; ///< what every endpoint tells the peer goes to it
    std::unique_ptr<MessageParser> m_parser; ///< for large texts, once one comes
    const Held *m_answerDelivered = nullptr; ///< while callAnswered() or notified() is emitted
    QMap<quint32, Endpoint *> m_endpoints;
    std::deque<Held> m_held; ///< in the order they came
    /// Notifications for objects whose notification is being delivered, taken out of m_held
    /// in the order they came; all of them came before anything still in m_held.
    QHash<quint32, std::deque<Held>> m_waiting;
    QSet<quint32> m_notifying;
    int m_receiving = 0; ///< inside receive(), whose caller hears of nothing before it returns
    bool m_deliveryPosted = false;
    bool m_started = false;
};
