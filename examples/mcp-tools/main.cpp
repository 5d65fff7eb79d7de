// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// Lists the tools of any MCP server given as a command: runs it as a child process, in the
// current folder, as MCP hosts describe a server (a program, its arguments, a working
// directory), speaks the protocol's handshake (initialize, then notifications/initialized),
// answers its roots/list with that folder, and prints each tool with the first line of its
// description; each call awaited with co_await.
//   mcp-tools COMMAND [ARGUMENT...]
#include <jsonrpcqt/client.h>
#include <jsonrpcqt/coro.h>
#include <jsonrpcqt/remoteobject.h>

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {
QCoro::Task<JsonRpc::Result> call(
    JsonRpc::RemoteObject *object, const QString &method, const QVariant &params = {})
{
    std::unique_ptr<JsonRpc::Reply> reply(object->call(method, params, 60000));
    co_return co_await reply.get();
}

QVariantMap initializeParams()
{
    return { { QStringLiteral("protocolVersion"), QStringLiteral("2025-06-18") },
        { QStringLiteral("capabilities"),
            QVariantMap { { QStringLiteral("roots"), QVariantMap() } } },
        { QStringLiteral("clientInfo"),
            QVariantMap { { QStringLiteral("name"), QStringLiteral("mcp-tools") },
                { QStringLiteral("version"), QStringLiteral("1.0") } } } };
}

void printTools(const QVariant &listed)
{
    for (const QVariant &each : listed.toMap().value(QStringLiteral("tools")).toList()) {
        const QVariantMap tool = each.toMap();
        const QString about
            = tool.value(QStringLiteral("description")).toString().section(QLatin1Char('\n'), 0, 0);
        std::printf("  %s: %s\n", qPrintable(tool.value(QStringLiteral("name")).toString()),
            qPrintable(about));
    }
}

// The handshake, then the tools. Arguments are made apart from each co_await: GCC 12 cannot
// have QStringLiteral in the expression it suspends in.
QCoro::Task<int> listTools(JsonRpc::RemoteObject *server)
{
    const QString initialize = QStringLiteral("initialize");
    const QVariantMap params = initializeParams();
    const JsonRpc::Result hello = co_await call(server, initialize, params);
    if (hello.isError()) {
        std::fprintf(stderr, "mcp-tools: initialize: %s\n", qPrintable(hello.error().text()));
        co_return 1;
    }
    const QVariantMap info = hello.result().toMap().value(QStringLiteral("serverInfo")).toMap();
    std::printf("%s %s\n", qPrintable(info.value(QStringLiteral("name")).toString()),
        qPrintable(info.value(QStringLiteral("version")).toString()));
    server->notify(QStringLiteral("notifications/initialized"));

    const QString list = QStringLiteral("tools/list");
    const JsonRpc::Result tools = co_await call(server, list);
    if (tools.isError()) {
        std::fprintf(stderr, "mcp-tools: tools/list: %s\n", qPrintable(tools.error().text()));
        co_return 1;
    }
    printTools(tools.result());
    co_return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList command = app.arguments().mid(1);
    if (command.isEmpty()) {
        std::fprintf(stderr, "usage: mcp-tools COMMAND [ARGUMENT...]\n");
        return 2;
    }

    JsonRpc::ProcessEndpoint described;
    described.program = command.first();
    described.arguments = command.mid(1);
    described.workingDirectory = QDir::currentPath();
    described.cancel = JsonRpc::ProcessEndpoint::McpCancel;
    // A tool lister runs the server once.
    described.restart = JsonRpc::ProcessEndpoint::RestartNever;

    JsonRpc::Client client;
    QString error;
    if (!client.addEndpoint(QStringLiteral("server"), described, &error)) {
        std::fprintf(stderr, "mcp-tools: %s\n", qPrintable(error));
        return 2;
    }
    JsonRpc::RemoteObject *server = client.remoteObject(QStringLiteral("server"));
    server->setRequestHandler(QStringLiteral("roots/list"), [](const QVariant &) {
        const QVariantMap root { { QStringLiteral("uri"),
                                     QUrl::fromLocalFile(QDir::currentPath()).toString() },
            { QStringLiteral("name"), QStringLiteral("current folder") } };
        return QVariantMap { { QStringLiteral("roots"), QVariantList { root } } };
    });
    // A server that cannot start says why.
    QObject::connect(&client, &JsonRpc::Client::endpointFailed,
        [&command](const QString &, const QString &reason, bool retrying) {
            if (!retrying) {
                std::fprintf(
                    stderr, "mcp-tools: %s: %s\n", qPrintable(command.first()), qPrintable(reason));
                QCoreApplication::exit(1);
            }
        });
    client.start();

    int status = 1;
    QTimer::singleShot(0, &app, [&] {
        // The first call waits for the server to start.
        [](JsonRpc::RemoteObject *server, int &status) -> QCoro::Task<> {
            status = co_await listTools(server);
            QCoreApplication::quit();
        }(server, status);
    });
    app.exec();
    // The client's end closes the server's input, which ends it; one that lingers is ended when
    // the application goes.
    return status;
}
