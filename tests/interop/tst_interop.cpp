// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "faultrelay.h"
#include "pluginfixture.h"
#include "replywatch.h"
#include "serverprocess.h"
#include "warningguard.h"

#include "endpoint_p.h"
#include <jsonrpcnet/networkpeer.h>

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <malloc.h>

namespace {
// Drives the JSON-RPC plugin over real sockets against servers in child processes. Data rows carry
// an index into servers(); a test builds a Session from it, which ties process, connection, peer
// and plugin together, and START_SESSION starts the process, adds the endpoint at its port and
// waits until the object "srv" is there. Calls then go out through sendCommand(), which waits, or
// post(), whose replies a ReplyWatch can follow to their end. A warning that a test provokes has
// to be announced to WarningGuard beforehand, since cleanup() fails on unexpected ones.
struct Server
{
    const char *name;
    QString program;
    QStringList arguments;
    QString url; // %1 is the port
    bool pushes; // sends notifications
    // Answers a request whose params are no structure with an error whose id is null, which
    // a stream cannot pair with its request.
    bool nullIdForBadParams = false;
};

// Builds the list afresh on each call. Its order matters: rows store indexes,
// faultsOnTheWire_data() picks 0 and 2, and load() picks 2. A new entry belongs at the end, where
// the optional one goes.
QList<Server> servers()
{
    const QString node = QStringLiteral(INTEROP_NODE);
    const QString dir = QStringLiteral(INTEROP_SERVERS) + '/';
    QList<Server> list {
        { "jayson tcp", node, { dir + "jayson-server.js", "tcp" }, "tcp://127.0.0.1:%1", false,
            true },
        { "jayson http", node, { dir + "jayson-server.js", "http" }, "http://127.0.0.1:%1/",
            false },
        { "vscode-jsonrpc", node, { dir + "vscode-server.js" },
            "tcp://127.0.0.1:%1?framing=content-length", true },
        { "json-rpc-2.0 ws", node, { dir + "ws-server.js" }, "ws://127.0.0.1:%1/", true },
    };
#ifdef INTEROP_CPP_SERVER
    // Present only if the build defines the server's path. The arguments are empty because
    // ServerProcess::start() appends the port itself.
    list.append({ "libjson-rpc-cpp http", QStringLiteral(INTEROP_CPP_SERVER), {},
        "http://127.0.0.1:%1/", false });
#endif
    return list;
}

// Reconnects start after 20 ms and back off to 300 ms at most, which keeps them well inside the 10
// s waits of the reconnect tests.
JsonRpc::NetworkSettings quickSettings()
{
    JsonRpc::NetworkSettings settings;
    settings.backoffStartMs = 20;
    settings.backoffCapMs = 300;
    return settings;
}

// A server process and the plugin reaching it through the network far side.
struct Session
{
    // Members are built in the order of their declaration, so the connection exists by the time
    // the peer and then the plugin receive its address.
    explicit Session(
        const Server &server, const JsonRpc::NetworkSettings &settings = quickSettings())
        : process(server.program, server.arguments)
        , url(server.url)
        , peer(&connection, settings)
    {
        plugin.setConnection(&connection);
        // Keeps the server's texts only. The prefix is 6 characters long, so the search from index
        // 6 skips one more word: "   <= x {}" leaves "{}". If no further space follows, indexOf()
        // gives -1 and the whole line is kept.
        peer.trace = [this](const QByteArray &line) {
            if (line.startsWith("   <= "))
                wire.append(line.mid(line.indexOf(' ', 6) + 1));
        };
    }
    bool start(quint16 port = 0) { return process.start(port); }
    // Meaningful only after start(), which learns the port that replaces %1.
    QString endpoint() const { return url.arg(process.port()); }
    JsonRpcResponse *post(const QString &method, const QVariant &params = QVariant())
    {
        return static_cast<JsonRpcResponse *>(plugin.postCommand("srv", method, params));
    }

