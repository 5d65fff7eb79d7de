// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "processtransport_p.h"
#include "contentlengthframer_p.h"
#include "jsonstreamsplitter_p.h"
#include "printabletext_p.h"
#include "processreaper_p.h"
#include "serverprocess_p.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>

#include <cstring>

namespace {
// Servers are chatty on stderr (clangd logs every request there), so it is heard only when
// asked for: QT_LOGGING_RULES="jsonrpc.net.stderr.info=true".
Q_LOGGING_CATEGORY(lcStderr, "jsonrpc.net.stderr", QtWarningMsg)

// A longer stderr line is cut, the rest of it dropped.
constexpr int MaxErrorLine = 4096;

// Stray stdout lines are told of once in this long at most, with a count of those untold.
constexpr qint64 StrayWarningMs = 10000;
} // namespace

ProcessTransport::ProcessTransport(const QString &name, const EndpointUrl &url,
    const JsonRpc::NetworkSettings &settings, QObject *parent)
    : Transport(parent)
    , m_name(name)
    , m_url(url)
{
    if (url.contentLength) {
        m_framer = std::make_unique<ContentLengthFramer>(settings.maxMessageBytes);
    } else {
        auto lines = std::make_unique<JsonStreamSplitter>(
            settings.maxMessageBytes, JsonStreamSplitter::SkipStrayLines);
        m_lines = lines.get();
        m_framer = std::move(lines);
    }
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
    m_lastErrors.clear();
    m_exitedCleanly = false;
    const JsonRpc::ProcessEndpoint &described = m_url.process;
    m_process = new ServerProcess(this);
    m_process->setProgram(described.program);
    m_process->setArguments(described.arguments);
    if (!described.workingDirectory.isEmpty())
        m_process->setWorkingDirectory(described.workingDirectory);
    if (!described.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = described.environment.cbegin(); it != described.environment.cend(); ++it)
            environment.insert(it.key(), it.value());
        m_process->setProcessEnvironment(environment);
    }
    connect(m_process, &QProcess::started, this, [this] { up(); });
    connect(m_process, &ServerProcess::outputReady, this, &ProcessTransport::readOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, &ProcessTransport::readErrors);
    connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
        &ProcessTransport::exited);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A crash also finishes the process, which says so.
        if (error == QProcess::FailedToStart)
            lose(QStringLiteral("cannot start %1: %2")
                     .arg(m_url.process.program, m_process->errorString()));
        else if (error != QProcess::Crashed)
            lose(m_process->errorString());
    });
    QString why;
    if (!m_process->startServer(&why))
        QMetaObject::invokeMethod(
            this,
            [this, why] {
                lose(QStringLiteral("cannot start %1: %2").arg(m_url.process.program, why));
            },
            Qt::QueuedConnection);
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
    ServerProcess *process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    // Perhaps inside one of its own signals: the reaper frees it later, from the event loop.
    ProcessReaper::end(process, m_url.process.shutdownGraceMs);
}

void ProcessTransport::readOutput()
{
    // A bounded read a turn, so that a server that writes without end leaves the event loop
    // its other work.
    bool ended = false;
    const QByteArray bytes = m_process->readOutput(ReadChunkBytes, &ended);
    QByteArrayList messages;
    const bool fine = m_framer->feed(bytes, &messages);
    const QPointer<ProcessTransport> guard(this);
    const ServerProcess *process = m_process;
    if (m_lines)
        warnStrayLines();
    for (const QByteArray &text : qAsConst(messages)) {
        message(text);
        // A receiver may have closed the transport, or deleted it.
        if (!guard || m_process != process)
            return;
    }
    if (fine && ended) {
        // Nothing it answers can come any more. A server that exits closes its output a moment
        // before it can be seen to have exited: one that has not a while later runs on without
        // it. One that has is told of by finished(), with its exit code.
        QTimer::singleShot(ExitAfterOutputMs, m_process, [this] {
            if (!m_process->hasExited())
                lose(QStringLiteral("%1 closed its output").arg(m_url.process.program)
                    + lastWords());
        });
        return;
    }
    if (fine)
        return;
    const QString error = m_framer->error();
    // The other framing is named, with the option that chooses it.
    if (error == QLatin1String(JsonStreamSplitter::ContentLengthError))
        lose(
            error + QStringLiteral(": choose the Content-Length framing (?framing=content-length)"),
            CallFailure::BadAnswer);
    else if (error == QLatin1String(ContentLengthFramer::NoHeadersError))
        lose(error
                + QStringLiteral(": choose the newline framing (leave out "
                                 "?framing=content-length)"),
            CallFailure::BadAnswer);
    else
        lose(error);
}

void ProcessTransport::warnStrayLines()
{
    const QByteArrayList skipped = m_lines->takeSkipped();
    if (skipped.isEmpty())
        return;
    if (m_strayWarned.isValid() && m_strayWarned.elapsed() < StrayWarningMs) {
        m_strayUntold += int(skipped.size());
        return;
    }
    const QString untold = m_strayUntold > 0
        ? QStringLiteral(" (and %1 more since the last told)").arg(m_strayUntold)
        : QString();
    qWarning("jsonrpc-net: %s: skipped a line on stdout that is no JSON text: \"%s\"%s",
        qPrintable(m_name), qPrintable(printableText(QString::fromUtf8(skipped.first()))),
        qPrintable(untold));
    m_strayUntold = int(skipped.size()) - 1;
    m_strayWarned.start();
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
        takeErrorLine();
        start = end + 1;
    }
}

void ProcessTransport::takeErrorLine()
{
    if (m_errorLine.endsWith('\r'))
        m_errorLine.chop(1);
    qCInfo(lcStderr, "%s: %s", qPrintable(m_name), m_errorLine.constData());
    const QString line = printableText(QString::fromUtf8(m_errorLine)).left(MaxKeptErrorLine);
    if (!line.trimmed().isEmpty()) {
        m_lastErrors.append(line);
        if (m_lastErrors.size() > KeptErrorLines)
            m_lastErrors.removeFirst();
    }
    m_errorLine.clear();
}

QString ProcessTransport::lastWords() const
{
    return m_lastErrors.isEmpty()
        ? QString()
        : QStringLiteral("; its last words on stderr: ") + m_lastErrors.join(QStringLiteral(" / "));
}

void ProcessTransport::exited()
{
    // What it wrote before it went is read first.
    const QPointer<ProcessTransport> guard(this);
    const ServerProcess *process = m_process;
    readOutput();
    if (!guard || m_process != process)
        return;
    readErrors();
    if (!m_errorLine.isEmpty())
        takeErrorLine();
    const QString &program = m_url.process.program;
    QString reason;
    if (m_process->exitStatus() == QProcess::CrashExit) {
        const int signal = m_process->exitCode();
        reason = signal > 0 ? QStringLiteral("%1 was killed by signal %2 (%3)")
                                  .arg(program)
                                  .arg(signal)
                                  .arg(QString::fromLocal8Bit(strsignal(signal)))
                            : QStringLiteral("%1 crashed").arg(program);
    } else {
        reason = QStringLiteral("%1 exited with code %2").arg(program).arg(m_process->exitCode());
        m_exitedCleanly = m_process->exitCode() == 0;
    }
    lose(reason + lastWords());
}

void ProcessTransport::lose(const QString &reason, CallFailure failure)
{
    if (!m_process)
        return;
    close();
    down(reason, failure);
}
