// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "contentlengthframer_p.h"

namespace {
// Headers longer than this are no headers.
constexpr qsizetype MaxHeaderBytes = 8192;
} // namespace

const char *const ContentLengthFramer::NoHeadersError
    = "the texts come without Content-Length headers";

// Takes pieces cut anywhere: what is incomplete waits in the buffer for the next call. Messages
// completed before a failure are already in the list.
bool ContentLengthFramer::feed(const QByteArray &bytes, QByteArrayList *messages)
{
    m_buffer.append(bytes);
    // Counts the bytes used up, so that the buffer is cut once at the end and not for each
    // message.
    qsizetype at = 0;
    for (;;) {
        if (m_bodyLength < 0) {
            if (at < m_buffer.size() && (m_buffer.at(at) == '{' || m_buffer.at(at) == '['))
                return fail(QString::fromLatin1(NoHeadersError));
            const qsizetype end = m_buffer.indexOf("\r\n\r\n", at);
            if (end < 0) {
                // Only headers whose end has not come yet are held to the limit.
                if (m_buffer.size() - at > MaxHeaderBytes)
                    return fail(
                        QStringLiteral("no end of headers in %1 bytes").arg(MaxHeaderBytes));
                break;
            }
            qint64 length = -1;
            const QByteArrayList lines = m_buffer.mid(at, end - at).split('\n');
            // The split leaves a '\r' on the lines, which trimmed() takes off. Of several
            // Content-Length headers the last one counts.
            for (const QByteArray &line : lines) {
                const qsizetype colon = line.indexOf(':');
                if (colon < 0 || line.left(colon).trimmed().toLower() != "content-length")
                    continue;
                bool ok = false;
                length = line.mid(colon + 1).trimmed().toLongLong(&ok);
                if (!ok || length < 0)
                    return fail(QStringLiteral("bad Content-Length header"));
            }
            if (length < 0)
                return fail(QStringLiteral("headers without Content-Length"));
            // Refused on the header alone, before any of the body is waited for.
            if (length > maxMessageBytes())
                return fail(tooLarge(length));
            m_bodyLength = length;
            // For "Content-Length: 2" the blank line is found at 17, the body starts at 21 and the
            // next headers at 23.
            at = end + 4;
        }
        // The length outlives this call while its headers are cut off below, so the next call goes
        // on with the body.
        if (m_buffer.size() - at < m_bodyLength)
            break;
        messages->append(m_buffer.mid(at, m_bodyLength));
        at += m_bodyLength;
        m_bodyLength = -1;
    }
    m_buffer.remove(0, at);
    return true;
}

QByteArray ContentLengthFramer::frame(const QByteArray &message) const
{
    return "Content-Length: " + QByteArray::number(message.size()) + "\r\n\r\n" + message;
}

void ContentLengthFramer::reset()
{
    m_buffer.clear();
    // A length left over would make the next stream's headers pass for a body.
    m_bodyLength = -1;
}