    ServerProcess process; // killed last
    QString url;
    HostConnection connection;
    NetworkPeer peer;
    JsonRpcClientPlugin plugin;
    QByteArrayList wire; // the server's texts, as they came
};

// Matches the warning for a lost connection. The URL is put into its display form first and then
// escaped, so that its dots and question marks match literally. It has to be a URL that parses, as
// the result is dereferenced directly.
QRegularExpression lossWarning(const QString &url)
{
    return QRegularExpression(
        QStringLiteral("^jsonrpc-net: srv \\(%1\\): .+, reconnecting$")
            .arg(QRegularExpression::escape(EndpointUrl::parse(url)->displayString())));
}

// Replies are children of the plugin and count until they are deleted, finished ones included.
// That is why the tests run the deferred deletes before they compare this number with 0.
int pendingReplies(JsonRpcClientPlugin &plugin)
{
    return plugin.findChildren<JsonRpcResponse *>().size();
}

// Runs the event loop until the condition holds, at most that long. QTRY_ sleeps 10 ms between
// its turns of the loop, which would pace thousands of answers over a few connections.
bool spinUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // A finished reply still counts as pending until it is deleted, so the deletes have to run
        // before the condition is tested.
        processDeferredDeletes();
        if (condition())
            loop.quit();
    });
    // Ends the loop if the condition does not come true in time.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(1);
    loop.exec();
    // Tested once more, so that both ways out of the loop, success and timeout, give the answer
    // that holds now.
    return condition();
}
} // namespace

// A macro and not a function, because a failing QVERIFY2 returns from the function it stands in,
// which has to be the test itself. The order counts: endpoint() needs the port that start() reads
// from the process.
#define START_SESSION(session)                                                                     \
    do {                                                                                           \
        QVERIFY2((session).start(), qPrintable((session).process.error()));                        \
        QString error;                                                                             \
        QVERIFY2(                                                                                  \
            (session).peer.addEndpoint("srv", (session).endpoint(), &error), qPrintable(error));   \
        (session).peer.start();                                                                    \
        QTRY_VERIFY_WITH_TIMEOUT((session).plugin.connectedObjects().contains("srv"), 10000);      \
    } while (false)

// The network far side against JSON-RPC servers that others wrote, in processes of their own.
class tst_Interop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    // Qt Test calls the _data slot first and then runs the test of the same name once for each row
    // it added.
    void calls_data() { serverRows(); }
    void calls();
    void textBothWays_data() { serverRows(); }
    void textBothWays();
    void pipelined_data() { serverRows(); }
    void pipelined();
    void notificationsToSubscribersOnly_data() { serverRows(true); }
    void notificationsToSubscribersOnly();
    void timeOutThenLateAnswer_data() { serverRows(); }
    void timeOutThenLateAnswer();
    void killedWithCallsPending_data() { serverRows(); }
    void killedWithCallsPending();
    void faultsOnTheWire_data();
    void faultsOnTheWire();
    void serverThatNeverAnswers();
    void load();

private:
    static void serverRows(bool pushingOnly = false);
};

void tst_Interop::initTestCase()
{
    WarningGuard::install();
    // A failure in initTestCase() makes Qt Test leave out the test functions, so missing packages
    // give this one message and not a failure per row.
    QVERIFY2(QFile::exists(QStringLiteral(INTEROP_SERVERS "/node_modules/jayson")),
        "the servers' npm packages are missing: npm ci --prefix tests/interop/servers");
}

void tst_Interop::cleanup()
{
    // Outstanding deletes run first, so that a warning they raise still counts against the test
    // that caused it.
    processDeferredDeletes();
    VERIFY_NO_UNEXPECTED_WARNINGS();
}

// Stores the index and not the Server itself, so a test looks it up again with servers().at().
// With pushingOnly the rows are those of the entries whose pushes is set, indexes 2 and 3.
void tst_Interop::serverRows(bool pushingOnly)
{
    QTest::addColumn<int>("server");
    const QList<Server> list = servers();
    for (int i = 0; i < list.size(); ++i) {
        if (!pushingOnly || list.at(i).pushes)
            QTest::newRow(list.at(i).name) << i;
    }
}

