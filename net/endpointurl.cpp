// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "endpointurl_p.h"

#include "commandline_p.h"

#include <QUrlQuery>

namespace {
// Turns an endpoint's address text into an EndpointUrl, or into nothing plus a reason. parse()
// sends text starting with process: to parseProcess(), which splits a command line, and lets QUrl
// read the rest, setting the kind by scheme before takeOptions() runs, since that checks the kind.
// Options taken are removed from the query, so the later checks and the stored URL see only what
// is left. fromProcess() builds the same value from a ready ProcessEndpoint, and displayString()
// writes either sort back as text. failed() stores the reason where error is not null, and its
// nullopt serves as the result of a function returning an optional.
std::nullopt_t failed(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return std::nullopt;
}

// Reads ?framing= and ?cancel= into the endpoint; false, with the reason, for anything else.
bool takeOptions(QUrlQuery *query, EndpointUrl *endpoint, QString *error)
{
    // Empty both for a missing option and for one without a value; hasQueryItem() tells them
    // apart, so a bare "framing" is refused as unknown. Of repeated options the first counts.
    const QString framing = query->queryItemValue(QStringLiteral("framing"));
    if (query->hasQueryItem(QStringLiteral("framing"))) {
        // Needs endpoint->kind to be set already.
        if (endpoint->kind != EndpointUrl::Tcp && endpoint->kind != EndpointUrl::Local
            && endpoint->kind != EndpointUrl::Process) {
            failed(error, QStringLiteral("framing is set only for tcp://, unix: and process:"));
            return false;
        }
        if (framing == QLatin1String("content-length")) {
            endpoint->contentLength = true;
        } else if (framing != QLatin1String("stream")) {
            failed(error,
                QStringLiteral("unknown framing \"%1\" (use stream or content-length)")
                    .arg(framing));
            return false;
        }
        query->removeAllQueryItems(QStringLiteral("framing"));
    }
    if (query->hasQueryItem(QStringLiteral("cancel"))) {
        const QString cancel = query->queryItemValue(QStringLiteral("cancel"));
        if (cancel == QLatin1String("lsp")) {
            endpoint->cancel = EndpointUrl::LspCancel;
        } else if (cancel == QLatin1String("mcp")) {
            endpoint->cancel = EndpointUrl::McpCancel;
        } else {
            failed(error, QStringLiteral("unknown cancel \"%1\" (use lsp or mcp)").arg(cancel));
            return false;
        }
        query->removeAllQueryItems(QStringLiteral("cancel"));
    }
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting bit 0x20 turns 'A' to 'F' (0x41 to 0x46) into 'a' to 'f', so one range check covers
    // both cases.
    const char lower = char(c | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// %XX as the byte it names; a '%' not followed by two hex digits stands for itself.
QString percentDecoded(const QString &text)
{
    // Works on UTF-8 bytes, not characters, because one character may be spread over several
    // escapes: %C3%A9 gives two bytes that only together decode to "é".
    const QByteArray bytes = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The bound is tested first, so a '%' among the last two bytes is copied as it is and
        // nothing past the end is read.
        const bool escape = bytes.at(i) == '%' && i + 2 < bytes.size()
            && hexValue(bytes.at(i + 1)) >= 0 && hexValue(bytes.at(i + 2)) >= 0;
        if (escape) {
            // For "%4a" this is 4 * 16 + 10 = 74, the letter 'J'; the loop's own step then passes
            // the '%' and i += 2 the digits.
            decoded += char(hexValue(bytes.at(i + 1)) * 16 + hexValue(bytes.at(i + 2)));
            i += 2;
        } else {
            decoded += bytes.at(i);
        }
    }
    return QString::fromUtf8(decoded);
}

// process:COMMAND[?OPTIONS]. Not a URL: a command line keeps its spaces, '#' and empty
// arguments. Only a last '?' followed by nothing but framing and cancel options ends it.
std::optional<EndpointUrl> parseProcess(const QString &text, QString *error)
{
    QString command = text.mid(int(qstrlen("process:")));
    EndpointUrl endpoint;
    endpoint.kind = EndpointUrl::Process;
    // Searched before decoding, so a '?' written as %3F stays part of the command.
    const int question = command.lastIndexOf(QLatin1Char('?'));
    if (question >= 0) {
        QUrlQuery query(command.mid(question + 1));
        // One foreign key, or nothing after the '?', makes the whole tail part of the command:
        // "app ?x=1&cancel=lsp" keeps all its text. With known keys only, a bad value is an error
        // instead.
        bool options = !query.isEmpty();
        for (const auto &item : query.queryItems()) {
            options = options
                && (item.first == QLatin1String("framing")
                    || item.first == QLatin1String("cancel"));
        }
        if (options) {
            if (!takeOptions(&query, &endpoint, error))
                return std::nullopt;
            command.truncate(question);
        }
    }
    // Decoded before splitting, so the splitter sees an escaped space (%20) as a plain one.
    const QString decoded = percentDecoded(command);
    QString why;
    const std::optional<QStringList> words = splitCommandLine(decoded, &why);
    if (!words)
        return failed(error, QStringLiteral("process: %1").arg(why));
    if (words->isEmpty() || words->first().isEmpty())
        return failed(error,
            QStringLiteral("process: needs a command line, as in process:clangd --log=error"));
    endpoint.process.program = words->first();
    endpoint.process.arguments = words->mid(1);
    endpoint.process.framing = endpoint.contentLength
        ? JsonRpc::ProcessEndpoint::ContentLengthFraming
        : JsonRpc::ProcessEndpoint::NewlineFraming;
    // Converts by number, as fromProcess() does the other way: the two Cancel enums must keep
    // equal values for equal meanings.
    endpoint.process.cancel = JsonRpc::ProcessEndpoint::Cancel(endpoint.cancel);
    endpoint.command = decoded;
    return endpoint;
}
} // namespace

EndpointUrl EndpointUrl::fromProcess(const JsonRpc::ProcessEndpoint &process)
{
    EndpointUrl endpoint;
    endpoint.kind = Process;
    endpoint.process = process;
    endpoint.contentLength = process.framing == JsonRpc::ProcessEndpoint::ContentLengthFraming;
    endpoint.cancel = Cancel(process.cancel);
    // The command line is rebuilt from the program and arguments because displayString() shows it
    // for a process endpoint.
    endpoint.command = joinCommandLine(QStringList { process.program } + process.arguments);
    return endpoint;
}

std::optional<EndpointUrl> EndpointUrl::parse(const QString &text, QString *error)
{
    if (error)
        error->clear();
    // Must come before QUrl sees the text, which would take a '#' in the command for the start of
    // a fragment and, in strict mode, refuse a space.
    if (text.startsWith(QLatin1String("process:")))
        return parseProcess(text, error);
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
    if (!takeOptions(&query, &endpoint, error))
        return std::nullopt;
    endpoint.url = url;
    // The URL is stored without framing and cancel, while other query items remain in it.
    endpoint.url.setQuery(query);

    switch (endpoint.kind) {
    case Tcp:
        // port() is -1 where the URL names none, so this refuses a missing port as well as port 0.
        if (url.host().isEmpty() || url.port() <= 0)
            return failed(error, QStringLiteral("tcp:// needs a host and a port"));
        // Looks at the query after takeOptions() has emptied it of known options. Even a lone "/"
        // after the port counts as a path and is refused.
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
    case Process: // read by parseProcess()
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
    if (kind == Process)
        return QStringLiteral("process:") + command;
    // Leaves out the user name as well as the password, so the text can be shown without the URL's
    // credentials.
    return url.toDisplayString(QUrl::RemoveUserInfo);
}
