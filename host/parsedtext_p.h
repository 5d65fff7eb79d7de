// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <hostcommands/hostcommands_global.h>

#include <QByteArray>
#include <QJsonObject>

// A text's JSON object, lent by code that has parsed the text already to the code it hands the
// text to, for as long as the ParsedText lives on the stack: a Response finished with that text
// then takes the object instead of parsing the text again. Only the very text lent is matched,
// told by its buffer, which the ParsedText holds on to. Lendings nest, the innermost counting.
class HOSTCOMMANDS_EXPORT ParsedText
{
public:
    // object must be what QJsonDocument::fromJson(text).object() gives, for a text that is one
    // JSON object.
    ParsedText(const QByteArray &text, const QJsonObject &object);
    ~ParsedText();
    Q_DISABLE_COPY(ParsedText)

    // The object lent for this text on this thread, or null.
    static const QJsonObject *find(const QByteArray &text);

private:
    const QByteArray m_text;
    const QJsonObject m_object;
    ParsedText *const m_outer;
};