void tst_Interop::calls()
{
    QFETCH(int, server);
    Session s(servers().at(server));
    START_SESSION(s);

    QCOMPARE(
        s.plugin.sendCommand("srv", "add", QVariantList { 2, 3 }).toMap().value("result").toInt(),
        5);
    const QVariantMap failed = s.plugin.sendCommand("srv", "fail", QVariantList {}).toMap();
    // QJsonObject keeps its keys sorted, so the compact text can be compared as it stands,
    // whatever order the server wrote them in.
    QCOMPARE(QJsonDocument::fromVariant(failed.value("error")).toJson(QJsonDocument::Compact),
        QByteArray(
            R"({"code":7,"data":{"list":[1,"two",null],"why":"asked to"},"message":"failed"})"));
    const QVariantMap nothing = s.plugin.sendCommand("srv", "nothing", QVariantList {}).toMap();
    // value() gives a null for a missing key too; only together with contains() does the next
    // check prove that the server sent a null result.
    QVERIFY(nothing.contains("result"));
    QVERIFY(nothing.value("result").isNull());
    // -32601 is JSON-RPC's code for a method that does not exist.
    QCOMPARE(s.plugin.sendCommand("srv", "nope", QVariantList {})
                 .toMap()
                 .value("error")
                 .toMap()
                 .value("code")
                 .toInt(),
        -32601);

    // Asynchronously: the answer in finished(), then the reply released.
    ReplyWatch watch;
    JsonRpcResponse *reply = s.post("echo", QVariantMap { { "a", 1 } });
    auto entry = watch.watch(reply);
    QVariantMap echoed;
    // The answer is copied inside the slot, because the reply is released after finished() and may
    // not be touched later.
    QObject::connect(reply, &Response::finished, [&] { echoed = reply->answer(); });
    QTRY_COMPARE(entry->finished, 1);
    QCOMPARE(echoed.value("result"), QVariant(QVariantMap { { "a", 1 } }));
    // The entry outlives the reply it watches, so it can still tell that the reply was deleted.
    QTRY_VERIFY(entry->destroyed);

    // Params that are no structure: whatever the server makes of them reaches the caller as
    // it was, or, when its answer cannot be told apart from others, is dropped with a warning.
    s.wire.clear();
    if (servers().at(server).nullIdForBadParams)
        WarningGuard::expect("jsonrpc-net: srv: answer matches no request in flight, dropped");
    const QVariantMap odd
        = s.plugin.sendCommand("srv", "echo", QStringLiteral("text"), 3000).toMap();
    QVERIFY(!s.wire.isEmpty());
    const QVariantMap sent = QJsonDocument::fromJson(s.wire.last()).toVariant().toMap();
    qInfo(
        "%s answers params \"text\" with %s", servers().at(server).name, s.wire.last().constData());
    // An answer with a null id cannot reach its caller, so the call runs into its 3 s timeout and
    // the invalid QVariant turns into an empty map. Otherwise the caller must get the server's
    // whole message, parsed.
    if (servers().at(server).nullIdForBadParams) {
        QCOMPARE(odd, QVariantMap());
        QVERIFY(sent.contains("id") && sent.value("id").isNull());
    } else {
        QCOMPARE(odd, sent);
    }
}

void tst_Interop::textBothWays()
{
    QFETCH(int, server);
    Session s(servers().at(server));
    START_SESSION(s);
    const QString tricky = QString::fromUtf8("}{ ][ \" \\ \\\" \\u0041 \n \t \r \x01 \xc3\xa9 "
                                             "\xe2\x82\xac \xf0\x9f\x98\x80 \xe2\x80\xa8");
    const QVariantMap answer = s.plugin.sendCommand("srv", "echo", QVariantList { tricky }).toMap();
    QCOMPARE(answer.value("result").toList().value(0).toString(), tricky);

    // 10 MiB both ways.
    const QString big(10 * 1024 * 1024, QLatin1Char('x'));
    const QVariantMap bigAnswer
        = s.plugin.sendCommand("srv", "echo", QVariantList { big }, 60000).toMap();
    // The length comes first, since its failure is readable; the content is then compared as a
    // plain bool.
    QCOMPARE(bigAnswer.value("result").toList().value(0).toString().size(), big.size());
    QVERIFY(bigAnswer.value("result").toList().value(0).toString() == big);
}

