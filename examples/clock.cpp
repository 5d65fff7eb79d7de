// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "clock.h"

#include <QJsonArray>
#include <QTime>
#include <QTimer>
#include <QTimerEvent>

// Answers "time" at once and "sleep" after a delay, and raises "tick" from a timer that runs only
// while someone is subscribed. m_timer holds the timer's id, with 0 for none, and ties
// subscriptionsChanged() to timerEvent().
Clock::Clock(quint32 id, const QString &name, int tickInterval, QObject *parent)
    : SimulatedObject(id, name, parent)
    , m_tickInterval(tickInterval)
{
}

void Clock::call(const QString &method, const QJsonValue &params, const Answer &answer)
{
    if (method == QLatin1String("time"))
        return answer(result(QTime::currentTime().toString(Qt::ISODateWithMs)));
    if (method != QLatin1String("sleep"))
        return answer(methodNotFound());
    const QJsonArray args = params.toArray();
    // toInt(-1) gives -1 for a fraction too, so [1.5] is refused like [-1] or a missing argument;
    // [0] to [10000] pass.
    const int ms = args.size() == 1 && args.at(0).isDouble() ? args.at(0).toInt(-1) : -1;
    if (ms < 0 || ms > 10000)
        return answer(invalidParams());
    // The lambda copies answer, as call() returns long before it runs.
    QTimer::singleShot(
        ms, this, [answer, ms] { answer(result(QStringLiteral("slept %1 ms").arg(ms))); });
}

void Clock::subscriptionsChanged()
{
    const bool ticking = isSubscribed(QStringLiteral("tick"));
    if (ticking && !m_timer) {
        m_timer = startTimer(m_tickInterval);
    } else if (!ticking && m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
}

void Clock::timerEvent(QTimerEvent *timerEvent)
{
    if (timerEvent->timerId() != m_timer)
        return SimulatedObject::timerEvent(timerEvent);
    // The count starts at 1 and goes on across subscriptions, as stopping the timer does not reset
    // it.
    emit event(QStringLiteral("tick"),
        QJsonObject { { QStringLiteral("count"), ++m_ticks },
            { QStringLiteral("time"), QTime::currentTime().toString(Qt::ISODateWithMs) } });
}
