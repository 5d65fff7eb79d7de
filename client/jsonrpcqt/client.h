// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcqt/jsonrpcqt_global.h>
#include <jsonrpcqt/result.h>
#include <jsonrpcqt/serverrequest.h>

#include <jsonrpcnet/networksettings.h>
#include <jsonrpcnet/processendpoint.h>

#include <QElapsedTimer>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class HostConnection;
class JsonRpcClientPlugin;
class QJsonValue;
class NetworkPeer;

namespace JsonRpc {

class FutureCancels;
namespace Detail {
struct EndHooks;
}
class RemoteObject;
class Reply;

/// A JSON-RPC 2.0 client for JSON-RPC servers: each endpoint, added as NAME=URL, is a remote
/// object called by that name once its connection is up, and again after every reconnection.
///
///     JsonRpc::Client client;
///     client.addEndpoint(QStringLiteral("calc=tcp://127.0.0.1:4000"));
///     client.start();
///     client.waitForConnected(QStringLiteral("calc"));
///     const JsonRpc::Result sum = client.callAndWait("calc", "add", QVariantList { 2, 3 });
///
/// Underneath it drives the jsonrpcclient plugin, as a host would, over a connection of its own;
/// plugin() hands that object to a script engine. Every failure says why (Error).
class JSONRPCQT_EXPORT Client : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Client)
    Q_PROPERTY(QStringList connectedObjects READ connectedObjects NOTIFY connectedObjectsChanged)

public:
    /// A client without endpoints, with the default settings.
    explicit Client(QObject *parent = nullptr);
    /// A client whose endpoints behave as the settings say.
    explicit Client(const JsonRpc::NetworkSettings &settings, QObject *parent = nullptr);
    ~Client() override;

    /// NAME=URL (tcp://, unix:, ws://, wss://, http://, https://, process:); false, with the
    /// reason in error, for one that cannot be used.
    bool addEndpoint(const QString &spec, QString *error = nullptr);
    /// A server run as a child process, described by its program, arguments, working directory,
    /// environment, framing and restart policy; false, with the reason in error, for one that
    /// cannot be used.
    bool addEndpoint(
        const QString &name, const JsonRpc::ProcessEndpoint &process, QString *error = nullptr);
    /// Connects every endpoint, those stopped alone among them, and keeps reconnecting them;
    /// stop() closes them all.
    void start();
    /// Closes every endpoint: their calls end with Error::LinkLost.
    ///
    /// Neither stop(), stopEndpoint() nor the client's destruction waits for a child process:
    /// each is ended from the event loop (its input closed, then SIGTERM to its process group,
    /// then SIGKILL, ProcessEndpoint::shutdownGraceMs apart). Those still running when the
    /// QCoreApplication is destroyed, when no event loop will run again, are ended then, which
    /// waits for them, at most a second; without an application object, at once.
    void stop();
    /// Starts the endpoint of that name again (a process endpoint its restart policy gave up on,
    /// say), where the client is started; false for a name no endpoint has.
    bool startEndpoint(const QString &name);
    /// Closes the endpoint of that name alone: its calls end with Error::LinkLost, the others'
    /// go on, and it stays down until startEndpoint() or start().
    bool stopEndpoint(const QString &name);
    /// Closes the endpoint of that name and forgets it; its name may be added again.
    bool removeEndpoint(const QString &name);
    /// Why the endpoint of that name is down: a refused connection, or a server's exit code or
    /// signal and its last lines on stderr, with whether it is tried again. Empty while it is
    /// up, and before it has failed.
    QString endpointError(const QString &name) const;
    /// Whether the endpoint of that name keeps (re)connecting: false once stopped, or once a
    /// process endpoint's restart policy keeps it down.
    bool isEndpointRunning(const QString &name) const;

    /// The names of the objects that are connected now.
    QStringList connectedObjects() const { return m_connected; }
    /// Runs the event loop until the object is connected; false after the time-out, at once for
    /// a name that no endpoint has, and when a slot destroys the client meanwhile.
    bool waitForConnected(const QString &name, int timeoutMs = 10000);

    /// Calls a method; params are an array (QVariantList) or an object (QVariantMap), or none.
    /// The call ends with Error::Timeout after timeoutMs, or, when that is negative, after the
    /// settings' callTimeoutMs (300 s unless set); its answer is dropped then. A call to an
    /// endpoint that is connecting, or reconnecting, waits for it within that time; one to a
    /// name no endpoint has, or to one that is stopped or given up on, ends with
    /// Error::NotConnected at once.
    Reply *call(const QString &object, const QString &method, const QVariant &params = {},
        int timeoutMs = -1);
    /// The same, waiting in a nested event loop for the end.
    Result callAndWait(const QString &object, const QString &method, const QVariant &params = {},
        int timeoutMs = -1);

    /// The one RemoteObject of that name, made on first use; the client owns it.
    RemoteObject *remoteObject(const QString &name);

    /// The plugin object underneath, for a script engine (keep its ownership with C++).
    QObject *plugin() const;

