// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <hostcommands/hostcommands_global.h>

#include <QObject>
#include <QVariant>

/// An outgoing command for the host connection.
class HOSTCOMMANDS_EXPORT Request : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Request)

public:
    /// A request of that id for the remote object, its text in data, for the protocol of that
    /// tag; it takes a uid of its own.
    Request(int id, int objectId, const QVariant &command, const QVariant &data, int tag,
        QObject *parent = nullptr);
    ~Request() override;

    /// The sender's id for it; the JSON-RPC id for a JSON-RPC request.
    int id() const { return m_id; }
    /// The remote object it is for.
    int objectId() const { return m_objectId; }
    /// The command, as the host's library numbers them.
    QVariant command() const { return m_command; }
    /// The payload: the request's JSON text.
    QVariant data() const { return m_data; }
    /// The protocol tag.
    int tag() const { return m_tag; }

    /// Unique within the process for the request's whole life, and never 0.
    int uid() const { return int(m_uid); }

private:
    const quint32 m_uid;
    const int m_id;
    const int m_objectId;
    const QVariant m_command;
    const QVariant m_data;
    const int m_tag;
};
