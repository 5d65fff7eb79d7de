// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcnet/jsonrpcnet_global.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// Cuts a byte stream into whole message texts, and frames texts for sending. Pure: it knows
// nothing of sockets, so it can be tested and fuzzed on bytes alone.
class JSONRPCNET_EXPORT Framer
{
public:
    explicit Framer(qint64 maxMessageBytes)
        : m_maxMessageBytes(maxMessageBytes)
    {
    }
    virtual ~Framer();
    Q_DISABLE_COPY(Framer)

    // Appends every message the bytes complete. False when the stream breaks the framing or a
    // message outgrows the limit; error() says how, and the stream cannot go on.
    virtual bool feed(const QByteArray &bytes, QByteArrayList *messages) = 0;
    // The bytes that carry one message.
    virtual QByteArray frame(const QByteArray &message) const = 0;
    // Forgets any partial message, for a new connection.
    virtual void reset() = 0;

    QString error() const { return m_error; }
    qint64 maxMessageBytes() const { return m_maxMessageBytes; }

protected:
    bool fail(const QString &error)
    {
        m_error = error;
        return false;
    }
    QString tooLarge(qint64 bytes) const;

private:
    const qint64 m_maxMessageBytes;
    QString m_error;
};
