// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "warningguard.h"

#include <QMutex>

namespace {
QtMessageHandler previousHandler = nullptr;
QMutex mutex;
QStringList expected;
QStringList unexpected;

void guardHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        QMutexLocker lock(&mutex);
        if (!expected.removeOne(message))
            unexpected.append(message);
    }
    previousHandler(type, context, message);
}
} // namespace

void WarningGuard::install()
{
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

QStringList WarningGuard::takeUnexpected()
{
    QMutexLocker lock(&mutex);
    expected.clear();
    return std::exchange(unexpected, {});
}
