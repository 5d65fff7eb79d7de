// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// Per-call costs of the plugin against the cheapest Qt-only floor and against libjson-rpc-cpp,
// with few and many remote objects and proxies. The figures are interleaved across rounds and
// reported as medians, since the machine's speed drifts.

#include <jsonrpcclientplugin.h>
#include <jsonrpcobject.h>

#include <hostcommands/hostcommands.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#ifdef JSONRPC_BENCH_PEER
#include "peercall.h"
#endif

namespace {
// Times the plugin's command and notification paths in memory, with a scripted peer as the far
// side, and prints nanoseconds per call and ratios. main() lists Case objects over Setup worlds of
// several sizes, calibrate() fixes how many calls a sample makes, and timeOnce() adds one sample
// per case and round. Requests leave through the plugin and reach BenchPeer, which notes their
// uid; answers return through HostConnection under that uid. Since main() starts no event loop,
// the runs have to call releaseReplies() to get rid of finished replies.
constexpr qint32 Tag = 0x29111995;
const QVariantList Params { 1, 2 };
// One fixed text serves the add calls and the subscription in Setup. Its id stays 1; what differs
// from answer to answer is the uid passed to message().
const QByteArray Answer = R"({"id":1,"jsonrpc":"2.0","result":3})";
const QByteArray Tick = R"({"jsonrpc":"2.0","method":"tick","params":{"count":1}})";

// The types used below are 0 for a notification, 1 for an answer, 3 to announce an object and 4 to
// disconnect it. Only an answer needs a real uid; the others pass 0.
Tarvik::Command::Message message(qint32 type, quint32 objectId, quint32 uid, const QByteArray &data)
{
    Tarvik::Command::Message m;
    m.type = type;
    m.objectId = objectId;
    m.uid = uid;
    m.tag = Tag;
    m.data = data;
    return m;
}

// Runs the deletions queued by deleteLater(). They normally wait for an event loop, so without
// this call dead replies would pile up and distort later samples.
void releaseReplies()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The far side: remembers the last request, and answers at once when asked to.
class BenchPeer : public RemotePeer
{
public:
    // Keeps a bare pointer to the connection and hands itself over as its peer, so the two must
    // live side by side, as they do in Setup.
    explicit BenchPeer(HostConnection *connection)
        : m_connection(connection)
    {
        connection->setPeer(this);
    }
    bool receive(HostConnection *, const OutgoingRequest &request) override
    {
        lastUid = request.uid;
        lastObject = request.objectId;
        // Posts the answer from inside receive(), for a caller that is still within sendCommand()
        // and cannot deliver one itself.
        if (answerQueued)
            m_connection->post(message(1, request.objectId, request.uid, Answer));
        return true;
    }
    // Overwritten by each request, so it must be read before the next one goes out.
    quint32 lastUid = 0;
    quint32 lastObject = 0;
    bool answerQueued = false;

private:
    HostConnection *m_connection;
};

// A plugin with that many named remote objects (the target at the highest id, the worst place
// for a scan) and that many proxies of other names, plus one subscribed proxy of the target.
struct Setup
{
    Setup(int objects, int proxies)
        : peer(&connection)
    {
        plugin->setConnection(&connection);
        for (int id = 1; id <= objects; ++id) {
            // Announcing the object makes the plugin ask for its name, and lastUid then holds the
            // uid the answer must carry. With objects = 100, ids 1 to 99 become object1 to
            // object99 and id 100 becomes target; with objects = 1 the only one is target.
            connection.deliver(message(3, quint32(id), 0, {}));
            const QString name
                = id == objects ? QStringLiteral("target") : QStringLiteral("object%1").arg(id);
            connection.deliver(message(1, quint32(id), peer.lastUid,
                QJsonDocument(QJsonObject { { "result", name } }).toJson()));
        }
        target = quint32(objects);
        for (int i = 0; i < proxies; ++i)
            plugin->getObject(QStringLiteral("other%1").arg(i));
        auto *proxy = static_cast<JsonRpcObject *>(plugin->getObject(QStringLiteral("target")));
        QObject::connect(proxy, &JsonRpcObject::notification, [this] { ++notifications; });
        proxy->subscribe({ QStringLiteral("tick") });
        // Answers the subscribe request, the last one the peer saw. The release after it keeps
        // leftovers of the setup out of the first sample.
        connection.deliver(message(1, target, peer.lastUid, Answer));
        releaseReplies();
    }

    // The order of these members matters: peer is built from the address of connection, and on
    // destruction plugin goes before both.
    HostConnection connection;
    BenchPeer peer;
    std::unique_ptr<JsonRpcClientPlugin> plugin = std::make_unique<JsonRpcClientPlugin>();
    quint32 target = 0;
    long notifications = 0;
};

// The floor's stand-in for the connection's request method.
class Receiver : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE bool request(const Request *) { return true; }
};

// A named workload. run must make exactly the number of calls it is given, because timeOnce()
// divides the elapsed time by that number.
struct Case
{
    Case(QString name, std::function<void(int)> run)
        : name(std::move(name))
        , run(std::move(run))
    {
    }

