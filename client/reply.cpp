// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include <jsonrpcqt/client.h>
#include <jsonrpcqt/reply.h>

#include <hostcommands/request.h>
#include <hostcommands/response.h>
#include <jsonrpcnet/networkpeer.h>

#include <QTimer>

namespace JsonRpc {

namespace {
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
    // The plugin's reply is the plugin's, and may outlive this one.
    QObject::disconnect(m_answered);
    QObject::disconnect(m_destroyed);
    if (m_tracked) {
        m_client->untrack(this);
        // Nobody wants the answer: the far side lets go of the request.
        giveUp();
    }
}

void Reply::giveUp()
{
    if (m_batchCall)
        m_client->m_peer->cancelBatchCall(m_objectId, m_id);
    else
        m_client->m_peer->cancel(m_objectId, m_uid);
}

void Reply::followBatchCall(quint32 objectId, qint64 id, int timeoutMs)
{
    m_client->track(this);
    m_objectId = objectId;
    m_id = id;
    m_batchCall = true;
    expireAfter(timeoutMs);
}

void Reply::take(const QVariantMap &answer, CallFailure failure)
{
    const auto error = answer.constFind(QStringLiteral("error"));
    if (error == answer.cend()) {
        end(answer.value(QStringLiteral("result")), {});
        return;
    }
    const QVariantMap fields = error->toMap();
    // The far side writes an error answer of its own when the server's does not come.
    if (failure != CallFailure::None) {
        end({}, Error(ownReason(failure), fields.value(QStringLiteral("message")).toString()));
        return;
    }
    end({},
        Error(Error::ServerError, fields.value(QStringLiteral("message")).toString(),
            fields.value(QStringLiteral("code")).toInt(), fields.value(QStringLiteral("data"))));
}

void Reply::follow(QObject *pluginReply, int timeoutMs)
{
    m_client->track(this);
    auto *response = qobject_cast<Response *>(pluginReply);
    m_objectId = quint32(response->request()->objectId());
    m_uid = quint32(response->request()->uid());
    m_id = response->request()->id();
    // Read when it ends: the plugin releases it right after.
    m_answered = connect(response, &Response::finished, this, [this, response] {
        // 0: the object went; anything else is the host refusing the call.
        if (response->hasError()) {
            end({},
                response->error() == 0
                    ? Error(Error::LinkLost, QStringLiteral("the object went away during the call"))
                    : Error(Error::Refused,
                        QStringLiteral("refused by the host (code %1)").arg(response->error())));
            return;
        }
        take(response->answer(), m_client->m_peer->failureOf(m_uid));
    });
    // Deleted without an end: the link went.
    m_destroyed = connect(response, &QObject::destroyed, this, [this] {
        end({}, Error(Error::LinkLost, QStringLiteral("the link was lost during the call")));
    });
    expireAfter(timeoutMs);
}

void Reply::expireAfter(int timeoutMs)
{
    if (timeoutMs >= 0) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, [this, timeoutMs] {
            giveUp();
            end({}, Error(Error::Timeout, QStringLiteral("no answer within %1 ms").arg(timeoutMs)));
        });
        m_timer->start(timeoutMs);
    }
}

void Reply::cancel()
{
    if (m_finished)
        return;
    giveUp();
    end({}, Error(Error::Cancelled, QStringLiteral("the call was cancelled")));
}

void Reply::fail(const Error &error)
{
    QMetaObject::invokeMethod(
        this, [this, error] { end({}, error); }, Qt::QueuedConnection);
}

QString Reply::read(const QVariant &)
{
    return {};
}

void Reply::end(const QVariant &result, const Error &error)
{
    if (m_finished)
        return;
    QObject::disconnect(m_answered);
    QObject::disconnect(m_destroyed);
    if (m_timer)
        m_timer->stop();
    if (m_tracked)
        m_client->untrack(this);
    if (m_batchCall)
        m_client->m_batchCalls.remove({ m_objectId, m_id });
    m_finished = true;
    m_result = result;
    m_error = error;
    if (!error) {
        const QString misfit = read(result);
        if (!misfit.isEmpty())
            m_error = Error(Error::BadResult, misfit);
    }
    emit finished();
}

} // namespace JsonRpc
