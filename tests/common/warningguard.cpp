// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "warningguard.h"

#include <QMutex>
#include <QRegularExpression>

namespace {
QtMessageHandler previousHandler = nullptr;
// Guards the lists below, since Qt calls a message handler in whichever thread logs.
QMutex mutex;
QStringList expected;
QList<QRegularExpression> expectedPatterns;
QStringList unexpected;

bool matchesAnExpectation(const QString &message)
{
    // Uses up one expectation: a warning expected once and logged twice is unexpected the second
    // time.
    if (expected.removeOne(message))
        return true;
    for (int i = 0; i < expectedPatterns.size(); ++i) {
        if (expectedPatterns.at(i).match(message).hasMatch()) {
            expectedPatterns.removeAt(i);
            return true;
        }
    }
    return false;
}

void guardHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        QMutexLocker lock(&mutex);
        if (!matchesAnExpectation(message))
            unexpected.append(message);
    }
    // Runs after the lock is released, as the mutex is not recursive and the previous handler
    // might log.
    previousHandler(type, context, message);
}
} // namespace

void WarningGuard::install()
{
    // Call once: a second call would store guardHandler as its own predecessor and recurse without
    // end.
    previousHandler = qInstallMessageHandler(guardHandler);
}

void WarningGuard::expect(const char *message)
{
    {
        QMutexLocker lock(&mutex);
        expected.append(QString::fromUtf8(message));
    }
    QTest::ignoreMessage(QtWarningMsg, message);
}

void WarningGuard::expect(const QRegularExpression &pattern)
{
    {
        QMutexLocker lock(&mutex);
        expectedPatterns.append(pattern);
    }
    QTest::ignoreMessage(QtWarningMsg, pattern);
}

QStringList WarningGuard::takeUnexpected()
{
    QMutexLocker lock(&mutex);
    // Unused expectations go too, so they cannot excuse a warning in the next test.
    expected.clear();
    expectedPatterns.clear();
    return std::exchange(unexpected, {});
}
