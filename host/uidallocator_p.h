// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QAtomicInteger>

// Hands out process-wide request uids. 0 is reserved for "no request", so the sequence skips it
// when the 32-bit counter wraps.
class UidAllocator
{
public:
    explicit constexpr UidAllocator(quint32 last = 0)
        : m_last(last)
    {
    }

    quint32 next()
    {
        quint32 uid;
        do {
            uid = m_last.fetchAndAddRelaxed(1) + 1;
        } while (uid == 0);
        return uid;
    }

private:
    QAtomicInteger<quint32> m_last;
};
