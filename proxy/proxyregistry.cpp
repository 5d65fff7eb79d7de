// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "proxyregistry.h"
#include "jsonrpcobject.h"

#include <algorithm>
#include <utility>

namespace {
// Only addresses are compared: the proxy may already be half destroyed.
template <typename List> void removeFirst(List &list, const QObject *obj)
{
    // Comparing as void pointers reads nothing from either object. It works because QObject is the
    // sole base of JsonRpcObject.
    const auto it = std::find_if(list.begin(), list.end(),
        [obj](const JsonRpcObject *proxy) { return static_cast<const void *>(proxy) == obj; });
    if (it != list.end())
        list.erase(it);
}
} // namespace

ProxyRegistry::Walk::Walk(ProxyRegistry *registry, const QString &name)
    : m_registry(registry)
    , m_name(name)
    , m_proxies(registry->snapshot(name))
{
    for (Walk *outer : qAsConst(registry->m_walks)) {
        // Walks over other names go on; one over the same name learns of this through
        // superseded().
        if (outer->m_name == name)
            outer->m_superseded = true;
    }
    // The stored address stays valid because walk() builds the object directly in its caller and
    // it cannot be copied.
    registry->m_walks.append(this);
}

ProxyRegistry::Walk::~Walk()
{
    // The registry holds plain pointers to its walks, so each takes itself out, unless the
    // registry went first and cleared m_registry.
    if (m_registry)
        m_registry->m_walks.removeOne(this);
}

ProxyRegistry::~ProxyRegistry()
{
    for (Walk *walk : qAsConst(m_walks)) {
        walk->m_registry = nullptr;
        walk->m_superseded = true;
    }
}

void ProxyRegistry::add(JsonRpcObject *proxy, const QString &name)
{
    m_proxies.append(proxy);
    m_byName[name].append(proxy);
    m_names.insert(proxy, name);
}

void ProxyRegistry::remove(const QObject *proxy)
{
    const auto named = m_names.find(proxy);
    // A proxy already removed, or handed out by takeAll, ends here.
    if (named == m_names.end())
        return;
    // Copied before the erase destroys the stored string, as the name is still needed to find the
    // bucket.
    const QString name = *named;
    m_names.erase(named);
    removeFirst(m_proxies, proxy);
    const auto bucket = m_byName.find(name);
    if (bucket == m_byName.end())
        return;
    removeFirst(*bucket, proxy);
    // Dropping empty buckets keeps m_byName from growing with names that no longer have a proxy.
    if (bucket->isEmpty())
        m_byName.erase(bucket);
}

QList<JsonRpcObject *> ProxyRegistry::takeAll()
{
    m_byName.clear();
    m_names.clear();
    return std::exchange(m_proxies, {});
}

ProxyRegistry::Snapshot ProxyRegistry::snapshot(const QString &name) const
{
    Snapshot snapshot;
    const auto bucket = m_byName.constFind(name);
    if (bucket != m_byName.constEnd()) {
        for (JsonRpcObject *proxy : *bucket)
            snapshot.append(proxy);
    }
    return snapshot;
}