void tst_Interop::pipelined()
{
    QFETCH(int, server);
    Session s(servers().at(server));
    START_SESSION(s);
    constexpr int Calls = 10000;
    ReplyWatch watch;
    int right = 0;
    for (int i = 0; i < Calls; ++i) {
        JsonRpcResponse *reply = s.post("add", QVariantList { i, 1 });
        watch.watch(reply);
        // Each reply is checked against its own i, so 41 must bring 42. Two answers paired with
        // the wrong calls would lower the count.
        QObject::connect(reply, &Response::finished,
            [reply, i, &right] { right += reply->answer().value("result").toInt() == i + 1; });
    }
    QVERIFY(spinUntil([&] { return pendingReplies(s.plugin) == 0; }, 100000));
    QCOMPARE(right, Calls);
    // Covers what the count cannot: no reply ended twice and none was left behind.
    QVERIFY(watch.allEndedOnceAndFreed());
    for (const auto &entry : watch.entries)
        QCOMPARE(entry->finished, 1);
}

void tst_Interop::notificationsToSubscribersOnly()
{
    QFETCH(int, server);
    Session s(servers().at(server));
    START_SESSION(s);
    // Two proxies for the same server object, each with its own subscription, to show that events
    // are told apart by proxy.
    auto *ticking = static_cast<JsonRpcObject *>(s.plugin.getObject("srv"));
    auto *other = static_cast<JsonRpcObject *>(s.plugin.getObject("srv"));
    other->subscribe({ "tock" });
    // The spies are in place before "tick" is subscribed, so the first event, with count 1, cannot
    // be missed.
    QSignalSpy ticks(ticking, &JsonRpcObject::notification);
    QSignalSpy tocks(other, &JsonRpcObject::notification);
    QSignalSpy events(&s.plugin, SIGNAL(rpcObjectEvent(QString, QString, QVariant)));
    ticking->subscribe({ "tick" });
    QTRY_VERIFY(ticks.count() >= 5);
    QCOMPARE(ticks.at(0).at(0).toString(), QStringLiteral("tick"));
    QCOMPARE(ticks.at(0).at(1).toMap().value("count").toInt(), 1);
    // The plugin's own signal reports events of the object as a whole, so it has fired at least as
    // often as the one proxy.
    QVERIFY(events.count() >= ticks.count());
    // "tock" is subscribed too, and the server sends it as well; never to the "tick" proxy.
    QTRY_VERIFY(tocks.count() >= 1);
    for (const QVariantList &tick : qAsConst(ticks))
        QCOMPARE(tick.at(0).toString(), QStringLiteral("tick"));
    for (const QVariantList &tock : qAsConst(tocks))
        QCOMPARE(tock.at(0).toString(), QStringLiteral("tock"));
}

void tst_Interop::timeOutThenLateAnswer()
{
    QFETCH(int, server);
    Session s(servers().at(server));
    START_SESSION(s);
    // The server answers after 300 ms and the caller waits 50, so the result is an invalid
    // QVariant while the reply itself stays pending.
    QCOMPARE(s.plugin.sendCommand("srv", "slow", QVariantList { 300 }, 50), QVariant());
    QCOMPARE(pendingReplies(s.plugin), 1);
    // The late answer finishes the reply, which the plugin releases.
    QTRY_VERIFY_WITH_TIMEOUT((processDeferredDeletes(), pendingReplies(s.plugin) == 0), 5000);
    // The late answer must not be taken for that of a later call: 1 + 1 still gives 2.
    QCOMPARE(
        s.plugin.sendCommand("srv", "add", QVariantList { 1, 1 }).toMap().value("result").toInt(),
        2);
}

