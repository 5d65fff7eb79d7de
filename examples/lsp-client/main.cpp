// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// Asks clangd, run as a child process, about a C++ file, as an editor does: initialize, the
// file opened, its diagnostics, hover over a name, shutdown and exit, each step awaited with
// co_await. Without a file it asks about one of its own, with an error in it.
//   lsp-client [FILE.cpp]
#include <jsonrpcqt/client.h>
#include <jsonrpcqt/coro.h>
#include <jsonrpcqt/remoteobject.h>

#include <QCoroSignal>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {
QCoro::Task<JsonRpc::Result> call(
    JsonRpc::RemoteObject *object, const QString &method, const QVariant &params = {})
{
    std::unique_ptr<JsonRpc::Reply> reply(object->call(method, params));
    co_return co_await reply.get();
}

// Prints the file's diagnostics from the notification; false for another notification.
bool printDiagnostics(const QString &uri, const QString &method, const QVariant &params)
{
    if (method != QLatin1String("textDocument/publishDiagnostics")
        || params.toMap().value(QStringLiteral("uri")).toString() != uri)
        return false;
    const QVariantList diagnostics = params.toMap().value(QStringLiteral("diagnostics")).toList();
    std::printf("diagnostics: %d\n", int(diagnostics.size()));
    for (const QVariant &each : diagnostics) {
        const QVariantMap diagnostic = each.toMap();
        const int line = diagnostic.value(QStringLiteral("range"))
                             .toMap()
                             .value(QStringLiteral("start"))
                             .toMap()
                             .value(QStringLiteral("line"))
                             .toInt();
        std::printf("  line %d: %s\n", line + 1,
            qPrintable(diagnostic.value(QStringLiteral("message")).toString()));
    }
    return true;
}

void printHover(const JsonRpc::Result &hover)
{
    const QString shown = hover.result()
                              .toMap()
                              .value(QStringLiteral("contents"))
                              .toMap()
                              .value(QStringLiteral("value"))
                              .toString();
    std::printf("hover: %s\n",
        qPrintable(
            hover.isError() ? hover.error().text() : shown.section(QLatin1Char('\n'), 0, 0)));
}

QCoro::Task<int> ask(JsonRpc::RemoteObject *clangd, const QString &path, const QString &text)
{
    const QString uri = QUrl::fromLocalFile(path).toString();
    // The arguments are made apart from the co_await: GCC 12 cannot have QStringLiteral in
    // the expression it suspends in.
    const QVariantMap initialize { { QStringLiteral("processId"),
                                       QCoreApplication::applicationPid() },
        { QStringLiteral("rootUri"),
            QUrl::fromLocalFile(QFileInfo(path).absolutePath()).toString() },
        { QStringLiteral("capabilities"), QVariantMap() } };
    const QString initializeMethod = QStringLiteral("initialize");
    const JsonRpc::Result hello = co_await call(clangd, initializeMethod, initialize);
    if (hello.isError()) {
        std::fprintf(stderr, "lsp-client: initialize: %s\n", qPrintable(hello.error().text()));
        co_return 1;
    }
    const QVariantMap info = hello.result().toMap().value(QStringLiteral("serverInfo")).toMap();
    std::printf("%s %s\n", qPrintable(info.value(QStringLiteral("name")).toString()),
        qPrintable(info.value(QStringLiteral("version")).toString()));
    clangd->notify(QStringLiteral("initialized"), QVariantMap());
    clangd->notify(QStringLiteral("textDocument/didOpen"),
        QVariantMap { { QStringLiteral("textDocument"),
            QVariantMap { { QStringLiteral("uri"), uri },
                { QStringLiteral("languageId"), QStringLiteral("cpp") },
                { QStringLiteral("version"), 1 }, { QStringLiteral("text"), text } } } });

    // Its diagnostics come as a notification, when clangd has read the file.
    for (;;) {
        const auto heard = co_await qCoro(
            clangd, &JsonRpc::RemoteObject::notification, std::chrono::seconds(30));
        if (!heard) {
            std::fprintf(stderr, "lsp-client: no diagnostics within 30 s\n");
            co_return 1;
        }
        if (printDiagnostics(uri, std::get<0>(*heard), std::get<1>(*heard)))
            break;
    }

    // Hover over the name called last on the last line.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString last = lines.isEmpty() ? QString() : lines.last();
    int at = int(qMax(last.lastIndexOf(QLatin1Char('(')), 0));
    while (at > 0 && (last.at(at - 1).isLetterOrNumber() || last.at(at - 1) == QLatin1Char('_')))
        --at;
    const QVariantMap position { { QStringLiteral("textDocument"),
                                     QVariantMap { { QStringLiteral("uri"), uri } } },
        { QStringLiteral("position"),
            QVariantMap { { QStringLiteral("line"), int(lines.size()) - 1 },
                { QStringLiteral("character"), at } } } };
    const QString hoverMethod = QStringLiteral("textDocument/hover");
    const JsonRpc::Result hover = co_await call(clangd, hoverMethod, position);
    printHover(hover);

    const QString shutdownMethod = QStringLiteral("shutdown");
    const JsonRpc::Result shutdown = co_await call(clangd, shutdownMethod);
    clangd->notify(QStringLiteral("exit"));
    co_return shutdown.isError() ? 1 : 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QString path = app.arguments().value(1);
    QString text;
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("broken.cpp"));
        text = QStringLiteral("int twice(int x) { return 2 * x; }\n"
                              "int main() { return twice(undefined_name); }\n");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            return 2;
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(
                stderr, "lsp-client: %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
            return 2;
        }
        text = QString::fromUtf8(file.readAll());
    }

    // clangd as editors run it: Content-Length framing, told of cancelled requests, in the
    // file's folder, and not started again once told to exit.
    JsonRpc::ProcessEndpoint clangd;
    clangd.program = QStringLiteral("clangd");
    clangd.arguments = QStringList { QStringLiteral("--log=error") };
    clangd.workingDirectory = QFileInfo(path).absolutePath();
    clangd.framing = JsonRpc::ProcessEndpoint::ContentLengthFraming;
    clangd.cancel = JsonRpc::ProcessEndpoint::LspCancel;
    JsonRpc::Client client;
    QString error;
    if (!client.addEndpoint(QStringLiteral("clangd"), clangd, &error)) {
        std::fprintf(stderr, "lsp-client: %s\n", qPrintable(error));
        return 2;
    }
    client.start();

    int status = 1;
    QTimer::singleShot(0, &app, [&] {
        // A call made while clangd starts waits for it.
        [](JsonRpc::Client &client, const QString &path, const QString &text,
            int &status) -> QCoro::Task<> {
            status = co_await ask(client.remoteObject(QStringLiteral("clangd")), path, text);
            QCoreApplication::quit();
        }(client, path, text, status);
    });
    QTimer::singleShot(60000, &app, [] {
        std::fprintf(stderr, "lsp-client: no end within 60 s\n");
        QCoreApplication::exit(1);
    });
    app.exec();
    return status;
}
