// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "jsonstreamsplitter_p.h"

#include <QChar>

#include <algorithm>
#include <cstring>

namespace {
bool isJsonSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}
} // namespace

const char *const JsonStreamSplitter::ContentLengthError
    = "the texts come behind Content-Length headers";

namespace {
const char ContentLength[] = "content-length:";
constexpr qsizetype ContentLengthSize = sizeof(ContentLength) - 1;

// How many of the bytes match the start of "Content-Length:", in any case.
qsizetype contentLengthMatch(const char *bytes, qsizetype size)
{
    qsizetype matched = 0;
    while (matched < qMin(size, ContentLengthSize)
        && QChar::toLower(uint(uchar(bytes[matched]))) == uint(ContentLength[matched]))
        ++matched;
    return matched;
}
} // namespace

bool JsonStreamSplitter::strayAt(qsizetype i, qsizetype *consumed, bool *waiting)
{
    const char *data = m_buffer.constData() + i;
    const qsizetype left = m_buffer.size() - i;
    const qsizetype matched = contentLengthMatch(data, left);
    if (matched == ContentLengthSize)
        return fail(QString::fromLatin1(ContentLengthError));
    if (matched == left) {
        // It may yet be a header: told once the rest of it is in.
        *waiting = true;
        return true;
    }
    if (!m_skipStray)
        return fail(QStringLiteral("a JSON text starts with '%1', not an object or an array")
                        .arg(QLatin1Char(data[0] >= 0x20 && data[0] < 0x7f ? data[0] : '?')));
    const void *newline = std::memchr(data, '\n', std::size_t(left));
    const qsizetype length = newline ? static_cast<const char *>(newline) - data : left;
    m_skipped.append(QByteArray(data, qMin(length, MaxKeptStray)));
    m_skipping = !newline;
    *consumed = i + length + (newline ? 1 : 0);
    return true;
}

bool JsonStreamSplitter::feed(const QByteArray &bytes, QByteArrayList *messages)
{
    if (m_skipping) {
        // The rest of a stray line.
        const qsizetype newline = bytes.indexOf('\n');
        if (newline < 0)
            return true;
        m_skipping = false;
        return feed(bytes.mid(newline + 1), messages);
    }
    m_buffer.append(bytes);
    const char *data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    qsizetype consumed = 0; // everything before this is handed out or white space
    qsizetype quote = -1; // the next '"' from where a string was last searched, or -1
    for (qsizetype i = m_scanned; i < size; ++i) {
        const char c = data[i];
        if (m_start < 0) {
            if (isJsonSpace(c)) {
                consumed = i + 1;
                continue;
            }
            if (c != '{' && c != '[') {
                bool waiting = false;
                if (!strayAt(i, &consumed, &waiting))
                    return false;
                if (waiting || m_skipping) {
                    m_buffer.remove(0, waiting ? i : size);
                    m_scanned = 0;
                    return true;
                }
                i = consumed - 1;
                continue;
            }
            m_start = i;
            m_depth = 1;
            continue;
        }
        if (m_inString) {
            if (m_escaped) {
                m_escaped = false;
                continue;
            }
            // Strings are most of a large text: jump to their next quote or backslash, each
            // found with memchr, and a quote found once not searched for again.
            if (quote < i) {
                const void *found = std::memchr(data + i, '"', std::size_t(size - i));
                quote = found ? static_cast<const char *>(found) - data : size;
            }
            const void *backslash = std::memchr(data + i, '\\', std::size_t(quote - i));
            if (backslash) {
                m_escaped = true;
                i = static_cast<const char *>(backslash) - data;
            } else {
                m_inString = quote == size;
                i = quote == size ? size - 1 : quote;
            }
            continue;
        }
        switch (c) {
        case '"':
            m_inString = true;
            break;
        case '{':
        case '[':
            ++m_depth;
            break;
        case '}':
        case ']':
            if (--m_depth == 0) {
                const qsizetype length = i + 1 - m_start;
                if (length > maxMessageBytes())
                    return fail(tooLarge(length));
                if (m_start == 0 && std::all_of(data + i + 1, data + size, isJsonSpace)) {
                    // The buffer is one text, with at most white space after it, as a large one
                    // that came in many reads is: handed out as it is, shortened in place.
                    QByteArray text = std::move(m_buffer);
                    text.truncate(length);
                    messages->append(std::move(text));
                    m_buffer = QByteArray();
                    m_scanned = 0;
                    m_start = -1;
                    return true;
                }
                messages->append(m_buffer.mid(m_start, length));
                m_start = -1;
                consumed = i + 1;
            }
            break;
        default:
            break;
        }
    }
    if (m_start >= 0) {
        consumed = m_start;
        m_start = 0;
    }
    m_buffer.remove(0, consumed);
    m_scanned = m_buffer.size();
    if (m_start >= 0 && m_buffer.size() > maxMessageBytes())
        return fail(tooLarge(m_buffer.size()));
    return true;
}

QByteArray JsonStreamSplitter::frame(const QByteArray &message) const
{
    QByteArray bytes;
    bytes.reserve(message.size() + 1);
    bytes.append(message).append('\n');
    return bytes;
}

void JsonStreamSplitter::reset()
{
    m_skipping = false;
    m_skipped.clear();
    m_buffer.clear();
    m_scanned = 0;
    m_start = -1;
    m_depth = 0;
    m_inString = false;
    m_escaped = false;
}
