// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcqt/error.h>
#include <jsonrpcqt/result.h>

#include <jsonrpcnet/callfailure.h>

#include <QBasicTimer>
#include <QFuture>
#include <QFutureInterface>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QJsonObject;

namespace JsonRpc {

class Client;
class FutureCancels;
class Reply;

namespace Detail {
template <typename R, typename Outcome, typename Gone>
QFuture<R> futureOf(Reply *reply, Outcome outcome, Gone gone);
template <typename ReplyType, typename R> class ReplyAwaiter;
/// What ends with a reply: each hook runs once, with whether the reply went before its end.
struct EndHooks
{
    std::vector<std::function<void(bool gone)>> hooks;
    bool replyGone = false; ///< set as the reply goes while its end runs them
};
/// Reads a result into a value of the reader's own, on the thread that parsed a large answer.
using ResultReader = std::shared_ptr<void> (*)(const QVariant &result);
/// A hook's place, which its owner empties when it no longer wants it run.
struct EndHook
{
    std::weak_ptr<EndHooks> list;
    std::size_t index = 0;
    void drop()
    {
        if (const std::shared_ptr<EndHooks> held = list.lock())
            held->hooks[index] = nullptr;
    }
};
} // namespace Detail

/// One call under way. finished() is emitted exactly once, always after the call that made the
/// reply has returned, with either result() or error() set. The reply belongs to the caller;
/// delete it (deleteLater() from its finished()) when done. A reply left alone goes with its
/// client.
class JSONRPCQT_EXPORT Reply : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Reply)
    Q_PROPERTY(bool finished READ isFinished NOTIFY finished)
    Q_PROPERTY(QVariant result READ result NOTIFY finished)
    Q_PROPERTY(JsonRpc::Error error READ error NOTIFY finished)

public:
    ~Reply() override;

    /// The name of the object called.
    QString remoteObject() const { return m_object; }
    /// The method called.
    QString method() const { return m_method; }
    /// Whether finished() has come.
    bool isFinished() const { return m_finished; }
    /// The server's result, once finished without an error.
    QVariant result() const { return m_result; }
    /// Why the call failed, once finished with an error.
    Error error() const { return m_error; }
    /// error() in one line for people.
    QString errorString() const { return m_error.text(); }
    /// result() and error() together.
    Result outcome() const { return { m_result, m_error }; }
    /// The JSON-RPC id the call went out with, as LSP's "$/cancelRequest" and MCP's
    /// "notifications/cancelled" name it; -1 for a call that never went out.
    qint64 id() const { return m_id; }

    /// The call's end as a QFuture, for continuations (Qt 6's then(), onFailed(), onCanceled())
    /// and QFutureWatcher: it finishes when the reply does, however the call ends (answer,
    /// error, time-out, lost link, cancel, the client destroyed), with outcome(); one asked for
    /// after the end has finished already. Cancelling the future cancels the call, within 50 ms
    /// (the client looks at its calls' futures so). Deleting the reply before its end finishes
    /// the future with Error::Cancelled from the event loop, once the reply has gone. The future
    /// never touches the reply once it has gone.
    QFuture<Result> future();

    /// Gives the call up: finished() comes at once with Error::Cancelled, and an answer that
    /// comes later is dropped. The far side lets go of the request (over HTTP, its connection),
    /// and tells the server where the endpoint's URL says how (?cancel=lsp, ?cancel=mcp). A
    /// finished reply stays as it is.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    /// The call ended: emitted exactly once, never before the call that made the reply has
    /// returned.
    void finished();

