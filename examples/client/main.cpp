// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// Talks to examples/calculator-server.py: waits for it, calls it and waits for the answer, gets
// an error with its reason, calls it without waiting, and hears two of its ticks.
#include <jsonrpcqt/client.h>
#include <jsonrpcqt/remoteobject.h>
#include <jsonrpcqt/reply.h>

#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString url
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("tcp://127.0.0.1:4000");
    // Any JSON value as text: written inside an array, whose brackets are then dropped.
    const auto json = [](const QVariant &value) {
        const QByteArray text
            = QJsonDocument::fromVariant(QVariantList { value }).toJson(QJsonDocument::Compact);
        return text.mid(1, text.size() - 2);
    };

    JsonRpc::Client client;
    QString error;
    if (!client.addEndpoint(QStringLiteral("calculator=") + url, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    client.start();
    if (!client.waitForConnected(QStringLiteral("calculator"), 5000)) {
        std::fprintf(stderr, "no calculator at %s\n", qPrintable(url));
        return 1;
    }

    const JsonRpc::Result sum = client.callAndWait(
        QStringLiteral("calculator"), QStringLiteral("add"), QVariantList { 2, 3 });
    std::printf("add(2, 3) -> %s\n", json(sum.result()).constData());

    const JsonRpc::Result nothing
        = client.callAndWait(QStringLiteral("calculator"), QStringLiteral("divide"));
    std::printf("divide -> %s\n", qPrintable(nothing.error().text()));

    JsonRpc::RemoteObject *calculator = client.remoteObject(QStringLiteral("calculator"));
    JsonRpc::Reply *echo = calculator->call(QStringLiteral("echo"), QVariantList { "hello" });
    QObject::connect(echo, &JsonRpc::Reply::finished, [echo, &json] {
        std::printf("echo(\"hello\") -> %s\n", json(echo->result()).constData());
        echo->deleteLater();
    });

    int ticks = 0;
    QObject::connect(calculator, &JsonRpc::RemoteObject::notification,
        [&](const QString &event, const QVariant &params) {
            std::printf("%s %s\n", qPrintable(event), json(params).constData());
            if (++ticks == 2)
                app.quit();
        });
    calculator->subscribe({ QStringLiteral("tick") });
    return app.exec();
}
