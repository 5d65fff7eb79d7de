// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include <hostcommands/response.h>
#include "parsedtext_p.h"
#include <hostcommands/request.h>

#include <QJsonDocument>
#include <QJsonObject>

// Ends a reply by storing the parsed answer or an error code before emitting finished(), reusing
// parsing already lent through ParsedText.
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
    // Comes last, since a slot may delete this reply.
    emit finished();
}

void Response::setError(int code)
{
    m_error = code;
    m_hasError = true;
    emit finished();
}

QVariantMap Response::parseAnswer(const QByteArray &text) const
{
    // Checked before find(), whose object may have its result null when a map was lent.
    if (const QVariantMap *made = ParsedText::findAnswer(text))
        return *made;
    if (const QJsonObject *parsed = ParsedText::find(text))
        return ParsedText::answerMap(*parsed);
    const QJsonDocument document = QJsonDocument::fromJson(text);
    // Malformed text or a top-level array gives an empty map, and finish() still marks the reply
    // finished.
    return document.isObject() ? ParsedText::answerMap(document.object()) : QVariantMap();
}
