// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "parsedtext_p.h"

#include <QThreadStorage>

namespace {
// Qt's thread storage rather than thread_local, which LeakSanitizer misreads (and crashes on)
// in a library loaded with dlopen(), as the QML module's are.
struct Lent
{
    ParsedText *innermost = nullptr;
};
QThreadStorage<Lent> lent;
} // namespace

ParsedText::ParsedText(const QByteArray &text, const QJsonObject &object, const QVariantMap &answer)
    : m_text(text)
    , m_object(object)
    , m_answer(answer)
    , m_outer(lent.localData().innermost)
{
    lent.localData().innermost = this;
}

ParsedText::~ParsedText()
{
    lent.localData().innermost = m_outer;
}

const ParsedText *ParsedText::lentFor(const QByteArray &text)
{
    // While m_text holds the buffer, no other text can have it: a shared buffer is never
    // written, so the same buffer means the same bytes.
    const ParsedText *held = lent.localData().innermost;
    if (held && !text.isEmpty() && text.constData() == held->m_text.constData()
        && text.size() == held->m_text.size())
        return held;
    return nullptr;
}

const QJsonObject *ParsedText::find(const QByteArray &text)
{
    const ParsedText *held = lentFor(text);
    return held ? &held->m_object : nullptr;
}

const QVariantMap *ParsedText::findAnswer(const QByteArray &text)
{
    const ParsedText *held = lentFor(text);
    return held && !held->m_answer.isEmpty() ? &held->m_answer : nullptr;
}

QVariantMap ParsedText::answerMap(const QJsonObject &answer)
{
    // With keys shared from here instead of made anew for each of thousands of answers.
    static const QString keys[] = { QStringLiteral("error"), QStringLiteral("id"),
        QStringLiteral("jsonrpc"), QStringLiteral("result") };
    QVariantMap map;
    for (const QString &key : keys) {
        const QJsonValue value = answer.value(key);
        if (!value.isUndefined())
            map.insert(key, value.toVariant());
    }
    // Members of other names: the plain way.
    return map.size() == answer.size() ? map : answer.toVariantMap();
}