// Killed with calls in flight: every call fails with code 0, the object goes; started again on
// the same port: it comes back by itself, and so do the subscriptions and their events.
void tst_Interop::killedWithCallsPending()
{
    QFETCH(int, server);
    const Server kind = servers().at(server);
    Session s(kind);
    START_SESSION(s);
    auto *proxy = static_cast<JsonRpcObject *>(s.plugin.getObject("srv"));
    QSignalSpy notified(proxy, &JsonRpcObject::notification);
    // Only a server that pushes can show a live subscription; an event seen here proves it worked
    // before the kill.
    if (kind.pushes) {
        proxy->subscribe({ "tick" });
        QTRY_VERIFY(notified.count() > 0);
    }
    ReplyWatch watch;
    // Sleeping for 60 s, none of these can be answered before the kill.
    for (int i = 0; i < 1000; ++i)
        watch.watch(s.post("slow", QVariantList { 60000 }));
    QSignalSpy gone(&s.plugin, SIGNAL(rpcObjectDisonnected(QString)));
    const quint16 port = s.process.port();
    // Announced before the kill, because the loss is noticed as soon as the event loop runs.
    WarningGuard::expect(lossWarning(s.endpoint()));
    s.process.kill();
    QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, 10000);
    processDeferredDeletes();
    QVERIFY(watch.allEndedOnceAndFreed());
    for (const auto &entry : watch.entries)
        QCOMPARE(entry->errorCode, 0);
    QVERIFY(!proxy->isConnected());
    QVERIFY(s.plugin.connectedObjects().isEmpty());

    // Forgets the events of the first process, so that the first one read below comes from the new
    // one.
    notified.clear();
    // The endpoint's URL holds the old port, so the new process has to listen on the same one to
    // be found again.
    QVERIFY2(s.process.start(port), qPrintable(s.process.error()));
    QTRY_VERIFY_WITH_TIMEOUT(proxy->isConnected(), 10000);
    QCOMPARE(s.plugin.connectedObjects(), QStringList { "srv" });
    if (kind.pushes) {
        QTRY_VERIFY(notified.count() > 0);
        QCOMPARE(notified.at(0).at(1).toMap().value("count").toInt(), 1); // a fresh subscription
    }
}

void tst_Interop::faultsOnTheWire_data()
{
    QTest::addColumn<int>("server");
    QTest::addColumn<FaultRelay::Fault>("fault");
    QTest::addColumn<bool>("dropped"); // or every call completes
    const QList<Server> list = servers();
    for (int server : { 0, 2 }) {
        const QByteArray name = list.at(server).name;
        // The first three faults must leave all calls intact; the last three must cost the
        // connection.
        QTest::newRow(name + ", single bytes") << server << FaultRelay::SingleBytes << false;
        QTest::newRow(name + ", coalesced") << server << FaultRelay::Coalesced << false;
        QTest::newRow(name + ", delayed") << server << FaultRelay::Delayed << false;
        QTest::newRow(name + ", cut mid-frame") << server << FaultRelay::CutMidFrame << true;
        QTest::newRow(name + ", corrupted") << server << FaultRelay::Corrupted << true;
        QTest::newRow(name + ", endless text") << server << FaultRelay::Endless << true;
    }
}

// The promises through a relay that mangles the server's bytes on the first connection: every
// call completes, or the connection is dropped with a warning, its calls fail with code 0, and
// it comes back.
void tst_Interop::faultsOnTheWire()
{
    QFETCH(int, server);
    QFETCH(FaultRelay::Fault, fault);
    QFETCH(bool, dropped);
    JsonRpc::NetworkSettings settings = quickSettings();
    // A text without end has to run into this limit; the answers to add stay far below 64 KiB.
    settings.maxMessageBytes = 64 * 1024;
    Session s(servers().at(server), settings);
    // START_SESSION does not fit here: it would connect the peer straight to the server, while the
    // endpoint has to name the relay's port.
    QVERIFY2(s.start(), qPrintable(s.process.error()));
    FaultRelay relay(fault, s.process.port());
    QVERIFY(relay.listen());
    const QString url = s.url.arg(relay.port());
    QVERIFY(s.peer.addEndpoint("srv", url));
    s.peer.start();
    QTRY_COMPARE(s.plugin.connectedObjects(), QStringList { "srv" });

    QSignalSpy gone(&s.plugin, SIGNAL(rpcObjectDisonnected(QString)));
    // The warning names the address the peer knows, which is the relay's and not the server's.
    if (dropped)
        WarningGuard::expect(lossWarning(url));
    ReplyWatch watch;
    int right = 0;
    for (int i = 0; i < 20; ++i) {
        JsonRpcResponse *reply = s.post("add", QVariantList { i, 1 });
        watch.watch(reply);
        QObject::connect(reply, &Response::finished,
            [reply, i, &right] { right += reply->answer().value("result").toInt() == i + 1; });
    }
    // The comma expression runs the deferred deletes on each poll, before the replies are counted.
    QTRY_VERIFY_WITH_TIMEOUT((processDeferredDeletes(), pendingReplies(s.plugin) == 0), 10000);
    QVERIFY(watch.allEndedOnceAndFreed());
    if (!dropped) {
        QCOMPARE(right, 20);
        QCOMPARE(gone.count(), 0);
        return;
    }
    QCOMPARE(gone.count(), 1);
    // Calls answered before the fault struck may have succeeded; the others must have failed with
    // code 0. Either way finished() came once.
    for (const auto &entry : watch.entries)
        QVERIFY(entry->finished == 1 && (entry->errorCode == 0 || entry->failures == 0));
    QTRY_COMPARE(s.plugin.connectedObjects(), QStringList { "srv" });
    // After the reconnect an ordinary call works again through the same relay.
    QCOMPARE(
        s.plugin.sendCommand("srv", "add", QVariantList { 1, 1 }).toMap().value("result").toInt(),
        2);
}

