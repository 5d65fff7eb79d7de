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

ParsedText::ParsedText(const QByteArray &text, const QJsonObject &object)
    : m_text(text)
    , m_object(object)
    , m_outer(lent.localData().innermost)
{
    lent.localData().innermost = this;
}

ParsedText::~ParsedText()
{
    lent.localData().innermost = m_outer;
}

const QJsonObject *ParsedText::find(const QByteArray &text)
{
    // While m_text holds the buffer, no other text can have it: a shared buffer is never
    // written, so the same buffer means the same bytes.
    const ParsedText *held = lent.localData().innermost;
    if (held && !text.isEmpty() && text.constData() == held->m_text.constData()
        && text.size() == held->m_text.size())
        return &held->m_object;
    return nullptr;
}
