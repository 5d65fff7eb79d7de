// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// Calls over a real link: the plugin through the network far side against a fast local server,
// beside a bare blocking-socket client (the floor) and the clients users would pick instead,
// all against the same server, interleaved over rounds, medians with their spread.
//   jsonrpc-bench-loopback [rounds [pattern of the names]]

#include "benchserver.h"
#include "benchwsserver.h"

#include <jsonrpcclientplugin.h>

#include <hostcommands/hostcommands.h>
#include <jsonrpcnet/networkpeer.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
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
#include <functional>
#include <memory>
#include <vector>

#ifdef JSONRPC_BENCH_HTTP_PEER
#include "peerhttpcall.h"
#endif

namespace {
const QVariantList Params { 1, 2 };
const QString Add = QStringLiteral("add");

void releaseReplies()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The floor: blocking sockets, the plugin's request bytes, the answers read up to their newline.
class BlockingClient
{
public:
    explicit BlockingClient(quint16 port)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            std::abort();
        const int one = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~BlockingClient() { close(m_fd); }

    // That many calls, window of them written before their answers are read.
    void run(int calls, int window)
    {
        QByteArray requests;
        for (int done = 0; done < calls; done += window) {
            requests.clear();
            for (int i = 0; i < window; ++i)
                requests += R"({"id":)" + QByteArray::number(m_id++)
                    + R"(,"jsonrpc":"2.0","method":"add","params":[1,2]})" + '\n';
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
                answers += int(std::count(m_buffer, m_buffer + got, '\n'));
            }
        }
    }

private:
    int m_fd = -1;
    qint64 m_id = 0;
    char m_buffer[65536];
};

// The Qt floor: the fastest an event-loop Qt client can be, written as a good Qt engineer would.
// QTcpSocket without Nagle's delays, each request compact JSON and a newline with one flush(),
// answers split into lines in readyRead and parsed with QJsonDocument; a sequential call waits
// in a nested QEventLoop with a time-out QTimer, a pipelined window sends the next request from
// readyRead as each answer comes, flushing once for all that one readyRead brought.
class QtFloorClient
{
public:
    explicit QtFloorClient(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        if (!m_socket.waitForConnected(10000))
            std::abort();
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(&m_socket, &QIODevice::readyRead, [this] { read(); });
    }

    void send(int calls)
    {
        for (int i = 0; i < calls; ++i) {
            QEventLoop loop;
            QTimer timeout;
            timeout.setSingleShot(true);
            QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
            m_answered = [&loop] { loop.quit(); };
            const qint64 answersBefore = m_answers;
            write();
            m_socket.flush();
            timeout.start(1000);
            loop.exec();
            if (m_answers != answersBefore + 1)
                std::abort();
        }
        m_answered = nullptr;
    }

    void post(int calls, int window)
    {
        QEventLoop loop;
        qint64 sent = 0;
        const qint64 target = m_answers + calls;
        m_answered = [&] {
            if (sent < calls) {
                write();
                ++sent;
            } else if (m_answers == target) {
                loop.quit();
            }
        };
        for (; sent < qMin(calls, window); ++sent)
            write();
        m_socket.flush();
        loop.exec();
        m_answered = nullptr;
    }

private:
    void write()
    {
        const QJsonObject request { { QStringLiteral("id"), double(m_id++) },
            { QStringLiteral("jsonrpc"), QStringLiteral("2.0") }, { QStringLiteral("method"), Add },
            { QStringLiteral("params"), QJsonArray { 1, 2 } } };
        m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    }

    void read()
    {
        m_buffer += m_socket.readAll();
        qsizetype start = 0;
        for (qsizetype end; (end = m_buffer.indexOf('\n', start)) >= 0; start = end + 1) {
            const QJsonObject answer
                = QJsonDocument::fromJson(m_buffer.mid(start, end - start)).object();
            if (!answer.contains(QStringLiteral("result")))
                std::abort();
            ++m_answers;
            if (m_answered)
                m_answered();
        }
        m_buffer.remove(0, start);
        m_socket.flush();
    }

    QTcpSocket m_socket;
    QByteArray m_buffer;
    qint64 m_id = 0;
    qint64 m_answers = 0;
    std::function<void()> m_answered;
};

