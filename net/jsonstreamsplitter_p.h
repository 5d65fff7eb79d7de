// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "framer_p.h"

// A stream of JSON texts (objects or arrays), with or without white space between them, as
// servers that write no delimiter send it. It follows strings and their escapes, so braces and
// quotes inside strings never end a text. Writes each text followed by a newline.
class JSONRPCNET_EXPORT JsonStreamSplitter : public Framer
{
public:
    using Framer::Framer;

    bool feed(const QByteArray &bytes, QByteArrayList *messages) override;
    QByteArray frame(const QByteArray &message) const override;
    void reset() override;

private:
    QByteArray m_buffer;
    qsizetype m_scanned = 0; // bytes of m_buffer already looked at
    qsizetype m_start = -1; // where the text being read starts, or -1 between texts
    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
};
