// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "harness.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Long randomized runs of the dispatcher against the harness's model, from fixed seeds, and the
// fuzzer's inputs kept for what they reach.
class tst_Harness : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void seeded_data();
    void seeded();
    void corpus_data();
    void corpus();
};

namespace {
// HARNESS_SEEDS and HARNESS_STEPS widen a run beyond what every test run does.
int setting(const char *name, int fallback)
{
    // ok is false when the variable is unset or not a number, so "abc", 0 and negative values all
    // give the fallback.
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Returns an empty string for a good run, else what broke and where. A broken step returns before
// finish(), so the first failure is the one reported.
QString drive(Harness &harness, int steps, bool stopWhenExhausted, ChoiceSource &source)
{
    for (int i = 0; i < steps; ++i) {
        if (stopWhenExhausted && source.exhausted())
            break;
        if (!harness.step())
            return QStringLiteral("step %1: %2").arg(harness.steps()).arg(harness.failure());
    }
    if (!harness.finish())
        return QStringLiteral("at the end: %1").arg(harness.failure());
    return QString();
}
} // namespace

namespace {
// Only the seeded rows add to these totals; corpus runs leave them alone.
int totalSeeds = 0;
qint64 totalSteps = 0;
qint64 totalMessages = 0;
} // namespace

void tst_Harness::cleanupTestCase()
{
    qInfo("%d seeds, %lld steps, %lld messages", totalSeeds, totalSteps, totalMessages);
}

void tst_Harness::seeded_data()
{
    QTest::addColumn<quint64>("seed");
    const quint64 seeds = quint64(setting("HARNESS_SEEDS", 24));
    // Seeds count from 1, so HARNESS_SEEDS=3 makes the rows "seed 1" to "seed 3".
    for (quint64 seed = 1; seed <= seeds; ++seed)
        QTest::addRow("seed %llu", static_cast<unsigned long long>(seed)) << seed;
}

void tst_Harness::seeded()
{
    QFETCH(quint64, seed);
    SeededSource source(seed);
    QString failure;
    {
        // The harness is destroyed at the end of this block, and the totals are added inside it,
        // because a failing QVERIFY2 returns from the function at once.
        Harness harness(source);
        failure = drive(harness, setting("HARNESS_STEPS", 3000), false, source);
        ++totalSeeds;
        totalSteps += harness.steps();
        totalMessages += harness.messages();
    }
    QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("seed %1, %2").arg(seed).arg(failure)));
}

void tst_Harness::corpus_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(HARNESS_CORPUS));
    const QStringList files = dir.entryList(QDir::Files);
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << dir.filePath(file);
}

void tst_Harness::corpus()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // bytes is declared before the source and the harness, so the buffer behind this pointer
    // outlives both.
    ByteSource source(
        reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    Harness harness(source, true);
    // The run normally ends when the bytes are used up; 100000 steps is the upper bound. An empty
    // file takes no step if the source starts exhausted, but still goes through finish().
    const QString failure = drive(harness, 100000, true, source);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_GUILESS_MAIN(tst_Harness)
#include "tst_harness.moc"
