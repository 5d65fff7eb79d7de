// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVarLengthArray>
#include <QVector>

class JsonRpcObject;
class QObject;

// The live proxies in creation order, and by name, so that a walk over one name's proxies costs
// the same however many proxies there are. It also knows the walks in progress, so that a newer
// walk over a name can supersede an older one that a slot interrupted.
class ProxyRegistry
{
public:
    // The live proxies of one name, guarded, so that a walk skips a proxy that a slot deletes
    // meanwhile. Most names have a few proxies, which need no allocation.
    using Snapshot = QVarLengthArray<QPointer<JsonRpcObject>, 8>;

    // A walk over the proxies of a name that ends every walk over that name begun before it.
    class Walk
    {
    public:
        ~Walk();
        Q_DISABLE_COPY(Walk)

        const Snapshot &proxies() const { return m_proxies; }
        // A newer walk over the same name has begun, inside this one.
        bool superseded() const { return m_superseded; }

    private:
        friend class ProxyRegistry;
        Walk(ProxyRegistry *registry, const QString &name);

        ProxyRegistry *m_registry; // null once the registry is gone
        const QString m_name;
        const Snapshot m_proxies;
        bool m_superseded = false;
    };

    ProxyRegistry() = default;
    // Ends the walks in progress: a slot may destroy the registry's owner during a walk.
    ~ProxyRegistry();
    Q_DISABLE_COPY(ProxyRegistry)

    void add(JsonRpcObject *proxy, const QString &name);
    // Forgets a proxy, by its address only: it may be half destroyed. Unknown ones are ignored.
    void remove(const QObject *proxy);
    // Every live proxy in creation order, leaving the registry empty.
    QList<JsonRpcObject *> takeAll();

    Snapshot snapshot(const QString &name) const;
    Walk walk(const QString &name) { return Walk(this, name); }

private:
    QList<JsonRpcObject *> m_proxies; // in creation order
    QHash<QString, QVector<JsonRpcObject *>> m_byName; // in creation order
    QHash<const QObject *, QString> m_names; // read when a proxy is already half destroyed
    QVector<Walk *> m_walks; // in progress, innermost last
};
