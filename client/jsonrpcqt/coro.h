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
// with Error::LinkLost; a reply deleted before its end resumes it with Error::Cancelled, from
// the event loop once the reply has gone. It never resumes on a reply that has gone or is
// going, and the reply stays the caller's.
//
// Only this header needs C++20 and QCoro: link JsonRpcClient::Coro, which the package defines
// where QCoro is installed (QCoro5::Core or QCoro6::Core, JsonRpcClient::Client and C++20).
// GCC 12 cannot compile a QStringLiteral inside the expression that co_await suspends in:
// make such arguments in a statement of their own before it.

#include <jsonrpcqt/reply.h>
#include <jsonrpcqt/typedreply.h>

#include <QCoroTask>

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
    ~ReplyAwaiter() { m_hook.drop(); }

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
        // Run as the reply ends, before its finished(), or once a reply deleted before its end
        // has gone.
        m_hook = static_cast<Reply *>(m_reply)->followEnd([this, awaiting](bool gone) {
            m_outcome = gone ? R({}, replyGone()) : outcomeOf(m_reply);
            // Nothing of the reply, or of this, is touched after: the coroutine may delete
            // either.
            awaiting.resume();
        });
    }

    R await_resume() { return std::move(m_outcome); }

private:
    static Result outcomeOf(Reply *reply) { return reply->outcome(); }
    template <typename T> static TypedResult<T> outcomeOf(TypedReply<T> *reply)
    {
        return reply->typedOutcome();
    }

    ReplyType *m_reply;
    R m_outcome;
    EndHook m_hook;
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
