// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "recordregistry.h"

#include <utility>

// Keeps the same shared records in two maps, by id and by name. A record enters through findOrAdd
// while still unnamed, so only by id; name then adds it to the second map, and take and takeAll
// clear it from both. Both name look-ups read an inner map's first entry unchecked, so no inner
// map may stay empty.
RecordRegistry::RecordRef RecordRegistry::findOrAdd(quint32 objectId)
{
    // For a new id operator[] inserts a null entry, which the reference then fills in place.
    RecordRef &record = m_records[objectId];
    if (!record)
        record = RecordRef::create(objectId);
    return record;
}

void RecordRegistry::name(const RecordRef &record, const QString &name)
{
    record->m_name = name;
    m_named[name].insert(record->remoteId, record);
}

RecordRegistry::RecordRef RecordRegistry::take(quint32 objectId)
{
    const RecordRef record = m_records.take(objectId);
    if (record && !record->name().isEmpty()) {
        const auto it = m_named.find(record->name());
        it->remove(objectId);
        if (it->isEmpty())
            m_named.erase(it);
    }
    return record;
}

QMap<quint32, RecordRegistry::RecordRef> RecordRegistry::takeAll()
{
    m_named.clear();
    return std::exchange(m_records, {});
}

// An unnamed record stands for no remote object yet, so an empty name finds nothing.
RecordRegistry::RecordRef RecordRegistry::firstNamed(const QString &name) const
{
    const auto it = m_named.constFind(name);
    return it == m_named.constEnd() ? RecordRef() : it->first();
}

bool RecordRegistry::isRegistered(const RecordRef &record) const
{
    // The id alone is not enough: it may since have been registered again with a new record.
    const auto it = m_records.constFind(record->remoteId);
    return it != m_records.constEnd() && it->data() == record.data();
}

QStringList RecordRegistry::names() const
{
    QStringList names;
    for (const RecordRef &record : m_records) {
        if (record->name().isEmpty())
            continue;
        // With ids 3 and 7 both named "a", only 3 is the first key, so "a" is listed once.
        if (m_named.constFind(record->name())->firstKey() == record->remoteId)
            names.append(record->name());
    }
    return names;
}