    QString name;
    std::function<void(int)> run;
    int iterations = 1;
    std::vector<double> samples; // ns per call
    // Sorts a copy and takes the middle sample: index 4 of 9, or the upper of the two middle ones
    // when the count is even. No samples give 0, which figure() also uses for a missing case.
    double median() const
    {
        std::vector<double> sorted = samples;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
};

double timeOnce(Case &c)
{
    QElapsedTimer timer;
    timer.start();
    c.run(c.iterations);
    return double(timer.nsecsElapsed()) / c.iterations;
}

// Doubles the count until one run takes 20 ms, and leaves it in c.iterations for timeOnce(). A
// call of 1 µs fails at 16384 (about 16 ms) and stops at 32768 (about 33 ms). The cap of 4194304
// ends the search for a call too cheap to get there.
void calibrate(Case &c)
{
    // About 20 ms a sample.
    for (c.iterations = 16;; c.iterations *= 2) {
        QElapsedTimer timer;
        timer.start();
        c.run(c.iterations);
        if (timer.elapsed() >= 20 || c.iterations >= (1 << 22))
            break;
    }
}

// Counts bytes in allocated chunks with the allocator's own overhead, so a difference of two
// readings is more than the sum of the objects' sizes.
std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // jsonrpc-bench [rounds [name filter]]
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    const QString filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    std::vector<Case> cases;
    // Results are added to a volatile so that the compiler cannot drop the work that produced
    // them.
    volatile std::size_t sink = 0;

    // The floor: the same request text by the cheapest means, the same answer parsed, two
    // QObjects and one call by name.
    cases.emplace_back("floor: request text", [&](int n) {
        for (int i = 0; i < n; ++i) {
            QByteArray text = "{\"id\":" + QByteArray::number(i)
                + ",\"jsonrpc\":\"2.0\",\"method\":\"add\",\"params\":";
            text += QJsonDocument(QJsonArray::fromVariantList(Params))
                        .toJson(QJsonDocument::Compact);
            text += '}';
            sink += std::size_t(text.size());
        }
    });
    cases.emplace_back("floor: parse answer", [&](int n) {
        for (int i = 0; i < n; ++i)
            sink += std::size_t(QJsonDocument::fromJson(Answer).object().toVariantMap().size());
    });
    Receiver receiver;
    cases.emplace_back("floor: 2 QObjects + invokeMethod", [&](int n) {
        for (int i = 0; i < n; ++i) {
            auto *a = new QObject;
            new QObject(a);
            bool ok = false;
            // Looks the method up by its name and argument types at run time, which is why
            // Receiver needs Q_OBJECT and Q_INVOKABLE. Both live in one thread, so the call is
            // direct and can return a value.
            QMetaObject::invokeMethod(
                &receiver, "request", Q_RETURN_ARG(bool, ok), Q_ARG(const Request *, nullptr));
            sink += ok;
            delete a;
        }
    });
#ifdef JSONRPC_BENCH_PEER
    PeerCall peerCall;
    cases.emplace_back(
        "peer: libjson-rpc-cpp CallMethod", [&](int n) { sink += std::size_t(peerCall.run(n)); });
#endif

    struct Config
    {
        const char *label;
        int objects;
        int proxies;
    };
    const Config configs[] = { { "1 object", 1, 0 }, { "100 objects", 100, 0 },
        { "10000 objects", 10000, 0 }, { "100 proxies", 1, 100 }, { "10000 proxies", 1, 10000 } };
    std::vector<std::unique_ptr<Setup>> setups;
    for (const Config &config : configs) {
        setups.push_back(std::make_unique<Setup>(config.objects, config.proxies));
        // The lambdas keep this bare pointer. It stays valid while setups grows, because the
        // vector moves the unique_ptrs and not the Setup objects.
        Setup *s = setups.back().get();
        const QString suffix = QStringLiteral(" [%1]").arg(QLatin1String(config.label));
        cases.emplace_back("postCommand + dispatch" + suffix, [s](int n) {
            for (int i = 0; i < n; ++i) {
                s->plugin->postCommand(QStringLiteral("target"), QStringLiteral("add"), Params);
                // Relies on the request having reached the peer before postCommand() returned, so
                // that lastObject and lastUid belong to this very call.
                s->connection.deliver(message(1, s->peer.lastObject, s->peer.lastUid, Answer));
                // Releases after calls 256, 512 and so on, which spreads the cost of deletion over
                // the sample and bounds the dead replies. The release after the loop takes the
                // rest, such as all 16 of the smallest run.
                if ((i & 255) == 255)
                    releaseReplies();
            }
            releaseReplies();
        });
        cases.emplace_back("sendCommand round trip" + suffix, [s](int n) {
            s->peer.answerQueued = true;
            for (int i = 0; i < n; ++i) {
                s->plugin->sendCommand(QStringLiteral("target"), QStringLiteral("add"), Params);
                if ((i & 255) == 255)
                    releaseReplies();
            }
            // Switched off again because the postCommand case delivers its own answers and would
            // otherwise get two per call.
            s->peer.answerQueued = false;
            releaseReplies();
        });
        cases.emplace_back("notification to a proxy" + suffix, [s](int n) {
            for (int i = 0; i < n; ++i)
                s->connection.deliver(message(0, s->target, 0, Tick));
        });
    }

