// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "requesttext_p.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <charconv>
#include <utility>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QThread>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QBitArray>
#include <QCborValue>
#include <QDateTime>
#include <QLine>
#include <QRect>
#include <QUuid>
#endif

namespace {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
template <typename T> bool holdsNull(const QVariant &value)
{
    return static_cast<const T *>(value.constData())->isNull();
}
#endif

// Params are left out when they are null as Qt 5's QVariant::isNull() had it: invalid, or a
// null value of a type that has one (a null QString, QByteArray, QDate and the like). Qt 6 asks
// only pointers, so there the types are asked one by one.
bool leftOut(const QVariant &params)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    return params.isNull();
#else
    if (params.isNull())
        return true;
    switch (params.typeId()) {
    case QMetaType::QString:
        return holdsNull<QString>(params);
    case QMetaType::QByteArray:
        return holdsNull<QByteArray>(params);
    case QMetaType::QChar:
        return holdsNull<QChar>(params);
    case QMetaType::QBitArray:
        return holdsNull<QBitArray>(params);
    case QMetaType::QDate:
        return holdsNull<QDate>(params);
    case QMetaType::QTime:
        return holdsNull<QTime>(params);
    case QMetaType::QDateTime:
        return holdsNull<QDateTime>(params);
    case QMetaType::QUuid:
        return holdsNull<QUuid>(params);
    case QMetaType::QPoint:
        return holdsNull<QPoint>(params);
    case QMetaType::QPointF:
        return holdsNull<QPointF>(params);
    case QMetaType::QSize:
        return holdsNull<QSize>(params);
    case QMetaType::QSizeF:
        return holdsNull<QSizeF>(params);
    case QMetaType::QRect:
        return holdsNull<QRect>(params);
    case QMetaType::QRectF:
        return holdsNull<QRectF>(params);
    case QMetaType::QLine:
        return holdsNull<QLine>(params);
    case QMetaType::QLineF:
        return holdsNull<QLineF>(params);
    case QMetaType::QJsonValue:
        return holdsNull<QJsonValue>(params);
    case QMetaType::QJsonDocument:
        return holdsNull<QJsonDocument>(params);
    case QMetaType::QCborValue:
        return holdsNull<QCborValue>(params);
    default:
        return false;
    }
#endif
}

// A character JSON writes as it stands: printable ASCII but quote and backslash.
inline unsigned isVerbatim(char16_t u)
{
    return unsigned(u - 0x20u <= 0x5eu) & unsigned(u != '"') & unsigned(u != '\\');
}

// Text JSON writes as it stands.
bool needsNoEscape(const QString &text)
{
    for (const QChar c : text) {
        if (!isVerbatim(c.unicode()))
            return false;
    }
    return true;
}

// Appends text that JSON writes as it stands, checked and narrowed in one pass; false, with out
// as it was, for other text. Large params are mostly such strings: with SSE2, sixteen
// characters at a time.
bool appendVerbatim(QByteArray &out, const QString &text)
{
    const qsizetype start = out.size();
    const qsizetype size = text.size();
    out.resize(start + size);
    const auto *from = reinterpret_cast<const char16_t *>(text.constData());
    char *to = out.data() + start;
    qsizetype i = 0;
    bool verbatim = true;
#ifdef __SSE2__
    for (; i + 16 <= size; i += 16) {
        // Saturated to bytes, what is no Latin-1 becomes 0x00 or 0xff, which are not verbatim.
        const __m128i bytes
            = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i)),
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i + 8)));
        // Signed, 0x80 and above are below 0x20 too.
        const __m128i other = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)),
                                               _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7f))),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
        if (_mm_movemask_epi8(other) != 0) {
            verbatim = false;
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), bytes);
    }
#endif
    for (; i < size && verbatim; ++i) {
        verbatim = isVerbatim(from[i]);
        to[i] = char(from[i]);
    }
    if (!verbatim)
        out.truncate(start);
    return verbatim;
}

