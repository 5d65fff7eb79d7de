// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <hostcommands/hostcommands_global.h>

#include <QByteArray>
#include <QJsonObject>
#include <QVariantMap>

// A text's JSON object, lent by code that has parsed the text already to the code it hands the
// text to, for as long as the ParsedText lives on the stack: a Response finished with that text
// then takes the object instead of parsing the text again, and the answer's map where that was
// made too (off the thread, for a large answer). Only the very text lent is matched, told by its
// buffer, which the ParsedText holds on to. Lendings nest, the innermost counting.
class HOSTCOMMANDS_EXPORT ParsedText
{
public:
    // object must be what QJsonDocument::fromJson(text).object() gives, for a text that is one
    // JSON object; answer, if not empty, what answerMap() gives of it, and then object may have
    // its result null.
    ParsedText(const QByteArray &text, const QJsonObject &object, const QVariantMap &answer = {});
    ~ParsedText();
    Q_DISABLE_COPY(ParsedText)

    // The object lent for this text on this thread, or null.
    static const QJsonObject *find(const QByteArray &text);
    // The answer's map lent for this text on this thread, or null where none was made.
    static const QVariantMap *findAnswer(const QByteArray &text);
    // An answer as a Response has it: its members converted as QJsonObject::toVariantMap()
    // converts them (the result as QJsonValue::toVariant() does).
    static QVariantMap answerMap(const QJsonObject &answer);

private:
    static const ParsedText *lentFor(const QByteArray &text);

    const QByteArray m_text;
    const QJsonObject m_object;
    const QVariantMap m_answer;
    ParsedText *const m_outer;
};
