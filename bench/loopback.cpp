// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// Calls over a real link: the plugin through the network far side against a fast local server,
// beside a bare blocking-socket client (the floor), the fastest event-loop Qt client of each
// kind of link (the Qt floor), the same calls from a script, and the clients users would pick
// instead, all against the same servers, interleaved over rounds, medians with their spread.
//   jsonrpc-bench-loopback [rounds [pattern of the names]]

#include "benchserver.h"
#include "benchwsserver.h"
#include "curlfloor.h"
#include "httptransport_p.h"
#include "qtfloor.h"
#include "routes.h"
#include "scriptroute.h"

#include <jsonrpcclientplugin.h>

#include <hostcommands/hostcommands.h>
#include <jsonrpcnet/networkpeer.h>
#include <jsonrpcqt/client.h>
#include <jsonrpcqt/remoteobject.h>
#include <jsonrpcqt/typedreply.h>
#ifdef JSONRPC_BENCH_CORO
#include <jsonrpcqt/coro.h>
#endif

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#ifdef JSONRPC_BENCH_HTTP_PEER
#include "peerhttpcall.h"
#endif

namespace {
// The server does not add: a method that is neither "hold", "echo" nor "completion" gets the
// constant 3, which happens to be the sum of these params, so the result can be checked.
const QVariantList Params { 1, 2 };
const QString Add = QStringLiteral("add");

// Deletes at once what deleteLater() has queued, for all objects of this thread, rather than
// leaving it to a later turn of the event loop. Called inside the runs, it makes the deletion part
// of the time measured for a call.
void releaseReplies()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The floor: blocking sockets, the plugin's request bytes, the answers read up to their newline.
class BlockingClient
{
public:
    // The connection is made once and kept for the client's life, so no sample has the cost of
    // connecting in it.
    explicit BlockingClient(quint16 port)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            std::abort();
        // Without it the kernel may hold a small request back until the one before is
        // acknowledged, and the floor would measure that delay.
        const int one = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~BlockingClient() { close(m_fd); }

    // That many calls, window of them written before their answers are read.
    void run(int calls, int window)
    {
        QByteArray requests;
        // Whole windows only, so calls should be a multiple of window: 20000 calls at a window of
        // 1000 are 20 turns, while 1500 would send 2000 and spoil the figure per call.
        for (int done = 0; done < calls; done += window) {
            requests.clear();
            for (int i = 0; i < window; ++i)
                requests += R"({"id":)" + QByteArray::number(m_id++)
                    + R"(,"jsonrpc":"2.0","method":"add","params":[1,2]})" + '\n';
            // write() may take only part of the bytes, so it is repeated until the whole window is
            // out; only then are answers read.
            for (qsizetype sent = 0; sent < requests.size();) {
                const ssize_t wrote
                    = write(m_fd, requests.constData() + sent, requests.size() - sent);
                if (wrote <= 0)
                    std::abort();
                sent += wrote;
            }
            for (int answers = 0; answers < window;) {
                const ssize_t got = read(m_fd, m_buffer, sizeof m_buffer);
                if (got <= 0)
                    std::abort();
                // Answers are counted by their newlines and not parsed. A read may end in the
                // middle of one; its newline is then counted with the next read. As each request
                // gets one line back, exactly window newlines end the loop, and none is left for
                // the next window.
                answers += int(std::count(m_buffer, m_buffer + got, '\n'));
            }
        }
    }

private:
    int m_fd = -1;
    // Goes on counting from one run to the next, so an id is not used twice on the connection.
    qint64 m_id = 0;
    char m_buffer[65536];
};

// The plugin's calls.
struct Client : PluginRoute
{
    using PluginRoute::PluginRoute;

    void send(int calls, const QString &method = Add, const QVariant &params = Params)
    {
        for (int i = 0; i < calls; ++i) {
            // A result that is not valid ends the program: a call that fails early would otherwise
            // pass for a fast one.
            if (!plugin.sendCommand(target, method, params).isValid())
                std::abort();
            // True for i = 255, 511 and so on, so finished replies pile up to 256 at most. Of 2000
            // calls, 1792 are released here in seven goes and the last 208 after the loop.
            if ((i & 255) == 255)
                releaseReplies();
        }
        releaseReplies();
    }

    // Windows of postCommand, each waited for in the event loop.
    void post(int calls, int window)
    {
        for (int done = 0; done < calls; done += window) {
            int finished = 0;
            QEventLoop loop;
            for (int i = 0; i < window; ++i) {
                QObject *reply = plugin.postCommand(target, Add, Params);
                // The loop is the context of the connection, so the connection goes when the loop
                // does, and the lambda cannot run later with references to locals that are gone.
                QObject::connect(static_cast<Response *>(reply), &Response::finished, &loop,
                    [&finished, &loop, window] {
                        if (++finished == window)
                            loop.quit();
                    });
            }
            // Answers may have come in while the window was still being posted. A quit() before
            // exec() is not remembered, so entering the loop with all of them in would wait for
            // ever.
            if (finished < window)
                loop.exec();
            // Once per window, so at most a window's replies are held, and their deletion is
            // inside the sample.
            releaseReplies();
        }
    }

