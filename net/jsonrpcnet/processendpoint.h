// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace JsonRpc {

/// A server run as a child process and spoken to over its stdin and stdout, described as MCP
/// hosts and editors describe one: a program, its arguments, where it runs, what it adds to the
/// environment, how its messages are framed, and when it is started again.
///
///     JsonRpc::ProcessEndpoint clangd;
///     clangd.program = QStringLiteral("clangd");
///     clangd.arguments = QStringList { QStringLiteral("--log=error") };
///     clangd.framing = JsonRpc::ProcessEndpoint::ContentLength;
///     clangd.cancel = JsonRpc::ProcessEndpoint::LspCancel;
///     client.addEndpoint(QStringLiteral("clangd"), clangd);
///
/// The program is run as given, without a shell: each argument reaches it as it is written. It
/// runs in a session and process group of its own, so that ending it ends what it started (a
/// server under `npx`, `uvx` or `sh -c`) too. Ending it never blocks: its input is closed, its
/// output no longer read, and after shutdownGraceMs its process group is sent SIGTERM, after as
/// long again SIGKILL.
struct ProcessEndpoint
{
    /// How messages are cut apart on stdout, and written on stdin.
    enum Framing {
        /// JSON texts one after another, each written on a line of its own, as MCP's stdio
        /// transport has them. A line that is no JSON text (logging on stdout by mistake) is
        /// skipped with a warning.
        NewlineFraming,
        /// Content-Length headers before each text, as language servers have them.
        ContentLengthFraming,
    };
    /// Whether the server is started again when it ends.
    enum Restart {
        /// After it crashed or exited with a code other than 0; one that exits with 0 (LSP's
        /// "exit" after "shutdown") stays down.
        RestartOnFailure,
        /// Whenever it ends.
        RestartAlways,
        /// Never: it stays down until the endpoint is started again.
        RestartNever,
    };
    /// How the server is told that a call is given up.
    enum Cancel {
        NoCancel,
        /// LSP's "$/cancelRequest" {"id": N}.
        LspCancel,
        /// MCP's "notifications/cancelled" {"requestId": N}.
        McpCancel,
    };

    /// The program: a name looked up on the PATH, or a path.
    QString program;
    /// Its arguments, each passed as it is.
    QStringList arguments;
    /// Where it runs; empty for the client's own working directory.
    QString workingDirectory;
    /// Variables added to the client's environment, or replacing its own of the same name.
    QMap<QString, QString> environment;
    /// How its messages are framed.
    Framing framing = NewlineFraming;
    /// How it is told of a call given up.
    Cancel cancel = NoCancel;
    /// When it is started again after it ended.
    Restart restart = RestartOnFailure;
    /// A server that ends more than this many times within restartWindowMs is not restarted
    /// again, and stays down saying why (editors give up on language servers so).
    int maxRestarts = 5;
    /// See maxRestarts.
    int restartWindowMs = 180000;
    /// How long the server has to exit once its input is closed, and again once it is sent
    /// SIGTERM.
    int shutdownGraceMs = 2000;
};

} // namespace JsonRpc
