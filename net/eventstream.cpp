// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "eventstream_p.h"

// Cuts the bytes fed to it into lines and folds their fields into events. feed() keeps an
// unfinished line in m_line and gives each ended one to takeLine(), which gathers data until a
// blank line releases it. An error sticks until reset(), so a reused object needs that before its
// next body.
EventStream::EventStream(qint64 maxEventBytes)
    : m_maxEventBytes(maxEventBytes)
{
}

void EventStream::reset()
{
    m_line.clear();
    m_data.clear();
    m_hasData = false;
    m_idBuffer.clear();
    m_lastEventId.clear();
    m_retryMs = -1;
    m_afterCarriageReturn = false;
    m_error.clear();
}

bool EventStream::feed(const char *bytes, qsizetype size, QByteArrayList *events)
{
    if (!m_error.isEmpty())
        return false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r')
            continue;
        // The '\n' of a "\r\n" must not pass for a blank line, which would end the event early: in
        // "a\r\n" the '\r' takes "a", and the '\n' then finds i == start and is skipped.
        const bool secondHalf
            = c == '\n' && m_afterCarriageReturn && i == start && m_line.isEmpty();
        m_afterCarriageReturn = c == '\r';
        if (!secondHalf) {
            m_line.append(bytes + start, int(i - start));
            takeLine(std::exchange(m_line, {}), events);
        }
        start = i + 1;
    }
    if (start < size) {
        m_afterCarriageReturn = false;
        m_line.append(bytes + start, int(size - start));
    }
    // Only what is still unfinished counts; events completed by these bytes are already in the
    // list, even when this fails.
    if (m_line.size() + m_data.size() > m_maxEventBytes) {
        m_error = QStringLiteral("an event of the event stream over the limit of %1 bytes")
                      .arg(m_maxEventBytes);
        return false;
    }
    return true;
}

void EventStream::takeLine(const QByteArray &line, QByteArrayList *events)
{
    if (line.isEmpty()) {
        // Dispatched, with or without data, the event's id is the stream's last.
        m_lastEventId = m_idBuffer;
        if (m_hasData)
            events->append(std::exchange(m_data, {}));
        m_hasData = false;
        return;
    }
    if (line.startsWith(':'))
        return;
    const int colon = line.indexOf(':');
    const QByteArray field = colon < 0 ? line : line.left(colon);
    QByteArray value = colon < 0 ? QByteArray() : line.mid(colon + 1);
    if (value.startsWith(' '))
        value.remove(0, 1);
    if (field == "id") {
        // An id with a NUL is ignored, as the standard has it. A line holds no CR or LF, so the
        // id can go out in a header.
        if (!value.contains('\0'))
            m_idBuffer = value;
        return;
    }
    if (field == "retry") {
        // A sign or a tenth digit leaves the earlier delay in place.
        bool digits = !value.isEmpty() && value.size() <= 9;
        for (const char c : qAsConst(value))
            digits = digits && c >= '0' && c <= '9';
        if (digits)
            m_retryMs = value.toLongLong();
        return;
    }
    if (field != "data")
        return;
    // The flag decides, not m_data's size, so an empty first line counts: "data:" then "data:x"
    // give "\nx".
    if (m_hasData)
        m_data.append('\n');
    m_data.append(value);
    m_hasData = true;
}
