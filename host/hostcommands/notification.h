// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <hostcommands/hostcommands_global.h>

#include <QByteArray>
#include <QVariant>

/// An incoming notification payload: the bytes are the notification's JSON text.
class HOSTCOMMANDS_EXPORT Notification
{
public:
    /// A notification of the JSON text, for the protocol of that tag.
    Notification(const QByteArray &payload, int tag);
    virtual ~Notification();

    /// A list holding the JSON text as its one element; an empty list for an empty payload.
    QVariant data() const;
    /// The protocol tag it came with.
    int tag() const { return m_tag; }

private:
    QByteArray m_payload;
    int m_tag;
};
