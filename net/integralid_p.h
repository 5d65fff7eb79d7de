// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonValue>

#include <cmath>
#include <optional>

// A JSON-RPC id as the integer it is: none for a string, a fraction, or a number that holds no
// exact integer, whose conversion could overflow.
inline std::optional<qint64> integralId(const QJsonValue &id)
{
    if (!id.isDouble())
        return std::nullopt;
    const double value = id.toDouble();
    if (!(std::abs(value) <= 9007199254740992.0) || value != std::trunc(value))
        return std::nullopt;
    return qint64(value);
}
