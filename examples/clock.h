// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "simulatedobject.h"

// Tells the time, sleeps on request, and raises "tick" at a steady interval while subscribed.
class Clock : public SimulatedObject
{
    Q_OBJECT
public:
    Clock(quint32 id, const QString &name, int tickInterval, QObject *parent = nullptr);
    void call(const QString &method, const QJsonValue &params, const Answer &answer) override;
    QStringList events() const override { return { QStringLiteral("tick") }; }

protected:
    void subscriptionsChanged() override;
    void timerEvent(QTimerEvent *event) override;

private:
    const int m_tickInterval;
    int m_timer = 0;
    int m_ticks = 0;
};
