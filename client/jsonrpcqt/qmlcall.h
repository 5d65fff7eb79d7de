// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

// For code that links Qt Qml: script callbacks of calls, as QML's RemoteObject.call() makes
// them, and the calls of generated QML types.

#include <jsonrpcqt/error.h>
#include <jsonrpcqt/remoteobjectbinding.h>
#include <jsonrpcqt/typedreply.h>

#include <QJSEngine>
#include <QJSValue>
#include <QMetaEnum>
#include <QPointer>
#include <QVector>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <type_traits>

namespace JsonRpc {
namespace Qml {

/// The error as a script object {reason, code, message, data, text, httpStatus}; null for no
/// error.
inline QJSValue errorValue(QJSEngine *engine, const Error &error)
{
    if (!error.isError())
        return QJSValue(QJSValue::NullValue);
    return engine->toScriptValue(QVariantMap {
        { QStringLiteral("reason"),
            QString::fromLatin1(
                QMetaEnum::fromType<Error::Reason>().valueToKey(int(error.reason()))) },
        { QStringLiteral("code"), error.code() },
        { QStringLiteral("message"), error.message() },
        { QStringLiteral("data"), error.data() },
        { QStringLiteral("text"), error.text() },
        { QStringLiteral("httpStatus"), error.httpStatus() },
    });
}

/// Calls callback(result, error), unless it is no function or the context has no engine; a
/// callback that throws is a warning, under the name given.
inline void callBack(QObject *context, QJSValue callback, const QVariant &result,
    const Error &error, const char *who)
{
    QJSEngine *engine = qjsEngine(context);
    if (!callback.isCallable() || !engine)
        return;
    const QJSValue thrown
        = callback.call({ engine->toScriptValue(result), errorValue(engine, error) });
    if (thrown.isError())
        qWarning("%s: the callback threw: %s", who, qPrintable(thrown.toString()));
}

/// Script arrays and objects arrive wrapped; calls want them as lists and maps.
inline QVariant plain(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

/// A param as a call reads it. QML gives an enum's value as its number (Shapes.Colour.Red),
/// the JSON has its string: a number that names a value of a Q_ENUM is that value's string.
template <typename T, typename = void> struct QmlParam
{
    /// The param as the value to read T from.
    static QVariant read(const QJSValue &param) { return param.toVariant(); }
};
/// A param of a Q_ENUM type: its string where QML gives a number that names one of its values.
template <typename T>
struct QmlParam<T, std::enable_if_t<std::is_enum<T>::value && QtPrivate::IsQEnumHelper<T>::Value>>
{
    /// The param as the value to read T from.
    static QVariant read(const QJSValue &param)
    {
        if (!param.isNumber())
            return param.toVariant();
        const double number = param.toNumber();
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()
            || number != std::floor(number) || !QMetaEnum::fromType<T>().valueToKey(int(number)))
            return param.toVariant();
        return ValueType<T>::write(T(int(number)));
    }
};
/// An optional param, read as its type is.
template <typename T> struct QmlParam<std::optional<T>> : QmlParam<T>
{
};

/// A Promise of the reply's end, in the context's engine: resolved with what value(reply) gives,
/// or rejected with the error object (errorValue()), with cancel() beside then(), which gives
/// the call up. It settles while the context is there; none without an engine.
template <typename Value> QJSValue promiseOf(QObject *context, Reply *reply, Value value)
{
    QJSEngine *engine = qjsEngine(context);
    if (!engine)
        return {};
    static const char *const factory = R"((function (reply) {
    var settle = {}
    settle.promise = new Promise(function (resolve, reject) {
        settle.resolve = resolve
        settle.reject = reject
    })
    // A reply that has ended and gone has nothing to cancel.
    settle.promise.cancel = function () { try { reply.cancel() } catch (gone) {} }
    return settle
}))";
    const QJSValue settle
        = engine->evaluate(QString::fromLatin1(factory)).call({ engine->newQObject(reply) });
    QObject::connect(reply, &Reply::finished, context, [context, reply, settle, value] {
        QJSEngine *engine = qjsEngine(context);
        if (!engine)
            return;
        const Error error = reply->error();
        if (error)
            settle.property(QStringLiteral("reject")).call({ errorValue(engine, error) });
        else
            settle.property(QStringLiteral("resolve"))
                .call({ engine->toScriptValue(value(reply)) });
    });
    return settle.property(QStringLiteral("promise"));
}

