// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// A program that starts a server which ignores SIGTERM, writes the server's process id to the
// file named by its argument, destroys its client and ends; what it prints says how long its
// end took.
#include <jsonrpcqt/client.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QElapsedTimer clock;
    {
        QCoreApplication app(argc, argv);
        if (app.arguments().size() != 2)
            return 2;
        JsonRpc::ProcessEndpoint server;
        server.program = QStringLiteral("sh");
        server.arguments = QStringList {
            QStringLiteral("-c"),
            QStringLiteral("trap '' TERM; echo $$ > '%1'; exec sleep 60").arg(app.arguments().at(1))
        };
        auto client = std::make_unique<JsonRpc::Client>();
        if (!client->addEndpoint(QStringLiteral("server"), server))
            return 3;
        client->start();
        if (!client->waitForConnected(QStringLiteral("server"), 10000))
            return 4;
        // The pid file is written once the shell runs.
        QElapsedTimer started;
        started.start();
        while (started.elapsed() < 5000) {
            QFile file(app.arguments().at(1));
            if (file.open(QIODevice::ReadOnly) && !file.readAll().trimmed().isEmpty())
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        client.reset();
        clock.start();
    }
    std::printf("ended in %lld ms\n", static_cast<long long>(clock.elapsed()));
    return 0;
}
