// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcnet/jsonrpcnet_global.h>
#include <jsonrpcnet/processendpoint.h>

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Where an endpoint is and how to speak to it, read from its URL:
//   tcp://HOST:PORT, unix:PATH          a stream of JSON texts
//   ...?framing=content-length          Content-Length headers instead
//   ws://, wss://                       one JSON text per WebSocket text frame
//   http://, https://                   one POST per request
//   process:COMMAND                     a child process's stdin and stdout, framed as tcp://;
//                                       the command line as a shell would split it (quotes,
//                                       backslashes), %XX decoded first, run without a shell
//   ...?cancel=lsp, ?cancel=mcp         how to tell the server a call is given up
// A process endpoint may also be described as a JsonRpc::ProcessEndpoint (fromProcess()).
struct JSONRPCNET_EXPORT EndpointUrl
{
    enum Kind { Tcp, Local, WebSocket, Http, Process };
    // The notification that tells the server of a call given up: none, LSP's
    // "$/cancelRequest" {"id": N}, or MCP's "notifications/cancelled" {"requestId": N}.
    enum Cancel { NoCancel, LspCancel, McpCancel };

    Kind kind = Tcp;
    bool contentLength = false; // framing of tcp:// and unix:
    bool tls = false; // wss:// and https://
    Cancel cancel = NoCancel;
    QUrl url; // without the framing query
    QString localPath; // unix:
    JsonRpc::ProcessEndpoint process; // process:, whose framing and cancel are the ones above
    QString command; // process:, the command line as shown

    // The URL's endpoint, or nothing and an error text saying what is wrong with it.
    static std::optional<EndpointUrl> parse(const QString &text, QString *error = nullptr);
    // A process endpoint as its value describes it.
    static EndpointUrl fromProcess(const JsonRpc::ProcessEndpoint &process);
    // The URL for messages and traces: never with its user info.
    QString displayString() const;
};
