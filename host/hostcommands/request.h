// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <hostcommands/hostcommands_global.h>

#include <QObject>
#include <QVariant>

// An outgoing command for the host connection.
class HOSTCOMMANDS_EXPORT Request : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Request)

public:
    Request(int id, int objectId, const QVariant &command, const QVariant &data, int tag,
        QObject *parent = nullptr);
    ~Request() override;

    int id() const { return m_id; }
    int objectId() const { return m_objectId; }
    QVariant command() const { return m_command; }
    QVariant data() const { return m_data; }
    int tag() const { return m_tag; }

    // Unique within the process for the request's whole life, and never 0.
    int uid() const { return int(m_uid); }

private:
    const quint32 m_uid;
    const int m_id;
    const int m_objectId;
    const QVariant m_command;
    const QVariant m_data;
    const int m_tag;
};