/// A Promise already rejected with the error object.
inline QJSValue rejected(QObject *context, const Error &error)
{
    QJSEngine *engine = qjsEngine(context);
    if (!engine)
        return {};
    return engine->evaluate(QStringLiteral("(function (error) { return Promise.reject(error) })"))
        .call({ errorValue(engine, error) });
}

/// One call of a generated QML type: its arguments are the method's params in order and then
/// the callback, or fewer params and the callback, which is the first function among them.
/// More params than the method takes, or anything after the callback, fail the call with
/// Error::InvalidParams: nothing is sent.
class Call
{
public:
    /// A call through the binding of a method that takes that many params; who names the caller
    /// in warnings. The arguments are one more than the method takes, to tell too many.
    Call(RemoteObjectBinding *binding, const char *who, int taken,
        std::initializer_list<QJSValue> arguments)
        : m_binding(binding)
        , m_who(who)
    {
        int given = 0;
        bool after = false; // something given after the callback
        for (const QJSValue &argument : arguments) {
            if (m_callback.isCallable()) {
                after = after || !argument.isUndefined();
                continue;
            }
            if (argument.isCallable()) {
                m_callback = argument;
                continue;
            }
            m_params.append(argument);
            if (!argument.isUndefined())
                given = int(m_params.size());
        }
        if (given > taken || after) {
            fail(Error(Error::InvalidParams,
                QStringLiteral("too many arguments: the method takes %1 params, then the callback")
                    .arg(taken)));
        }
    }

    /// Reads the param at the index as T; one not given (undefined or null) is no failure
    /// unless required. False, calling back with Error::InvalidParams, where it does not fit.
    template <typename T> bool read(int index, const QString &name, bool required, T &out)
    {
        if (m_failed)
            return false;
        const QJSValue param = index < m_params.size() ? m_params.at(index) : QJSValue();
        if (param.isUndefined() || (param.isNull() && !required)) {
            if (!required)
                return true;
            return fail(Error(Error::InvalidParams, name + QStringLiteral(": missing")));
        }
        ReadFailure failure;
        if (ValueType<T>::read(
                param.isNull() ? QVariant() : QmlParam<T>::read(param), out, failure))
            return true;
        return fail(Error(Error::InvalidParams, failure.text(name)));
    }

    /// The remote object to call; none, calling back with Error::NotConnected, without a
    /// client or a name.
    RemoteObject *object()
    {
        if (m_failed)
            return nullptr;
        RemoteObject *object = m_binding->remoteObject();
        if (!object)
            fail(Error(Error::NotConnected, QStringLiteral("no client or no name")));
        return object;
    }
    /// The time-out for the call that the binding's client asks for.
    int timeout() const { return m_binding->callTimeout(); }

    /// Calls back when the reply ends, with the result as JSON; the reply goes then. Without a
    /// callback, a Promise of that (promiseOf()).
    template <typename T> QJSValue follow(TypedReply<T> *reply)
    {
        QObject::connect(reply, &Reply::finished, reply, &QObject::deleteLater);
        if (!m_callback.isCallable()) {
            return promiseOf(m_binding, reply, [](const Reply *ended) {
                return ValueType<T>::write(static_cast<const TypedReply<T> *>(ended)->value());
            });
        }
        QObject::connect(reply, &Reply::finished, m_binding,
            [binding = m_binding, reply, callback = m_callback, who = m_who] {
                const Error error = reply->error();
                callBack(binding, callback,
                    error.isError() ? QVariant() : ValueType<T>::write(reply->value()), error, who);
            });
        return {};
    }

    /// What a call that failed before it was made returns: without a callback, a Promise
    /// rejected with why; with one, nothing, the callback hearing why.
    QJSValue failed() const
    {
        return m_callback.isCallable() ? QJSValue() : rejected(m_binding, m_error);
    }

private:
    bool fail(const Error &error)
    {
        m_failed = true;
        m_error = error;
        // Without a callback, the Promise failed() gives says why.
        if (!m_callback.isCallable())
            return false;
        // Later, as the end of a call comes.
        QMetaObject::invokeMethod(
            m_binding,
            [binding = m_binding, callback = m_callback, error, who = m_who] {
                callBack(binding, callback, {}, error, who);
            },
            Qt::QueuedConnection);
        return false;
    }

    RemoteObjectBinding *m_binding;
    const char *m_who;
    QVector<QJSValue> m_params;
    QJSValue m_callback;
    bool m_failed = false;
    Error m_error;
};

} // namespace Qml
} // namespace JsonRpc
