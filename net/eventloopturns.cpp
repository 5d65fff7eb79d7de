// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "eventloopturns_p.h"

#include <QAbstractEventDispatcher>
#include <QPointer>

namespace {
thread_local quint64 turn = 0;
thread_local QPointer<QAbstractEventDispatcher> counted;
} // namespace

quint64 EventLoopTurns::current()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher && dispatcher != counted) {
        counted = dispatcher;
        // The slot runs on this thread, the dispatcher's, so it counts this thread's turns.
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] { ++turn; });
    }
    return turn;
}
