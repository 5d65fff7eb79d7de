// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// Large messages: how long this thread's event loop stands still while an LSP-sized answer
// arrives (its worst gap between the ticks of a 1 ms timer), and the call's whole time, through
// the typed client and the plugin alike, against this thread's own parse of the same text; and
// a 10 MB request written.
//   jsonrpc-bench-large [rounds]

#include "benchserver.h"
#include "completion.h"
#include "routes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
// The worst gap between the ticks of a 1 ms timer while it runs: what the event loop stood
// still for.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worst = std::max(m_worst, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // In ms, up to now.
    double worst() const
    {
        return double(std::max(m_worst, m_clock.nsecsElapsed() - m_last)) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

struct Measured
{
    double totalMs;
    double stallMs;
    double freedMs; // deleting what the call left to deleteLater(), its reply
};

// Runs the call, which calls done() when it has ended, in the event loop; then deletes what it
// left to deleteLater(), as the loop's next turn would. It starts once settleMs have passed, time
// for the parser threads to let go of what the call before left them (they free a value in
// about the time it took to make): each call is measured on its own, as calls that come apart
// are.
Measured measure(
    double settleMs, const std::function<void(const std::function<void()> &done)> &call)
{
    QThread::msleep(static_cast<unsigned long>(settleMs) + 1);
    QEventLoop loop;
    bool ended = false;
    // The loop turns before the call starts, so that the meter's first tick is in.
    QCoreApplication::processEvents();
    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    call([&] {
        ended = true;
        loop.quit();
    });
    if (!ended)
        loop.exec();
    const double totalMs = double(clock.nsecsElapsed()) / 1e6;
    const double stallMs = meter.worst();
    clock.restart();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return { totalMs, stallMs, double(clock.nsecsElapsed()) / 1e6 };
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

QString tcpUrl(const BenchServer &server)
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(server.port());
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    BenchServer server(BenchServer::Lines);

    const TypedRoute typed(tcpUrl(server));
    JsonRpc::RemoteObject *object = typed.object;
    PluginRoute plugged(tcpUrl(server), 1);
    JsonRpcClientPlugin &plugin = plugged.plugin;

    // A plain Qt client beside: a socket of its own, the answer read to its newline and parsed
    // where it is read.
    QTcpSocket floor;
    floor.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    if (!floor.waitForConnected(30000))
        std::abort();
    floor.setSocketOption(QAbstractSocket::LowDelayOption, 1);

    std::printf("%d rounds; ms: the call's whole time, and the worst stall of this thread's "
                "event loop while it ran (medians)\n\n",
        rounds);
    // Either side of the size from which texts are parsed on a thread of their own, and LSP's
    // large answers.
    for (const int items : { 500, 600, 5000, 50000 }) {
        const QByteArray text = QByteArray(R"({"id":1,"jsonrpc":"2.0","result":)")
            + QByteArray::fromStdString(BenchServer::completionList(items)) + '}';
        const QVariantList params { items };
        std::vector<double> own, floorTotal;
        std::vector<Measured> viaTyped, viaStructs, viaPlugin;
        const QByteArray request = R"({"id":1,"jsonrpc":"2.0","method":"completion","params":[)"
            + QByteArray::number(items) + "]}\n";
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer clock;
            clock.start();
            const QJsonObject parsed = QJsonDocument::fromJson(text).object();
            const QVariant result = parsed.value(QLatin1String("result")).toVariant();
            own.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (result.toMap().value(QStringLiteral("items")).toList().size() != items)
                std::abort();

            const Measured viaFloor = measure(own.back(), [&](const std::function<void()> &done) {
                auto buffer = std::make_shared<QByteArray>();
                auto connection = std::make_shared<QMetaObject::Connection>();
                *connection = QObject::connect(
                    &floor, &QTcpSocket::readyRead, [&, buffer, connection, done] {
                        buffer->append(floor.readAll());
                        if (!buffer->endsWith('\n'))
                            return;
                        QObject::disconnect(*connection);
                        const QVariant read = QJsonDocument::fromJson(*buffer)
                                                  .object()
                                                  .value(QLatin1String("result"))
                                                  .toVariant();
                        if (read.toMap().isEmpty())
                            std::abort();
                        done();
                    });
                floor.write(request);
            });
            floorTotal.push_back(viaFloor.totalMs);

            viaTyped.push_back(measure(own.back(), [&](const std::function<void()> &done) {
                JsonRpc::Reply *reply = object->call(QStringLiteral("completion"), params);
                QObject::connect(reply, &JsonRpc::Reply::finished, [reply, done, items] {
                    if (reply->error()
                        || reply->result().toMap().value(QStringLiteral("items")).toList().size()
                            != items)
                        std::abort();
                    reply->deleteLater();
                    done();
                });
            }));

            const Completion::Client completion(object);
            viaStructs.push_back(measure(own.back(), [&](const std::function<void()> &done) {
                JsonRpc::TypedReply<Completion::CompletionList> *reply
                    = completion.completion(items);
                QObject::connect(reply, &JsonRpc::Reply::finished, [reply, done, items] {
                    if (reply->error() || reply->value().items.size() != items)
                        std::abort();
                    reply->deleteLater();
                    done();
                });
            }));

            viaPlugin.push_back(measure(own.back(), [&](const std::function<void()> &done) {
                auto *reply = static_cast<Response *>(
                    plugin.postCommand(QStringLiteral("e1"), QStringLiteral("completion"), params));
                QObject::connect(reply, &Response::finished, [reply, done] {
                    if (reply->answer().value(QStringLiteral("result")).toMap().isEmpty())
                        std::abort();
                    reply->deleteLater();
                    done();
                });
            }));
        }
        const double size = double(text.size()) / 1e6;
        std::printf("%5d items, %5.0f KB: this thread's parse (QJsonDocument, toVariant) %7.2f\n",
            items, size * 1000, median(own));
        std::printf("    QTcpSocket:    whole %7.2f (%.2fx the parse), read and parsed here\n",
            median(floorTotal), median(floorTotal) / median(own));
        const auto row = [&own](const char *route, const std::vector<Measured> &rounds) {
            const auto of = [&rounds](double Measured::*figure) {
                std::vector<double> values;
                for (const Measured &round : rounds)
                    values.push_back(round.*figure);
                return median(values);
            };
            const double total = of(&Measured::totalMs);
            std::printf("    %-18s whole %7.2f (%.2fx the parse), worst stall %5.1f, reply "
                        "deleted in %5.1f\n",
                route, total, total / median(own), of(&Measured::stallMs), of(&Measured::freedMs));
        };
        row("typed client:", viaTyped);
        row("generated structs:", viaStructs);
        row("plugin route:", viaPlugin);
    }

    // A request of 10 MB written, and its small answer.
    std::vector<double> requestTotal, requestStall;
    const QVariantList big { QString(10 * 1000 * 1000, QLatin1Char('x')) };
    for (int round = 0; round < rounds; ++round) {
        const Measured written = measure(0, [&](const std::function<void()> &done) {
            JsonRpc::Reply *reply = object->call(QStringLiteral("sink"), big);
            QObject::connect(reply, &JsonRpc::Reply::finished, [reply, done] {
                if (reply->error())
                    std::abort();
                reply->deleteLater();
                done();
            });
        });
        requestTotal.push_back(written.totalMs);
        requestStall.push_back(written.stallMs);
    }
    std::printf("10 MB request written, typed client: whole %7.1f, worst stall %6.1f\n",
        median(requestTotal), median(requestStall));
    return 0;
}
