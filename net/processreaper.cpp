// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "processreaper_p.h"
#include "serverprocess_p.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

#include <signal.h>

namespace {
// Ends server processes handed to end(): by timers on the event loop while the application runs,
// by bounded waits once it goes or where there is none. end() cuts a process off from its former
// owner and makes it a child of the one reaper, then escalate() signals its group in two steps and
// release() frees it. The reaper's direct children are the record of what is still ending, which
// ending() and endAllNow() read.
ProcessReaper *reaper = nullptr;
} // namespace

ProcessReaper::ProcessReaper(QObject *parent)
    : QObject(parent)
{
}

ProcessReaper::~ProcessReaper()
{
    reaper = nullptr;
}

ProcessReaper *ProcessReaper::instance()
{
    if (!reaper) {
        // The application's child, on its thread; its post routine ends what is left before
        // its children go.
        reaper = new ProcessReaper(QCoreApplication::instance());
        qAddPostRoutine(&ProcessReaper::endAllNow);
    }
    return reaper;
}

void ProcessReaper::end(ServerProcess *process, int graceMs)
{
    process->disconnect();
    // Its output is no longer read: a server that writes on fills no memory here.
    process->stopReading();
    process->closeReadChannel(QProcess::StandardError);
    if (process->state() != QProcess::NotRunning)
        process->closeWriteChannel();
    if (!QCoreApplication::instance()) {
        // No event loop to end it from.
        process->setParent(nullptr);
        process->signalGroup(SIGTERM);
        if (!process->waitForFinished(FinalWaitMs / 2))
            process->signalGroup(SIGKILL);
        process->waitForFinished(FinalWaitMs / 2);
        // Sent even after an exit on SIGTERM, for what the server left in its group.
        process->signalGroup(SIGKILL);
        delete process;
        return;
    }
    ProcessReaper *self = instance();
    process->setParent(self);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), self,
        [self, process] {
            // What it started may outlive it: that is ended on the same steps.
            if (!process->signalGroup(0))
                self->release(process);
        });
    // A process that had already exited emits no further finished(), so it is released here.
    if (process->state() == QProcess::NotRunning && !process->signalGroup(0)) {
        self->release(process);
        return;
    }
    self->escalate(process, 0, graceMs);
}

void ProcessReaper::escalate(ServerProcess *process, int step, int graceMs)
{
    // With graceMs 2000, SIGTERM goes at 2 s and SIGKILL at 4 s; the process is the timer's
    // context, so freeing it cancels the step.
    QTimer::singleShot(qMax(graceMs, 0), process, [this, process, step, graceMs] {
        if (step == 0) {
            process->signalGroup(SIGTERM);
            escalate(process, 1, graceMs);
            return;
        }
        process->signalGroup(SIGKILL);
        if (process->state() == QProcess::NotRunning)
            release(process);
        else
            connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                [this, process] { release(process); });
    });
}

void ProcessReaper::release(ServerProcess *process)
{
    // Two finished() handlers may be connected: this keeps the second from releasing again.
    process->disconnect(this);
    process->deleteLater();
}

int ProcessReaper::ending()
{
    return reaper
        ? int(reaper->findChildren<ServerProcess *>(QString(), Qt::FindDirectChildrenOnly).size())
        : 0;
}

void ProcessReaper::endAllNow()
{
    if (!reaper)
        return;
    const QList<ServerProcess *> processes
        = reaper->findChildren<ServerProcess *>(QString(), Qt::FindDirectChildrenOnly);
    for (ServerProcess *process : processes)
        process->signalGroup(SIGTERM);
    // All were signalled first and share this deadline: ten servers get 500 ms together, not each.
    QDeadlineTimer deadline(FinalWaitMs / 2);
    for (ServerProcess *process : processes) {
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(int(qMax<qint64>(deadline.remainingTime(), 1)));
    }
    for (ServerProcess *process : processes) {
        process->signalGroup(SIGKILL);
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(FinalWaitMs / 2);
        // Deleting a running QProcess can emit finished(), which must not reach release() now.
        process->disconnect(reaper);
        delete process;
    }
    delete reaper;
}
