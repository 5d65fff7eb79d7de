// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "framer_p.h"

#include <utility>

// A stream of JSON texts (objects or arrays), with or without white space between them, as
// servers that write no delimiter send it. It follows strings and their escapes, so braces and
// quotes inside strings never end a text. Writes each text followed by a newline.
//
// A text behind Content-Length headers breaks the stream as anything else that is no JSON text
// does, with an error that says so. With stray lines skipped, a line that starts as no JSON text
// (a server logging on stdout) is dropped instead, and kept for takeSkipped().
class JSONRPCNET_EXPORT JsonStreamSplitter : public Framer
{
public:
    enum StrayLines { BreakOnStrayLines, SkipStrayLines };

    explicit JsonStreamSplitter(qint64 maxMessageBytes, StrayLines stray = BreakOnStrayLines)
        : Framer(maxMessageBytes)
        , m_skipStray(stray == SkipStrayLines)
    {
    }

    bool feed(const QByteArray &bytes, QByteArrayList *messages) override;
    QByteArray frame(const QByteArray &message) const override;
    void reset() override;

    // The start of each line skipped since the last call (at most MaxKeptStray bytes of it).
    QByteArrayList takeSkipped() { return std::exchange(m_skipped, {}); }
    static constexpr qsizetype MaxKeptStray = 200;
    static const char *const ContentLengthError;

private:
    // Where a stray text starts at i: false to stop reading until more comes.
    bool strayAt(qsizetype i, qsizetype *consumed, bool *waiting);

    const bool m_skipStray;
    bool m_skipping = false; // dropping what is left of a stray line
    QByteArrayList m_skipped;
    QByteArray m_buffer;
    qsizetype m_scanned = 0; // bytes of m_buffer already looked at
    qsizetype m_start = -1; // where the text being read starts, or -1 between texts
    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
};
