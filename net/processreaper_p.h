// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcnet/jsonrpcnet_global.h>

#include <QObject>

class ServerProcess;

// Ends the servers that endpoints have let go of, from the event loop and never waiting for
// them: a server's input is closed and its output no longer read (so a server that writes on
// fills no memory); after a grace time its process group is sent SIGTERM, after as long again
// SIGKILL. A process is freed once it has exited and its group is empty, or has been killed.
//
// Those still running when the application object goes, when no event loop will run again,
// are ended then, waiting for them at most FinalWaitMs; and at once, so waiting, where there is
// no application object.
class JSONRPCNET_EXPORT ProcessReaper : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ProcessReaper)

public:
    // Takes the process over.
    static void end(ServerProcess *process, int graceMs);
    // How many it is still ending, for tests.
    static int ending();

    static constexpr int FinalWaitMs = 1000;

private:
    explicit ProcessReaper(QObject *parent);
    ~ProcessReaper() override;

    static ProcessReaper *instance();
    static void endAllNow();
    void escalate(ServerProcess *process, int step, int graceMs);
    void release(ServerProcess *process);
};
