// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>

class QSocketNotifier;

// A server's process, started in a session, and so a process group, of its own: what it starts
// (the server under a wrapper such as npx or sh -c) is signalled with it, and no terminal's
// Ctrl-C reaches it. Its stdout is a pipe of this class's own rather than QProcess's, which
// tells nobody when the server closes it: outputReady() says there is something to read, or
// that the output has ended.
class ServerProcess : public QProcess
{
    Q_OBJECT
    Q_DISABLE_COPY(ServerProcess)

public:
    explicit ServerProcess(QObject *parent = nullptr);
    ~ServerProcess() override;

    // Starts the program with its stdout on the pipe; false, with the reason in error, when no
    // pipe can be made.
    bool startServer(QString *error);
    // What the server has written since, at most about limit bytes a call; ended turns true at
    // the end of its output.
    QByteArray readOutput(qint64 limit, bool *ended);
    // Reads no more: the pipe is closed, so a server that writes on is told its writes fail.
    void stopReading();

    // Whether the server has exited, though finished() may not have come yet.
    bool hasExited() const;

    // Sends the signal to every process left in the group, the server's own even once it has
    // been reaped; false once the group is empty.
    bool signalGroup(int signal);

Q_SIGNALS:
    void outputReady();

protected:
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    void setupChildProcess() override;
#endif

private:
    void closeOutput();

    int m_outputRead = -1; // the pipe's end read here
    int m_outputWrite = -1; // the server's stdout, until it is started
    QSocketNotifier *m_outputNotifier = nullptr;
    qint64 m_group = 0; // the server's process id, which its group has, once started
};