void tst_Interop::serverThatNeverAnswers()
{
    // Takes connections but sends nothing, so the peer counts as connected while its calls get no
    // answer.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    HostConnection connection;
    NetworkPeer peer(&connection, quickSettings());
    JsonRpcClientPlugin plugin;
    plugin.setConnection(&connection);
    QVERIFY(peer.addEndpoint("srv", QStringLiteral("tcp://127.0.0.1:%1").arg(silent.serverPort())));
    peer.start();
    QTRY_COMPARE(plugin.connectedObjects(), QStringList { "srv" });
    QCOMPARE(plugin.sendCommand("srv", "add", QVariantList { 1 }, 100), QVariant());
    // A call that times out is no reason to give up the connection, so the object must still be
    // listed.
    QCOMPARE(plugin.connectedObjects(), QStringList { "srv" });
}

// Many calls to a real server, never more than a window in flight; and what a pending call costs.
void tst_Interop::load()
{
    Session s(servers().at(2));
    START_SESSION(s);
    // The environment can set another number of calls; unset, zero, negative or unreadable values
    // give 100000.
    const int calls = qEnvironmentVariableIntValue("INTEROP_LOAD_CALLS") > 0
        ? qEnvironmentVariableIntValue("INTEROP_LOAD_CALLS")
        : 100000;
    constexpr int Window = 1000;
    int sent = 0;
    int finished = 0;
    int right = 0;
    // Each finished answer sends the next call, so after the first 1000 the number in flight holds
    // steady until the calls are used up. It is a std::function because the lambda has to name
    // itself.
    std::function<void()> sendOne = [&] {
        const int i = sent++;
        JsonRpcResponse *reply = s.post("add", QVariantList { i, 1 });
        QObject::connect(reply, &Response::finished, [&, reply, i] {
            ++finished;
            right += reply->answer().value("result").toInt() == i + 1;
            if (sent < calls)
                sendOne();
        });
    };
    while (sent < Window)
        sendOne();
    QVERIFY(spinUntil([&] { return finished == calls; }, 100000));
    QCOMPARE(right, calls);
    processDeferredDeletes();
    QCOMPARE(pendingReplies(s.plugin), 0);

    // The memory a pending call holds, far side included: the server holds these answers back.
    processDeferredDeletes();
    // uordblks counts the bytes malloc has handed out in the whole process, so replies of the
    // first part must be gone by now or their release would blur the difference.
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 10000; ++i)
        s.post("slow", QVariantList { 60000 });
    const size_t after = mallinfo2().uordblks;
    // A rise of 20,000,000 bytes over the 10,000 calls would print 2000.
    qInfo("bytes per pending call over a socket: %zu", (after - before) / 10000);
    // Stopping the peer ends the calls at once; the server would hold them for 60 s.
    s.peer.stop();
    QTRY_COMPARE(pendingReplies(s.plugin), 0);
}

QTEST_GUILESS_MAIN(tst_Interop)
#include "tst_interop.moc"
