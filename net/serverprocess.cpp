// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "serverprocess_p.h"

#include <QSocketNotifier>

#include <cerrno>
#include <utility>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// In the child, after fork() and QProcess's own redirections, before the program runs.
void becomeServer(int output)
{
    ::setsid();
    if (output >= 0)
        ::dup2(output, STDOUT_FILENO); // the copy is left open across exec
}
} // namespace

ServerProcess::ServerProcess(QObject *parent)
    : QProcess(parent)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    setChildProcessModifier([this] { becomeServer(m_outputWrite); });
#endif
    connect(this, &QProcess::started, this, [this] { m_group = processId(); });
}

ServerProcess::~ServerProcess()
{
    closeOutput();
    if (m_outputWrite >= 0)
        ::close(m_outputWrite);
}

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
void ServerProcess::setupChildProcess()
{
    becomeServer(m_outputWrite);
}
#endif

bool ServerProcess::startServer(QString *error)
{
    int ends[2];
    // Close-on-exec, so that no other child started meanwhile holds the pipe open.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_outputRead = ends[0];
    m_outputWrite = ends[1];
    // The server blocks on its writes as it would on QProcess's pipe.
    ::fcntl(m_outputWrite, F_SETFL, ::fcntl(m_outputWrite, F_GETFL) & ~O_NONBLOCK);
    m_outputNotifier = new QSocketNotifier(m_outputRead, QSocketNotifier::Read, this);
    connect(m_outputNotifier, &QSocketNotifier::activated, this, &ServerProcess::outputReady);
    setStandardOutputFile(QProcess::nullDevice());
    start(QIODevice::ReadWrite);
    // Forked by now: only the server holds the writing end.
    ::close(std::exchange(m_outputWrite, -1));
    return true;
}

QByteArray ServerProcess::readOutput(qint64 limit, bool *ended)
{
    *ended = false;
    QByteArray bytes;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    while (m_outputRead >= 0 && bytes.size() < limit) {
        const ssize_t got = ::read(m_outputRead, chunk.data(), std::size_t(chunk.size()));
        if (got > 0) {
            // A read that fills one chunk is the usual case: taken as it is.
            if (bytes.isEmpty() && got == chunk.size())
                bytes = std::exchange(chunk, QByteArray(64 * 1024, Qt::Uninitialized));
            else
                bytes.append(chunk.constData(), int(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // EAGAIN: all there is for now. 0, or an error: the output has ended.
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            *ended = true;
            closeOutput();
        }
        break;
    }
    return bytes;
}

void ServerProcess::stopReading()
{
    closeOutput();
}

void ServerProcess::closeOutput()
{
    // Perhaps inside the notifier's own signal.
    if (QSocketNotifier *notifier = std::exchange(m_outputNotifier, nullptr)) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    if (m_outputRead >= 0)
        ::close(std::exchange(m_outputRead, -1));
}

bool ServerProcess::hasExited() const
{
    if (state() == QProcess::NotRunning)
        return true;
    // A look that leaves it to be reaped, as QProcess does.
    siginfo_t info {};
    if (::waitid(P_PID, id_t(m_group), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD; // reaped already
    return info.si_pid != 0;
}

bool ServerProcess::signalGroup(int signal)
{
    return m_group > 0 && ::kill(-pid_t(m_group), signal) == 0;
}
