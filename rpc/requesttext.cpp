// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "requesttext_p.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {
// Text JSON writes as it stands: printable ASCII without quote or backslash.
bool needsNoEscape(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || u > 0x7e || u == '"' || u == '\\')
            return false;
    }
    return true;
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

// Integers JSON holds exactly, which the JSON writer prints as plain integers.
constexpr qint64 ExactIntegerLimit = qint64(1) << 53;

// Writes the common params shapes (integers, booleans, null, plain ASCII strings, and lists and
// maps of them) the way the JSON writer does, without building a document. False for anything
// else, which then goes through the document.
bool writeDirectly(QByteArray &out, const QVariant &value, int depth)
{
    switch (value.userType()) {
    case QMetaType::Bool:
        out += value.toBool() ? "true" : "false";
        return true;
    case QMetaType::Int:
        out += QByteArray::number(value.toInt());
        return true;
    case QMetaType::LongLong: {
        const qint64 n = value.toLongLong();
        if (n <= -ExactIntegerLimit || n >= ExactIntegerLimit)
            return false;
        out += QByteArray::number(n);
        return true;
    }
    case QMetaType::UInt:
        out += QByteArray::number(value.toUInt());
        return true;
    case QMetaType::QString: {
        const QString text = value.toString();
        if (!needsNoEscape(text))
            return false;
        out += '"';
        out += text.toLatin1();
        out += '"';
        return true;
    }
    case QMetaType::Nullptr:
        out += "null";
        return true;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        if (depth > 8)
            return false;
        const QVariantList list = value.toList();
        out += '[';
        for (int i = 0; i < list.size(); ++i) {
            if (i)
                out += ',';
            if (!writeDirectly(out, list.at(i), depth + 1))
                return false;
        }
        out += ']';
        return true;
    }
    case QMetaType::QVariantMap: {
        if (depth > 8)
            return false;
        const QVariantMap map = value.toMap();
        out += '{';
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (it != map.cbegin())
                out += ',';
            if (!needsNoEscape(it.key()))
                return false;
            out += '"';
            out += it.key().toLatin1();
            out += "\":";
            if (!writeDirectly(out, it.value(), depth + 1))
                return false;
        }
        out += '}';
        return true;
    }
    default:
        return false;
    }
}

void appendParams(QByteArray &text, const QVariant &params)
{
    const int start = text.size();
    if (writeDirectly(text, params, 0))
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
    default: {
        // A lone value: written inside a one-element array, whose brackets are then dropped.
        const QByteArray wrapped = QJsonDocument(QJsonArray { QJsonValue::fromVariant(params) })
                                       .toJson(QJsonDocument::Compact);
        text.append(wrapped.constData() + 1, wrapped.size() - 2);
        return;
    }
    }
    text += value;
}
// The plain way, through the envelope map.
QByteArray requestThroughMap(quint32 id, const QString &method, const QVariant &params)
{
    QVariantMap envelope { { QStringLiteral("id"), id },
        { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
        { QStringLiteral("method"), method } };
    if (!params.isNull())
        envelope.insert(QStringLiteral("params"), params);
    return QJsonDocument::fromVariant(envelope).toJson(QJsonDocument::Compact);
}
} // namespace

QByteArray JsonRpcText::request(quint32 id, const QString &method, const QVariant &params)
{
    const bool withParams = !params.isNull();
    if (!needsNoEscape(method) || (withParams && !writesLikeEnvelope(params)))
        return requestThroughMap(id, method, params);
    QByteArray text;
    text.reserve(48 + method.size());
    text += "{\"id\":";
    text += QByteArray::number(id);
    text += ",\"jsonrpc\":\"2.0\",\"method\":\"";
    text += method.toLatin1();
    text += '"';
    if (withParams) {
        text += ",\"params\":";
        appendParams(text, params);
    }
    text += '}';
    return text;
}
