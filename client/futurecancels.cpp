// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "futurecancels_p.h"

#include <jsonrpcqt/reply.h>

#include <QTimerEvent>
#include <QVector>

namespace JsonRpc {

void FutureCancels::watch(Reply *reply, const QFutureInterfaceBase &future)
{
    // A reply may have several futures, each an entry of its own; cancelling one is enough to
    // cancel the call.
    m_futures.insert(reply, future);
    reply->m_futureWatched = true;
    if (!m_timer.isActive())
        m_timer.start(50, this);
}

void FutureCancels::forget(Reply *reply)
{
    reply->m_futureWatched = false;
    // remove() drops all of the reply's futures and returns how many, so the timer stops only when
    // the last watched reply goes.
    if (m_futures.remove(reply) && m_futures.isEmpty())
        m_timer.stop();
}

void FutureCancels::release()
{
    // The keys are dereferenced, so the replies still listed must exist when this is called.
    for (auto it = m_futures.cbegin(); it != m_futures.cend(); ++it)
        it.key()->m_futureWatched = false;
    m_futures.clear();
    m_timer.stop();
}

void FutureCancels::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // Cancelling ends the reply, which forgets it: not while going through them.
    QVector<Reply *> cancelled;
    for (auto it = m_futures.cbegin(); it != m_futures.cend(); ++it) {
        // A reply with two cancelled futures comes up twice but must be listed once.
        if (it.value().isCanceled() && !cancelled.contains(it.key()))
            cancelled.append(it.key());
    }
    for (Reply *reply : qAsConst(cancelled))
        reply->cancel();
}

} // namespace JsonRpc
