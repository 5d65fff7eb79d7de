// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "endpointurl_p.h"

#include <QProcess>
#include <QUrlQuery>

namespace {
// Writes the reason only if the caller passed somewhere to put it, and returns nullopt so that
// parse() can refuse a URL in one return statement.
std::nullopt_t failed(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return std::nullopt;
}
} // namespace

// Picks the kind from the scheme, takes framing and cancel out of the query, then checks what is
// left against the rules of that kind. The first rule broken ends it, so a half-filled endpoint is
// never returned.
std::optional<EndpointUrl> EndpointUrl::parse(const QString &text, QString *error)
{
    // Cleared first, so that a text left by an earlier call is not taken for a failure of this
    // one.
    if (error)
        error->clear();
    // Strict mode refuses malformed text that QUrl's tolerant default would try to repair. A
    // relative reference such as "host/path" can be valid but has no scheme, so it is refused too.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return failed(error, QStringLiteral("not a URL"));
    EndpointUrl endpoint;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("tcp")) {
        endpoint.kind = Tcp;
    } else if (scheme == QLatin1String("unix")) {
        endpoint.kind = Local;
    } else if (scheme == QLatin1String("ws") || scheme == QLatin1String("wss")) {
        endpoint.kind = WebSocket;
        endpoint.tls = scheme == QLatin1String("wss");
    } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        endpoint.kind = Http;
        endpoint.tls = scheme == QLatin1String("https");
    } else if (scheme == QLatin1String("process")) {
        endpoint.kind = Process;
    } else {
        return failed(error,
            QStringLiteral(
                "unsupported scheme \"%1\" (use tcp, unix, ws, wss, http, https or process)")
                .arg(scheme));
    }

    QUrlQuery query(url);
    const QString framing = query.queryItemValue(QStringLiteral("framing"));
    // Tested by presence, not by value: "?framing=" with nothing after it is refused as unknown
    // rather than passing for the default.
    if (query.hasQueryItem(QStringLiteral("framing"))) {
        if (endpoint.kind != Tcp && endpoint.kind != Local && endpoint.kind != Process)
            return failed(
                error, QStringLiteral("framing is set only for tcp://, unix: and process:"));
        if (framing == QLatin1String("content-length"))
            endpoint.contentLength = true;
        else if (framing != QLatin1String("stream"))
            return failed(error,
                QStringLiteral("unknown framing \"%1\" (use stream or content-length)")
                    .arg(framing));
        query.removeAllQueryItems(QStringLiteral("framing"));
    }
    if (query.hasQueryItem(QStringLiteral("cancel"))) {
        const QString cancel = query.queryItemValue(QStringLiteral("cancel"));
        if (cancel == QLatin1String("lsp"))
            endpoint.cancel = LspCancel;
        else if (cancel == QLatin1String("mcp"))
            endpoint.cancel = McpCancel;
        else
            return failed(
                error, QStringLiteral("unknown cancel \"%1\" (use lsp or mcp)").arg(cancel));
        query.removeAllQueryItems(QStringLiteral("cancel"));
    }
    endpoint.url = url;
    endpoint.url.setQuery(query);

    switch (endpoint.kind) {
    case Tcp:
        // port() is -1 when the URL names no port, and there is no default to fall back on.
        if (url.host().isEmpty() || url.port() <= 0)
            return failed(error, QStringLiteral("tcp:// needs a host and a port"));
        if (!url.path().isEmpty() || !query.isEmpty())
            return failed(
                error, QStringLiteral("tcp:// takes no path and no query but framing and cancel"));
        break;
    case Local:
        endpoint.localPath = url.path();
        if (endpoint.localPath.isEmpty() || !url.host().isEmpty())
            return failed(
                error, QStringLiteral("unix: needs a socket path, as in unix:/run/app.sock"));
        break;
    case Process: {
        // path() is already percent-decoded, so clangd%20--log=error arrives as "clangd
        // --log=error" and splits into the program "clangd" and one argument.
        QStringList command = QProcess::splitCommand(url.path());
        if (command.isEmpty() || !url.host().isEmpty())
            return failed(error,
                QStringLiteral(
                    "process: needs a command line, as in process:clangd%20--log=error"));
        if (!query.isEmpty())
            return failed(error, QStringLiteral("process: takes no query but framing and cancel"));
        endpoint.program = command.takeFirst();
        endpoint.arguments = command;
        break;
    }
    case WebSocket:
    case Http:
        if (url.host().isEmpty())
            return failed(error, QStringLiteral("%1:// needs a host").arg(scheme));
        break;
    }
    return endpoint;
}

QString EndpointUrl::displayString() const
{
    // Shows the decoded command line and leaves the query out.
    if (kind == Process)
        return url.scheme() + QLatin1Char(':') + url.path();
    return url.toDisplayString(QUrl::RemoveUserInfo);
}