    // That many in flight at a time, the next sent as each answer comes.
    void slide(int calls, int inFlight)
    {
        // Unlike post(), which lets the line run empty at the end of each window, this keeps the
        // number in flight level: the first loop posts inFlight calls, then each answer posts one
        // more until posted reaches calls. The last answers only count, and the one that makes
        // finished equal to calls ends the loop.
        int posted = 0;
        int finished = 0;
        QEventLoop loop;
        // A std::function, because the lambda has to call itself by name from the handler of each
        // answer. It and the counters are captured by reference and outlive the loop's run.
        std::function<void()> next = [&] {
            ++posted;
            QObject *reply = plugin.postCommand(target, Add, Params);
            QObject::connect(static_cast<Response *>(reply), &Response::finished, &loop, [&] {
                if (++finished == calls)
                    loop.quit();
                else if (posted < calls)
                    next();
            });
        };
        for (int i = 0; i < inFlight && i < calls; ++i)
            next();
        loop.exec();
        releaseReplies();
    }
};

// The typed client over the same far side: calls as an application makes them, each reply
// released with deleteLater() from its finished(); plain replies, or typed ones as generated
// clients make them.
struct TypedClient : TypedRoute
{
    using TypedRoute::TypedRoute;

    // One call at a time, each waited for in a nested event loop, as sendCommand() waits.
    void send(int calls)
    {
        for (int i = 0; i < calls; ++i) {
            // Compared with the server's constant 3, so that an answer that was lost or read
            // wrongly does not count as a call.
            if (object->callTypedAndWait<qint64>(Add, Params).value() != 3)
                std::abort();
        }
    }

    // call makes one request and returns its reply. Plain and typed replies go through the same
    // loop this way, as both can be held as a JsonRpc::Reply pointer, so the difference between
    // their figures is the replies' own.
    template <typename Call> void post(int calls, int window, const Call &call)
    {
        for (int done = 0; done < calls; done += window) {
            int finished = 0;
            QEventLoop loop;
            for (int i = 0; i < window; ++i) {
                JsonRpc::Reply *reply = call();
                QObject::connect(
                    reply, &JsonRpc::Reply::finished, &loop, [reply, &finished, &loop, window] {
                        if (reply->error())
                            std::abort();
                        // Not a plain delete, since the reply is still emitting the signal that
                        // led here. The releaseReplies() after the window carries it out.
                        reply->deleteLater();
                        if (++finished == window)
                            loop.quit();
                    });
            }
            // exec() would not return if the whole window had already finished while it was
            // posted.
            if (finished < window)
                loop.exec();
            releaseReplies();
        }
    }

    // The same typed calls waited for through their futures: a continuation each on Qt 6, a
    // QFutureWatcher on Qt 5.15, which has no continuations.
    void postFutures(int calls, int window)
    {
        for (int done = 0; done < calls; done += window) {
            int finished = 0;
            QEventLoop loop;
            for (int i = 0; i < window; ++i) {
                JsonRpc::TypedReply<qint64> *reply = object->callTyped<qint64>(Add, Params);
                // One handler for both Qt versions, so that only the way of waiting differs. The
                // locals it refers to stay alive, since the window is not left before all its
                // calls have ended.
                const auto ended = [reply, &finished, &loop, window](
                                       const JsonRpc::TypedResult<qint64> &outcome) {
                    if (outcome.isError())
                        std::abort();
                    reply->deleteLater();
                    if (++finished == window)
                        loop.quit();
                };
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
                // The loop as context has the continuation run in this thread, where finished and
                // the loop may be touched without a lock.
                reply->future().then(&loop, ended);
#else
                // A child of the reply, so it is deleted along with it. The signal is connected
                // before setFuture(), so that a future which ends in between, or has already
                // ended, is still noticed.
                auto *watcher = new QFutureWatcher<JsonRpc::TypedResult<qint64>>(reply);
                QObject::connect(watcher, &QFutureWatcherBase::finished, &loop,
                    [watcher, ended] { ended(watcher->result()); });
                watcher->setFuture(reply->future());
#endif
            }
            if (finished < window)
                loop.exec();
            releaseReplies();
        }
    }

    // What postFutures() has of Qt's futures alone, without calls: a future each, ended as a
    // reply ends it, and waited for as there.
    static void futuresAlone(int count, int window)
    {
        for (int done = 0; done < count; done += window) {
            int finished = 0;
            QEventLoop loop;
            // Holds the window's futures until all have been waited for, as the pending replies do
            // in postFutures().
            std::vector<QFutureInterface<JsonRpc::TypedResult<qint64>>> promises(window);
            for (int i = 0; i < window; ++i) {
                QFutureInterface<JsonRpc::TypedResult<qint64>> &promise = promises[i];
                promise.reportStarted();
                const auto ended
                    = [&finished, &loop, window](const JsonRpc::TypedResult<qint64> &outcome) {
                          if (outcome.isError())
                              std::abort();
                          if (++finished == window)
                              loop.quit();
                      };
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
                promise.future().then(&loop, ended);
#else
                // There is no reply to own the watcher here, so the loop does, and it goes at the
                // end of the window.
                auto *watcher = new QFutureWatcher<JsonRpc::TypedResult<qint64>>(&loop);
                QObject::connect(watcher, &QFutureWatcherBase::finished, &loop,
                    [watcher, ended] { ended(watcher->result()); });
                watcher->setFuture(promise.future());
#endif
            }
            // Ended only after all the waiters are attached, as answers that come in after a
            // window was posted would be. The result is reported before the finish, since the
            // waiters read it as soon as the future has ended.
            for (auto &promise : promises) {
                promise.reportResult(JsonRpc::TypedResult<qint64>(5, {}));
                promise.reportFinished();
            }
            if (finished < window)
                loop.exec();
        }
    }

#ifdef JSONRPC_BENCH_CORO
    // The same typed calls, each awaited by a coroutine of its own.
    void postCoroutines(int calls, int window)
    {
        for (int done = 0; done < calls; done += window) {
            int finished = 0;
            QEventLoop loop;
            // What the coroutine needs goes in as parameters, which are copied into its own frame
            // and live as long as it does. Captures would stay in the lambda object instead.
            const auto one = [](JsonRpc::TypedReply<qint64> *reply, int *finished, QEventLoop *loop,
                                 int window) -> QCoro::Task<> {
                const JsonRpc::TypedResult<qint64> outcome = co_await reply;
                if (outcome.isError())
                    std::abort();
                reply->deleteLater();
                if (++*finished == window)
                    loop->quit();
            };
            // The tasks returned are dropped. A QCoro task starts at once and runs on without its
            // handle, so the counter alone tells when they have all ended.
            for (int i = 0; i < window; ++i)
                one(object->callTyped<qint64>(Add, Params), &finished, &loop, window);
            if (finished < window)
                loop.exec();
            releaseReplies();
        }
    }
#endif
};

// One line of the table: how to run a sample, and what the rounds have gathered so far. The rounds
// add to samples each time, but to serverShares only if there is a serverCpu, and to ownCpu only
// if the work ran on this thread, so these two may stay empty.
struct Case
{
    QString name;
    // Runs that many calls; returns the ns per call when it times itself (a program of its
    // own), else 0 for the wall clock around it.
    std::function<double(int)> run;
    int calls = 0; // a sample's
    std::function<double()> serverCpu; // seconds, or null
    std::vector<double> samples; // ns per call
    // Parts of 1: the server thread's CPU time over the sample's whole time. Near 1 the server is
    // the limit, and the client's figure says little.
    std::vector<double> serverShares;
    std::vector<double> ownCpu; // this thread's CPU time, ns per call

