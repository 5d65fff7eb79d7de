// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "serverprocess.h"

#include <QDeadlineTimer>

// Runs one child server and learns its port from what it prints. start() ends any earlier process,
// launches the program with the port as its last argument and reads standard output until a
// "listening " line names the real port, which port() then returns. kill() serves the restart, the
// start that times out and the destructor alike.
ServerProcess::ServerProcess(const QString &program, const QStringList &arguments)
    : m_program(program)
    , m_arguments(arguments)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

ServerProcess::~ServerProcess()
{
    kill();
}

bool ServerProcess::start(quint16 port, int timeoutMs)
{
    kill();
    m_error.clear();
    m_process.start(m_program, m_arguments + QStringList { QString::number(port) });
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray printed;
    while (!deadline.hasExpired()) {
        // A whole line may already be buffered; waiting for more output then could block until the
        // deadline.
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            printed += line + '\n';
            if (line.startsWith("listening ")) {
                // Ten is the length of "listening ", so "listening 4711" gives 4711.
                m_port = quint16(line.mid(10).toUInt());
                return m_port != 0;
            }
        }
    }
    m_error = QString::fromLocal8Bit(printed + m_process.readAllStandardError());
    kill();
    return false;
}

void ServerProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}
