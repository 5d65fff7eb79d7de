// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A third-party server in a process of its own, on loopback. It prints "listening PORT" once it
// listens; the process is killed, by its id, when this object goes, however the test ends.
class ServerProcess
{
public:
    ServerProcess(const QString &program, const QStringList &arguments);
    ~ServerProcess();
    Q_DISABLE_COPY(ServerProcess)

    // Starts it on the port (0: one it chooses) and waits until it listens; false, with what it
    // printed in error(), if it does not within the time.
    bool start(quint16 port = 0, int timeoutMs = 30000);
    // SIGKILL, at once.
    void kill();
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }

private:
    const QString m_program;
    const QStringList m_arguments;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
