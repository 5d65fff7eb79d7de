// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

// One remote object on the simulated far side: it answers its own methods and raises events.
class SimulatedObject : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(SimulatedObject)

public:
    // Takes the answer's "result" or "error" member; may be called later, from the event loop.
    using Answer = std::function<void(const QJsonObject &)>;

    SimulatedObject(quint32 id, const QString &name, QObject *parent = nullptr);

    quint32 id() const { return m_id; }
    QString name() const { return m_name; }

    virtual void call(const QString &method, const QJsonValue &params, const Answer &answer) = 0;
    virtual QStringList events() const { return {}; }

    bool isSubscribed(const QString &event) const { return m_subscribed.contains(event); }
    void setSubscribed(const QString &event, bool subscribed);
    // A fresh start, as after a reconnection: no subscriptions.
    void reset();

    static QJsonObject result(const QJsonValue &value);
    static QJsonObject error(int code, const QString &message);
    static QJsonObject invalidParams() { return error(-32602, QStringLiteral("Invalid params")); }
    static QJsonObject methodNotFound()
    {
        return error(-32601, QStringLiteral("Method not found"));
    }

signals:
    void event(const QString &name, const QJsonValue &params);

protected:
    virtual void subscriptionsChanged() { }

private:
    const quint32 m_id;
    const QString m_name;
    QSet<QString> m_subscribed;
};
