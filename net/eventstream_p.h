// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// Reads a text/event-stream body (the HTML Living Standard's server-sent events) as it comes:
// each event's data lines, joined by newlines, once a blank line ends the event; the id of the
// last event ended, and the reconnection time the server asks for, for a stream resumed after a
// drop. Comments and the event field are skipped. An event, or a line, growing past the limit
// stops the stream.
class EventStream
{
public:
    explicit EventStream(qint64 maxEventBytes);

    // Takes more of the body; false once it is refused, then error() says why. The events it
    // completes are appended to events.
    bool feed(const char *bytes, qsizetype size, QByteArrayList *events);
    void reset();
    QString error() const { return m_error; }
    // The last id an ended event had, or set for those after it; null for none.
    QByteArray lastEventId() const { return m_lastEventId; }
    // The reconnection time in ms, -1 where the stream asked for none.
    qint64 retryMs() const { return m_retryMs; }

private:
    void takeLine(const QByteArray &line, QByteArrayList *events);

    const qint64 m_maxEventBytes;
    QByteArray m_line; // the line not yet ended
    QByteArray m_data; // the event's data so far
    bool m_hasData = false;
    QByteArray m_idBuffer; // the id field's, for the events to come
    QByteArray m_lastEventId;
    qint64 m_retryMs = -1;
    bool m_afterCarriageReturn = false; // a "\r\n" may be split between two feeds
    QString m_error;
};