Q_SIGNALS:
    /// The object of that name is connected, the first time or again.
    void objectConnected(const QString &name);
    /// The object of that name went away; its calls ended with Error::LinkLost.
    void objectDisconnected(const QString &name);
    /// connectedObjects() changed.
    void connectedObjectsChanged();
    /// A text that crossed the wire to or from the object (outgoing: to it), as it was sent or
    /// read, for a log of the session: the client's calls and the plugin's alike. Nothing of it
    /// is made while nothing is connected to it.
    void traffic(const QString &object, bool outgoing, const QByteArray &text);
    /// The server of that endpoint forgot the session it had named (MCP's Streamable HTTP
    /// answers 404 to a session it no longer has): the calls that follow start another, as
    /// MCP has a client initialize again.
    void sessionEnded(const QString &name);
    /// The endpoint of that name went down, or could not connect, for that reason
    /// (endpointError()); it is tried again if retrying.
    void endpointFailed(const QString &name, const QString &reason, bool retrying);

protected:
    /// Hears the wire once someone hears traffic(), until nobody does.
    void connectNotify(const QMetaMethod &signal) override;

private:
    friend class Reply;
    friend class RemoteObject;

    /// Why a call of the method cannot be made whether or not its object is connected, or none.
    Error refusal(const QString &method, const QVariant &params) const;
    /// Makes the call that the reply follows, or ends it with why it cannot be made.
    void start(Reply *reply, const QVariant &params, int timeoutMs);
    /// Sends the call that the reply follows, beside the plugin's, or says why it cannot be
    /// made.
    Error send(Reply *reply, const QVariant &params, int timeoutMs);
    void updateConnected();
    RemoteObject *objectOf(quint32 objectId) const;
    /// RemoteObject::callBatch() for the object.
    QList<Reply *> callBatch(const QString &object, const QVariantList &calls, int timeoutMs);
    /// The replies following a call, by the call's object id and id, for its answer and so
    /// that the client can end them first when it goes.
    void follow(Reply *reply);
    void unfollow(Reply *reply);

    std::unique_ptr<HostConnection> m_connection;
    std::unique_ptr<NetworkPeer> m_peer;
    std::unique_ptr<JsonRpcClientPlugin> m_plugin;
    QStringList m_connected;
    QHash<QString, RemoteObject *> m_objects;
    QHash<QPair<quint32, qint64>, Reply *> m_calls;
    /// Calls waiting for their object to connect, by its name, with what they are made of and
    /// when they are due (on m_clock; 0 for none).
    struct Waiting
    {
        QPointer<Reply> reply;
        QVariant params;
        qint64 due = 0;
    };
    QHash<QString, QList<Waiting>> m_waiting;
    /// Sends the calls waiting for the object, or ends them with why they cannot go.
    void sendWaiting(const QString &name, const Error &refused = {});
    QElapsedTimer m_clock;
    const int m_callTimeoutMs;
    QMetaObject::Connection m_traffic; ///< to the far side's, while traffic() is heard
    /// The server's requests not yet answered, by object id and their id's JSON, to cancel.
    QHash<QPair<quint32, QByteArray>, std::weak_ptr<ServerRequest::Private>> m_serverRequests;
    qsizetype m_sweepAt = 64;
    void track(quint32 objectId, const ServerRequest &request);
    /// Cancels the object's request of that id, or every one of the object's for a null id.
    void cancelServerRequests(quint32 objectId, const QJsonValue &id);
    bool m_closing = false;
    /// The futures of calls under way, once a call has one.
    std::unique_ptr<FutureCancels> m_futureCancels;
    /// Runs, from the event loop, what follows the end of a reply deleted before its end.
    void runWhenGone(std::shared_ptr<Detail::EndHooks> list);
    void runGone();
    std::vector<std::shared_ptr<Detail::EndHooks>> m_gone;
};

} // namespace JsonRpc
