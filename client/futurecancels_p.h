// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QBasicTimer>
#include <QFutureInterfaceBase>
#include <QMultiHash>
#include <QObject>

namespace JsonRpc {

class Reply;

// The futures of a client's calls under way, each of which, cancelled, gives its call up. Qt
// tells a cancel to nothing but a QFutureWatcher, which costs more than the call itself (on
// Qt 5 its constructor alone reads a file of /sys); so the futures are looked at every 50 ms
// instead, and only while there are any.
class FutureCancels : public QObject
{
public:
    void watch(Reply *reply, const QFutureInterfaceBase &future);
    // The reply has ended, or goes.
    void forget(Reply *reply);
    // The client goes, after its calls have ended: the replies left behind forget nothing.
    void release();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QMultiHash<Reply *, QFutureInterfaceBase> m_futures;
    QBasicTimer m_timer;
};

} // namespace JsonRpc
