// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "processtransport_p.h"
#include "transportsettings_p.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace {
// Servers are chatty on stderr (clangd logs every request there), so it is heard only when
// asked for: QT_LOGGING_RULES="jsonrpc.net.stderr.info=true".
Q_LOGGING_CATEGORY(lcStderr, "jsonrpc.net.stderr", QtWarningMsg)

// A longer stderr line is cut, the rest of it dropped.
constexpr int MaxErrorLine = 4096;
} // namespace

ProcessTransport::ProcessTransport(const QString &name, const EndpointUrl &url,
    const JsonRpc::NetworkSettings &settings, QObject *parent)
    : Transport(parent)
    , m_name(name)
    , m_url(url)
    , m_framer(framerFor(url, settings))
{
}

ProcessTransport::~ProcessTransport()
{
    close();
}

QString ProcessTransport::locate(const QString &program, QString *error)
{
    if (!program.contains(QLatin1Char('/'))) {
        const QString found = QStandardPaths::findExecutable(program);
        if (found.isEmpty() && error)
            *error = QStringLiteral("no program %1 on the PATH").arg(program);
        return found;
    }
    const QFileInfo file(program);
    if (!file.isFile() || !file.isExecutable()) {
        if (error)
            *error = QStringLiteral("%1 is no executable file").arg(program);
        return {};
    }
    return file.absoluteFilePath();
}

void ProcessTransport::open()
{
    close();
    m_framer->reset();
    m_errorLine.clear();
    m_process = new QProcess(this);
    m_process->setProgram(m_url.program);
    m_process->setArguments(m_url.arguments);
    connect(m_process, &QProcess::started, this, [this] { up(); });
    connect(m_process, &QProcess::readyReadStandardOutput, this, &ProcessTransport::readOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, &ProcessTransport::readErrors);
    connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
        &ProcessTransport::exited);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A crash also finishes the process, which says so.
        if (error == QProcess::FailedToStart)
            lose(
                QStringLiteral("cannot start %1: %2").arg(m_url.program, m_process->errorString()));
        else if (error != QProcess::Crashed)
            lose(m_process->errorString());
    });
    m_process->start(QIODevice::ReadWrite);
}

void ProcessTransport::send(const QByteArray &text)
{
    if (m_process)
        m_process->write(m_framer->frame(text));
}

qint64 ProcessTransport::backlog() const
{
    return m_process ? m_process->bytesToWrite() : 0;
}

void ProcessTransport::close()
{
    if (!m_process)
        return;
    QProcess *process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    // Asked to end as servers are (their input ends), then told, then made to; and always
    // waited for, so that nothing is left running or unreaped.
    if (process->state() != QProcess::NotRunning) {
        process->closeWriteChannel();
        if (!process->waitForFinished(GraceMs)) {
            process->terminate();
            if (!process->waitForFinished(GraceMs)) {
                process->kill();
                process->waitForFinished(GraceMs);
            }
        }
    }
    // Perhaps inside one of its own signals, whose emitter still runs after the slot.
    process->setParent(nullptr);
    process->deleteLater();
}

void ProcessTransport::readOutput()
{
    QByteArrayList messages;
    const bool fine = m_framer->feed(m_process->readAllStandardOutput(), &messages);
    const QPointer<ProcessTransport> guard(this);
    const QProcess *process = m_process;
    for (const QByteArray &text : qAsConst(messages)) {
        message(text);
        // A receiver may have closed the transport, or deleted it.
        if (!guard || m_process != process)
            return;
    }
    if (!fine)
        lose(m_framer->error());
}

void ProcessTransport::readErrors()
{
    const QByteArray bytes = m_process->readAllStandardError();
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        if (m_errorLine.size() < MaxErrorLine)
            m_errorLine += bytes.mid(
                start, qMin<qsizetype>(stop - start, MaxErrorLine - m_errorLine.size()));
        if (end < 0)
            break;
        if (m_errorLine.endsWith('\r'))
            m_errorLine.chop(1);
        qCInfo(lcStderr, "%s: %s", qPrintable(m_name), m_errorLine.constData());
        m_errorLine.clear();
        start = end + 1;
    }
}

void ProcessTransport::exited()
{
    // What it wrote before it went is read first.
    const QPointer<ProcessTransport> guard(this);
    const QProcess *process = m_process;
    readOutput();
    if (!guard || m_process != process)
        return;
    readErrors();
    if (!m_errorLine.isEmpty())
        qCInfo(lcStderr, "%s: %s", qPrintable(m_name), m_errorLine.constData());
    lose(m_process->exitStatus() == QProcess::CrashExit
            ? QStringLiteral("%1 crashed").arg(m_url.program)
            : QStringLiteral("%1 exited with code %2")
                  .arg(m_url.program)
                  .arg(m_process->exitCode()));
}

void ProcessTransport::lose(const QString &reason)
{
    if (!m_process)
        return;
    close();
    down(reason);
}
