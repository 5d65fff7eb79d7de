// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcnet/jsonrpcnet_global.h>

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
//                                       the command line percent-encoded, split as a shell
//                                       would but run without one
//   ...?cancel=lsp, ?cancel=mcp         how to tell the server a call is given up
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
    QString program; // process:
    QStringList arguments;

    // The URL's endpoint, or nothing and an error text saying what is wrong with it.
    static std::optional<EndpointUrl> parse(const QString &text, QString *error = nullptr);
    // The URL for messages and traces: never with its user info.
    QString displayString() const;
};
