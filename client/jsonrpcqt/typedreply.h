// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcqt/reply.h>
#include <jsonrpcqt/typedvalue.h>

namespace JsonRpc {

class RemoteObject;

/// What a call of a typed method ended with: the result as its type, or why there is none.
template <typename T> class TypedResult
{
public:
    /// A value made by default, without an error.
    TypedResult() = default;
    /// The value, or the error that there is none.
    TypedResult(const T &value, const Error &error)
        : m_value(value)
        , m_error(error)
    {
    }

    /// The result, once the call has ended without an error; a value made by default
    /// otherwise, which is no answer.
    T value() const { return m_value; }
    /// Why there is no result, or Error::NoError.
    Error error() const { return m_error; }
    /// Whether the call failed.
    bool isError() const { return m_error.isError(); }

private:
    T m_value {};
    Error m_error;
};

/// A Reply whose result has a type: it ends as Reply does, for every reason, and besides with
/// Error::BadResult for a result that does not have the type, naming the field that does not.
/// Made by RemoteObject::callTyped(), and by generated clients.
template <typename T> class TypedReply : public Reply
{
public:
    /// The result as its type, once finished without an error.
    T value() const
    {
        // Kept as it was read where the answer was parsed, to be freed there.
        if (const std::shared_ptr<void> &made = readAway())
            return static_cast<const Made *>(made.get())->value;
        return m_value;
    }
    /// value() and error() together.
    TypedResult<T> typedOutcome() const { return { value(), error() }; }
    /// The call's end as a QFuture of typedOutcome(), as Reply::future() is of outcome().
    QFuture<TypedResult<T>> future()
    {
        return Detail::futureOf<TypedResult<T>>(
            this, [this] { return typedOutcome(); },
            [] { return TypedResult<T>(T {}, Detail::replyGone()); });
    }

protected:
    QString read(const QVariant &result, const std::shared_ptr<void> &readAway) override
    {
        if (readAway)
            return static_cast<const Made *>(readAway.get())->misfit;
        return readInto(result, m_value);
    }
    Detail::ResultReader resultReader() const override
    {
        if constexpr (ValueType<T>::readsAnywhere)
            return &readElsewhere;
        else
            return nullptr;
    }

private:
    friend class RemoteObject;

    struct Made
    {
        T value {};
        QString misfit;
    };
    static QString readInto(const QVariant &result, T &value)
    {
        ReadFailure failure;
        if (ValueType<T>::read(result, value, failure))
            return {};
        value = T {};
        return failure.text(QStringLiteral("result"));
    }
    static std::shared_ptr<void> readElsewhere(const QVariant &result)
    {
        auto made = std::make_shared<Made>();
        made->misfit = readInto(result, made->value);
        return made;
    }

    TypedReply(const QString &object, const QString &method, Client *client)
        : Reply(object, method, client)
    {
    }

    T m_value {};
};

} // namespace JsonRpc
