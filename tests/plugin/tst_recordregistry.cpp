// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "plugintestcase.h"

#include <recordregistry.h>

#include <QMap>
#include <QTest>

// The registry of records against a plain model of it, checked after every operation: the
// index by name never disagrees with the records.
class tst_RecordRegistry : public PluginTestCase
{
    Q_OBJECT

private slots:
    void indexInStep_data();
    void indexInStep();
};

void tst_RecordRegistry::indexInStep_data()
{
    // Each operation is a word, an id and, for "name", the name, parted by single spaces. An id
    // has to be added before it is named.
    QTest::addColumn<QStringList>("operations");
    QTest::newRow("add and name") << QStringList { "add 3", "add 1", "name 3 a", "name 1 b" };
    // Named from the highest id down, so the first "a" moves from 9 to 5 to 2; after "take 2" it
    // is 5 again, and "take 9" must not change that.
    QTest::newRow("one name, lowest id first") << QStringList { "add 5", "add 2", "add 9",
        "name 9 a", "name 5 a", "name 2 a", "take 2", "take 9", "take 5" };
    // Nothing was added under 7, so that take has to give no record.
    QTest::newRow("unnamed records stay out of the index")
        << QStringList { "add 1", "add 2", "name 2 x", "take 1", "take 7" };
    QTest::newRow("take all, then again")
        << QStringList { "add 1", "name 1 a", "add 2", "name 2 b", "takeAll", "add 1", "name 1 b" };
    // The second "add 4" must keep the name "a"; the one after the take starts without a name.
    QTest::newRow("add of a known id keeps the record")
        << QStringList { "add 4", "name 4 a", "add 4", "take 4", "add 4" };
}

void tst_RecordRegistry::indexInStep()
{
    QFETCH(QStringList, operations);
    RecordRegistry registry;
    QMap<quint32, QString> model; // id -> name, empty when unnamed
    QMap<quint32, RecordRegistry::RecordRef> taken;
    for (const QString &operation : qAsConst(operations)) {
        const QStringList words = operation.split(' ');
        // "takeAll" has no second word; the id is then 0 and goes unused.
        const quint32 id = words.value(1).toUInt();
        if (words.first() == "add") {
            const RecordRegistry::RecordRef before = registry.find(id);
            const RecordRegistry::RecordRef record = registry.findOrAdd(id);
            QVERIFY(!before || before == record);
            QCOMPARE(record->remoteId, id);
            // Keeps the name of a known id and enters an empty one for a new id.
            model.insert(id, model.value(id));
        } else if (words.first() == "name") {
            registry.name(registry.find(id), words.at(2));
            model[id] = words.at(2);
        } else if (words.first() == "take") {
            const RecordRegistry::RecordRef record = registry.take(id);
            // A record comes back exactly when the model knows the id.
            QCOMPARE(bool(record), model.contains(id));
            if (record) {
                QVERIFY(!registry.isRegistered(record));
                taken.insert(id, record);
            }
            model.remove(id);
        } else {
            QCOMPARE(registry.takeAll().keys(), model.keys());
            model.clear();
        }

        // The names once each, at their lowest id; every name finds its lowest id.
        QStringList names;
        // QMap goes by ascending id: with 2 "a", 5 "b" and 9 "a" the names are "a", "b".
        for (auto it = model.cbegin(); it != model.cend(); ++it) {
            if (!it->isEmpty() && !names.contains(*it))
                names << *it;
        }
        QCOMPARE(registry.names(), names);
        for (const QString &name : qAsConst(names)) {
            const RecordRegistry::RecordRef first = registry.firstNamed(name);
            QVERIFY(first && registry.isRegistered(first));
            // QMap::key() gives the first key with that value, which is the lowest id.
            QCOMPARE(first->remoteId, model.key(name));
        }
        // The empty name finds nothing, even while unnamed records are there.
        QVERIFY(!registry.firstNamed(QString()));
        for (auto it = model.cbegin(); it != model.cend(); ++it)
            QCOMPARE(registry.find(it.key())->name(), *it);
    }
}

QTEST_GUILESS_MAIN(tst_RecordRegistry)
#include "tst_recordregistry.moc"
