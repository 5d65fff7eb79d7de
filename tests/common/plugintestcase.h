// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "warningguard.h"

#include <QCoreApplication>
#include <QObject>

// What every suite of the plugin does around its tests: an unexpected warning fails the test,
// and what a test left for deferred deletion goes before the next one starts.
class PluginTestCase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WarningGuard::install(); }
    void cleanup()
    {
        // As a return to the event loop would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        VERIFY_NO_UNEXPECTED_WARNINGS();
    }
};
