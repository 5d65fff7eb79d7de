// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>
#include <QTest>

// Makes unexpected warnings fail a test. Qt 5's testlib only prints them, so a handler chained
// in front of testlib's records every warning that no expectWarning() announced.
namespace WarningGuard {
// Chains the handler; call from initTestCase(), after testlib has installed its own.
void install();
// Declares one expected warning with its exact text (QTest::ignoreMessage underneath).
void expect(const char *message);
// Declares one expected warning that matches the pattern.
void expect(const QRegularExpression &pattern);
// The unexpected warnings since the last call.
QStringList takeUnexpected();
} // namespace WarningGuard

#define VERIFY_NO_UNEXPECTED_WARNINGS()                                                            \
    do {                                                                                           \
        const QStringList unexpected = WarningGuard::takeUnexpected();                             \
        QVERIFY2(unexpected.isEmpty(),                                                             \
            qPrintable(                                                                            \
                QStringLiteral("unexpected warnings: ") + unexpected.join(QLatin1Char('|'))));     \
    } while (false)
