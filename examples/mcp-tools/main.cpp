// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// Lists the tools of any MCP server given as a command: runs it as a child process, in the
// current folder, as MCP hosts describe a server (a program, its arguments, a working
// directory), speaks the protocol's handshake (initialize, then notifications/initialized),
// answers its roots/list with that folder, and prints each tool with the first line of its
// description.
//   mcp-tools COMMAND [ARGUMENT...]
#include <jsonrpcqt/client.h>
#include <jsonrpcqt/remoteobject.h>

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QUrl>

#include <cstdio>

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
    client.start();
    if (!client.waitForConnected(QStringLiteral("server"), 10000)) {
        std::fprintf(stderr, "mcp-tools: %s did not start: %s\n", qPrintable(command.first()),
            qPrintable(client.endpointError(QStringLiteral("server"))));
        return 1;
    }

    const JsonRpc::Result hello = server->callAndWait(QStringLiteral("initialize"),
        QVariantMap { { QStringLiteral("protocolVersion"), QStringLiteral("2025-06-18") },
            { QStringLiteral("capabilities"),
                QVariantMap { { QStringLiteral("roots"), QVariantMap() } } },
            { QStringLiteral("clientInfo"),
                QVariantMap { { QStringLiteral("name"), QStringLiteral("mcp-tools") },
                    { QStringLiteral("version"), QStringLiteral("1.0") } } } },
        60000);
    if (hello.isError()) {
        std::fprintf(stderr, "mcp-tools: initialize: %s\n", qPrintable(hello.error().text()));
        return 1;
    }
    const QVariantMap info = hello.result().toMap().value(QStringLiteral("serverInfo")).toMap();
    std::printf("%s %s\n", qPrintable(info.value(QStringLiteral("name")).toString()),
        qPrintable(info.value(QStringLiteral("version")).toString()));
    server->notify(QStringLiteral("notifications/initialized"));

    const JsonRpc::Result tools = server->callAndWait(QStringLiteral("tools/list"), {}, 60000);
    if (tools.isError()) {
        std::fprintf(stderr, "mcp-tools: tools/list: %s\n", qPrintable(tools.error().text()));
        return 1;
    }
    for (const QVariant &each : tools.result().toMap().value(QStringLiteral("tools")).toList()) {
        const QVariantMap tool = each.toMap();
        const QString about
            = tool.value(QStringLiteral("description")).toString().section(QLatin1Char('\n'), 0, 0);
        std::printf("  %s: %s\n", qPrintable(tool.value(QStringLiteral("name")).toString()),
            qPrintable(about));
    }
    // The client's end closes the server's input, which ends it; one that lingers is ended when
    // the application goes.
    return 0;
}
