// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

// C++20 coroutines through QCoro: inside a QCoro::Task<>, co_await a call's reply for its end.
//
//     QCoro::Task<> hover(JsonRpc::RemoteObject *clangd, QVariantMap at)
//     {
//         std::unique_ptr<JsonRpc::Reply> reply(clangd->call(QStringLiteral("textDocument/hover"),
//         at)); const JsonRpc::Result hovered = co_await reply.get();
//         ...
//     }
//
// co_await on a JsonRpc::Reply * gives its outcome() (a JsonRpc::Result), on a
// JsonRpc::TypedReply<T> * its typedOutcome() (a JsonRpc::TypedResult<T>). The coroutine
// resumes once, when the call ends however it ends: a client that goes ends its calls first,
// with Error::LinkLost; a reply deleted before its end resumes it with Error::Cancelled. It
// never resumes on a reply that has gone, and the reply stays the caller's.
//
// Only this header needs C++20 and QCoro: link JsonRpcClient::Coro, which the package defines
// where QCoro is installed (QCoro5::Core or QCoro6::Core, JsonRpcClient::Client and C++20).
// GCC 12 cannot compile a QStringLiteral inside the expression that co_await suspends in:
// make such arguments in a statement of their own before it.

#include <jsonrpcqt/reply.h>
#include <jsonrpcqt/typedreply.h>

#include <QCoroTask>

#include <QMetaObject>

#include <coroutine>

namespace JsonRpc {
namespace Detail {

/// Waits for a reply's end, and gives outcome() of it, or gone() for a reply deleted first.
template <typename ReplyType, typename R> class ReplyAwaiter
{
public:
    explicit ReplyAwaiter(ReplyType *reply)
        : m_reply(reply)
    {
    }
    ReplyAwaiter(const ReplyAwaiter &) = delete;
    ReplyAwaiter &operator=(const ReplyAwaiter &) = delete;
    ~ReplyAwaiter()
    {
        QObject::disconnect(m_finished);
        QObject::disconnect(m_destroyed);
    }

    bool await_ready() noexcept
    {
        if (!m_reply) {
            m_outcome = R({}, replyGone());
            return true;
        }
        if (!m_reply->isFinished())
            return false;
        m_outcome = outcomeOf(m_reply);
        return true;
    }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        m_finished = QObject::connect(m_reply, &Reply::finished, m_reply,
            [this, awaiting] { resume(awaiting, outcomeOf(m_reply)); });
        m_destroyed = QObject::connect(m_reply, &QObject::destroyed,
            [this, awaiting] { resume(awaiting, R({}, replyGone())); });
    }

    R await_resume() { return std::move(m_outcome); }

private:
    static Result outcomeOf(Reply *reply) { return reply->outcome(); }
    template <typename T> static TypedResult<T> outcomeOf(TypedReply<T> *reply)
    {
        return reply->typedOutcome();
    }

    void resume(std::coroutine_handle<> awaiting, R outcome)
    {
        // Once, and nothing of the reply is touched after: the coroutine may delete it.
        QObject::disconnect(m_finished);
        QObject::disconnect(m_destroyed);
        m_outcome = std::move(outcome);
        awaiting.resume();
    }

    ReplyType *m_reply;
    R m_outcome;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_destroyed;
};

} // namespace Detail
} // namespace JsonRpc

namespace QCoro::detail {

template <> struct awaiter_type<JsonRpc::Reply *>
{
    using type = JsonRpc::Detail::ReplyAwaiter<JsonRpc::Reply, JsonRpc::Result>;
};

template <typename T> struct awaiter_type<JsonRpc::TypedReply<T> *>
{
    using type = JsonRpc::Detail::ReplyAwaiter<JsonRpc::TypedReply<T>, JsonRpc::TypedResult<T>>;
};

} // namespace QCoro::detail
