// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "simulatedobject.h"

#include <QJsonArray>
#include <QPointer>
#include <QTime>
#include <QTimer>
#include <QTimerEvent>

SimulatedObject::SimulatedObject(quint32 id, const QString &name, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_name(name)
{
}

void SimulatedObject::setSubscribed(const QString &event, bool subscribed)
{
    const bool changed = subscribed ? !m_subscribed.contains(event) : m_subscribed.remove(event);
    if (subscribed)
        m_subscribed.insert(event);
    if (changed)
        subscriptionsChanged();
}

void SimulatedObject::reset()
{
    m_subscribed.clear();
    subscriptionsChanged();
}

QJsonObject SimulatedObject::result(const QJsonValue &value)
{
    return { { QStringLiteral("result"), value } };
}

QJsonObject SimulatedObject::error(int code, const QString &message)
{
    return { { QStringLiteral("error"),
        QJsonObject {
            { QStringLiteral("code"), code }, { QStringLiteral("message"), message } } } };
}

void Calculator::call(const QString &method, const QJsonValue &params, const Answer &answer)
{
    static const QStringList methods { QStringLiteral("add"), QStringLiteral("subtract"),
        QStringLiteral("multiply"), QStringLiteral("divide") };
    if (!methods.contains(method))
        return answer(methodNotFound());
    const QJsonArray operands = params.toArray();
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
    if (b == 0)
        return answer(error(1, QStringLiteral("Division by zero")));
    answer(result(a / b));
}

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
    const int ms = args.size() == 1 && args.at(0).isDouble() ? args.at(0).toInt(-1) : -1;
    if (ms < 0 || ms > 10000)
        return answer(invalidParams());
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
    emit event(QStringLiteral("tick"),
        QJsonObject { { QStringLiteral("count"), ++m_ticks },
            { QStringLiteral("time"), QTime::currentTime().toString(Qt::ISODateWithMs) } });
}
