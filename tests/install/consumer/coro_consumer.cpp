// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// co_await on a reply, built against the installed package with C++20 and QCoro: a call to an
// object that is not connected ends at once, and the coroutine goes on.
#include <jsonrpcqt/client.h>
#include <jsonrpcqt/coro.h>
#include <jsonrpcqt/remoteobject.h>

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {
QCoro::Task<> run(JsonRpc::Client &client, int &status)
{
    std::unique_ptr<JsonRpc::Reply> reply(
        client.call(QStringLiteral("nobody"), QStringLiteral("m")));
    const JsonRpc::Result ended = co_await reply.get();
    std::unique_ptr<JsonRpc::TypedReply<qint64>> typed(
        client.remoteObject(QStringLiteral("nobody"))->callTyped<qint64>(QStringLiteral("m")));
    const JsonRpc::TypedResult<qint64> typedEnded = co_await typed.get();
    const bool right = ended.error().reason() == JsonRpc::Error::NotConnected
        && typedEnded.error().reason() == JsonRpc::Error::NotConnected;
    std::printf("co_await: %s\n", qPrintable(ended.error().text()));
    status = right ? 0 : 1;
    QCoreApplication::quit();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    JsonRpc::Client client;
    int status = 2;
    QTimer::singleShot(0, &app, [&] { run(client, status); });
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);
    app.exec();
    return status;
}