// The params types written here the way the envelope writes them; others take the plain path.
bool writesLikeEnvelope(const QVariant &params)
{
    switch (params.userType()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QString:
    case QMetaType::Bool:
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

// Appends the integer in decimal, without a string made for it.
template <typename Integer> void appendInteger(QByteArray &out, Integer n)
{
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, int(end.ptr - digits));
}

// Integers JSON holds exactly, which the JSON writer prints as plain integers.
constexpr qint64 ExactIntegerLimit = qint64(1) << 53;

// Appends a lone value as the JSON writer writes it: inside a one-element array, whose
// brackets are then dropped.
void appendThroughDocument(QByteArray &out, const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    out.append(wrapped.constData() + 1, wrapped.size() - 2);
}

bool writeValue(QByteArray &out, const QVariant &value, int depth, JsonRpcText::Integers integers);

// Appends a string: false, with out as it was, for one that needs escapes, unless integers are
// exact, when the JSON writer writes it.
bool appendString(QByteArray &out, const QString &text, JsonRpcText::Integers integers)
{
    out += '"';
    if (appendVerbatim(out, text)) {
        out += '"';
        return true;
    }
    out.chop(1);
    if (integers != JsonRpcText::Integers::Exact)
        return false;
    appendThroughDocument(out, QJsonValue(text));
    return true;
}

// Writes the common params shapes (integers, booleans, null, plain ASCII strings, and lists and
// maps of them) the way the JSON writer does, without building a document. False for anything
// else, which then goes through the document.
bool writeDirectly(
    QByteArray &out, const QVariant &value, int depth, JsonRpcText::Integers integers)
{
    const bool exact = integers == JsonRpcText::Integers::Exact;
    switch (value.userType()) {
    case QMetaType::Bool:
        out += value.toBool() ? "true" : "false";
        return true;
    case QMetaType::Int:
        appendInteger(out, value.toInt());
        return true;
    case QMetaType::LongLong: {
        const qint64 n = value.toLongLong();
        if (!exact && (n <= -ExactIntegerLimit || n >= ExactIntegerLimit))
            return false;
        appendInteger(out, n);
        return true;
    }
    case QMetaType::ULongLong:
        if (!exact)
            return false;
        appendInteger(out, value.toULongLong());
        return true;
    case QMetaType::UInt:
        appendInteger(out, value.toUInt());
        return true;
    case QMetaType::QString:
        return appendString(out, value.toString(), integers);
    case QMetaType::Nullptr:
        out += "null";
        return true;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        // The document recurses as deeply, and writes the rest after a false.
        if (!exact && depth > 8)
            return false;
        const QVariantList list = value.toList();
        out += '[';
        for (int i = 0; i < list.size(); ++i) {
            if (i)
                out += ',';
            if (!writeValue(out, list.at(i), depth + 1, integers))
                return false;
        }
        out += ']';
        return true;
    }
    case QMetaType::QVariantMap: {
        if (!exact && depth > 8)
            return false;
        const QVariantMap map = value.toMap();
        out += '{';
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (it != map.cbegin())
                out += ',';
            if (!appendString(out, it.key(), integers))
                return false;
            out += ':';
            if (!writeValue(out, it.value(), depth + 1, integers))
                return false;
        }
        out += '}';
        return true;
    }
    default:
        return false;
    }
}

// As writeDirectly(), but with exact integers nothing fails: what it cannot write, the JSON
// writer writes, value by value, so that integers elsewhere stay exact.
bool writeValue(QByteArray &out, const QVariant &value, int depth, JsonRpcText::Integers integers)
{
    const qsizetype start = out.size();
    if (writeDirectly(out, value, depth, integers))
        return true;
    if (integers != JsonRpcText::Integers::Exact)
        return false;
    out.truncate(start);
    appendThroughDocument(out, QJsonValue::fromVariant(value));
    return true;
}

