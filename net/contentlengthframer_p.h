// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "framer_p.h"

// Messages behind "Content-Length: N" headers, N in bytes, as language servers speak. Other
// headers are read and ignored. A JSON text where headers belong breaks the stream with an
// error that says so.
class JSONRPCNET_EXPORT ContentLengthFramer : public Framer
{
public:
    using Framer::Framer;

    static const char *const NoHeadersError;

    bool feed(const QByteArray &bytes, QByteArrayList *messages) override;
    QByteArray frame(const QByteArray &message) const override;
    void reset() override;

private:
    QByteArray m_buffer;
    qint64 m_bodyLength = -1; // of the message being read, once its headers are in
};
