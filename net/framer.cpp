// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "framer_p.h"

Framer::~Framer() = default;

QString Framer::tooLarge(qint64 bytes) const
{
    return QStringLiteral("message of %1 bytes or more is over the limit of %2 bytes")
        .arg(bytes)
        .arg(m_maxMessageBytes);
}
