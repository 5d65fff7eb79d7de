// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "simulatedobject.h"

// Keeps the events an object is subscribed to, telling a subclass through subscriptionsChanged(),
// and wraps values and errors as the one member of an answer.
SimulatedObject::SimulatedObject(quint32 id, const QString &name, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_name(name)
{
}

void SimulatedObject::setSubscribed(const QString &event, bool subscribed)
{
    // Unsubscribing removes the event within this test; a repeated call leaves changed false and
    // skips the hook.
    const bool changed = subscribed ? !m_subscribed.contains(event) : m_subscribed.remove(event);
    if (subscribed)
        m_subscribed.insert(event);
    if (changed)
        subscriptionsChanged();
}

void SimulatedObject::reset()
{
    m_subscribed.clear();
    // Called even if there were no subscriptions.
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
