// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "httpresponsehead_p.h"

#include <QByteArrayList>

namespace {
// What a session id may hold, and so what is sent back as a header.
bool isVisibleAscii(const QByteArray &value)
{
    // Space, CR and LF fall outside the range, so a value that passes cannot break the header it
    // is sent back in. Bytes from 0x80 up fail whether char is signed or not.
    for (const char c : value) {
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    return !value.isEmpty();
}
} // namespace

HttpResponseHead::HttpResponseHead(qint64 maxBodyBytes)
    : m_maxBodyBytes(maxBodyBytes)
{
}

void HttpResponseHead::reset()
{
    m_headBytes = 0;
    m_status = 0;
    m_reason.clear();
    m_contentLength = -1;
    m_eventStream = false;
    m_sessionId.clear();
    m_failure.clear();
}

// Takes one line of the head per call. The first failure sticks: later lines are refused until
// reset().
bool HttpResponseHead::feed(const char *line, size_t size)
{
    if (!m_failure.isEmpty())
        return false;
    // Not restarted by a new status line, so interim responses and the final one share the limit.
    m_headBytes += qint64(size);
    if (m_headBytes > MaxHeadBytes)
        return fail(QStringLiteral("HTTP: response head over %1 bytes").arg(MaxHeadBytes));
    const QByteArray text = QByteArray(line, int(qMin<size_t>(size, MaxHeadBytes))).trimmed();
    if (text.startsWith("HTTP/"))
        return statusLine(text);
    // Blank lines before the status line are let through; any other text there fails.
    if (m_status == 0)
        return text.isEmpty() || fail(QStringLiteral("HTTP: no status line"));
    const int colon = text.indexOf(':');
    // The blank line that ends the head passes here, as do lines without a header name.
    if (colon <= 0)
        return true;
    const QByteArray name = text.left(colon).trimmed().toLower();
    const QByteArray value = text.mid(colon + 1).trimmed();
    if (name == "content-length")
        return contentLength(value);
    // Matched by prefix, so that parameters such as "; charset=utf-8" may follow.
    if (name == "content-type")
        m_eventStream = value.toLower().startsWith("text/event-stream");
    else if (name == "mcp-session-id" && isVisibleAscii(value))
        m_sessionId = value;
    return true;
}

bool HttpResponseHead::statusLine(const QByteArray &line)
{
    // A new head: the last one ended an interim (1xx) response.
    const int firstSpace = line.indexOf(' ');
    // In "HTTP/1.1 200 OK" the first space is at 8, so the code is "200" and what follows is "
    // OK".
    const QByteArray code = firstSpace < 0 ? QByteArray() : line.mid(firstSpace + 1, 3);
    bool digits = code.size() == 3;
    for (const char c : code)
        digits = digits && c >= '0' && c <= '9';
    const int status = digits ? code.toInt() : 0;
    const QByteArray after = line.mid(firstSpace + 4);
    // What follows the code must be nothing or start with a space, so "2000" is not read as 200.
    if (status < 100 || (!after.isEmpty() && !after.startsWith(' ')))
        return fail(QStringLiteral("HTTP: bad status line"));
    m_status = status;
    m_reason = QString::fromLatin1(after.trimmed());
    m_contentLength = -1;
    m_eventStream = false;
    m_sessionId.clear();
    return true;
}

bool HttpResponseHead::contentLength(const QByteArray &value)
{
    // A list of one value repeated is allowed; anything else is no length.
    qint64 length = -1;
    for (const QByteArray &item : value.split(',')) {
        const QByteArray digits = item.trimmed();
        // Eighteen digits always fit a qint64, so the conversion below cannot overflow. An empty
        // value is one empty item, and fails.
        bool ok = !digits.isEmpty() && digits.size() <= 18;
        for (const char c : digits)
            ok = ok && c >= '0' && c <= '9';
        if (!ok)
            return fail(QStringLiteral("HTTP: bad Content-Length"));
        const qint64 one = digits.toLongLong();
        // "5, 5" gives 5, while "5, 6" fails.
        if (length >= 0 && one != length)
            return fail(QStringLiteral("HTTP: conflicting Content-Length values"));
        length = one;
    }
    // A second Content-Length header in the same head must agree with the first; statusLine() sets
    // the length back to -1 for a new head.
    if (m_contentLength >= 0 && length != m_contentLength)
        return fail(QStringLiteral("HTTP: conflicting Content-Length values"));
    m_contentLength = length;
    // Judged by the announced length, before the body itself comes.
    if (length > m_maxBodyBytes)
        return fail(bodyOverLimit(length, m_maxBodyBytes));
    return true;
}

QString HttpResponseHead::bodyOverLimit(qint64 bytes, qint64 limit)
{
    return QStringLiteral("HTTP: body of %1 bytes or more over the limit of %2 bytes")
        .arg(bytes)
        .arg(limit);
}

bool HttpResponseHead::fail(const QString &why)
{
    m_failure = why;
    return false;
}