protected:
    /// A reply to a call of the object's method, which the client makes and starts.
    Reply(const QString &object, const QString &method, Client *client);
    /// Reads the server's result before finished(), for a reply that gives it a type of its
    /// own (TypedReply): empty when it fits, else why not, and the call ends with
    /// Error::BadResult. readAway is what resultReader() made of the result, where it ran;
    /// null otherwise.
    virtual QString read(const QVariant &result, const std::shared_ptr<void> &readAway);
    /// A reader of the result, for a reply that reads it (TypedReply): the client runs it on
    /// the thread that parses a large answer, so that the result's type is made there too. It
    /// touches nothing but the value it is given. None by default.
    virtual Detail::ResultReader resultReader() const;
    /// What resultReader() made of the result, where it ran; null otherwise.
    const std::shared_ptr<void> &readAway() const { return m_readAway; }

    /// Ends the call with Error::Timeout when its time is up.
    void timerEvent(QTimerEvent *event) override;

private:
    friend class Client;
    friend class FutureCancels;
    template <typename R, typename Outcome, typename Gone>
    friend QFuture<R> Detail::futureOf(Reply *reply, Outcome outcome, Gone gone);
    template <typename ReplyType, typename R> friend class Detail::ReplyAwaiter;

    /// Follows a call the far side sent, to its answer, or to the time-out when that is not
    /// negative.
    void follow(quint32 objectId, qint64 id, int timeoutMs);
    /// Waits for its object to connect, ending at the time-out when that is not negative.
    void waitFor(int timeoutMs);
    /// Ends with an answer: the server's, or one the far side wrote for the failure; variants
    /// its members as QVariants where the far side made them.
    void take(const QJsonObject &answer, CallFailure failure, const QVariantMap &variants = {},
        const std::shared_ptr<void> &readAway = {});
    /// Lets go of the call followed, where the far side still has it.
    void giveUp();
    /// Ends from the event loop, as a call does that never started.
    void fail(const Error &error);
    /// Runs end(false) as the reply ends, just before finished(), or end(true) once a reply
    /// deleted before its end has gone (from the event loop, or as its client goes), so that
    /// nothing sees it half destroyed: for futures and coroutines, cheaper than signal
    /// connections.
    Detail::EndHook followEnd(std::function<void(bool gone)> end);
    /// followEnd() for a future, which, cancelled, gives the call up.
    void followFuture(std::function<void(bool gone)> end, const QFutureInterfaceBase &future);
    /// Runs each hook not run yet, once.
    static void runEndHooks(const std::shared_ptr<Detail::EndHooks> &list, bool gone);
    void end(
        const QVariant &result, const Error &error, const std::shared_ptr<void> &readAway = {});

    const QString m_object;
    const QString m_method;
    QVariant m_result;
    Error m_error;
    bool m_finished = false;
    /// While it follows a call, its client knows it by the call's object id and id.
    bool m_followed = false;
    /// The result was made where the answer was parsed, and is freed there.
    bool m_resultMadeAway = false;
    int m_timeoutMs = -1;
    QBasicTimer m_timer;
    Client *const m_client;
    quint32 m_objectId = 0; ///< of the call followed, to give it up by
    qint64 m_id = -1;
    bool m_futureWatched = false; ///< while the client looks at a future of it
    /// What ends with it; none for a reply that has none, as most have.
    std::shared_ptr<Detail::EndHooks> m_endHooks;
    /// What resultReader() made of the result, where it ran.
    std::shared_ptr<void> m_readAway;
};

namespace Detail {
/// A future of the reply's end, with what outcome() gives then; gone() is its result for a
/// reply deleted before its end.
template <typename R, typename Outcome, typename Gone>
QFuture<R> futureOf(Reply *reply, Outcome outcome, Gone gone)
{
    QFutureInterface<R> promise;
    promise.reportStarted();
    if (reply->isFinished()) {
        promise.reportResult(outcome());
        promise.reportFinished();
        return promise.future();
    }
    reply->followFuture(
        [promise, outcome, gone](bool replyGone) mutable {
            promise.reportResult(replyGone ? gone() : outcome());
            promise.reportFinished();
        },
        promise);
    return promise.future();
}

/// Why a future ends whose reply went before its end.
inline Error replyGone()
{
    return Error(Error::Cancelled, QStringLiteral("the reply was deleted before the call ended"));
}
} // namespace Detail

} // namespace JsonRpc