    double median() const { return at(samples, 0.5); }
    // The value at a place in sorted order, from 0 for the least to 1 for the greatest, rounded to
    // the nearest sample. Of 7 values, 0.5 gives 0.5 * 6 + 0.5 = 3.5, so index 3, the middle one;
    // of 6 it gives index 3, the upper of the two in the middle. It takes a copy, as it sorts, and
    // returns 0 when there are none.
    static double at(std::vector<double> values, double where)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        return values[std::size_t(where * double(values.size() - 1) + 0.5)];
    }
};

// Counts only the calling thread while it runs: neither its waits nor the servers' threads are in
// it.
double threadCpuSeconds()
{
    timespec used {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

// Bytes in blocks handed out by glibc's malloc. Only differences between two readings are used, so
// that what was allocated before drops out.
std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // atoi() gives 0 for text that is no number, which max() turns into one round.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const QString filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // A regular expression, so that cases to compare run interleaved in one go.
    const QRegularExpression pattern(filter);
    // The pattern may match anywhere in a name; without one every case runs.
    auto wanted = [&](const QString &name) { return filter.isEmpty() || name.contains(pattern); };

    // Declared ahead of the clients below, so that they are destroyed after them. Each has a
    // thread of its own, which is why the server's CPU time can be told apart from this thread's.
    BenchServer lines(BenchServer::Lines);
    BenchServer unixLines(BenchServer::UnixLines);
    BenchServer http(BenchServer::Http);
    BenchWebSocketServer ws;
    const auto linesCpu = [&] { return lines.cpuSeconds(); };
    const auto unixCpu = [&] { return unixLines.cpuSeconds(); };
    const auto httpCpu = [&] { return http.cpuSeconds(); };
    const auto wsCpu = [&] { return ws.cpuSeconds(); };
    const QString tcpUrl = QStringLiteral("tcp://127.0.0.1:%1").arg(lines.port());
    const QString unixPath = QString::fromStdString(unixLines.path());
    const QString wsUrl = QStringLiteral("ws://127.0.0.1:%1/").arg(ws.port());
    const QString httpUrl = QStringLiteral("http://127.0.0.1:%1/").arg(http.port());

    std::vector<Case> cases;
    // Keeps a case only if its name is wanted. It does not make the client, so the code below asks
    // wanted() first where a connection would be opened for nothing. A run that returns 0.0 is
    // timed from outside.
    auto add = [&](const QString &name, int calls, std::function<double()> cpu,
                   std::function<double(int)> run) {
        if (wanted(name))
            cases.push_back({ name, std::move(run), calls, std::move(cpu), {}, {}, {} });
    };

    BlockingClient floorClient(lines.port());
    add("floor: blocking, one at a time", 2000, linesCpu, [&](int n) {
        floorClient.run(n, 1);
        return 0.0;
    });
    add("floor: blocking, pipelined 1000", 20000, linesCpu, [&](int n) {
        floorClient.run(n, 1000);
        return 0.0;
    });

    // The cases keep raw pointers to the clients. Each client is allocated by itself, so these
    // stay good while the vector grows.
    std::vector<std::unique_ptr<Client>> clients;
    auto client = [&](const QString &url, int endpoints) {
        clients.push_back(std::make_unique<Client>(url, endpoints));
        return clients.back().get();
    };
    std::vector<std::unique_ptr<QtFloor>> floors;
    // What ties one kind of link together: the URL the plugin takes and the address the Qt floor
    // takes lead to the same server, and cpu reads that server's clock.
    struct Transport
    {
        const char *name;
        QString url;
        QtFloor::Kind kind;
        QString address; // the Qt floor's
        std::function<double()> cpu;
    };
    for (const Transport &transport :
        { Transport { "tcp", tcpUrl, QtFloor::Tcp, QString::number(lines.port()), linesCpu },
            Transport {
                "unix", QStringLiteral("unix:") + unixPath, QtFloor::Local, unixPath, unixCpu },
            Transport { "ws", wsUrl, QtFloor::WebSocket, QString::number(ws.port()), wsCpu },
            Transport { "http", httpUrl, QtFloor::Http, QString::number(http.port()), httpCpu } }) {
        const QString floorSend = QStringLiteral("Qt floor: one at a time, %1").arg(transport.name);
        const QString floorPost
            = QStringLiteral("Qt floor: pipelined 1000, %1").arg(transport.name);
        const bool pipelines = transport.kind != QtFloor::Http; // one request at a time
        // The floor is made if either of its cases is wanted; add() then drops the one that is
        // not. The connection is shared by both cases, which do not overlap, as cases run one
        // after the other.
        if (wanted(floorSend) || (pipelines && wanted(floorPost))) {
            floors.push_back(std::make_unique<QtFloor>(transport.kind, transport.address));
            QtFloor *f = floors.back().get();
            add(floorSend, 2000, transport.cpu, [f](int n) {
                f->send(n);
                return 0.0;
            });
            if (pipelines) {
                add(floorPost, 20000, transport.cpu, [f](int n) {
                    f->post(n, 1000);
                    return 0.0;
                });
            }
        }
        const QString send = QStringLiteral("us: sendCommand, %1").arg(transport.name);
        const QString post
            = QStringLiteral("us: postCommand pipelined 1000, %1").arg(transport.name);
        if (!wanted(send) && !wanted(post))
            continue;
        Client *c = client(transport.url, 1);
        add(send, 2000, transport.cpu, [c](int n) {
            c->send(n);
            return 0.0;
        });
        add(post, 20000, transport.cpu, [c](int n) {
            c->post(n, 1000);
            return 0.0;
        });
    }

    // HTTP with calls in flight together, twice as many as the far side's connections, against
    // libcurl's multi interface on its own loop with as many connections.
    constexpr int HttpInFlight = 2 * HttpTransport::MaxConnections;
    // Both names carry the number in flight, so they are kept in variables and used again for the
    // ratio at the end.
    const QString curlName = QStringLiteral("curl multi: %1 in flight, http").arg(HttpInFlight);
    const QString ourHttpName
        = QStringLiteral("us: postCommand %1 in flight, http").arg(HttpInFlight);
    std::unique_ptr<CurlFloor> curlFloor;
    if (wanted(curlName)) {
        curlFloor
            = std::make_unique<CurlFloor>(httpUrl.toStdString(), HttpTransport::MaxConnections);
        CurlFloor *f = curlFloor.get();
        add(curlName, 2000, httpCpu, [f](int n) {
            // Stops on a failed call, as the other clients do, since its time would mean nothing.
            if (!f->run(n, HttpInFlight))
                std::abort();
            return 0.0;
        });
    }
    if (wanted(ourHttpName)) {
        Client *c = client(httpUrl, 1);
        add(ourHttpName, 2000, httpCpu, [c](int n) {
            // slide() rather than post(), so that the connections are kept busy without a pause
            // between windows, matching the curl client, which sends a handle again once its
            // answer is parsed.
            c->slide(n, HttpInFlight);
            return 0.0;
        });
    }

    // The pipelined window swept over tcp (1000 is above, with the other links).
    for (const int window : { 10, 100, 5000 }) {
        // Both sides of a window run whenever one of them is wanted by name, and each has a
        // connection of its own. The 20000 calls divide evenly by all three windows, into 2000,
        // 200 and 4 turns.
        const QString floorName = QStringLiteral("Qt floor: pipelined %1, tcp").arg(window);
        const QString ourName = QStringLiteral("us: postCommand pipelined %1, tcp").arg(window);
        if (!wanted(floorName) && !wanted(ourName))
            continue;
        floors.push_back(std::make_unique<QtFloor>(QtFloor::Tcp, QString::number(lines.port())));
        QtFloor *f = floors.back().get();
        add(floorName, 20000, linesCpu, [f, window](int n) {
            f->post(n, window);
            return 0.0;
        });
        Client *c = client(tcpUrl, 1);
        add(ourName, 20000, linesCpu, [c, window](int n) {
            c->post(n, window);
            return 0.0;
        });
    }

    // Large messages: the params echoed, one call at a time, beside the Qt floor's.
    struct Payload
    {
        const char *name;
        int calls;
        QVariantList params;
    };
    const auto numbers = [] {
        // The numbers run from 100000 to 249999, so all have six digits: 150000 * 7 bytes make
        // about 1.05 MB of text, spread over many small values where the string is a single one.
        QVariantList list;
        for (int i = 0; list.size() < 150000; ++i)
            list.append(100000 + i); // 7 bytes each, with the comma
        return list;
    };
    // The calls fall as the payload grows, from 2000 to 20, to keep the samples' length in bounds.
    // The QVariant around numbers() makes the list a single param, a list within the list of
    // params; without it the braces could take the numbers as the params themselves.
    for (const Payload &payload :
        { Payload { "100 B string", 2000, { QString(100, QLatin1Char('x')) } },
            Payload { "10 KB string", 1000, { QString(10000, QLatin1Char('x')) } },
            Payload { "1 MB string", 40, { QString(1000000, QLatin1Char('x')) } },
            Payload { "1 MB of numbers", 20, { QVariant(numbers()) } } }) {
        const QString floorName = QStringLiteral("Qt floor: echo %1, tcp").arg(payload.name);
        const QString ourName = QStringLiteral("us: sendCommand echo %1, tcp").arg(payload.name);
        if (!wanted(floorName) && !wanted(ourName))
            continue;
        floors.push_back(std::make_unique<QtFloor>(QtFloor::Tcp, QString::number(lines.port())));
        QtFloor *f = floors.back().get();
        // Set before the first run, so that the floor asks for the same echo as the plugin.
        f->method = QStringLiteral("echo");
        f->params = QJsonArray::fromVariantList(payload.params);
        add(floorName, payload.calls, linesCpu, [f](int n) {
            f->send(n);
            return 0.0;
        });
        Client *c = client(tcpUrl, 1);
        // The params are copied into the lambda, since payload is gone by the time the case runs.
        add(ourName, payload.calls, linesCpu, [c, params = payload.params](int n) {
            c->send(n, QStringLiteral("echo"), params);
            return 0.0;
        });
    }

    // What the plugin must do beyond the Qt floor and the floor cannot skip: a reply object
    // released with deleteLater() for every answer.
    if (wanted("Qt floor + deleteLater")) {
        floors.push_back(std::make_unique<QtFloor>(QtFloor::Tcp, QString::number(lines.port())));
        QtFloor *f = floors.back().get();
        f->releaseLater = true;
        add("Qt floor + deleteLater: one at a time, tcp", 2000, linesCpu, [f](int n) {
            f->send(n);
            // Within the run, so that deleting the objects is part of the floor's time here, as it
            // is of the plugin's.
            releaseReplies();
            return 0.0;
        });
        add("Qt floor + deleteLater: pipelined 1000, tcp", 20000, linesCpu, [f](int n) {
            f->post(n, 1000);
            releaseReplies();
            return 0.0;
        });
    }

    // The typed client's calls, plain and typed.
    std::unique_ptr<TypedClient> typed;
    // The cases below share one client, made only if one of them is wanted. A new case has to be
    // named here too, or a pattern that matches it alone would find no client to run it.
    if (wanted("typed client: one at a time, tcp")
        || wanted("typed client: call pipelined 1000, tcp")
        || wanted("typed client: callTyped<qint64> pipelined 1000, tcp")
        || wanted("typed client: future() pipelined 1000, tcp")
        || wanted("QFuture alone: 1000 ended and waited for")
        || wanted("typed client: co_await pipelined 1000, tcp")) {
        typed = std::make_unique<TypedClient>(tcpUrl);
        TypedClient *t = typed.get();
        add("typed client: one at a time, tcp", 2000, linesCpu, [t](int n) {
            t->send(n);
            return 0.0;
        });
        add("typed client: call pipelined 1000, tcp", 20000, linesCpu, [t](int n) {
            // The outer lambda is the case, the inner one makes a single call for post().
            t->post(n, 1000, [t] { return t->object->call(Add, Params); });
            return 0.0;
        });
        add("typed client: callTyped<qint64> pipelined 1000, tcp", 20000, linesCpu, [t](int n) {
            t->post(n, 1000, [t] { return t->object->callTyped<qint64>(Add, Params); });
            return 0.0;
        });
        add("typed client: future() pipelined 1000, tcp", 20000, linesCpu, [t](int n) {
            t->postFutures(n, 1000);
            return 0.0;
        });
        // No server takes part, so there is no clock to read and no share is recorded. The figure
        // is the part of future()'s cost that is Qt's own, for the ratio at the end.
        add("QFuture alone: 1000 ended and waited for", 20000, {}, [](int n) {
            TypedClient::futuresAlone(n, 1000);
            return 0.0;
        });
#ifdef JSONRPC_BENCH_CORO
        add("typed client: co_await pipelined 1000, tcp", 20000, linesCpu, [t](int n) {
            t->postCoroutines(n, 1000);
            return 0.0;
        });
#endif
    }

    // The same calls from a script.
    std::unique_ptr<ScriptRoute> script;
    if (wanted("script: sendCommand, tcp") || wanted("script: postCommand pipelined 1000, tcp")
        || wanted("script: pipelined 1000, each result read by a function of its own")
        || wanted("script: pipelined 1000, each result read by one shared function")) {
        Client *c = client(tcpUrl, 1);
        // The script works on the plugin and target of a C++ client, so what it costs beyond the
        // C++ cases is the script's side of the call.
        script = std::make_unique<ScriptRoute>(&c->plugin, c->target);
        add("script: sendCommand, tcp", 2000, linesCpu, [&script](int n) {
            script->send(n);
            releaseReplies();
            return 0.0;
        });
        add("script: postCommand pipelined 1000, tcp", 20000, linesCpu, [&script](int n) {
            script->post(n, 1000);
            return 0.0;
        });
        add("script: pipelined 1000, each result read by a function of its own", 20000, linesCpu,
            [&script](int n) {
                script->post(n, 1000, ScriptRoute::OwnFunction);
                return 0.0;
            });
        add("script: pipelined 1000, each result read by one shared function", 20000, linesCpu,
            [&script](int n) {
                script->post(n, 1000, ScriptRoute::SharedFunction);
                return 0.0;
            });
        // The two engine cases send nothing: they give the cost of the script engine alone,
        // against which the script's extra per call is set below.
        add("script engine alone: one call", 20000, {}, [&script](int n) {
            script->callAlone(n);
            return 0.0;
        });
        add("script engine alone: 1000 objects handed out", 20000, {}, [&script](int n) {
            script->engineAlone(n, 1000);
            return 0.0;
        });
    }

#ifdef JSONRPC_BENCH_HTTP_PEER
    PeerHttpCall peerHttp(httpUrl.toStdString());
    add("libjson-rpc-cpp HttpClient, one at a time", 500, httpCpu, [&](int n) {
        peerHttp.run(n);
        return 0.0;
    });
#endif

    // The Node client measures itself; it needs the npm packages the tests install.
    const QString nodeModules = QStringLiteral(JSONRPC_BENCH_NODE_MODULES);
    const QString node = QStringLiteral(JSONRPC_BENCH_NODE);
    // Without Node or the package the cases are left out, their figures come out as 0, and ratio()
    // leaves out the lines that need them.
    if (!node.isEmpty() && QFileInfo::exists(nodeModules + QStringLiteral("/json-rpc-2.0"))) {
        for (int which = 0; which < 2; ++which) {
            const int window = which == 0 ? 1 : 1000;
            const QString name = which == 0 ? QStringLiteral("node json-rpc-2.0: sequential")
                                            : QStringLiteral("node json-rpc-2.0: window 1000");
            // window is captured by value, as it ends with this turn of the loop; the rest lives
            // as long as main().
            add(name, which == 0 ? 5000 : 50000, linesCpu, [&, window](int n) {
                QProcess process;
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(QStringLiteral("NODE_PATH"), nodeModules);
                process.setProcessEnvironment(environment);
                // The arguments are the client's script, the port, the number of calls and the
                // window, in this order.
                process.start(node,
                    { QStringLiteral(JSONRPC_BENCH_NODE_CLIENT), QString::number(lines.port()),
                        QString::number(n), QString::number(window) });
                process.waitForFinished(120000);
                // The program prints its own ns per call, which is used in place of the time
                // around it: that would have the start of a whole process in it.
                return process.readAllStandardOutput().trimmed().toDouble();
            });
        }
    }

    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < cases.size(); ++k) {
            // The start moves on by 3 cases each round: with 20 cases, round 0 begins at case 0,
            // round 1 at 3, round 2 at 6. All still run once a round, but not at the same moment
            // of each, so that a slow spell of the machine is not laid on the same case.
            Case &c = cases[(k + std::size_t(round) * 3) % cases.size()];
            const double cpuBefore = c.serverCpu ? c.serverCpu() : 0;
            const double ownBefore = threadCpuSeconds();
            QElapsedTimer timer;
            timer.start();
            const double own = c.run(c.calls);
            // A figure above 0 is the run's own measurement; 0 asks for the wall clock.
            const double perCall = own > 0 ? own : double(timer.nsecsElapsed()) / c.calls;
            c.samples.push_back(perCall);
            // CPU seconds as ns over the sample's length in ns. If the server used 0.02 s during
            // 2000 calls of 40000 ns, that is 2e7 / 8e7 = 0.25, printed as 25%.
            if (c.serverCpu)
                c.serverShares.push_back((c.serverCpu() - cpuBefore) * 1e9 / (perCall * c.calls));
            // A case that times itself works in another process, so this thread's CPU time says
            // nothing about it.
            if (own == 0)
                c.ownCpu.push_back((threadCpuSeconds() - ownBefore) * 1e9 / c.calls);
        }
    }

    std::printf("%d rounds on %d cores, %s dispatcher; ns per call: median (min to max), "
                "the server's share of the time, this thread's CPU time per call\n\n",
        rounds, QThread::idealThreadCount(),
        qEnvironmentVariableIsSet("QT_NO_GLIB") ? "Qt's own" : "the default (GLib)");
    // In the order in which the cases were added, whatever order the rounds took. Places 0 and 1
    // are the least and the greatest sample; a case without a server or CPU figure shows 0 there.
    for (const Case &c : cases) {
        std::printf("%-46s %8.0f (%6.0f to %6.0f)  %3.0f%%  %6.0f\n", qPrintable(c.name),
            c.median(), Case::at(c.samples, 0), Case::at(c.samples, 1),
            100 * Case::at(c.serverShares, 0.5), Case::at(c.ownCpu, 0.5));
    }

    // Scale: every turn of Qt's event loop polls every socket, so the thousand connections
    // live only while their own figure is taken, and the figures alone are taken without them.
    // Ours has a thousand endpoints, the Qt floor a thousand idle sockets beside its own.
    struct Crowd
    {
        // Times per call for the same work, first without the thousand connections and then with
        // them. With medians of 40000 and 60000 ns the slowdown is 1.5.
        std::vector<double> alone, crowded;
        double slowdown() const { return Case::at(crowded, 0.5) / Case::at(alone, 0.5); }
    } ours, qtFloors;
    if (wanted(QStringLiteral("1000 connections"))) {
        // The divisor is the number of calls that each use below makes, 2000; the two have to
        // change together.
        auto perCall = [](const std::function<void()> &run) {
            QElapsedTimer timer;
            timer.start();
            run();
            return double(timer.nsecsElapsed()) / 2000;
        };
        // Half the rounds, but at least one: 7 rounds give 3 here.
        for (int round = 0; round < std::max(1, rounds / 2); ++round) {
            {
                // The client is made before the clock starts, so connecting is not measured, and
                // the block ends its life before the next one is made.
                Client one(tcpUrl, 1);
                ours.alone.push_back(perCall([&] { one.send(2000); }));
            }
            {
                Client many(tcpUrl, 1000);
                ours.crowded.push_back(perCall([&] { many.send(2000); }));
            }
            QtFloor f(QtFloor::Tcp, QString::number(lines.port()));
            qtFloors.alone.push_back(perCall([&] { f.send(2000); }));
            // Opened after the floor's first figure and destroyed at the end of the round, so the
            // next round's figures alone start without them.
            std::vector<std::unique_ptr<QTcpSocket>> idle;
            for (int i = 0; i < 1000; ++i) {
                idle.push_back(std::make_unique<QTcpSocket>());
                idle.back()->connectToHost(QHostAddress::LocalHost, lines.port());
            }
            // connectToHost() only starts the connection. All are started first and then waited
            // for, so that none is still being set up while the calls are timed.
            for (const auto &socket : idle) {
                if (!socket->waitForConnected(10000))
                    std::abort();
            }
            qtFloors.crowded.push_back(perCall([&] { f.send(2000); }));
        }
        for (const auto &[name, samples] :
            { std::pair { "us: sendCommand, tcp, alone", &ours.alone },
                std::pair { "us: sendCommand, tcp, 1000 connections", &ours.crowded },
                std::pair { "Qt floor: one at a time, tcp, alone", &qtFloors.alone },
                std::pair {
                    "Qt floor: one at a time, tcp, 1000 connections", &qtFloors.crowded } }) {
            std::printf("%-46s %8.0f (%6.0f to %6.0f)\n", name, Case::at(*samples, 0.5),
                Case::at(*samples, 0), Case::at(*samples, 1));
        }
    }

    // Looks a median up by the whole name, so a case that is renamed has to be renamed in the
    // ratios too. A case that did not run gives 0.
    auto figure = [&](const QString &name) {
        for (const Case &c : cases) {
            if (c.name == name)
                return c.median();
        }
        return 0.0;
    };
    // The same for the CPU time of this thread, which leaves out the waiting and so shows
    // differences that the round trip hides.
    auto cpuFigure = [&](const QString &name) {
        for (const Case &c : cases) {
            if (c.name == name && !c.ownCpu.empty())
                return Case::at(c.ownCpu, 0.5);
        }
        return 0.0;
    };
    // Prints a line only if both figures are above 0, so cases that were filtered out or not built
    // leave no line. The target is shown beside the ratio but not compared with it, and it does
    // not change the exit code.
    auto ratio = [](const QString &name, double over, double under, const char *target) {
        if (over > 0 && under > 0)
            std::printf("%-66s %6.2f  (target %s)\n", qPrintable(name), over / under, target);
    };
    std::printf("\n");
    for (const char *kind : { "tcp", "unix", "ws", "http" }) {
        // The names are put together to match those given to add() above. HTTP has no pipelined Qt
        // floor, so its second line does not appear.
        const QString of = QString::fromLatin1(kind);
        ratio(QStringLiteral("sendCommand / Qt floor, %1").arg(of),
            figure("us: sendCommand, " + of), figure("Qt floor: one at a time, " + of), "<= 1.10");
        ratio(QStringLiteral("pipelined postCommand / Qt floor pipelined, %1").arg(of),
            figure("us: postCommand pipelined 1000, " + of),
            figure("Qt floor: pipelined 1000, " + of), "<= 1.30");
    }
    for (const int window : { 10, 100, 1000, 5000 }) {
        // The window of 1000 comes from the loop over the links, whose tcp case has a name of the
        // same form, and the other three from the sweep.
        ratio(QStringLiteral("pipelined postCommand / Qt floor pipelined, window %1, tcp")
                  .arg(window),
            figure(QStringLiteral("us: postCommand pipelined %1, tcp").arg(window)),
            figure(QStringLiteral("Qt floor: pipelined %1, tcp").arg(window)),
            window == 1000       ? "<= 1.25"
                : window == 5000 ? "<= 1.6"
                                 : "-");
    }
    for (const char *payload :
        { "100 B string", "10 KB string", "1 MB string", "1 MB of numbers" }) {
        const QString of = QString::fromLatin1(payload);
        // The targets are tight for the large payloads, where the work on the text itself, common
        // to both sides, should outweigh what the plugin adds per call.
        ratio(QStringLiteral("sendCommand echo / Qt floor, %1").arg(of),
            figure("us: sendCommand echo " + of + ", tcp"),
            figure("Qt floor: echo " + of + ", tcp"),
            of.startsWith(QLatin1String("1 MB"))        ? "<= 1.05"
                : of.startsWith(QLatin1String("10 KB")) ? "<= 1.02"
                                                        : "-");
    }
    ratio("CPU per sequential call / Qt floor's, plugin route, tcp",
        cpuFigure("us: sendCommand, tcp"), cpuFigure("Qt floor: one at a time, tcp"), "<= 1.1");
    ratio("CPU per sequential call / Qt floor's, typed client, tcp",
        cpuFigure("typed client: one at a time, tcp"), cpuFigure("Qt floor: one at a time, tcp"),
        "<= 1.1");
    ratio("sendCommand / Qt floor + deleteLater, tcp", figure("us: sendCommand, tcp"),
        figure("Qt floor + deleteLater: one at a time, tcp"), "-");
    ratio("pipelined postCommand / Qt floor + deleteLater pipelined, tcp",
        figure("us: postCommand pipelined 1000, tcp"),
        figure("Qt floor + deleteLater: pipelined 1000, tcp"), "-");
    ratio("typed client / C++, pipelined, tcp", figure("typed client: call pipelined 1000, tcp"),
        figure("us: postCommand pipelined 1000, tcp"), "<= 1.05");
    ratio("typed replies / C++, pipelined, tcp",
        figure("typed client: callTyped<qint64> pipelined 1000, tcp"),
        figure("us: postCommand pipelined 1000, tcp"), "<= 1.05");
    ratio("future() / typed replies, pipelined, tcp",
        figure("typed client: future() pipelined 1000, tcp"),
        figure("typed client: callTyped<qint64> pipelined 1000, tcp"), "<= 1.1");
    // The upper figure is the difference of two medians, so it can come out at or below 0 when
    // they are close; the line is then left out. The same goes for the script's extra further
    // down.
    ratio("future()'s extra per call / QFuture's own",
        figure("typed client: future() pipelined 1000, tcp")
            - figure("typed client: callTyped<qint64> pipelined 1000, tcp"),
        figure("QFuture alone: 1000 ended and waited for"), "-");
    ratio("co_await / typed replies, pipelined, tcp",
        figure("typed client: co_await pipelined 1000, tcp"),
        figure("typed client: callTyped<qint64> pipelined 1000, tcp"), "<= 1.1");
    ratio("script / C++, sendCommand, tcp", figure("script: sendCommand, tcp"),
        figure("us: sendCommand, tcp"), "-");
    ratio("script / C++, pipelined postCommand, tcp",
        figure("script: postCommand pipelined 1000, tcp"),
        figure("us: postCommand pipelined 1000, tcp"), "<= 1.50");
    ratio("script reading results, own functions / C++, pipelined, tcp",
        figure("script: pipelined 1000, each result read by a function of its own"),
        figure("us: postCommand pipelined 1000, tcp"), "-");
    ratio("script reading results, one shared function / C++, pipelined, tcp",
        figure("script: pipelined 1000, each result read by one shared function"),
        figure("us: postCommand pipelined 1000, tcp"), "<= 1.50");
    ratio("the script's extra per sequential call / the engine's own per call",
        figure("script: sendCommand, tcp") - figure("us: sendCommand, tcp"),
        figure("script engine alone: one call"), "-");
    ratio("the script's extra per pipelined call / the engine's own per object",
        figure("script: postCommand pipelined 1000, tcp")
            - figure("us: postCommand pipelined 1000, tcp"),
        figure("script engine alone: 1000 objects handed out"), "-");
    ratio("sendCommand over tcp / blocking floor", figure("us: sendCommand, tcp"),
        figure("floor: blocking, one at a time"), "-");
    ratio("pipelined postCommand over tcp / blocking floor pipelined",
        figure("us: postCommand pipelined 1000, tcp"), figure("floor: blocking, pipelined 1000"),
        "-");
    // Here ours is set against another client rather than a floor, so the target is below 1: 0.7
    // means at most 70% of its time per call.
    ratio("our pipelined per call / the Node client's window of 1000",
        figure("us: postCommand pipelined 1000, tcp"), figure("node json-rpc-2.0: window 1000"),
        "<= 0.7");
    ratio("our sendCommand / the Node client's sequential awaits", figure("us: sendCommand, tcp"),
        figure("node json-rpc-2.0: sequential"), "-");
    ratio("our http:// round trip / libjson-rpc-cpp HttpClient's", figure("us: sendCommand, http"),
        figure("libjson-rpc-cpp HttpClient, one at a time"), "<= 0.8");
    ratio("http, calls in flight / curl's multi interface", figure(ourHttpName), figure(curlName),
        "<= 1.30");
    // The slowdown divides by the median alone, which exists only if the part on 1000 connections
    // ran.
    if (!ours.alone.empty()) {
        std::printf("%-66s %6.2f\n", "slowdown at 1000 connections, ours", ours.slowdown());
        std::printf(
            "%-66s %6.2f\n", "slowdown at 1000 connections, the Qt floor's", qtFloors.slowdown());
        ratio("our slowdown / the Qt floor's", ours.slowdown(), qtFloors.slowdown(), "<= 1.10");
    }

    // What a pending call holds, far side included, with the server holding the answers back;
    // and what an idle connection costs.
    if (filter.isEmpty() || filter == QLatin1String("memory")) {
        // Frees the earlier clients first, so that nothing of theirs is released or allocated
        // between the readings. The cases still hold pointers to them, so no case may run from
        // here on.
        clients.clear();
        typed.reset();
        releaseReplies();
        constexpr int Pending = 100000;
        const auto settle = [] {
            // Let the sockets write what they hold.
            QEventLoop loop;
            // A held call gives no signal to wait for, so the event loop simply runs for half a
            // second.
            QTimer::singleShot(500, &loop, &QEventLoop::quit);
            loop.exec();
        };
        {
            Client held(tcpUrl, 1);
            // Read after the client is made, so that neither it nor its connection is counted,
            // only what the calls add.
            const std::size_t before = heapInUse();
            for (int i = 0; i < Pending; ++i)
                held.plugin.postCommand(held.target, QStringLiteral("hold"), Params);
            // Requests still waiting in a socket's write buffer would count as part of the calls.
            // Once they are out, a growth of 35 MB over the 100000 calls would be 350 bytes each.
            settle();
            std::printf("%-62s %6.0f  (target <= 350)\n", "bytes per pending call over a socket",
                double(heapInUse() - before) / Pending);
        }
        // The client is gone by now; this deletes what it left to deleteLater() before the next
        // reading.
        releaseReplies();
        {
            TypedClient held(tcpUrl);
            // As before, the client's own memory is in the first reading and drops out of the
            // difference.
            const std::size_t before = heapInUse();
            for (int i = 0; i < Pending; ++i)
                held.object->call(QStringLiteral("hold"), Params);
            settle();
            std::printf("%-62s %6.0f  (target <= 700)\n",
                "bytes per pending call of the typed client",
                double(heapInUse() - before) / Pending);
        }
        releaseReplies();
        {
            constexpr int Idle = 1000;
            // Here the reading comes before the client is made, since the connections are what is
            // measured. The plugin's own memory is in it too, spread over the 1000.
            const std::size_t before = heapInUse();
            auto idle = std::make_unique<Client>(tcpUrl, Idle);
            // Idle: the replies of the plugin's first calls released.
            releaseReplies();
            std::printf("%-62s %6.0f  (target <= 6144)\n", "bytes per idle connection",
                double(heapInUse() - before) / Idle);
            // A new starting point with the plugin's connections still open, so that the plain
            // sockets are counted by themselves.
            const std::size_t sockets = heapInUse();
            std::vector<std::unique_ptr<QTcpSocket>> bare;
            for (int i = 0; i < Idle; ++i) {
                bare.push_back(std::make_unique<QTcpSocket>());
                bare.back()->connectToHost(QHostAddress::LocalHost, lines.port());
            }
            // Waits until all are connected, so that the figure is that of sockets in use and not
            // of ones still being set up.
            for (const auto &socket : bare) {
                if (!socket->waitForConnected(10000))
                    std::abort();
            }
            std::printf("%-62s %6.0f\n", "bytes per connected QTcpSocket, for scale",
                double(heapInUse() - sockets) / Idle);
        }
    }
    return 0;
}
