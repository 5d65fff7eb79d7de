// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "futurecancels_p.h"

#include <jsonrpcqt/client.h>
#include <jsonrpcqt/reply.h>

#include <jsonrpcnet/networkpeer.h>

#include <QJsonObject>
#include <QTimerEvent>

#include <utility>

namespace JsonRpc {

namespace {
// Carries one call from sending to its single end. follow() registers the reply with the client
// and starts the timeout; an answer, the timeout, cancel() or fail() then leads to end(), which
// stores the outcome and emits finished(). The first of them to reach end() wins, and later ones
// change nothing. Giving up on a call also cancels it at the peer, by the ids that follow()
// stored.
Error::Reason ownReason(CallFailure failure)
{
    switch (failure) {
    case CallFailure::Timeout:
        return Error::Timeout;
    case CallFailure::LinkLost:
        return Error::LinkLost;
    case CallFailure::BadAnswer:
    case CallFailure::Cancelled: // only after the reply has let go of the call
    case CallFailure::None:
        break;
    }
    return Error::BadAnswer;
}
} // namespace

Reply::Reply(const QString &object, const QString &method, Client *client)
    : QObject(client)
    , m_object(object)
    , m_method(method)
    , m_client(client)
{
}

Reply::~Reply()
{
    if (m_futureWatched)
        m_client->m_futureCancels->forget(this);
    if (m_endHooks) {
        // Deleted by one of them as its end runs them, or before its end.
        if (m_finished)
            m_endHooks->replyGone = true;
        else
            m_client->runWhenGone(std::exchange(m_endHooks, nullptr));
    }
    if (m_followed) {
        m_client->unfollow(this);
        // Nobody wants the answer: the far side lets go of the request.
        giveUp();
    }
    // A large result is freed where it was made. (A client that goes has let go of its peer
    // before its replies go.)
    if (m_resultMadeAway && m_client->m_peer) {
        m_client->m_peer->dispose(std::exchange(m_result, {}));
        m_client->m_peer->dispose(std::exchange(m_readAway, nullptr));
    }
}

void Reply::giveUp()
{
    m_client->m_peer->cancelCall(m_objectId, m_id);
}

void Reply::follow(quint32 objectId, qint64 id, int timeoutMs)
{
    m_objectId = objectId;
    m_id = id;
    m_client->follow(this);
    // A negative timeout starts no timer, so the reply waits without limit; 0 expires as soon as
    // the event loop runs.
    if (timeoutMs >= 0) {
        m_timeoutMs = timeoutMs;
        m_timer.start(timeoutMs, this);
    }
}

void Reply::waitFor(int timeoutMs)
{
    if (timeoutMs >= 0) {
        m_timeoutMs = timeoutMs;
        m_timer.start(timeoutMs, this);
    }
}

void Reply::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    giveUp();
    end({}, Error(Error::Timeout, QStringLiteral("no answer within %1 ms").arg(m_timeoutMs)));
}

void Reply::take(const QJsonObject &answer, CallFailure failure, const QVariantMap &variants,
    const std::shared_ptr<void> &readAway)
{
    const auto error = answer.constFind(QLatin1String("error"));
    if (error == answer.constEnd()) {
        const auto made = variants.constFind(QStringLiteral("result"));
        m_resultMadeAway = made != variants.constEnd();
        end(m_resultMadeAway ? *made : answer.value(QLatin1String("result")).toVariant(), {},
            readAway);
        return;
    }
    const QJsonObject fields = error->toObject();
    const QString message = fields.value(QLatin1String("message")).toString();
    // The far side writes an error answer of its own when the server's does not come.
    if (failure != CallFailure::None) {
        Error own(ownReason(failure), message);
        own.m_httpStatus = fields.value(QLatin1String("data"))
                               .toObject()
                               .value(QLatin1String("httpStatus"))
                               .toInt();
        end({}, own);
        return;
    }
    const auto made = variants.constFind(QStringLiteral("error"));
    end({},
        Error(Error::ServerError, message, fields.value(QLatin1String("code")).toInt(),
            made != variants.constEnd() ? made->toMap().value(QStringLiteral("data"))
                                        : fields.value(QLatin1String("data")).toVariant()));
}

QFuture<Result> Reply::future()
{
    return Detail::futureOf<Result>(
        this, [this] { return outcome(); }, [] { return Result({}, Detail::replyGone()); });
}

Detail::EndHook Reply::followEnd(std::function<void(bool gone)> end)
{
    if (!m_endHooks)
        m_endHooks = std::make_shared<Detail::EndHooks>();
    m_endHooks->hooks.push_back(std::move(end));
    return { m_endHooks, m_endHooks->hooks.size() - 1 };
}

void Reply::followFuture(std::function<void(bool gone)> end, const QFutureInterfaceBase &future)
{
    followEnd(std::move(end));
    if (!m_client->m_futureCancels)
        m_client->m_futureCancels = std::make_unique<FutureCancels>();
    m_client->m_futureCancels->watch(this, future);
}

void Reply::cancel()
{
    // Keeps a late cancel() from cancelling at the peer a call that has already ended.
    if (m_finished)
        return;
    giveUp();
    end({}, Error(Error::Cancelled, QStringLiteral("the call was cancelled")));
}

void Reply::fail(const Error &error)
{
    // Queued, so the caller has the reply in hand and can connect to finished() before it is
    // emitted. With this as context, deleting the reply first drops the call.
    QMetaObject::invokeMethod(
        this, [this, error] { end({}, error); }, Qt::QueuedConnection);
}

QString Reply::read(const QVariant &, const std::shared_ptr<void> &)
{
    return {};
}

Detail::ResultReader Reply::resultReader() const
{
    return nullptr;
}

void Reply::end(const QVariant &result, const Error &error, const std::shared_ptr<void> &readAway)
{
    if (m_finished)
        return;
    m_timer.stop();
    if (m_followed)
        m_client->unfollow(this);
    if (m_futureWatched)
        m_client->m_futureCancels->forget(this);
    m_finished = true;
    m_result = result;
    m_readAway = readAway;
    m_error = error;
    if (!error) {
        const QString misfit = read(result, readAway);
        if (!misfit.isEmpty())
            m_error = Error(Error::BadResult, misfit);
    }
    if (m_endHooks) {
        // A coroutine resumed, or a continuation run where the future ends (Qt 6's then()
        // without a context), may delete the reply.
        const std::shared_ptr<Detail::EndHooks> list = m_endHooks;
        runEndHooks(list, false);
        if (list->replyGone)
            return;
        m_endHooks.reset();
    }
    emit finished();
}

void Reply::runEndHooks(const std::shared_ptr<Detail::EndHooks> &list, bool gone)
{
    // The list is held here: a hook may delete the reply, or drop a hook not run yet.
    for (std::size_t i = 0; i < list->hooks.size(); ++i) {
        const std::function<void(bool)> hook = std::exchange(list->hooks[i], nullptr);
        if (hook)
            hook(gone);
    }
}

} // namespace JsonRpc
