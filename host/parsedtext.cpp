// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "parsedtext_p.h"

namespace {
thread_local ParsedText *innermost = nullptr;
}

ParsedText::ParsedText(const QByteArray &text, const QJsonObject &object)
    : m_text(text)
    , m_object(object)
    , m_outer(innermost)
{
    innermost = this;
}

ParsedText::~ParsedText()
{
    innermost = m_outer;
}

const QJsonObject *ParsedText::find(const QByteArray &text)
{
    // While m_text holds the buffer, no other text can have it: a shared buffer is never
    // written, so the same buffer means the same bytes.
    const ParsedText *lent = innermost;
    if (lent && !text.isEmpty() && text.constData() == lent->m_text.constData()
        && text.size() == lent->m_text.size())
        return &lent->m_object;
    return nullptr;
}
