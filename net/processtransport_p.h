// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "endpointurl_p.h"
#include <jsonrpcnet/networksettings.h>
#include "transport_p.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QString>

#include <memory>

class Framer;
class JsonStreamSplitter;
class ServerProcess;

// process: endpoints, as language and MCP servers run: a child process whose stdout is read as
// a stream of texts and whose stdin is written. Its stderr goes, line by line, to the
// "jsonrpc.net.stderr" logging category (info), and its last lines are kept to say why it
// ended. It is up once started, and down when it exits or closes its stdout; closing it hands
// it to the ProcessReaper, which ends it without waiting. On newline framing a stdout line that
// is no JSON text is skipped with a warning, a few a minute at most; a framing that is plainly
// the other one ends the connection, saying which to use.
class ProcessTransport : public Transport
{
    Q_OBJECT
    Q_DISABLE_COPY(ProcessTransport)

public:
    ProcessTransport(const QString &name, const EndpointUrl &url,
        const JsonRpc::NetworkSettings &settings, QObject *parent = nullptr);
    ~ProcessTransport() override;

    void open() override;
    void send(const QByteArray &text) override;
    void close() override;
    qint64 backlog() const override;
    // Whether the process ended last by exiting with code 0.
    bool exitedCleanly() const { return m_exitedCleanly; }

    // Where a program of that name is run from, or empty with the reason in error.
    static QString locate(const QString &program, QString *error);

    // The last lines of stderr kept to say why a server ended, and their longest.
    static constexpr int KeptErrorLines = 3;
    static constexpr int MaxKeptErrorLine = 300;
    // How long a server whose output has ended has to be seen to have exited.
    static constexpr int ExitAfterOutputMs = 100;
    // Read from stdout at most in one turn of the event loop.
    static constexpr qint64 ReadChunkBytes = 1024 * 1024;

private:
    void readOutput();
    void readErrors();
    void takeErrorLine();
    void exited();
    void warnStrayLines();
    // The last lines of stderr, to add to a reason.
    QString lastWords() const;
    void lose(const QString &reason, CallFailure failure = CallFailure::LinkLost);

    const QString m_name;
    const EndpointUrl m_url;
    std::unique_ptr<Framer> m_framer;
    JsonStreamSplitter *m_lines = nullptr; // m_framer, on newline framing
    ServerProcess *m_process = nullptr;
    QByteArray m_errorLine; // the start of a stderr line not yet ended
    QStringList m_lastErrors; // the last lines of stderr, for the reason it ends
    bool m_exitedCleanly = false;
    QElapsedTimer m_strayWarned; // since a stray line was last told of
    int m_strayUntold = 0; // stray lines skipped since
};
