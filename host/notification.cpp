// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include <hostcommands/notification.h>

#include <QVariantList>

// Keeps the payload and tag; data() wraps the bytes unparsed, so a payload of {} gives a list of
// one.
Notification::Notification(const QByteArray &payload, int tag)
    : m_payload(payload)
    , m_tag(tag)
{
}

Notification::~Notification() = default;

QVariant Notification::data() const
{
    return m_payload.isEmpty() ? QVariantList() : QVariantList { m_payload };
}
