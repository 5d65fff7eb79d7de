// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "eventloopturns_p.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QThreadStorage>

namespace {
struct Turns
{
    quint64 turn = 0;
    QPointer<QAbstractEventDispatcher> counted;
};
// Qt's thread storage rather than thread_local, which LeakSanitizer misreads (and crashes on)
// in a library loaded with dlopen(), as the QML module's are.
QThreadStorage<Turns> turns;
} // namespace

quint64 EventLoopTurns::current()
{
    Turns &mine = turns.localData();
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher && dispatcher != mine.counted) {
        mine.counted = dispatcher;
        // The slot runs on this thread, the dispatcher's, so it counts this thread's turns.
        QObject::connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] { ++turns.localData().turn; });
    }
    return mine.turn;
}