// The plugin bound to a network far side with endpoints e1..eN to one URL.
struct Client
{
    Client(const QString &url, int endpoints)
        : peer(&connection)
    {
        plugin.setConnection(&connection);
        for (int i = 1; i <= endpoints; ++i)
            peer.addEndpoint(QStringLiteral("e%1=%2").arg(i).arg(url));
        peer.start();
        QElapsedTimer waited;
        waited.start();
        while (plugin.connectedObjects().size() < endpoints && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        if (plugin.connectedObjects().size() < endpoints)
            std::abort();
        target = QStringLiteral("e%1").arg((endpoints + 1) / 2);
    }

    void send(int calls)
    {
        for (int i = 0; i < calls; ++i) {
            if (!plugin.sendCommand(target, Add, Params).isValid())
                std::abort();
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
                QObject::connect(static_cast<Response *>(reply), &Response::finished, &loop,
                    [&finished, &loop, window] {
                        if (++finished == window)
                            loop.quit();
                    });
            }
            if (finished < window)
                loop.exec();
            releaseReplies();
        }
    }

    HostConnection connection;
    NetworkPeer peer;
    JsonRpcClientPlugin plugin;
    QString target;
};

struct Case
{
    QString name;
    // Runs that many calls; returns the ns per call when it times itself (a program of its
    // own), else 0 for the wall clock around it.
    std::function<double(int)> run;
    int calls = 0; // a sample's
    std::function<double()> serverCpu; // seconds, or null
    std::vector<double> samples; // ns per call
    std::vector<double> serverShares;