void appendParams(QByteArray &text, const QVariant &params, JsonRpcText::Integers integers)
{
    const int start = text.size();
    if (writeValue(text, params, 0, integers))
        return;
    text.truncate(start);

    QByteArray value;
    switch (params.userType()) {
    case QMetaType::QVariantMap:
        value = QJsonDocument(QJsonObject::fromVariantMap(params.toMap()))
                    .toJson(QJsonDocument::Compact);
        break;
    case QMetaType::QVariantHash:
        value = QJsonDocument(QJsonObject::fromVariantHash(params.toHash()))
                    .toJson(QJsonDocument::Compact);
        break;
    case QMetaType::QVariantList:
        value = QJsonDocument(QJsonArray::fromVariantList(params.toList()))
                    .toJson(QJsonDocument::Compact);
        break;
    default:
        appendThroughDocument(text, QJsonValue::fromVariant(params));
        return;
    }
    text += value;
}
// The plain way, through the envelope map.
QByteArray requestThroughMap(qint64 id, const QString &method, const QVariant &params)
{
    QVariantMap envelope { { QStringLiteral("id"), id },
        { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
        { QStringLiteral("method"), method } };
    if (!leftOut(params))
        envelope.insert(QStringLiteral("params"), params);
    return QJsonDocument::fromVariant(envelope).toJson(QJsonDocument::Compact);
}
} // namespace

bool JsonRpcText::isStructure(const QVariant &params)
{
    switch (params.userType()) {
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QStringList:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonObject:
        return true;
    case QMetaType::QJsonValue: {
        const QJsonValue value = params.toJsonValue();
        return value.isArray() || value.isObject();
    }
    case QMetaType::QJsonDocument:
        return !params.toJsonDocument().isNull();
    default:
        return false;
    }
}

bool JsonRpcText::carriesParams(const QVariant &params)
{
    return !leftOut(params);
}

QByteArray JsonRpcText::request(
    qint64 id, const QString &method, const QVariant &params, Integers integers)
{
    const bool withParams = !leftOut(params);
    if (integers != Integers::Exact
        && (!needsNoEscape(method) || (withParams && !writesLikeEnvelope(params))))
        return requestThroughMap(id, method, params);
    // Written into a buffer kept between calls, and copied out at its size: one block of memory
    // for a request that waits for its answer, without the slack of growing. A large text is
    // handed out as it is, and the buffer starts afresh. The buffer is a plain static of the
    // thread that writes the first request (the host's, in practice), freed at exit; any other
    // thread writes into one of its own each time. Neither thread_local, which LeakSanitizer
    // misreads (and crashes on) in a library loaded with dlopen(), as the QML module's are, nor
    // Qt's thread storage, which never frees a thread's data when no QThread ends it, as with
    // a program's main thread.
    static QByteArray scratch;
    static const Qt::HANDLE scratchThread = QThread::currentThreadId();
    QByteArray own;
    QByteArray &text = QThread::currentThreadId() == scratchThread ? scratch : own;
    constexpr qsizetype Scratch = 512;
    if (text.capacity() < Scratch)
        text.reserve(Scratch);
    text.resize(0);
    text += "{\"id\":";
    appendInteger(text, id);
    text += ",\"jsonrpc\":\"2.0\",\"method\":";
    appendString(text, method, Integers::Exact);
    if (withParams) {
        text += ",\"params\":";
        appendParams(text, params, integers);
    }
    text += '}';
    if (text.size() <= Scratch)
        return QByteArray(text.constData(), int(text.size()));
    QByteArray large = std::exchange(text, QByteArray());
    if (large.capacity() - large.size() > large.size() / 8)
        large.squeeze();
    return large;
}

QByteArray JsonRpcText::notification(const QString &method, const QVariant &params)
{
    QByteArray text = "{\"jsonrpc\":\"2.0\",\"method\":";
    appendString(text, method, Integers::Exact);
    if (!leftOut(params)) {
        text += ",\"params\":";
        appendParams(text, params, Integers::Exact);
    }
    text += '}';
    return text;
}

QByteArray JsonRpcText::answer(const QJsonValue &id, const QVariant &result)
{
    QByteArray text = "{\"id\":";
    appendThroughDocument(text, id);
    text += ",\"jsonrpc\":\"2.0\",\"result\":";
    writeValue(text, result, 0, Integers::Exact);
    text += '}';
    return text;
}

QByteArray JsonRpcText::errorAnswer(const QJsonValue &id, const QVariantMap &error)
{
    QByteArray text = "{\"error\":";
    writeValue(text, error, 0, Integers::Exact);
    text += ",\"id\":";
    appendThroughDocument(text, id);
    text += ",\"jsonrpc\":\"2.0\"}";
    return text;
}
