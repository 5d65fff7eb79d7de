// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include <hostcommands/response.h>
#include "parsedtext_p.h"
#include <hostcommands/request.h>

#include <QCborValue>
#include <QJsonDocument>
#include <QJsonObject>

Response::Response(Request *request, QObject *parent)
    : QObject(parent)
    , m_request(request)
{
}

Response::~Response() = default;

void Response::finish(const QByteArray &text)
{
    m_answer = parseAnswer(text);
    m_finished = true;
    emit finished();
}

void Response::setError(int code)
{
    m_error = code;
    m_hasError = true;
    emit finished();
}

namespace {
// An answer as a map, its members converted as QJsonObject::toVariantMap() converts them, with
// keys shared from here instead of made anew for each of thousands of answers.
QVariantMap toMap(const QJsonObject &answer)
{
    static const QString keys[] = { QStringLiteral("error"), QStringLiteral("id"),
        QStringLiteral("jsonrpc"), QStringLiteral("result") };
    QVariantMap map;
    for (const QString &key : keys) {
        const QJsonValue value = answer.value(key);
        if (!value.isUndefined())
            map.insert(key, QCborValue::fromJsonValue(value).toVariant());
    }
    // Members of other names: the plain way.
    return map.size() == answer.size() ? map : answer.toVariantMap();
}
} // namespace

QVariantMap Response::parseAnswer(const QByteArray &text) const
{
    if (const QJsonObject *parsed = ParsedText::find(text))
        return toMap(*parsed);
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isObject() ? toMap(document.object()) : QVariantMap();
}
