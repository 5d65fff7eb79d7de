// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include <jsonrpcqt/serverrequest.h>

#include <jsonrpcnet/networkpeer.h>
#include <requesttext_p.h>

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>

#include <utility>
#include <vector>

namespace JsonRpc {

// Holds one request that came from the server and sees that it gets a single answer. The state
// sits in a shared Private; respond() and respondError() send through it only while it is
// unanswered, and if its last owner goes first, the destructor sends an error instead. Cancelling
// is separate: it sets a flag and queues the registered functions, but sends nothing, so a
// cancelled request can still be answered.
struct ServerRequest::Private
{
    ~Private()
    {
        if (!answered)
            send(JsonRpcText::errorAnswer(id(),
                { { QStringLiteral("code"), -32603 },
                    { QStringLiteral("message"),
                        QStringLiteral("Internal error: the client gave no answer") } }));
    }

    QJsonValue id() const { return request.value(QStringLiteral("id")); }
    // The answer's text, written as the client's calls are, integers exact.
    void send(const QByteArray &answer)
    {
        // Set even when the peer is gone: later answers are then dropped, and the destructor sends
        // none.
        answered = true;
        if (peer)
            peer->answerRequest(objectId, connection, id(), answer);
    }

    QPointer<NetworkPeer> peer;
    quint32 objectId = 0;
    int connection = 0;
    QJsonObject request;
    bool answered = false;
    bool cancelled = false;
    // The context is held weakly; if it is deleted before the cancellation, its function is
    // skipped.
    std::vector<std::pair<QPointer<const QObject>, std::function<void()>>> onCancelled;
};

ServerRequest::ServerRequest(
    NetworkPeer *peer, quint32 objectId, int connection, const QJsonObject &request)
    : d(std::make_shared<Private>())
{
    d->peer = peer;
    d->objectId = objectId;
    d->connection = connection;
    d->request = request;
}

QString ServerRequest::method() const
{
    return d ? d->request.value(QStringLiteral("method")).toString() : QString();
}

QVariant ServerRequest::params() const
{
    return d ? d->request.value(QStringLiteral("params")).toVariant() : QVariant();
}

QVariant ServerRequest::id() const
{
    return d ? d->request.value(QStringLiteral("id")).toVariant() : QVariant();
}

void ServerRequest::respond(const QVariant &result) const
{
    // A null QVariant is JSON's null.
    if (d && !d->answered)
        d->send(JsonRpcText::answer(d->id(), result));
}

void ServerRequest::respondError(int code, const QString &message, const QVariant &data) const
{
    QVariantMap error { { QStringLiteral("code"), code }, { QStringLiteral("message"), message } };
    // An invalid data leaves the member out: code 5 with message "x" gives just { code: 5,
    // message: "x" }.
    if (data.isValid())
        error.insert(QStringLiteral("data"), data);
    if (d && !d->answered)
        d->send(JsonRpcText::errorAnswer(d->id(), error));
}

bool ServerRequest::isAnswered() const
{
    return d && d->answered;
}

bool ServerRequest::isCancelled() const
{
    return d && d->cancelled;
}

void ServerRequest::onCancelled(const QObject *context, std::function<void()> function) const
{
    if (!d || !context || !function)
        return;
    // Before a cancellation the function is stored for cancel() to queue; after one it is queued
    // at once, so registering late misses nothing.
    if (!d->cancelled) {
        d->onCancelled.emplace_back(context, std::move(function));
        return;
    }
    QMetaObject::invokeMethod(
        const_cast<QObject *>(context), std::move(function), Qt::QueuedConnection);
}

// Takes a weak pointer, so whoever keeps one to ask later does not hold the request open and delay
// the destructor's answer.
bool ServerRequest::isPending(const std::weak_ptr<Private> &request)
{
    const std::shared_ptr<Private> live = request.lock();
    return live && !live->answered;
}

void ServerRequest::cancel(const std::shared_ptr<Private> &request)
{
    if (!request || request->answered || request->cancelled)
        return;
    request->cancelled = true;
    // The list is emptied as it is taken, and the calls are queued, so each function runs from its
    // context's event loop and not inside cancel().
    for (auto &waiting : std::exchange(request->onCancelled, {})) {
        if (waiting.first)
            QMetaObject::invokeMethod(const_cast<QObject *>(waiting.first.data()),
                std::move(waiting.second), Qt::QueuedConnection);
    }
}

} // namespace JsonRpc