    if (!filter.isEmpty()) {
        // Matches any part of the name, case-sensitively: "floor" leaves the three floor cases.
        // All setups are built by now, so a filter shortens the timing but not the preparation.
        cases.erase(std::remove_if(cases.begin(), cases.end(),
                        [&](const Case &c) { return !c.name.contains(filter); }),
            cases.end());
    }
    for (Case &c : cases)
        calibrate(c);
    for (int round = 0; round < rounds; ++round) {
        // Interleaved, and in another order each round.
        for (std::size_t k = 0; k < cases.size(); ++k) {
            // The start moves on by seven and wraps, so each case still runs once a round. With 18
            // cases, round 1 starts at 7, round 2 at 14 and round 3 at 3.
            Case &c = cases[(k + std::size_t(round) * 7) % cases.size()];
            c.samples.push_back(timeOnce(c));
        }
    }

    std::printf(
        "%d rounds on %d cores; ns per call, median\n\n", rounds, QThread::idealThreadCount());
    for (const Case &c : cases)
        std::printf("%-52s %9.0f\n", qPrintable(c.name), c.median());

    // Needs the exact name, suffix included. A case that was filtered out or not built in yields
    // 0, which the code below reads as no figure.
    auto figure = [&](const QString &name) {
        for (const Case &c : cases) {
            if (c.name == name)
                return c.median();
        }
        return 0.0;
    };
    const double floorParts[] = { figure("floor: request text"), figure("floor: parse answer"),
        figure("floor: 2 QObjects + invokeMethod") };
    // A sum with a part missing would make the floor too low and the ratios too high, so the floor
    // counts only when all three parts were measured.
    const bool wholeFloor = std::all_of(
        std::begin(floorParts), std::end(floorParts), [](double part) { return part > 0; });
    const double floor = wholeFloor ? floorParts[0] + floorParts[1] + floorParts[2] : 0;
    const double peer = figure("peer: libjson-rpc-cpp CallMethod");
    const double post = figure("postCommand + dispatch [1 object]");
    const double send = figure("sendCommand round trip [1 object]");
    // A ratio is printed only when a filter left both of its figures in.
    auto ratio = [](const QString &name, double over, double under) {
        if (over > 0 && under > 0)
            std::printf("%-52s %9.2f\n", qPrintable(name), over / under);
    };
    if (floor > 0)
        std::printf("\n%-52s %9.0f\n", "floor (sum)", floor);
    ratio(QStringLiteral("postCommand + dispatch / floor"), post, floor);
    ratio(QStringLiteral("postCommand + dispatch / peer"), post, peer);
    ratio(QStringLiteral("sendCommand round trip / floor"), send, floor);
    ratio(QStringLiteral("sendCommand round trip / peer"), send, peer);
    // Shows how cost grows with the population: 300 ns with 10000 objects against 150 ns with one
    // prints 2.00, and a value near 1 means the count hardly matters.
    for (const char *call :
        { "postCommand + dispatch", "sendCommand round trip", "notification to a proxy" }) {
        const double one = figure(QStringLiteral("%1 [1 object]").arg(QLatin1String(call)));
        for (const char *many : { "10000 objects", "10000 proxies" }) {
            ratio(QStringLiteral("%1: %2 / 1 object").arg(QLatin1String(call), QLatin1String(many)),
                figure(QStringLiteral("%1 [%2]").arg(QLatin1String(call), QLatin1String(many))),
                one);
        }
    }

    // Memory per pending command, and ending them all by a disconnection.
    setups.clear();
    // The cases still hold pointers to the cleared setups, so from here on none of them may run.
    releaseReplies();
    {
        // answerQueued is false in a new Setup and nothing below delivers an answer, so all the
        // commands stay pending until the disconnection.
        Setup s(1, 0);
        constexpr int Pending = 100000;
        const std::size_t before = heapInUse();
        for (int i = 0; i < Pending; ++i)
            s.plugin->postCommand(QStringLiteral("target"), QStringLiteral("add"), Params);
        const std::size_t after = heapInUse();
        QElapsedTimer timer;
        timer.start();
        // The release is timed together with the disconnection, so the figure includes destroying
        // the replies.
        s.connection.deliver(message(4, s.target, 0, {}));
        releaseReplies();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        std::printf("\n%-52s %9.0f\n", "bytes per pending command (100000 pending)",
            double(after - before) / Pending);
        std::printf("%-52s %9.1f\n", "ms to end 100000 pending by a disconnection", ms);
    }
    // Reads sink a last time; the exit code is 0 unless the sum happens to equal that constant.
    return sink == 0xdeadbeef;
}

#include "main.moc"
