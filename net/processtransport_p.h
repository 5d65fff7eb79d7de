// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "endpointurl_p.h"
#include <jsonrpcnet/networksettings.h>
#include "transport_p.h"

#include <QByteArray>
#include <QString>

#include <memory>

class Framer;
class QProcess;

// process: endpoints, as language and MCP servers run: a child process whose stdout is read as
// a stream of texts and whose stdin is written, framed as tcp:// is. Its stderr goes, line by
// line, to the "jsonrpc.net.stderr" logging category (info). It is up once started, and down
// when it exits; closing it closes its stdin, and a process that does not exit within a grace
// period is terminated, then killed, and always waited for.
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

    // Where a program of that name is run from, or empty with the reason in error.
    static QString locate(const QString &program, QString *error);

    // How long a process has to exit after its stdin is closed, and again after it is asked
    // to terminate.
    static constexpr int GraceMs = 1000;

private:
    void readOutput();
    void readErrors();
    void exited();
    void lose(const QString &reason);

    const QString m_name;
    const EndpointUrl m_url;
    std::unique_ptr<Framer> m_framer;
    QProcess *m_process = nullptr;
    QByteArray m_errorLine; // the start of a stderr line not yet ended
};
