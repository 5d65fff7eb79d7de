// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "calculator.h"

#include <QJsonArray>

// Answers four arithmetic methods on a pair of numbers, each call at once and exactly once. The
// method name is checked before the operands, so an unknown method is reported as such even with
// bad params.
void Calculator::call(const QString &method, const QJsonValue &params, const Answer &answer)
{
    static const QStringList methods { QStringLiteral("add"), QStringLiteral("subtract"),
        QStringLiteral("multiply"), QStringLiteral("divide") };
    if (!methods.contains(method))
        return answer(methodNotFound());
    const QJsonArray operands = params.toArray();
    // Params that are no array become an empty one and fail on size, as [1, "2"] fails on type.
    if (operands.size() != 2 || !operands.at(0).isDouble() || !operands.at(1).isDouble())
        return answer(invalidParams());
    const double a = operands.at(0).toDouble();
    const double b = operands.at(1).toDouble();
    if (method == QLatin1String("add"))
        return answer(result(a + b));
    if (method == QLatin1String("subtract"))
        return answer(result(a - b));
    if (method == QLatin1String("multiply"))
        return answer(result(a * b));
    // Only "divide" is left here.
    if (b == 0)
        return answer(error(1, QStringLiteral("Division by zero")));
    answer(result(a / b));
}
