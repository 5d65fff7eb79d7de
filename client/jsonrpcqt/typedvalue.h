// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace JsonRpc {

/// Why a value read from JSON does not have its type: where (".pets[2].name", empty for the
/// value itself) and what is wrong with it.
struct ReadFailure
{
    QString path; ///< where below the whole value
    QString problem; ///< what is wrong there

    /// Both in one line, below the name of the whole value ("result", a parameter's name).
    QString text(const QString &root) const { return root + path + QLatin1String(": ") + problem; }
};

/// A value kept on the heap that may be missing, as std::optional is: for a member of a type
/// that holds a value of its own type, which std::optional cannot.
template <typename T> class Boxed
{
public:
    /// No value.
    Boxed() = default;
    /// A copy of the value.
    Boxed(const T &value)
        : m_value(new T(value))
    {
    }
    /// A copy of the other's value, if it has one.
    Boxed(const Boxed &other)
        : m_value(other.m_value ? new T(*other.m_value) : nullptr)
    {
    }
    /// Takes the other's value.
    Boxed(Boxed &&other) noexcept = default;
    ~Boxed() = default;
    /// Copies the other's value, or has none.
    Boxed &operator=(const Boxed &other)
    {
        if (this != &other)
            m_value.reset(other.m_value ? new T(*other.m_value) : nullptr);
        return *this;
    }
    /// Takes the other's value.
    Boxed &operator=(Boxed &&other) noexcept = default;

    /// Whether there is a value.
    bool has_value() const { return bool(m_value); }
    /// The same as has_value().
    explicit operator bool() const { return has_value(); }
    /// The value, which must be there.
    T &operator*() { return *m_value; }
    /// The value, which must be there.
    const T &operator*() const { return *m_value; }
    /// The value's members, which must be there.
    T *operator->() { return m_value.get(); }
    /// The value's members, which must be there.
    const T *operator->() const { return m_value.get(); }
    /// No value from now on.
    void reset() { m_value.reset(); }
    /// A value made by default from now on, returned.
    T &emplace() { return *(m_value = std::make_unique<T>()); }

private:
    std::unique_ptr<T> m_value;
};

namespace Detail {
template <typename T, typename = void> struct DeclaresReadsAnywhere : std::false_type
{
};
template <typename T>
struct DeclaresReadsAnywhere<T,
    std::void_t<decltype(jsonRpcReadsAnywhere(static_cast<const T *>(nullptr)))>> : std::true_type
{
};
} // namespace Detail

/// How a C++ type is read from and written as JSON (as QVariant: QVariantMap, QVariantList,
/// numbers, QString, bool, null). Types of generated code bring jsonRpcRead() and jsonRpcWrite()
/// functions beside them, found by argument-dependent lookup, and jsonRpcReadsAnywhere(), which
/// says that their jsonRpcRead() may run on any thread.
template <typename T, typename = void> struct ValueType
{
    /// Whether read() may run on any thread, as the client runs it for a large answer: where
    /// the type declares so with a jsonRpcReadsAnywhere(const T *) beside it.
    static constexpr bool readsAnywhere = Detail::DeclaresReadsAnywhere<T>::value;
    /// Reads the value; false, saying why in failure, where it does not have the type.
    static bool read(const QVariant &value, T &out, ReadFailure &failure)
    {
        return jsonRpcRead(value, out, failure);
    }
    /// The value as JSON, in QVariant's terms.
    static QVariant write(const T &value) { return jsonRpcWrite(value); }
};

