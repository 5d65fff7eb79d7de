// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcnet/jsonrpcnet_global.h>

#include <QByteArray>
#include <QString>

// The part of an HTTP response's head that is checked here rather than by the HTTP client
// underneath: fed every line of it as it arrives (status lines, interim responses included,
// headers and trailers), it keeps the final status and its reason phrase, and refuses a head
// that grows past a bound, a Content-Length that contradicts itself (RFC 9112, section 6.3) or
// announces a body over the limit, and a status line that is no status line.
class JSONRPCNET_EXPORT HttpResponseHead
{
public:
    static constexpr qint64 MaxHeadBytes = 64 * 1024;

    explicit HttpResponseHead(qint64 maxBodyBytes);

    // One line, with its line end; false once the response is refused, then failure() says why.
    bool feed(const char *line, size_t size);
    void reset();

    qint64 maxBodyBytes() const { return m_maxBodyBytes; }
    // Why a body is refused for its size.
    static QString bodyOverLimit(qint64 bytes, qint64 limit);

    int status() const { return m_status; }
    QString reason() const { return m_reason; }
    // Whether the body is an event stream (text/event-stream) rather than one answer.
    bool isEventStream() const { return m_eventStream; }
    // The session id a server gives with the Mcp-Session-Id header, or empty.
    QByteArray sessionId() const { return m_sessionId; }
    QString failure() const { return m_failure; }

private:
    bool fail(const QString &why);
    bool statusLine(const QByteArray &line);
    bool contentLength(const QByteArray &value);

    const qint64 m_maxBodyBytes;
    qint64 m_headBytes = 0;
    int m_status = 0;
    QString m_reason;
    qint64 m_contentLength = -1;
    bool m_eventStream = false;
    QByteArray m_sessionId;
    QString m_failure;
};