    double median() const { return at(samples, 0.5); }
    static double at(std::vector<double> values, double where)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        return values[std::size_t(where * double(values.size() - 1) + 0.5)];
    }
};

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const QString filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // A regular expression, so that cases to compare run interleaved in one go.
    const QRegularExpression pattern(filter);
    auto wanted = [&](const QString &name) { return filter.isEmpty() || name.contains(pattern); };

    BenchServer lines(BenchServer::Lines);
    BenchServer http(BenchServer::Http);
    BenchWebSocketServer ws;
    const auto linesCpu = [&] { return lines.cpuSeconds(); };
    const auto httpCpu = [&] { return http.cpuSeconds(); };
    const auto wsCpu = [&] { return ws.cpuSeconds(); };
    const QString tcpUrl = QStringLiteral("tcp://127.0.0.1:%1").arg(lines.port());
    const QString wsUrl = QStringLiteral("ws://127.0.0.1:%1/").arg(ws.port());
    const QString httpUrl = QStringLiteral("http://127.0.0.1:%1/").arg(http.port());

    std::vector<Case> cases;
    auto add = [&](const QString &name, int calls, std::function<double()> cpu,
                   std::function<double(int)> run) {
        if (wanted(name))
            cases.push_back({ name, std::move(run), calls, std::move(cpu), {}, {} });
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

    QtFloorClient qtFloor(lines.port());
    add("Qt floor: one at a time", 2000, linesCpu, [&](int n) {
        qtFloor.send(n);
        return 0.0;
    });
    add("Qt floor: pipelined 1000", 20000, linesCpu, [&](int n) {
        qtFloor.post(n, 1000);
        return 0.0;
    });

    std::vector<std::unique_ptr<Client>> clients;
    auto client = [&](const QString &url, int endpoints) {
        clients.push_back(std::make_unique<Client>(url, endpoints));
        return clients.back().get();
    };
    struct Transport
    {
        const char *name;
        QString url;
        std::function<double()> cpu;
    };
    for (const Transport &transport : { Transport { "tcp", tcpUrl, linesCpu },
             Transport { "ws", wsUrl, wsCpu }, Transport { "http", httpUrl, httpCpu } }) {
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
    if (!node.isEmpty() && QFileInfo::exists(nodeModules + QStringLiteral("/json-rpc-2.0"))) {
        for (int which = 0; which < 2; ++which) {
            const int window = which == 0 ? 1 : 1000;
            const QString name = which == 0 ? QStringLiteral("node json-rpc-2.0: sequential")
                                            : QStringLiteral("node json-rpc-2.0: window 1000");
            add(name, which == 0 ? 5000 : 50000, linesCpu, [&, window](int n) {
                QProcess process;
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(QStringLiteral("NODE_PATH"), nodeModules);
                process.setProcessEnvironment(environment);
                process.start(node,
                    { QStringLiteral(JSONRPC_BENCH_NODE_CLIENT), QString::number(lines.port()),
                        QString::number(n), QString::number(window) });
                process.waitForFinished(120000);
                return process.readAllStandardOutput().trimmed().toDouble();
            });
        }
    }

    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < cases.size(); ++k) {
            Case &c = cases[(k + std::size_t(round) * 3) % cases.size()];
            const double cpuBefore = c.serverCpu ? c.serverCpu() : 0;
            QElapsedTimer timer;
            timer.start();
            const double own = c.run(c.calls);
            const double perCall = own > 0 ? own : double(timer.nsecsElapsed()) / c.calls;
            c.samples.push_back(perCall);
            if (c.serverCpu)
                c.serverShares.push_back((c.serverCpu() - cpuBefore) * 1e9 / (perCall * c.calls));
        }
    }

    std::printf("%d rounds on %d cores, %s dispatcher; ns per call: median (min to max), "
                "server's share of the time\n\n",
        rounds, QThread::idealThreadCount(),
        qEnvironmentVariableIsSet("QT_NO_GLIB") ? "Qt's own" : "the default (GLib)");
    for (const Case &c : cases) {
        std::printf("%-46s %8.0f (%6.0f to %6.0f)  %3.0f%%\n", qPrintable(c.name), c.median(),
            Case::at(c.samples, 0), Case::at(c.samples, 1), 100 * Case::at(c.serverShares, 0.5));
    }

    // Scale: every turn of Qt's event loop polls every socket, so the thousand connections
    // live only while their own figure is taken, and the one endpoint's is taken alone.
    std::vector<double> alone, crowded;
    if (wanted(QStringLiteral("1000 endpoints"))) {
        for (int round = 0; round < std::max(1, rounds / 2); ++round) {
            {
                Client one(tcpUrl, 1);
                QElapsedTimer timer;
                timer.start();
                one.send(2000);
                alone.push_back(double(timer.nsecsElapsed()) / 2000);
            }
            Client many(tcpUrl, 1000);
            QElapsedTimer timer;
            timer.start();
            many.send(2000);
            crowded.push_back(double(timer.nsecsElapsed()) / 2000);
        }
        std::printf("%-46s %8.0f (%6.0f to %6.0f)\n", "us: sendCommand, tcp, 1 endpoint alone",
            Case::at(alone, 0.5), Case::at(alone, 0), Case::at(alone, 1));
        std::printf("%-46s %8.0f (%6.0f to %6.0f)\n", "us: sendCommand, tcp, 1000 endpoints",
            Case::at(crowded, 0.5), Case::at(crowded, 0), Case::at(crowded, 1));
    }

    auto figure = [&](const char *name) {
        for (const Case &c : cases) {
            if (c.name == QLatin1String(name))
                return c.median();
        }
        return 0.0;
    };
    auto ratio = [](const char *name, double over, double under, const char *target) {
        if (over > 0 && under > 0)
            std::printf("%-62s %6.2f  (target %s)\n", name, over / under, target);
    };
    std::printf("\n");
    ratio("sendCommand over tcp / blocking floor", figure("us: sendCommand, tcp"),
        figure("floor: blocking, one at a time"), "<= 1.5");
    ratio("sendCommand over tcp / Qt floor", figure("us: sendCommand, tcp"),
        figure("Qt floor: one at a time"), "<= 1.10");
    ratio("pipelined postCommand over tcp / Qt floor pipelined",
        figure("us: postCommand pipelined 1000, tcp"), figure("Qt floor: pipelined 1000"),
        "<= 1.30");
    ratio("pipelined postCommand over tcp / pipelined floor",
        figure("us: postCommand pipelined 1000, tcp"), figure("floor: blocking, pipelined 1000"),
        "<= 2.0");
    ratio("our pipelined per call / the Node client's window of 1000",
        figure("us: postCommand pipelined 1000, tcp"), figure("node json-rpc-2.0: window 1000"),
        "<= 0.7");
    ratio("our sendCommand / the Node client's sequential awaits", figure("us: sendCommand, tcp"),
        figure("node json-rpc-2.0: sequential"), "-");
    ratio("our http:// round trip / libjson-rpc-cpp HttpClient's", figure("us: sendCommand, http"),
        figure("libjson-rpc-cpp HttpClient, one at a time"), "<= 0.8");
    ratio("per call at 1000 endpoints / at 1", Case::at(crowded, 0.5), Case::at(alone, 0.5),
        "<= 1.3");

    // What a pending call holds, far side included, with the server holding the answers back.
    if (filter.isEmpty() || filter == QLatin1String("memory")) {
        clients.clear();
        releaseReplies();
        Client held(tcpUrl, 1);
        constexpr int Pending = 100000;
        const std::size_t before = heapInUse();
        for (int i = 0; i < Pending; ++i)
            held.plugin.postCommand(held.target, QStringLiteral("hold"), Params);
        // Let the socket write what it holds.
        QEventLoop loop;
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        loop.exec();
        const std::size_t after = heapInUse();
        std::printf("%-62s %6.0f  (target <= 1024)\n", "bytes per pending call over a socket",
            double(after - before) / Pending);
    }
    return 0;
}
