// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "rpcobjectrecord.h"

#include <QHash>
#include <QMap>
#include <QSharedPointer>
#include <QStringList>

// The remote objects announced on the connection, by id, and the named ones also by name, so
// that a look-up by name costs the same however many objects there are. Both maps change only
// here, so they never disagree.
class RecordRegistry
{
public:
    using RecordRef = QSharedPointer<RpcObjectRecord>;

    RecordRef find(quint32 objectId) const { return m_records.value(objectId); }
    // The record of the id, made and registered (unnamed, counter 0) if there is none.
    RecordRef findOrAdd(quint32 objectId);
    // Names a registered record; its name is set once.
    void name(const RecordRef &record, const QString &name);
    RecordRef take(quint32 objectId);
    // Every record, in id order, leaving the registry empty.
    QMap<quint32, RecordRef> takeAll();

    // The named record of lowest id bearing the name; null for an empty name.
    RecordRef firstNamed(const QString &name) const;
    // Whether the record is still the registered one for its id, or has been taken out.
    bool isRegistered(const RecordRef &record) const;
    // The names of the named records, each once, at the lowest id that bears it.
    QStringList names() const;

private:
    QMap<quint32, RecordRef> m_records;
    QHash<QString, QMap<quint32, RecordRef>> m_named; // by name, in id order
};
