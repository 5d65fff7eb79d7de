// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "simulatedobject.h"

// Arithmetic on two numbers, given as [a, b].
class Calculator : public SimulatedObject
{
    Q_OBJECT
public:
    using SimulatedObject::SimulatedObject;
    void call(const QString &method, const QJsonValue &params, const Answer &answer) override;
};