namespace Values {
/// Whether the value is JSON's null: an invalid QVariant or a nullptr.
inline bool isNull(const QVariant &value)
{
    return !value.isValid() || value.userType() == QMetaType::Nullptr;
}

/// Whether the value is one of JSON's numbers.
inline bool isNumber(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

/// The JSON kind of the value, for messages.
inline QString kindOf(const QVariant &value)
{
    if (isNull(value))
        return QStringLiteral("null");
    if (isNumber(value))
        return QStringLiteral("a number");
    switch (value.userType()) {
    case QMetaType::Bool:
        return QStringLiteral("a boolean");
    case QMetaType::QString:
        return QStringLiteral("a string");
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QStringLiteral("an array");
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return QStringLiteral("an object");
    default:
        return QString::fromLatin1(value.typeName());
    }
}

inline bool mismatch(const QVariant &value, const char *expected, ReadFailure &failure)
{
    failure.problem
        = QLatin1String(expected) + QLatin1String(" was expected, not ") + kindOf(value);
    return false;
}

/// Reads an object's members into a map.
inline bool readObject(const QVariant &value, QVariantMap &out, ReadFailure &failure)
{
    if (value.userType() == QMetaType::QVariantMap) {
        out = value.toMap();
        return true;
    }
    if (value.userType() == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            out.insert(it.key(), it.value());
        return true;
    }
    return mismatch(value, "an object", failure);
}

/// Reads the member of an object: one that is not there is a failure only when required.
template <typename T>
bool readMember(
    const QVariantMap &object, const QString &key, bool required, T &out, ReadFailure &failure)
{
    const auto member = object.constFind(key);
    if (member == object.cend()) {
        if (!required)
            return true;
        failure.path = QLatin1Char('.') + key;
        failure.problem = QStringLiteral("missing");
        return false;
    }
    if (ValueType<T>::read(*member, out, failure))
        return true;
    failure.path.prepend(QLatin1Char('.') + key);
    return false;
}

/// Reads a member whose type could hold null, but whose schema does not allow it (a struct that
/// holds itself, boxed): null fails as it would for the struct itself.
template <typename T>
bool readNonNullMember(
    const QVariantMap &object, const QString &key, bool required, T &out, ReadFailure &failure)
{
    const auto member = object.constFind(key);
    if (member != object.cend() && isNull(*member)) {
        failure.path = QLatin1Char('.') + key;
        return mismatch(*member, "an object", failure);
    }
    return readMember(object, key, required, out, failure);
}

/// Writes the member of an object, leaving out an optional one that has no value.
template <typename T>
void writeMember(QVariantMap &object, const QString &key, bool required, const T &value)
{
    const QVariant written = ValueType<T>::write(value);
    if (required || !isNull(written))
        object.insert(key, written);
}

/// Reads one of the strings of an enumeration, as the index of the name.
inline bool readEnum(
    const QVariant &value, const QStringList &names, int &index, ReadFailure &failure)
{
    if (value.userType() != QMetaType::QString)
        return mismatch(value, "a string", failure);
    index = int(names.indexOf(value.toString()));
    if (index >= 0)
        return true;
    failure.problem = QLatin1Char('"') + value.toString() + QLatin1String("\" is none of \"")
        + names.join(QLatin1String("\", \"")) + QLatin1Char('"');
    return false;
}
} // namespace Values

/// A boolean.
template <> struct ValueType<bool>
{
    /// Whether read() may run on any thread, as the client runs it for a large answer: it
    /// touches nothing but its arguments.
    static constexpr bool readsAnywhere = true;
    /// Reads the value; false, saying why in failure, where it does not have the type.
    static bool read(const QVariant &value, bool &out, ReadFailure &failure)
    {
        if (value.userType() != QMetaType::Bool)
            return Values::mismatch(value, "a boolean", failure);
        out = value.toBool();
        return true;
    }
    /// The value as JSON, in QVariant's terms.
    static QVariant write(bool value) { return value; }
};

/// An integer: a number without a fraction, in 64 bits.
template <> struct ValueType<qint64>
{
    /// Whether read() may run on any thread, as the client runs it for a large answer: it
    /// touches nothing but its arguments.
    static constexpr bool readsAnywhere = true;
    /// Reads the value; false, saying why in failure, where it does not have the type.
    static bool read(const QVariant &value, qint64 &out, ReadFailure &failure)
    {
        switch (value.userType()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            out = value.toLongLong();
            return true;
        case QMetaType::ULongLong:
            if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                break;
            out = qint64(value.toULongLong());
            return true;
        case QMetaType::Double: {
            // JSON has one kind of number; an integer is one without a fraction, in range.
            const double number = value.toDouble();
            if (std::trunc(number) != number || number < -9223372036854775808.0
                || number >= 9223372036854775808.0)
                break;
            out = qint64(number);
            return true;
        }
        default:
            return Values::mismatch(value, "an integer", failure);
        }
        failure.problem = QStringLiteral("%1 is no integer of 64 bits").arg(value.toString());
        return false;
    }
    /// The value as JSON, in QVariant's terms.
    static QVariant write(qint64 value) { return value; }
};

/// A number.
template <> struct ValueType<double>
{
    /// Whether read() may run on any thread, as the client runs it for a large answer: it
    /// touches nothing but its arguments.
    static constexpr bool readsAnywhere = true;
    /// Reads the value; false, saying why in failure, where it does not have the type.
    static bool read(const QVariant &value, double &out, ReadFailure &failure)
    {
        if (!Values::isNumber(value))
            return Values::mismatch(value, "a number", failure);
        out = value.toDouble();
        return true;
    }
    /// The value as JSON, in QVariant's terms.
    static QVariant write(double value) { return value; }
};

/// A string.
template <> struct ValueType<QString>
{
    /// Whether read() may run on any thread, as the client runs it for a large answer: it
    /// touches nothing but its arguments.
    static constexpr bool readsAnywhere = true;
    /// Reads the value; false, saying why in failure, where it does not have the type.
    static bool read(const QVariant &value, QString &out, ReadFailure &failure)
    {
        if (value.userType() != QMetaType::QString)
            return Values::mismatch(value, "a string", failure);
        out = value.toString();
        return true;
    }
    /// The value as JSON, in QVariant's terms.
    static QVariant write(const QString &value) { return value; }
};

/// Any JSON value, as it came.
template <> struct ValueType<QVariant>
{
    /// Whether read() may run on any thread, as the client runs it for a large answer: it
    /// touches nothing but its arguments.
    static constexpr bool readsAnywhere = true;
    /// Reads the value; false, saying why in failure, where it does not have the type.
    static bool read(const QVariant &value, QVariant &out, ReadFailure &)
    {
        out = value;
        return true;
    }
    /// The value as JSON, in QVariant's terms.
    static QVariant write(const QVariant &value) { return value; }
};

/// Any JSON value, as a QJsonValue.
template <> struct ValueType<QJsonValue>
{
    /// Whether read() may run on any thread, as the client runs it for a large answer: it
    /// touches nothing but its arguments.
    static constexpr bool readsAnywhere = true;
    /// Reads the value; false, saying why in failure, where it does not have the type.
    static bool read(const QVariant &value, QJsonValue &out, ReadFailure &)
    {
        out = QJsonValue::fromVariant(value);
        return true;
    }
    /// The value as JSON, in QVariant's terms.
    static QVariant write(const QJsonValue &value) { return value.toVariant(); }
};

/// An array of values of the type.
template <typename T> struct ValueType<QList<T>>
{
    /// Whether read() may run on any thread, as the client runs it for a large answer: it
    /// touches nothing but its arguments.
    static constexpr bool readsAnywhere = ValueType<T>::readsAnywhere;
    /// Reads the value; false, saying why in failure, where it does not have the type.
    static bool read(const QVariant &value, QList<T> &out, ReadFailure &failure)
    {
        if (value.userType() != QMetaType::QVariantList
            && value.userType() != QMetaType::QStringList)
            return Values::mismatch(value, "an array", failure);
        const QVariantList items = value.toList();
        out.clear();
        out.reserve(items.size());
        for (int i = 0; i < int(items.size()); ++i) {
            T item {};
            if (!ValueType<T>::read(items.at(i), item, failure)) {
                failure.path.prepend(QLatin1Char('[') + QString::number(i) + QLatin1Char(']'));
                return false;
            }
            out.append(std::move(item));
        }
        return true;
    }
    /// The value as JSON, in QVariant's terms.
    static QVariant write(const QList<T> &value)
    {
        QVariantList items;
        items.reserve(value.size());
        for (const T &item : value)
            items.append(ValueType<T>::write(item));
        return items;
    }
};

/// Null, or a value of the type.
template <typename T> struct ValueType<std::optional<T>>
{
    /// Whether read() may run on any thread, as the client runs it for a large answer: it
    /// touches nothing but its arguments.
    static constexpr bool readsAnywhere = ValueType<T>::readsAnywhere;
    /// Reads the value; false, saying why in failure, where it does not have the type.
    static bool read(const QVariant &value, std::optional<T> &out, ReadFailure &failure)
    {
        if (Values::isNull(value)) {
            out.reset();
            return true;
        }
        T inner {};
        if (!ValueType<T>::read(value, inner, failure))
            return false;
        out = std::move(inner);
        return true;
    }
    /// The value as JSON, in QVariant's terms.
    static QVariant write(const std::optional<T> &value)
    {
        return value ? ValueType<T>::write(*value) : QVariant();
    }
};

/// Null, or a value of the type, on the heap.
template <typename T> struct ValueType<Boxed<T>>
{
    /// Whether read() may run on any thread, as the client runs it for a large answer: it
    /// touches nothing but its arguments.
    static constexpr bool readsAnywhere = ValueType<T>::readsAnywhere;
    /// Reads the value; false, saying why in failure, where it does not have the type.
    static bool read(const QVariant &value, Boxed<T> &out, ReadFailure &failure)
    {
        if (Values::isNull(value)) {
            out.reset();
            return true;
        }
        return ValueType<T>::read(value, out.emplace(), failure);
    }
    /// The value as JSON, in QVariant's terms.
    static QVariant write(const Boxed<T> &value)
    {
        return value ? ValueType<T>::write(*value) : QVariant();
    }
};

/// The value as JSON, in QVariant's terms (QVariantMap, QVariantList, ...).
template <typename T> QVariant toVariant(const T &value)
{
    return ValueType<T>::write(value);
}

/// Reads the value from JSON in QVariant's terms; none, with why in error, where it does not
/// have the type.
template <typename T> std::optional<T> fromVariant(const QVariant &value, QString *error = nullptr)
{
    T out {};
    ReadFailure failure;
    if (ValueType<T>::read(value, out, failure))
        return out;
    if (error)
        *error = failure.text(QStringLiteral("value"));
    return std::nullopt;
}

/// The value as a QJsonValue.
template <typename T> QJsonValue toJson(const T &value)
{
    return QJsonValue::fromVariant(toVariant(value));
}

/// Reads the value from a QJsonValue, as fromVariant() does.
template <typename T> std::optional<T> fromJson(const QJsonValue &value, QString *error = nullptr)
{
    return fromVariant<T>(value.toVariant(), error);
}

} // namespace JsonRpc
