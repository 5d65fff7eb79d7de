// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "pluginfixture.h"
#include "rawserver.h"
#include "replywatch.h"
#include "testserver.h"
#include "warningguard.h"

#include "endpoint_p.h"
#include "httptransport_p.h"
#include "messageparser_p.h"
#include <jsonrpcnet/networkpeer.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <memory>

namespace {
// The plugin bound to a connection whose far side is the network.
struct NetFixture
{
    // The body runs once the three members exist, so the plugin is attached to a connection that
    // already has its network side. No endpoint is added and nothing is started here: a test does
    // both itself, mostly through connectTo().
    explicit NetFixture(const JsonRpc::NetworkSettings &settings = quickSettings())
        : peer(&connection, settings)
    {
        plugin.setConnection(&connection);
    }

    // The order of these members matters. The peer takes the address of the connection, so the
    // connection is constructed before it, and destruction runs the other way: plugin first, then
    // peer, then connection.
    HostConnection connection;
    NetworkPeer peer;
    JsonRpcClientPlugin plugin;
};

// Compact JSON text of a value, for comparing nested variants in one go. Object keys come out
// sorted, so an expected text has to list them in that order, as in code, data, message.
QByteArray text(const QVariant &value)
{
    return QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
}

// Matches the warning for a lost or refused connection, whatever the reason given between the
// colon and "reconnecting". The URL is escaped because its dots would match other characters, and
// both arguments are filled in by one arg() call, so that a percent sign in the URL is not taken
// for a place marker.
QRegularExpression lossWarning(const QString &name, const QString &url)
{
    return QRegularExpression(QStringLiteral("^jsonrpc-net: %1 \\(%2\\): .+, reconnecting$")
                                  .arg(name, QRegularExpression::escape(url)));
}

// One row for each kind of server, named after its transport.
void kindRows(std::initializer_list<TestServer::Kind> kinds)
{
    // The column has to be there before the first row is added; the tests fetch it as "kind".
    QTest::addColumn<TestServer::Kind>("kind");
    for (TestServer::Kind kind : kinds) {
        // The kind itself is the index, so the names must stand in the order of the enumerators of
        // TestServer::Kind. A kind added there needs its name at the same position here.
        static const char *const names[]
            = { "tcp", "tcp, content-length", "unix", "ws", "wss", "http" };
        QTest::newRow(names[kind]) << kind;
    }
}

// The form of a URL that warnings carry, which can differ from the one given to addEndpoint() when
// that holds user info. The URL has to be one that parses, as the result is dereferenced straight
// away.
QString displayed(const QString &url)
{
    return EndpointUrl::parse(url)->displayString();
}

// Unlike kindRows(), these rows hold only a scheme, for tests that begin with no server at all and
// build their URL with unusedUrl().
void schemeRows()
{
    QTest::addColumn<QString>("scheme");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("ws") << "ws";
    QTest::newRow("http") << "http";
}

// A URL of the scheme on a loopback port that nobody listens on.
QString unusedUrl(const QString &scheme)
{
    // Listening without a port number makes the system pick a free one. The probe is destroyed at
    // the end of the inner block, which frees the port again before the URL is used. Should
    // listen() fail, the port stays 0.
    quint16 port = 0;
    {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost))
            port = probe.serverPort();
    }
    // The stream scheme takes no path, so "tcp" ends at the port, while "ws" and "http" get "/rpc"
    // behind it.
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(scheme)
        .arg(port)
        .arg(scheme == QLatin1String("tcp") ? "" : "/rpc");
}
} // namespace

// The network far side against small servers in this process, on loopback.
class tst_Network : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs this after each row of each test, so a warning is counted against the row that
    // caused it.
    void cleanup();

    void callsOverEveryTransport_data();
    void callsOverEveryTransport();
    void largeAnswersKeepTheirOrder_data();
    void largeAnswersKeepTheirOrder();
    void notificationsReachSubscribedProxies_data();
    void notificationsReachSubscribedProxies();
    void serverClosingMidCall_data();
    void serverClosingMidCall();
    void refusedConnectionBacksOff_data();
    void refusedConnectionBacksOff();
    void reconnectDelay_data();
    void reconnectDelay();
    void oversizedMessageDropsTheConnection();
    void unmatchedAnswersAreDropped_data();
    void unmatchedAnswersAreDropped();
    void serverRequestGetsMethodNotFound_data();
    void serverRequestGetsMethodNotFound();
    void batchIsTakenElementByElement();
    void httpFailuresEndTheCall_data();
    void httpFailuresEndTheCall();
    void httpResponsesOfEveryShape_data();
    void httpResponsesOfEveryShape();
    void tls_data();
    void tls();
    void credentialsAreNeverShown_data();
    void credentialsAreNeverShown();
    void stoppingLosesTheLink();
    void badEndpoints_data();
    void badEndpoints();

    // Servers that misbehave, and the client's own timers.
    void connectionsOutliveTheirTimers_data();
    void connectionsOutliveTheirTimers();
    void stoppedEndpointEndsItsCalls();
    void replacedPeerEndsItsCalls();
    void connectionsDyingAtOnceBackOff();
    void callsEndAtTheirDeadline_data();
    void callsEndAtTheirDeadline();
    void hostileHttpResponses_data();
    void hostileHttpResponses();
    void failedHttpConnectionSparesTheOthers_data();
    void failedHttpConnectionSparesTheOthers();
    void httpAtAStreamServer();
    void nestedLoopOnConnectFailed_data();
    void nestedLoopOnConnectFailed();
    void serverThatReadsNothing_data();
    void serverThatReadsNothing();
    void silentWebSocketIsDropped();
    void tcpKeepAlive();
    void unreadableCaFileIsRefused();
    void unsendableHeaderIsRefused_data();
    void unsendableHeaderIsRefused();
    void slotsWaitInsideADelivery_data();
    void slotsWaitInsideADelivery();
    void notificationBurstToWaitingSlots_data();
    void notificationBurstToWaitingSlots();
    void peerDestroyedInsideADelivery_data();
    void peerDestroyedInsideADelivery();
    void answerComesAfterTheCallReturns();

private:
    // Adds the server as an endpoint, starts the peer and returns once the plugin lists the
    // object. Whatever a test wants to see from the very first connection attempt has to be set up
    // without this helper.
    static void connectTo(NetFixture &f, TestServer &server, const QString &name = "calc");

    // Holds the files that openssl writes. It lives as long as the test object, since tls() and
    // unreadableCaFileIsRefused() take paths inside it, and it is removed with that object.
    QTemporaryDir certificates;
    // Filled once by initTestCase() and then only copied into the server of tls().
    QSslConfiguration serverTls;
};

// Makes the key material anew on each run, so no certificate has to be kept with the sources or
// can run out there. If a check in here fails, Qt Test runs none of the test functions.
void tst_Network::initTestCase()
{
    WarningGuard::install();
    // A CA of our own and a certificate it signed for localhost.
    QVERIFY(certificates.isValid());
    // The tool is looked up in the search path. Without it the whole run fails with the message
    // below rather than skipping tls() quietly.
    const QString openssl = QStandardPaths::findExecutable("openssl");
    QVERIFY2(!openssl.isEmpty(), "openssl is needed to make the test certificates");
    const QString dir = certificates.path();
    QFile ext(dir + "/ext");
    QVERIFY(ext.open(QIODevice::WriteOnly));
    // A client compares the host in its URL with the subjectAltName entries, so both the name and
    // the loopback address are listed. CA:FALSE marks the certificate as one that may not sign
    // others.
    ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    // Closing writes out what is still buffered; the third openssl step reads this file from disk.
    ext.close();
    // Each step reads what an earlier one wrote: the first makes the CA key and its self-signed
    // certificate, the second the server key and a signing request, the third signs that request
    // with the CA and adds the extensions. With -nodes the keys stay unencrypted, so openssl asks
    // for no passphrase and QSslKey needs none.
    const QList<QStringList> steps {
        { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=test CA" },
        { "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
            "server.key", "-out", "server.csr", "-subj", "/CN=localhost" },
        { "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext" },
    };
    for (const QStringList &arguments : steps) {
        QProcess process;
        // The steps name their files without a directory, so they have to run inside the temporary
        // one.
        process.setWorkingDirectory(dir);
        process.start(openssl, arguments);
        // False when openssl could not be started or takes longer than 30 seconds. An openssl that
        // ran but refused its arguments is caught by the exit code on the next line, with its own
        // error text.
        QVERIFY(process.waitForFinished(30000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    }
    QFile key(dir + "/server.key");
    QVERIFY(key.open(QIODevice::ReadOnly));
    serverTls = QSslConfiguration::defaultConfiguration();
    // The algorithm must agree with the key type asked for in the steps above; a mismatch gives a
    // null key.
    serverTls.setPrivateKey(QSslKey(&key, QSsl::Ec));
    // value(0) turns an empty list, as from a missing file, into a null certificate, which the
    // last check of this method catches.
    serverTls.setLocalCertificate(QSslCertificate::fromPath(dir + "/server.pem").value(0));
    // This is the server's side: it asks the client for no certificate. Whether the client checks
    // the server's is settled by its own settings in tls().
    serverTls.setPeerVerifyMode(QSslSocket::VerifyNone);
    QVERIFY(!serverTls.privateKey().isNull() && !serverTls.localCertificate().isNull());
}

void tst_Network::cleanup()
{
    // Deferred deletions are carried out before the warnings are looked at, so that a warning
    // raised by a destructor still belongs to the row that has just run.
    processDeferredDeletes();
    VERIFY_NO_UNEXPECTED_WARNINGS();
}

void tst_Network::connectTo(NetFixture &f, TestServer &server, const QString &name)
{
    QString error;
    QVERIFY2(f.peer.addEndpoint(name + '=' + server.url(), &error), qPrintable(error));
    f.peer.start();
    // Connecting goes on in the event loop, which QTRY_VERIFY keeps running. The name shows up
    // once the object is connected, so calls made after this line have a server to go to.
    QTRY_VERIFY(f.plugin.connectedObjects().contains(name));
}

void tst_Network::largeAnswersKeepTheirOrder_data()
{
    // The secure WebSocket kind has no row here, since such a server needs the certificate that
    // only tls() hands it.
    kindRows({ TestServer::Tcp, TestServer::TcpContentLength, TestServer::Local,
        TestServer::WebSocket, TestServer::Http });
}

// An answer too large to parse on this thread is parsed on one of its own: it comes whole, its
// values of the types a parse here gives, and what the server sent after it comes after it
// (over HTTP, each answer on a connection of its own, the order is the server's).
void tst_Network::largeAnswersKeepTheirOrder()
{
    QFETCH(TestServer::Kind, kind);
    TestServer server(kind);
    QVERIFY(server.listen());
    NetFixture f;
    connectTo(f, server);
    QVariantList items;
    // The fields are chosen to show a changed type: kind is a whole number, score is a multiple of
    // 1/8 and so exact in binary, and tags mixes a string, a boolean and a null.
    for (int i = 0; i < 4000; ++i)
        items.append(
            QVariantMap { { "label", QStringLiteral("item %1").arg(i) }, { "kind", i % 25 },
                { "score", i / 8.0 }, { "tags", QVariantList { "a", true, QVariant() } } });
    const QVariantMap params { { "items", items } };
    // The echoed answer holds these params, so it is over the threshold too. Were they smaller,
    // the answer would be parsed on this thread and the test would pass without touching the other
    // one.
    QVERIFY(text(params).size() > MessageParser::OffThreadBytes);

    QStringList order;
    // Listens at the peer itself and not at a proxy, so no subscription is needed to see the
    // notification.
    connect(
        &f.peer, &NetworkPeer::notified, this, [&order](quint32, const QJsonObject &notification) {
            order.append(notification.value("method").toString());
        });
    ReplyWatch watch;
    QVariantMap echoed;
    // Connecting to the reply after postCommand() has returned is early enough: answers are
    // delivered later, which answerComesAfterTheCallReturns() holds the client to.
    auto *large = static_cast<Response *>(f.plugin.postCommand("calc", "echo", params));
    // The answer is copied while finished is being emitted, because the reply does not outlive its
    // delivery for long.
    connect(large, &Response::finished, this, [&] {
        order.append("echo");
        echoed = large->answer();
    });
    watch.watch(large);
    // Goes to the server as a ready-made message. The server reacts by pushing "welcome", which
    // must stay behind the large echo although it is small enough to parse at once.
    QVERIFY(f.peer.notify(
        f.peer.objectId("calc"), R"({"jsonrpc":"2.0","method":"hello","params":{"n":1}})"));
    auto *small
        = static_cast<Response *>(f.plugin.postCommand("calc", "add", QVariantList { 2, 3 }));
    connect(small, &Response::finished, this, [&order] { order.append("add"); });
    watch.watch(small);
    // Over HTTP a server cannot push, so only the two answers are waited for. Elsewhere the third
    // entry is the notification, and the exact order is compared.
    if (kind == TestServer::Http) {
        QTRY_COMPARE(order.size(), 2);
    } else {
        QTRY_COMPARE(order.size(), 3);
        QCOMPARE(order, (QStringList { "echo", "welcome", "add" }));
    }
    // Compared as text, so that the int sent and the LongLong received for the same number count
    // as equal. The types have their own checks below.
    QCOMPARE(text(echoed.value("result")), text(params));
    const QVariantMap third = echoed.value("result").toMap().value("items").toList().at(3).toMap();
    // Item 3 was sent with kind 3 and score 0.375. The whole number comes back as LongLong, the
    // fraction as Double and the third tag as a null, the same as from a parse on this thread.
    QCOMPARE(third.value("kind").userType(), int(QMetaType::LongLong));
    QCOMPARE(third.value("score").userType(), int(QMetaType::Double));
    QCOMPARE(third.value("tags").toList().at(2).userType(), int(QMetaType::Nullptr));
}

void tst_Network::callsOverEveryTransport_data()
{
    kindRows({ TestServer::Tcp, TestServer::TcpContentLength, TestServer::Local,
        TestServer::WebSocket, TestServer::Http });
}

// The first calls use sendCommand(), which waits and returns the whole answer, error answers
// included; the last uses postCommand() and follows the life of its reply.
void tst_Network::callsOverEveryTransport()
{
    QFETCH(TestServer::Kind, kind);
    TestServer server(kind);
    QVERIFY(server.listen());
    NetFixture f;
    connectTo(f, server);

    const QVariantMap sum = f.plugin.sendCommand("calc", "add", QVariantList { 2, 3 }).toMap();
    QCOMPARE(sum.value("result").toInt(), 5);
    QCOMPARE(sum.value("id").toInt(), 1); // 0 went to the name request, answered here
    const QVariantMap failed = f.plugin.sendCommand("calc", "fail").toMap();
    // The error object must arrive whole, with its data member. The keys of the expected text are
    // in sorted order because text() writes them so.
    QCOMPARE(text(failed.value("error")),
        QByteArray(R"({"code":7,"data":{"why":"asked to"},"message":"failed"})"));
    const QVariantMap unknown = f.plugin.sendCommand("calc", "nothing").toMap();
    // The server's own "method not found" is passed through as an ordinary error answer.
    QCOMPARE(unknown.value("error").toMap().value("code").toInt(), -32601);

    // Braces, quotes, escapes and text beyond ASCII, both ways.
    const QString tricky
        = QString::fromUtf8("}{ ][ \" \\ \\\" \n \t \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80");
    ReplyWatch watch;
    JsonRpcResponse *reply = static_cast<JsonRpcResponse *>(
        f.plugin.postCommand("calc", "echo", QVariantMap { { "s", tricky } }));
    // The entry is owned apart from the reply, so its counters can still be read after the reply
    // is gone.
    auto entry = watch.watch(reply);
    QVariantMap echoed;
    // Copies the answer out during the signal; two lines on, the reply is expected to have deleted
    // itself.
    QObject::connect(reply, &Response::finished, [&] { echoed = reply->answer(); });
    QTRY_COMPARE(entry->finished, 1);
    QCOMPARE(echoed.value("result").toMap().value("s").toString(), tricky);
    QTRY_VERIFY(entry->destroyed);

    // The server never hears of the name request.
    for (const QByteArray &received : qAsConst(server.received))
        QVERIFY(!received.contains("getObjectName"));
    // The four calls above: add, fail, nothing and echo.
    QCOMPARE(server.received.size(), 4);
}

void tst_Network::notificationsReachSubscribedProxies_data()
{
    // The transports a server can push over.
    kindRows({ TestServer::Tcp, TestServer::TcpContentLength, TestServer::Local,
        TestServer::WebSocket });
}

// The plugin's own signal reports each notification, a proxy's only those it subscribed to. Both
// are watched here so that the one left out by the proxy can be told from one that was lost.
void tst_Network::notificationsReachSubscribedProxies()
{
    QFETCH(TestServer::Kind, kind);
    TestServer server(kind);
    QVERIFY(server.listen());
    NetFixture f;
    connectTo(f, server);
    auto *proxy = static_cast<JsonRpcObject *>(f.plugin.getObject("calc"));
    proxy->subscribe({ "tick" });
    // The subscription travels as a message of its own. Pushing before the server has noted it
    // would leave the outcome to timing.
    QTRY_COMPARE(server.subscribed, QStringList { "tick" });

    QSignalSpy notified(proxy, &JsonRpcObject::notification);
    QSignalSpy events(&f.plugin, SIGNAL(rpcObjectEvent(QString, QString, QVariant)));
    server.push(R"({"jsonrpc":"2.0","method":"tock","params":[1]})");
    server.push(R"({"jsonrpc":"2.0","method":"tick","params":{"n":2}})");
    // Both events are waited for first. Once they are in, "tock" has been handled, so a count of 1
    // at the proxy means that it was filtered and not that it is still on its way.
    QTRY_COMPARE(events.count(), 2);
    QCOMPARE(notified.count(), 1);
    QCOMPARE(notified.at(0).at(0).toString(), QStringLiteral("tick"));
    QCOMPARE(notified.at(0).at(1).toMap().value("n").toInt(), 2);
}

void tst_Network::serverClosingMidCall_data()
{
    kindRows({ TestServer::Tcp, TestServer::Local, TestServer::WebSocket, TestServer::Http });
}

// The object disconnects, its calls fail with code 0, and it comes back, subscriptions and all.
void tst_Network::serverClosingMidCall()
{
    QFETCH(TestServer::Kind, kind);
    TestServer server(kind);
    QVERIFY(server.listen());
    NetFixture f;
    connectTo(f, server);
    auto *proxy = static_cast<JsonRpcObject *>(f.plugin.getObject("calc"));
    // Without pushes there is nothing to subscribe to, so the HTTP row leaves out the subscription
    // checks and tests the rest.
    const bool pushes = kind != TestServer::Http;
    if (pushes) {
        proxy->subscribe({ "tick" });
        QTRY_COMPARE(server.subscribed.size(), 1);
    }
    ReplyWatch watch;
    auto slow = watch.watch(static_cast<Response *>(f.plugin.postCommand("calc", "slow")));
    // Closing before the server has read the call would test a call still waiting to be sent. The
    // last message is looked at because a subscription may have come before it.
    QTRY_VERIFY(!server.received.isEmpty() && server.received.last().contains("slow"));
    // Both spies are made now, so the first connection is not in their counts.
    QSignalSpy gone(&f.plugin, SIGNAL(rpcObjectDisonnected(QString)));
    QSignalSpy connected(proxy, &JsonRpcObject::connected);

    // Gone for a while: HTTP would send the call again on a new connection if the server came
    // back at once.
    WarningGuard::expect(lossWarning("calc", displayed(server.url())));
    // Read before close(), since the server has to come back on the port that the client keeps
    // trying.
    const quint16 port = server.port();
    server.close();
    QTRY_COMPARE(slow->finished, 1);
    // Code 0 is what a call gets when its object goes away, as opposed to an error answer, which
    // does not count as a failure of the reply.
    QCOMPARE(slow->errorCode, 0);
    QCOMPARE(gone.count(), 1);
    // The proxy's connected signal reports changes in both directions: once here for the loss, a
    // second time below for the return, after which isConnected() is true.
    QCOMPARE(connected.count(), 1);
    QVERIFY(server.listen(port));
    QTRY_COMPARE(connected.count(), 2);
    QVERIFY(proxy->isConnected());
    if (pushes) {
        // The server's list is kept across the close. The second "tick" was sent by the client on
        // reconnecting, as the test subscribes only once.
        QTRY_COMPARE(server.subscribed, QStringList({ "tick", "tick" }));
    }
    QCOMPARE(
        f.plugin.sendCommand("calc", "add", QVariantList { 1, 1 }).toMap().value("result").toInt(),
        2);
    // Replies are freed by deferred deletion, so that has to run before the watch can say that
    // they are gone.
    processDeferredDeletes();
    QVERIFY(watch.allEndedOnceAndFreed());
}

void tst_Network::refusedConnectionBacksOff_data()
{
    schemeRows();
}

void tst_Network::refusedConnectionBacksOff()
{
    QFETCH(QString, scheme);
    // Nobody listens, until the server comes.
    const QString url = unusedUrl(scheme);
    NetFixture f;
    QVERIFY(f.peer.addEndpoint("calc", url));
    // Endpoint objects exist from addEndpoint() on. The spy is attached before start(), so that
    // the first failure is caught too.
    QSignalSpy failures(f.peer.endpoint(f.peer.objectId("calc")), &Endpoint::connectFailed);
    // Refused again and again; said once, and said as it is.
    WarningGuard::expect(QRegularExpression(
        QStringLiteral("^jsonrpc-net: calc \\(%1\\): Connection refused, reconnecting$")
            .arg(QRegularExpression::escape(url))));
    f.peer.start();
    // Three failures show that the client goes on trying. One warning is expected for the lot, so
    // a second one would be reported by cleanup().
    QTRY_VERIFY(failures.count() >= 3);
    QCOMPARE(failures.at(0).at(0).toString(), QStringLiteral("Connection refused"));
    QVERIFY(f.plugin.connectedObjects().isEmpty());

    const TestServer::Kind kind = scheme == "tcp" ? TestServer::Tcp
        : scheme == "ws"                          ? TestServer::WebSocket
                                                  : TestServer::Http;
    TestServer server(kind);
    // The server takes the port the client has been refused on, and the object connects with no
    // further call on the peer.
    QVERIFY(server.listen(QUrl(url).port()));
    QTRY_COMPARE(f.plugin.connectedObjects(), QStringList { "calc" });
}

// The rows fit a delay that starts at 100 ms, doubles with each failure and stops at 5000 ms, with
// random choosing a point between half of it and the whole. Two failures give 400 ms, and 0.5 lies
// midway between 200 and 400, at 300.
void tst_Network::reconnectDelay_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<double>("random");
    QTest::addColumn<int>("delay");
    QTest::newRow("first, least") << 0 << 0.0 << 50;
    QTest::newRow("first, most") << 0 << 1.0 << 100;
    QTest::newRow("third, middle") << 2 << 0.5 << 300;
    QTest::newRow("capped") << 10 << 1.0 << 5000;
    // 100 ms doubled sixty times fits no 64-bit integer, so this row also asks that the cap holds
    // for failure counts far beyond the point where it is reached. Half of 5000 is 2500.
    QTest::newRow("capped, least") << 60 << 0.0 << 2500;
}

void tst_Network::reconnectDelay()
{
    QFETCH(int, failures);
    QFETCH(double, random);
    QFETCH(int, delay);
    // Uses the default settings and not quickSettings(), as the expected numbers are worked out
    // from the defaults. The random part is an argument, which makes the result exact.
    QCOMPARE(Endpoint::reconnectDelay(failures, JsonRpc::NetworkSettings(), random), delay);
}

void tst_Network::oversizedMessageDropsTheConnection()
{
    JsonRpc::NetworkSettings settings = quickSettings();
    // Well under the 4000 bytes pushed below, and well over what connecting needs.
    settings.maxMessageBytes = 1024;
    TestServer server(TestServer::Tcp);
    QVERIFY(server.listen());
    NetFixture f(settings);
    connectTo(f, server);
    QSignalSpy gone(&f.plugin, SIGNAL(rpcObjectDisonnected(QString)));
    // The size is left open as \d+: it is the number of bytes seen when the limit was passed,
    // which depends on how the data arrives.
    WarningGuard::expect(QRegularExpression(
        QStringLiteral("^jsonrpc-net: calc \\(%1\\): message of \\d+ bytes or more is over the "
                       "limit of 1024 bytes, reconnecting$")
            .arg(QRegularExpression::escape(server.url()))));
    // The string in params is never closed, so the message has no end. The limit therefore has to
    // act while the message is still being collected, not once it is complete.
    server.pushRaw(R"({"jsonrpc":"2.0","method":"big","params":")" + QByteArray(4000, 'x'));
    // The loss is awaited first, then the return: the object's name alone could still be that of
    // the old connection.
    QTRY_COMPARE(gone.count(), 1);
    QTRY_COMPARE(f.plugin.connectedObjects(), QStringList { "calc" });
}

// The call in flight has id 1, and no row may end it. Some rows come close on purpose: the string
// "1", the number 1.5, which must not be cut down to 1, and an id of 1 in a message without the
// right version.
void tst_Network::unmatchedAnswersAreDropped_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("warning");
    const QString unmatched = "jsonrpc-net: calc: answer matches no request in flight, dropped";
    const QString notRpc = "jsonrpc-net: calc: not a JSON-RPC 2.0 message, dropped";
    QTest::newRow("unknown id") << QByteArray(R"({"jsonrpc":"2.0","id":99,"result":1})")
                                << unmatched;
    // Ids are compared with their type, so the string "1" does not answer the number 1.
    QTest::newRow("string id") << QByteArray(R"({"jsonrpc":"2.0","id":"1","result":1})")
                               << unmatched;
    QTest::newRow("null id") << QByteArray(
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})")
                             << unmatched;
    QTest::newRow("fractional id")
        << QByteArray(R"({"jsonrpc":"2.0","id":1.5,"result":1})") << unmatched;
    // A value this large has no integer to be converted to, so the range has to be looked at
    // before any conversion.
    QTest::newRow("id beyond any integer")
        << QByteArray(R"({"jsonrpc":"2.0","id":1e300,"result":1})") << unmatched;
    QTest::newRow("no version") << QByteArray(R"({"id":1,"result":1})") << notRpc;
    QTest::newRow("version 1") << QByteArray(R"({"jsonrpc":"1.0","id":1,"result":1})") << notRpc;
    QTest::newRow("in a batch, not an object") << QByteArray(R"([7])") << notRpc;
    QTest::newRow("empty batch") << QByteArray(R"([])") << notRpc;
}

void tst_Network::unmatchedAnswersAreDropped()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, warning);
    TestServer server(TestServer::Tcp);
    QVERIFY(server.listen());
    NetFixture f;
    connectTo(f, server);
    ReplyWatch watch;
    auto slow = watch.watch(static_cast<Response *>(f.plugin.postCommand("calc", "slow")));
    // Once the server has the call, its id is in flight and the messages pushed below are judged
    // against it.
    QTRY_COMPARE(server.received.size(), 1);

    // Expected before the push, because the warning may come as soon as the event loop runs. In
    // the rows of the "unmatched" kind the same text is expected a second time for the repeated
    // answer.
    WarningGuard::expect(warning.toUtf8().constData());
    server.push(answer);
    // The real answer, twice: the second matches nothing any more.
    WarningGuard::expect("jsonrpc-net: calc: answer matches no request in flight, dropped");
    server.push(R"({"jsonrpc":"2.0","id":1,"result":"late"})");
    server.push(R"({"jsonrpc":"2.0","id":1,"result":"again"})");
    QTRY_COMPARE(slow->finished, 1);
    // The call ended with the real answer; the bad message before it neither finished it nor made
    // it fail.
    QCOMPARE(slow->failures, 0);
    // Let the duplicate arrive, behind a call that is answered after it.
    QCOMPARE(
        f.plugin.sendCommand("calc", "add", QVariantList { 1 }).toMap().value("result").toInt(), 1);
    QCOMPARE(f.plugin.connectedObjects(), QStringList { "calc" });
}

void tst_Network::serverRequestGetsMethodNotFound_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("one") << QByteArray(R"({"jsonrpc":"2.0","id":"s1","method":"whoAreYou"})")
                         << QByteArray(R"({"jsonrpc":"2.0","id":"s1","error":{"code":-32601,)"
                                       R"("message":"Method not found"}})");
    // A batch is owed one batch, without the notification's answer.
    QTest::newRow("batch")
        << QByteArray(R"([{"jsonrpc":"2.0","id":1,"method":"a"},{"jsonrpc":"2.0","method":"n"},)"
                      R"({"jsonrpc":"2.0","id":2,"method":"b"}])")
        << QByteArray(R"([{"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not )"
                      R"(found"}},{"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":)"
                      R"("Method not found"}}])");
}

void tst_Network::serverRequestGetsMethodNotFound()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    TestServer server(TestServer::WebSocket);
    QVERIFY(server.listen());
    NetFixture f;
    connectTo(f, server);
    server.push(request);
    QTRY_COMPARE(server.received.size(), 1);
    // Parsed documents are compared, so the order of keys and the spacing are free. In the batch
    // row the order of the two answers still counts.
    QCOMPARE(QJsonDocument::fromJson(server.received.first()), QJsonDocument::fromJson(answer));
    // Nothing more.
    QCOMPARE(
        f.plugin.sendCommand("calc", "add", QVariantList { 1 }).toMap().value("result").toInt(), 1);
    // One message is the answer to the request, the other the add call. An answer to the
    // notification in the batch would make it three.
    QCOMPARE(server.received.size(), 2);
}

void tst_Network::batchIsTakenElementByElement()
{
    TestServer server(TestServer::Tcp);
    QVERIFY(server.listen());
    NetFixture f;
    connectTo(f, server);
    auto *proxy = static_cast<JsonRpcObject *>(f.plugin.getObject("calc"));
    proxy->subscribe({ "tick" });
    QTRY_COMPARE(server.subscribed.size(), 1);
    ReplyWatch watch;
    auto first = watch.watch(static_cast<Response *>(f.plugin.postCommand("calc", "slow")));
    auto second = watch.watch(static_cast<Response *>(f.plugin.postCommand("calc", "slow")));
    // The subscription and the two calls. The subscription took id 1, so the calls have ids 2 and
    // 3, the ones the batch below answers.
    QTRY_COMPARE(server.received.size(), 3);
    QSignalSpy notified(proxy, &JsonRpcObject::notification);
    // The answers come in the reverse order of the calls with a notification between them, so each
    // element has to be matched by itself and not by its place.
    server.push(R"([{"jsonrpc":"2.0","id":3,"result":"b"},{"jsonrpc":"2.0","method":"tick"},)"
                R"({"jsonrpc":"2.0","id":2,"result":"a"}])");
    QTRY_COMPARE(first->finished + second->finished, 2);
    QCOMPARE(notified.count(), 1);
}

void tst_Network::httpFailuresEndTheCall_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("500") << 500 << QByteArray("oops") << "HTTP 500 Internal Server Error";
    QTest::newRow("no JSON") << 200 << QByteArray("hello") << "the body is no JSON-RPC answer";
    // One bracket, 2000 spaces and one bracket make 2002 bytes, over the limit of 1024 that the
    // test sets.
    QTest::newRow("over the limit")
        << 200 << "[" + QByteArray(2000, ' ') + "]"
        << "HTTP: body of 2002 bytes or more over the limit of 1024 bytes";
    // The call has id 1. On HTTP an answer with a foreign id ends the call with an error, since
    // nothing else will come for that request.
    QTest::newRow("other id") << 200 << QByteArray(R"({"jsonrpc":"2.0","id":7,"result":1})")
                              << "the body is no JSON-RPC answer";
}

void tst_Network::httpFailuresEndTheCall()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    TestServer server(TestServer::Http);
    QVERIFY(server.listen());
    JsonRpc::NetworkSettings settings = quickSettings();
    settings.maxMessageBytes = 1024;
    NetFixture f(settings);
    connectTo(f, server);
    // Set after connectTo(), though the object connects without asking the server anything: the
    // first request to see the status and body is the add call.
    server.httpStatus = status;
    server.respond = [body](const QByteArray &) { return QByteArrayList { body }; };
    WarningGuard::expect(("jsonrpc-net: calc: " + message).toUtf8().constData());
    const QVariantMap answer = f.plugin.sendCommand("calc", "add", QVariantList { 1 }).toMap();
    // The client makes up this answer itself, with the id of the call and the code -32001, so a
    // caller handles it like an error from the server.
    QCOMPARE(answer.value("id").toInt(), 1);
    QCOMPARE(answer.value("error").toMap().value("message").toString(), message);
    QCOMPARE(answer.value("error").toMap().value("code").toInt(), -32001);
    // A failed exchange ends one call. The object stays listed, unlike on a stream, where a bad
    // message can cost the connection.
    QCOMPARE(f.plugin.connectedObjects(), QStringList { "calc" });
}

// The body column is partly a marker for the test: "%1" stands for the true answer, "chunked" and
// "no length" select how that answer is framed, and anything else is sent as it is. The head
// leaves out the blank line at its end, because the test may still add a Content-Length.
void tst_Network::httpResponsesOfEveryShape_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body"); // %1 is the answer
    QTest::addColumn<bool>("close");
    QTest::addColumn<QString>("error"); // empty: the answer arrives as it was

    const QByteArray json = "Content-Type: application/json\r\n";
    QTest::newRow("content-length")
        << "HTTP/1.1 200 OK\r\n" + json << QByteArray("%1") << false << "";
    QTest::newRow("chunked") << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n" + json
                             << QByteArray("chunked") << false << "";
    QTest::newRow("interim 100 first") << "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n" + json
                                       << QByteArray("%1") << false << "";
    QTest::newRow("until closed, HTTP/1.0")
        << "HTTP/1.0 200 OK\r\n" + json << QByteArray("no length") << true << "";
    // An error with a null id is accepted here, because the HTTP exchange itself tells which call
    // it belongs to. On a stream the same message matches nothing and is dropped. The caller gets
    // it unchanged, with the null id.
    QTest::newRow("null id error")
        << "HTTP/1.1 200 OK\r\n" + json
        << QByteArray(
               R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request"}})")
        << false << "";
    QTest::newRow("204") << QByteArray("HTTP/1.1 204 No Content\r\n") << QByteArray() << false
                         << "the body is no JSON-RPC answer";
    QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\n") << QByteArray("no") << false
                         << "HTTP 404 Not Found";
    // There is no HTTP in this response, so the call must end with a message that says so instead
    // of passing the bytes on.
    QTest::newRow("no status line")
        << QByteArray("SMTP ready\r\n") << QByteArray() << true << "HTTP: no status line";
}

// The HTTP side is spoken here, so every shape of response a server may send is a row.
void tst_Network::httpResponsesOfEveryShape()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(bool, close);
    QFETCH(QString, error);
    TestServer server(TestServer::Http);
    QVERIFY(server.listen());
    NetFixture f;
    connectTo(f, server);
    QByteArray expected;
    // Closing the connection is the only sign of the end in the row without a length.
    server.closeAfterRaw = close;
    server.rawHttp = [&](const QByteArray &request) {
        // Works out the true answer from the request that was really sent, so the comparison below
        // follows the id in use. The variable is shared with the test body, which reads it after
        // the call.
        expected = TestServer::service(&server, request).value(0);
        if (body == "chunked") {
            // Cut into two chunks with their sizes in hexadecimal: an answer of 35 bytes goes as 5
            // and 1e. The second size carries an extension, which a reader has to skip, and a
            // chunk of size 0 ends the body.
            const QByteArray a = expected.left(5), b = expected.mid(5);
            return head + "\r\n" + QByteArray::number(a.size(), 16) + "\r\n" + a + "\r\n"
                + QByteArray::number(b.size(), 16) + ";ext=1\r\n" + b + "\r\n0\r\n\r\n";
        }
        // Only the blank line is added, so that neither a length nor chunks tell where the body
        // ends.
        if (body == "no length")
            return head + "\r\n" + expected;
        // From here on what was sent is also what is expected, so one comparison serves the rows
        // with a body of their own.
        if (body != "%1")
            expected = body;
        return head + "Content-Length: " + QByteArray::number(expected.size()) + "\r\n\r\n"
            + expected;
    };
    if (!error.isEmpty())
        WarningGuard::expect(("jsonrpc-net: calc: " + error).toUtf8().constData());
    const QVariantMap answer
        = f.plugin.sendCommand("calc", "add", QVariantList { 2, 3 }, 5000).toMap();
    // The whole answer is compared, not just its result, so a changed id or an added member would
    // show.
    if (error.isEmpty())
        QCOMPARE(answer, QJsonDocument::fromJson(expected).toVariant().toMap());
    else
        QCOMPARE(answer.value("error").toMap().value("message").toString(), error);
    // And the next call, on the same connection or a new one.
    server.rawHttp = nullptr;
    QCOMPARE(
        f.plugin.sendCommand("calc", "add", QVariantList { 1, 1 }).toMap().value("result").toInt(),
        2);
}

void tst_Network::tls_data()
{
    // The two rows differ only in the CA file; server and certificate are the same.
    QTest::addColumn<bool>("trusted");
    QTest::newRow("untrusted certificate") << false;
    QTest::newRow("its CA configured") << true;
}

void tst_Network::tls()
{
    QFETCH(bool, trusted);
    TestServer server(TestServer::SecureWebSocket);
    // The configuration has to be in place before the server accepts its first client.
    server.tls = serverTls;
    QVERIFY(server.listen());
    JsonRpc::NetworkSettings settings = quickSettings();
    if (trusted)
        settings.caFile = certificates.filePath("ca.pem");
    NetFixture f(settings);
    if (trusted) {
        connectTo(f, server);
        QCOMPARE(f.plugin.sendCommand("calc", "add", QVariantList { 4, 5 })
                     .toMap()
                     .value("result")
                     .toInt(),
            9);
        return;
    }
    // connectTo() is of no use here, as it waits for a connection that must not come about.
    QVERIFY(f.peer.addEndpoint("calc", server.url()));
    QSignalSpy failures(f.peer.endpoint(f.peer.objectId("calc")), &Endpoint::connectFailed);
    WarningGuard::expect(lossWarning("calc", server.url()));
    f.peer.start();
    // A second failure shows that a refused certificate is retried like other failures, while the
    // object stays unconnected.
    QTRY_VERIFY(failures.count() >= 2);
    QVERIFY(f.plugin.connectedObjects().isEmpty());
}

// The second row has an at sign, a colon and a percent sign inside the user info. They are encoded
// in the URL and have to be decoded before the Base64 step. Both rows contain the word that the
// test looks for in the trace.
void tst_Network::credentialsAreNeverShown_data()
{
    QTest::addColumn<QString>("userInfo");
    QTest::addColumn<QByteArray>("credentials"); // as sent, before Base64
    QTest::newRow("plain") << "user:secret" << QByteArray("user:secret");
    QTest::newRow("percent-encoded") << "us%40er:p%3Asecret%25" << QByteArray("us@er:p:secret%");
}

void tst_Network::credentialsAreNeverShown()
{
    QFETCH(QString, userInfo);
    QFETCH(QByteArray, credentials);
    TestServer server(TestServer::Http);
    QVERIFY(server.listen());
    NetFixture f;
    QByteArrayList trace;
    // Collects each trace line. It is set before start(), so the lines about connecting are in it
    // as well.
    f.peer.trace = [&trace](const QByteArray &line) { trace.append(line); };
    const QString url = server.url().replace("http://", "http://" + userInfo + '@');
    QVERIFY(f.peer.addEndpoint("calc", url));
    f.peer.start();
    QTRY_COMPARE(f.plugin.connectedObjects(), QStringList { "calc" });
    QCOMPARE(
        f.plugin.sendCommand("calc", "add", QVariantList { 1 }).toMap().value("result").toInt(), 1);
    // Sent to the server, as the user info asks.
    QVERIFY(server.lastHttpHeaders.contains("Authorization: Basic " + credentials.toBase64()));
    server.close();
    // The warning is expected with the display form of the URL, not the one that was given to
    // addEndpoint().
    WarningGuard::expect(lossWarning("calc", displayed(url)));
    // Lost while the call is in flight: it fails with the object.
    QCOMPARE(f.plugin.sendCommand("calc", "add", QVariantList { 1 }, -1), QVariant());
    QVERIFY(f.plugin.connectedObjects().isEmpty());
    // An empty trace would let the loop below pass without having looked at anything.
    QVERIFY(!trace.isEmpty());
    for (const QByteArray &line : qAsConst(trace))
        QVERIFY2(!line.contains("secret"), line.constData());
}

// Stopping the peer takes the whole link away, so the plugin drops its calls: the reply is
// destroyed without finishing. Stopping a single endpoint ends its calls with an error instead,
// see stoppedEndpointEndsItsCalls().
void tst_Network::stoppingLosesTheLink()
{
    TestServer server(TestServer::Tcp);
    QVERIFY(server.listen());
    NetFixture f;
    connectTo(f, server);
    ReplyWatch watch;
    auto slow = watch.watch(static_cast<Response *>(f.plugin.postCommand("calc", "slow")));
    f.peer.stop();
    QTRY_COMPARE(f.connection.state(), Tarvik::Connection::LinkLost);
    QVERIFY(slow->destroyed);
    QCOMPARE(slow->finished, 0);
    QVERIFY(f.plugin.connectedObjects().isEmpty());
    QTRY_COMPARE(server.clientCount(), 0);
    // And back.
    f.peer.start();
    // The endpoint is still known to the stopped peer, so start() alone brings the object back.
    QTRY_COMPARE(f.plugin.connectedObjects(), QStringList { "calc" });
}

// Each spec is added to a peer that already has an endpoint named calc, which is what the "taken"
// row runs into.
void tst_Network::badEndpoints_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("error");
    QTest::newRow("no equals") << "calc"
                               << "expected NAME=URL";
    QTest::newRow("no name") << "=tcp://127.0.0.1:1"
                             << "expected NAME=URL, with a name";
    QTest::newRow("taken") << "calc=tcp://127.0.0.1:2"
                           << "the name calc is taken";
    QTest::newRow("scheme")
        << "x=gopher://127.0.0.1:70"
        << "unsupported scheme \"gopher\" (use tcp, unix, ws, wss, http, https or process)";
}

void tst_Network::badEndpoints()
{
    QFETCH(QString, spec);
    QFETCH(QString, error);
    NetFixture f;
    // The peer is not started in this test, so nothing is contacted on these ports.
    QVERIFY(f.peer.addEndpoint("calc=tcp://127.0.0.1:1"));
    QString why;
    QVERIFY(!f.peer.addEndpoint(spec, &why));
    // The reason is compared word for word: it is the text a user sees for a mistyped endpoint.
    QCOMPARE(why, error);
}

void tst_Network::connectionsOutliveTheirTimers_data()
{
    kindRows({ TestServer::Tcp, TestServer::Local, TestServer::WebSocket, TestServer::Http });
}

// A healthy connection lives past several connect time-outs and keep-alive intervals: a local
// socket connects before connectToServer() returns, and its connect timer must not outlast it.
void tst_Network::connectionsOutliveTheirTimers()
{
    QFETCH(TestServer::Kind, kind);
    TestServer server(kind);
    QVERIFY(server.listen());
    JsonRpc::NetworkSettings settings = quickSettings();
    // Both timers run at 100 ms, so the 500 ms wait below covers five periods of each.
    settings.connectTimeoutMs = 100;
    settings.keepAliveMs = 100;
    NetFixture f(settings);
    connectTo(f, server);
    QSignalSpy gone(&f.plugin, SIGNAL(rpcObjectDisonnected(QString)));
    QTest::qWait(500);
    QCOMPARE(gone.count(), 0);
    QCOMPARE(
        f.plugin.sendCommand("calc", "add", QVariantList { 1, 1 }).toMap().value("result").toInt(),
        2);
}

void tst_Network::stoppedEndpointEndsItsCalls()
{
    TestServer server(TestServer::Tcp);
    QVERIFY(server.listen());
    NetFixture f;
    connectTo(f, server);
    auto *proxy = static_cast<JsonRpcObject *>(f.plugin.getObject("calc"));
    ReplyWatch watch;
    auto slow = watch.watch(static_cast<Response *>(f.plugin.postCommand("calc", "slow")));
    // Makes sure that the call is in flight, not merely queued, when the endpoint stops.
    QTRY_COMPARE(server.received.size(), 1);
    f.peer.endpoint(f.peer.objectId("calc"))->stop();
    QTRY_COMPARE(slow->finished, 1);
    // The link to the plugin stays up here, so the reply finishes with code 0 before it is freed.
    QCOMPARE(slow->errorCode, 0);
    QVERIFY(f.plugin.connectedObjects().isEmpty());
    QVERIFY(!proxy->isConnected());
    QTRY_COMPARE(server.clientCount(), 0);
    processDeferredDeletes();
    QVERIFY(watch.allEndedOnceAndFreed());
}

// A peer put in another's place: the old one's objects are gone with their calls, and what is
// sent to them never reaches the new one's servers.
void tst_Network::replacedPeerEndsItsCalls()
{
    TestServer first(TestServer::Tcp), second(TestServer::Tcp);
    QVERIFY(first.listen());
    QVERIFY(second.listen());
    HostConnection connection;
    JsonRpcClientPlugin plugin;
    plugin.setConnection(&connection);
    // Held by pointer so that it can be replaced while the plugin and the connection stay.
    auto peer = std::make_unique<NetworkPeer>(&connection, quickSettings());
    QVERIFY(peer->addEndpoint("old", first.url()));
    peer->start();
    QTRY_COMPARE(plugin.connectedObjects(), QStringList { "old" });
    ReplyWatch watch;
    auto slow = watch.watch(static_cast<Response *>(plugin.postCommand("old", "slow")));
    QTRY_COMPARE(first.received.size(), 1);

    // The new peer is constructed before the assignment destroys the old one, so for a moment both
    // are on the same connection. The old one's destructor must therefore leave alone what the new
    // one has set up.
    peer = std::make_unique<NetworkPeer>(&connection, quickSettings());
    QVERIFY(peer->addEndpoint("new", second.url()));
    peer->start();
    QTRY_COMPARE(slow->finished, 1);
    QCOMPARE(slow->errorCode, 0);
    QTRY_COMPARE(plugin.connectedObjects(), QStringList { "new" });
    // The name is still accepted, but the error with code -32000 comes without any server being
    // asked.
    QCOMPARE(plugin.sendCommand("old", "add", QVariantList { 1 })
                 .toMap()
                 .value("error")
                 .toMap()
                 .value("code")
                 .toInt(),
        -32000);
    QCOMPARE(
        plugin.sendCommand("new", "add", QVariantList { 2 }).toMap().value("result").toInt(), 2);
    // The one message is the add call to "new". The call to "old" would have made it two.
    QCOMPARE(second.received.size(), 1);
    processDeferredDeletes();
    QVERIFY(watch.allEndedOnceAndFreed());
}

// A server that accepts and closes at once (a proxy with no backend) is backed off as if it
// refused, with one warning for the whole run.
void tst_Network::connectionsDyingAtOnceBackOff()
{
    RawServer server;
    QVERIFY(server.listen());
    // The connection succeeds first and then ends, so a client that resets its delay on connecting
    // would come straight back.
    server.onClient = [](QTcpSocket *socket) { socket->disconnectFromHost(); };
    NetFixture f;
    const QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(server.port());
    QVERIFY(f.peer.addEndpoint("calc", url));
    WarningGuard::expect(lossWarning("calc", url));
    f.peer.start();
    // Without the back-off a connection every 10 to 20 ms; with it (20 ms doubling up to
    // 200 ms) fewer than ten in a second.
    QTest::qWait(1000);
    // The lower bound shows that the client still retries, the upper one that it waits in between;
    // the gap between ten and fifteen is room for a slow machine.
    QVERIFY2(server.accepted >= 3 && server.accepted <= 15,
        qPrintable(QString::number(server.accepted)));
}

void tst_Network::callsEndAtTheirDeadline_data()
{
    kindRows({ TestServer::Tcp, TestServer::WebSocket, TestServer::Http });
}

void tst_Network::callsEndAtTheirDeadline()
{
    QFETCH(TestServer::Kind, kind);
    TestServer server(kind);
    QVERIFY(server.listen());
    JsonRpc::NetworkSettings settings = quickSettings();
    // Far shorter than the 5000 ms given to sendCommand() below, so it is the client's own
    // deadline that ends the call and not the caller's patience.
    settings.callTimeoutMs = 200;
    NetFixture f(settings);
    connectTo(f, server);
    WarningGuard::expect("jsonrpc-net: calc: no answer within 200 ms");
    const QVariantMap answer = f.plugin.sendCommand("calc", "slow", QVariant(), 5000).toMap();
    QCOMPARE(answer.value("id").toInt(), 1);
    QCOMPARE(answer.value("error").toMap().value("code").toInt(), -32001);
    QCOMPARE(answer.value("error").toMap().value("message").toString(),
        QStringLiteral("no answer within 200 ms"));
    // An unanswered call says nothing about the connection, which stays and carries the next call.
    QCOMPARE(f.plugin.connectedObjects(), QStringList { "calc" });
    QCOMPARE(
        f.plugin.sendCommand("calc", "add", QVariantList { 3 }).toMap().value("result").toInt(), 3);
}

void tst_Network::hostileHttpResponses_data()
{
    // In the response, {answer} is the true answer and {length} its length; an empty response
    // is none at all.
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QString>("error"); // empty: the true answer arrives
    QTest::addColumn<QByteArray>("answer"); // the server's own, instead of the true one
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    // Ends with the blank line, so rows built on it go on with the first chunk size. The plain
    // head above is left open for further header lines.
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    QTest::newRow("never answered") << QByteArray() << "no answer within 300 ms" << QByteArray();
    // The digits add up to 0 however many there are, so the number never grows too large. It is
    // their count that has to be limited.
    QTest::newRow("endless chunk size")
        << chunked + QByteArray(100000, '0') << "Too long hexadecimal number in chunked-encoding"
        << QByteArray();
    // Each trailer line has 22 bytes, so 5000 of them make 110000. Trailers are held to the limit
    // for the response head, although they come after the body.
    QTest::newRow("endless trailers")
        << chunked + "2\r\n{}\r\n0\r\n" + QByteArray("X-Filler: 0123456789\r\n").repeated(5000)
        << "HTTP: response head over 65536 bytes" << QByteArray();
    // The largest signed 64-bit size, with two bytes of data behind it. Adding to it would
    // overflow; read correctly, the chunk is just not complete yet, and the deadline ends the
    // call.
    QTest::newRow("chunk size at the signed maximum") << chunked + "7fffffffffffffff\r\n{}"
                                                      << "no answer within 300 ms" << QByteArray();
    QTest::newRow("negative Content-Length") << ok + "Content-Length: -1\r\n\r\n{answer}"
                                             << "Invalid Content-Length: value" << QByteArray();
    QTest::newRow("conflicting Content-Length")
        << ok + "Content-Length: {length}\r\nContent-Length: 1\r\n\r\n{answer}"
        << "HTTP: conflicting Content-Length values" << QByteArray();
    // The same value given several times, in one line or in two, is no conflict, so this answer
    // arrives.
    QTest::newRow("repeated Content-Length")
        << ok + "Content-Length: {length}, {length}\r\nContent-Length: {length}\r\n\r\n{answer}"
        << "" << QByteArray();
    // A 304 has no body whatever its headers say. Waiting for one would turn this into a time-out
    // instead of the status message.
    QTest::newRow("304 without a length") << QByteArray("HTTP/1.1 304 Not Modified\r\n\r\n")
                                          << "HTTP 304 Not Modified" << QByteArray();
    QTest::newRow("status 0") << QByteArray("HTTP/1.1 000 Zero\r\nContent-Length: 2\r\n\r\n{}")
                              << "HTTP: no status line" << QByteArray();
    // 4000 interim heads of 25 bytes make 100000 bytes. They count together towards the limit for
    // the head, so the good answer at the end is not reached.
    QTest::newRow("a flood of interim answers")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(4000) + ok
            + "Content-Length: {length}\r\n\r\n{answer}"
        << "HTTP: response head over 65536 bytes" << QByteArray();
    // The response is only a marker here; the test builds the chunks itself once it knows the
    // answer.
    QTest::newRow("1 MiB answer in 1-byte chunks")
        << QByteArray("1-byte chunks") << "" << QByteArray();
    // The reason phrase ends up in a warning, where raw control characters could act on a
    // terminal. The two in this one are shown as question marks.
    QTest::newRow("reason phrase with control characters")
        << QByteArray("HTTP/1.1 503 Busy \x1b[2J\x7f now\r\nContent-Length: 0\r\n\r\n")
        << "HTTP 503 Busy ?[2J? now" << QByteArray();
    // The body is a proper answer to call 1, so it wins over the status: the caller gets the
    // server's own error with its code and data.
    QTest::newRow("JSON-RPC error with an HTTP error status")
        << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: {length}\r\n\r\n"
                      "{answer}")
        << ""
        << QByteArray(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"Invalid )"
                      R"(params","data":[1,2]}})");
}

// Every call ends, with its answer or with an error saying why, and the next call goes through.
void tst_Network::hostileHttpResponses()
{
    QFETCH(QByteArray, response);
    QFETCH(QString, error);
    QFETCH(QByteArray, answer);
    TestServer server(TestServer::Http);
    QVERIFY(server.listen());
    // The big answer takes its time under the sanitizers; the others are cut short.
    const bool big = QByteArray(QTest::currentDataTag()).startsWith("1 MiB");
    JsonRpc::NetworkSettings settings = quickSettings();
    // For the rows that never complete, this is the time the test takes. Their caller waits up to
    // 60000 ms, so the deadline comes first.
    settings.callTimeoutMs = big ? 60000 : 300;
    NetFixture f(settings);
    connectTo(f, server);
    QByteArray expected;
    // The echo returns its params, so a string of 1 MiB here makes an answer of a little more than
    // that.
    const QString params = big ? QString(1024 * 1024, QLatin1Char('x')) : QStringLiteral("p");
    server.rawHttp = [&](const QByteArray &request) -> QByteArray {
        expected = TestServer::service(&server, request).value(0);
        if (response == "1-byte chunks") {
            QByteArray chunks = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
            // Each byte of the answer becomes six: the digit, a line break of two bytes, the byte
            // and another line break. The closing chunk takes the 5 added at the end.
            chunks.reserve(chunks.size() + 6 * expected.size() + 5);
            for (const char c : qAsConst(expected))
                chunks += "1\r\n" + QByteArray(1, c) + "\r\n";
            return chunks + "0\r\n\r\n";
        }
        // Replaced before the template is filled in, so that {length} is the length of the answer
        // really sent.
        if (!answer.isEmpty())
            expected = answer;
        // The length goes in first and the answer second, so the text of the answer is not
        // searched for place markers.
        return QByteArray(response)
            .replace("{length}", QByteArray::number(expected.size()))
            .replace("{answer}", expected);
    };
    if (!error.isEmpty())
        WarningGuard::expect(("jsonrpc-net: calc: " + error).toUtf8().constData());
    const QVariantMap got = f.plugin.sendCommand("calc", "echo", params, 60000).toMap();
    if (error.isEmpty()) {
        QCOMPARE(got, QJsonDocument::fromJson(expected).toVariant().toMap());
    } else {
        QCOMPARE(got.value("error").toMap().value("message").toString(), error);
        QCOMPARE(got.value("error").toMap().value("code").toInt(), -32001);
    }
    server.rawHttp = nullptr;
    // The next call has id 2, so the one before used up a single id, however it ended. It also has
    // to get its own answer and not leftovers of the response before.
    QCOMPARE(f.plugin.sendCommand("calc", "add", QVariantList { 1, 1 }).toMap(),
        QJsonDocument::fromJson(R"({"jsonrpc":"2.0","id":2,"result":2})").toVariant().toMap());
    QCOMPARE(f.plugin.connectedObjects(), QStringList { "calc" });
}

void tst_Network::failedHttpConnectionSparesTheOthers_data()
{
    QTest::addColumn<QByteArray>("response"); // to the one call; {answer} is its true answer
    QTest::addColumn<QString>("error");
    QTest::newRow("closed without an answer") << QByteArray() << "Empty reply from server";
    // On the connection that carried it, a stray response before the true one; the calls
    // queued behind must not take the answers one further on.
    QTest::newRow("a stray response before the answer")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 36\r\n\r\n"
                      R"({"jsonrpc":"2.0","id":99,"result":0})"
                      "HTTP/1.1 200 OK\r\nContent-Length: {length}\r\n\r\n{answer}")
        << "the body is no JSON-RPC answer";
}

// What goes wrong on one connection fails its own call only; the others, on other connections
// or queued behind it, and the object stay.
void tst_Network::failedHttpConnectionSparesTheOthers()
{
    QFETCH(QByteArray, response);
    QFETCH(QString, error);
    TestServer server(TestServer::Http);
    QVERIFY(server.listen());
    NetFixture f;
    connectTo(f, server);
    // The call with 99 as its parameter is the one that goes wrong. The server tells it from the
    // others by the text of the request, since the calls may come in on several connections.
    server.rawHttp = [&](const QByteArray &request) -> QByteArray {
        const QByteArray answer = TestServer::service(&server, request).value(0);
        const bool victim = request.contains("\"params\":[99]");
        // Set anew for each request: the connection is closed only for the chosen call, and only
        // in the row that sends nothing.
        server.closeAfterRaw = victim && response.isEmpty();
        if (victim) {
            return QByteArray(response)
                .replace("{length}", QByteArray::number(answer.size()))
                .replace("{answer}", answer);
        }
        return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(answer.size())
            + "\r\n\r\n" + answer;
    };
    QSignalSpy gone(&f.plugin, SIGNAL(rpcObjectDisonnected(QString)));
    ReplyWatch watch;
    QList<QVariantMap> answers;
    // More calls than connections, the one that fails first.
    for (int i = 0; i < 3 * HttpTransport::MaxConnections; ++i) {
        auto *reply = static_cast<JsonRpcResponse *>(
            f.plugin.postCommand("calc", "add", QVariantList { i == 0 ? 99 : i }));
        QObject::connect(
            reply, &Response::finished, [&answers, reply] { answers.append(reply->answer()); });
        watch.watch(reply);
    }
    // Set after the calls are posted but before the event loop runs again, so the warning cannot
    // have come yet.
    WarningGuard::expect(("jsonrpc-net: calc: " + error).toUtf8().constData());
    QTRY_COMPARE(answers.size(), 3 * HttpTransport::MaxConnections);
    int failed = 0;
    for (const QVariantMap &answer : qAsConst(answers)) {
        if (answer.contains("error")) {
            ++failed;
            QCOMPARE(answer.value("id").toInt(), 1);
            QCOMPARE(answer.value("error").toMap().value("message").toString(), error);
        } else {
            // An answer handed to the wrong call would break this relation, for example result 5
            // under id 7.
            QCOMPARE(answer.value("result").toInt(), answer.value("id").toInt() - 1);
        }
    }
    QCOMPARE(failed, 1);
    QCOMPARE(gone.count(), 0);
    QCOMPARE(f.plugin.connectedObjects(), QStringList { "calc" });
}

// http:// pointed at a server that speaks no HTTP: calls end, saying so.
void tst_Network::httpAtAStreamServer()
{
    TestServer server(TestServer::Tcp);
    QVERIFY(server.listen());
    JsonRpc::NetworkSettings settings = quickSettings();
    settings.callTimeoutMs = 300;
    NetFixture f(settings);
    QVERIFY(f.peer.addEndpoint("calc", QStringLiteral("http://127.0.0.1:%1/").arg(server.port())));
    f.peer.start();
    // An HTTP object is listed without an exchange with the server, so that this one speaks
    // something else shows only at the first call.
    QTRY_COMPARE(f.plugin.connectedObjects(), QStringList { "calc" });
    // The reason is left open, since it depends on what the server makes of the request: it may
    // send something unreadable or nothing until the deadline. That one warning comes and the code
    // below is what counts.
    WarningGuard::expect(QRegularExpression(QStringLiteral("^jsonrpc-net: calc: .+$")));
    const QVariantMap answer
        = f.plugin.sendCommand("calc", "add", QVariantList { 1 }, 5000).toMap();
    QCOMPARE(answer.value("error").toMap().value("code").toInt(), -32001);
}

void tst_Network::nestedLoopOnConnectFailed_data()
{
    schemeRows();
}

// A slot on connectFailed that runs a nested event loop past the connect time-out, while the
// failed attempt's objects wait for their deferred deletion.
void tst_Network::nestedLoopOnConnectFailed()
{
    QFETCH(QString, scheme);
    JsonRpc::NetworkSettings settings = quickSettings();
    // The slot below waits 150 ms, three times this, so a connect timer left over from the failed
    // attempt would fire inside its loop.
    settings.connectTimeoutMs = 50;
    NetFixture f(settings);
    const QString url = unusedUrl(scheme);
    QVERIFY(f.peer.addEndpoint("calc", url));
    Endpoint *endpoint = f.peer.endpoint(f.peer.objectId("calc"));
    int failures = 0;
    QObject::connect(endpoint, &Endpoint::connectFailed, [&failures] {
        // Only the first failure waits. Attempts that fail while it does are counted without
        // opening a further loop inside it.
        if (++failures == 1)
            QTest::qWait(150);
    });
    WarningGuard::expect(lossWarning("calc", url));
    f.peer.start();
    // More failures after the wait show that the endpoint went on retrying.
    QTRY_VERIFY(failures >= 3);
}

void tst_Network::serverThatReadsNothing_data()
{
    QTest::addColumn<bool>("webSocket");
    QTest::newRow("tcp, requests with big ids") << false;
    QTest::newRow("ws, a flood of pings") << true;
}

// What is owed to a server that reads nothing is held to the message limit, then the
// connection goes.
void tst_Network::serverThatReadsNothing()
{
    QFETCH(bool, webSocket);
    RawServer server;
    QVERIFY(server.listen());
    // Each request has to be answered with "method not found", and that answer repeats the id. 64
    // KiB are therefore owed for each one, and a few dozen requests pass the limit.
    const QByteArray id(64 * 1024, 'i');
    // A WebSocket ping frame with 125 bytes of payload, the most that a control frame may carry.
    // The pong has to return the payload, so pings build up a debt just as requests do.
    const QByteArray ping = QByteArray("\x89\x7d", 2) + QByteArray(125, 'p');
    // Bounded: 32 MiB at most, written as the client takes it.
    server.onClient = [&](QTcpSocket *socket) {
        RawServer::stopReading(socket);
        // Fills the socket's write buffer up to about 1 MiB and returns. It runs again from
        // bytesWritten, so more is sent as the client takes what is there, without the whole flood
        // being held in memory.
        auto flood = [socket, webSocket, id, ping, sent = 0]() mutable {
            while (socket->bytesToWrite() < 1024 * 1024 && sent < 32 * 1024 * 1024) {
                const QByteArray chunk = webSocket
                    ? ping.repeated(1024)
                    : R"({"jsonrpc":"2.0","id":")" + id + R"(","method":"m"})";
                socket->write(chunk);
                sent += chunk.size();
            }
        };
        if (webSocket) {
            // The handshake first, then only pings.
            socket->setReadBufferSize(0);
            QObject::connect(socket, &QIODevice::readyRead, socket, [socket, flood]() mutable {
                // While acceptWebSocket() returns false, the next readyRead tries again. Once it
                // succeeds, reading stops and the pings begin.
                if (socket->readBufferSize() == 0 && RawServer::acceptWebSocket(socket)) {
                    RawServer::stopReading(socket);
                    QObject::connect(socket, &QIODevice::bytesWritten, socket, flood);
                    flood();
                }
            });
        } else {
            QObject::connect(socket, &QIODevice::bytesWritten, socket, flood);
            flood();
        }
    };
    JsonRpc::NetworkSettings settings = quickSettings();
    // The same number, 1048576, stands in the warning below.
    settings.maxMessageBytes = 1024 * 1024;
    NetFixture f(settings);
    const QString url = webSocket ? QStringLiteral("ws://127.0.0.1:%1/").arg(server.port())
                                  : QStringLiteral("tcp://127.0.0.1:%1").arg(server.port());
    QVERIFY(f.peer.addEndpoint("calc", url));
    QSignalSpy gone(&f.plugin, SIGNAL(rpcObjectDisonnected(QString)));
    WarningGuard::expect(QRegularExpression(
        QStringLiteral("^jsonrpc-net: calc \\(%1\\): the server reads nothing: \\d+ bytes wait "
                       "to be written, over the limit of 1048576 bytes, reconnecting$")
            .arg(QRegularExpression::escape(url))));
    f.peer.start();
    // The system's socket buffers on both sides take data before the client's own queue grows,
    // which is why this gets more time than the default. More than one loss is accepted, as the
    // client reconnects and meets the same flood.
    QTRY_VERIFY_WITH_TIMEOUT(gone.count() >= 1, 20000);
    // Ends the reconnecting, so that no further round goes on during the rest of the test.
    f.peer.stop();
}

void tst_Network::silentWebSocketIsDropped()
{
    RawServer server;
    QVERIFY(server.listen());
    server.onClient = [](QTcpSocket *socket) {
        QObject::connect(socket, &QIODevice::readyRead, socket, [socket] {
            // The handshake is answered and then nothing more is read, so the client sees an open
            // connection on which its pings stay unanswered.
            if (RawServer::acceptWebSocket(socket))
                RawServer::stopReading(socket);
        });
    };
    JsonRpc::NetworkSettings settings = quickSettings();
    settings.keepAliveMs = 100;
    NetFixture f(settings);
    const QString url = QStringLiteral("ws://127.0.0.1:%1/").arg(server.port());
    QVERIFY(f.peer.addEndpoint("calc", url));
    QSignalSpy gone(&f.plugin, SIGNAL(rpcObjectDisonnected(QString)));
    WarningGuard::expect(QRegularExpression(
        QStringLiteral("^jsonrpc-net: calc \\(%1\\): no answer to a ping within 100 ms, "
                       "reconnecting$")
            .arg(QRegularExpression::escape(url))));
    f.peer.start();
    QTRY_COMPARE(gone.count(), 1);
    // The next connection would go silent in the same way and be dropped again.
    f.peer.stop();
}

void tst_Network::tcpKeepAlive()
{
    TestServer server(TestServer::Tcp);
    QVERIFY(server.listen());
    JsonRpc::NetworkSettings settings = quickSettings();
    // The socket options count in whole seconds, so the value is a multiple of 1000, and of three
    // for the interval checked below.
    settings.keepAliveMs = 9000;
    NetFixture f(settings);
    connectTo(f, server);
    // The search covers children at any depth, so it finds the endpoint's socket without reaching
    // into the transport. Exactly one is expected, as there is one connection.
    const QList<QTcpSocket *> sockets = f.peer.findChildren<QTcpSocket *>();
    QCOMPARE(sockets.size(), 1);
    const int fd = int(sockets.first()->socketDescriptor());
    int on = 0, idle = 0, interval = 0;
    socklen_t size = sizeof(int);
    QCOMPARE(getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &size), 0);
    QCOMPARE(getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size), 0);
    QCOMPARE(getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &size), 0);
    QCOMPARE(on, 1);
    // 9000 ms become 9 seconds of silence before the first probe, and a third of that, 3 seconds,
    // between probes.
    QCOMPARE(idle, 9);
    QCOMPARE(interval, 3);
}

void tst_Network::unreadableCaFileIsRefused()
{
    JsonRpc::NetworkSettings settings = quickSettings();
    settings.caFile = certificates.filePath("missing.pem");
    NetFixture f(settings);
    QString error;
    // The file is looked at as soon as an endpoint that uses TLS is added, so a wrong path shows
    // up here and not as a connection that keeps failing.
    QVERIFY(!f.peer.addEndpoint("calc=wss://localhost:1/", &error));
    QCOMPARE(error,
        QStringLiteral("cannot read the CA file %1: No such file or directory")
            .arg(settings.caFile));
    // Plain connections do not need it.
    QVERIFY(f.peer.addEndpoint("calc=ws://localhost:1/", &error));
}

void tst_Network::unsendableHeaderIsRefused_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("CR LF in the value") << QByteArray("X-Bad") << QByteArray("a\r\nX-Injected: 1");
    QTest::newRow("LF in the value") << QByteArray("X-Bad") << QByteArray("a\nb");
    QTest::newRow("CR in the name") << QByteArray("X-\rBad") << QByteArray("a");
    QTest::newRow("no name") << QByteArray() << QByteArray("a");
}

// A header that would end early and start another is refused where headers are sent, with the
// reason; its value, which may be a secret, is not shown.
void tst_Network::unsendableHeaderIsRefused()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    JsonRpc::NetworkSettings settings = quickSettings();
    // A good header comes first, so the bad one has to be found among several.
    settings.headers = { { "X-Api-Key", "k1" }, { name, value } };
    NetFixture f(settings);
    // The message names the header but leaves out its value. A carriage return in the name is
    // shown as a question mark, so "X-\rBad" reads "X-?Bad" and the message stays on one line.
    const QString why = QStringLiteral("the header \"%1\" cannot be sent: a header needs a name, "
                                       "and neither its name nor its value may hold a line break")
                            .arg(QString::fromUtf8(name).replace('\r', '?'));
    // The three schemes that send headers; each must refuse with the same text.
    for (const char *url : { "http://127.0.0.1:1/", "ws://127.0.0.1:1/", "wss://localhost:1/" }) {
        QString error;
        QVERIFY2(!f.peer.addEndpoint(QStringLiteral("calc=") + url, &error), url);
        QCOMPARE(error, why);
    }
    // Connections that send no headers do not need them.
    QVERIFY(f.peer.addEndpoint("calc=tcp://127.0.0.1:1"));
}

void tst_Network::slotsWaitInsideADelivery_data()
{
    kindRows({ TestServer::Tcp, TestServer::TcpContentLength, TestServer::Local,
        TestServer::WebSocket, TestServer::Http });
}

// Answers are delivered where they are read. A slot that waits in a nested event loop there,
// for the answer read together with its own or for an answer to a call of its own, still gets
// it; so does one reached from a notification.
void tst_Network::slotsWaitInsideADelivery()
{
    QFETCH(TestServer::Kind, kind);
    TestServer server(kind);
    // A stream server answers the first call together with the second, so that both come in
    // one read; HTTP answers each on its own connection.
    QJsonValue held;
    // Holds back the answer to "first" by returning an empty list, and keeps its id. "second" then
    // brings both answers, "first" leading; other methods get the usual service.
    server.respond = [&server, &held, kind](const QByteArray &text) -> QByteArrayList {
        const QJsonObject request = QJsonDocument::fromJson(text).object();
        const QString method = request.value("method").toString();
        if (kind != TestServer::Http && method == QLatin1String("first")) {
            held = request.value("id");
            return {};
        }
        if (kind != TestServer::Http && method == QLatin1String("second"))
            return { TestServer::answer(held, "result", "first"),
                TestServer::answer(request.value("id"), "result", "second") };
        return TestServer::service(&server, text);
    };
    QVERIFY(server.listen());
    NetFixture f;
    connectTo(f, server);

    auto *first = static_cast<Response *>(f.plugin.postCommand("calc", "first"));
    auto *second = static_cast<Response *>(f.plugin.postCommand("calc", "second"));
    QStringList order;
    int inner = 0;
    // Connected before the slot on the first reply runs, and so ahead of the quit() connected
    // there. When the inner loop ends, "second" is already in the list.
    QObject::connect(second, &Response::finished, [&order] { order << "second"; });
    QObject::connect(first, &Response::finished, [&] {
        order << "first";
        // Over HTTP the second answer may have come first. Its signal would then not come again,
        // so the loop is entered only while that answer is outstanding.
        if (!order.contains("second")) {
            QEventLoop loop;
            QObject::connect(second, &Response::finished, &loop, &QEventLoop::quit);
            // Bounds the wait: an answer stuck behind the running slot makes the checks fail
            // instead of hanging the test.
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // sendCommand() waits in an event loop of its own, still inside the delivery of the first
        // answer, and its answer has yet to be read from the network.
        inner = f.plugin.sendCommand("calc", "add", QVariantList { 2, 3 }, 5000)
                    .toMap()
                    .value("result")
                    .toInt();
        order << "own call";
    });
    QTRY_COMPARE(order.size(), 3);
    QCOMPARE(order.last(), QStringLiteral("own call"));
    // Over HTTP the two answers come on connections of their own, in either order.
    if (kind != TestServer::Http)
        QCOMPARE(order, (QStringList { "first", "second", "own call" }));
    QCOMPARE(inner, 5);

    // The rest needs a server that can push.
    if (kind == TestServer::Http)
        return;
    auto *proxy = static_cast<JsonRpcObject *>(f.plugin.getObject("calc"));
    proxy->subscribe({ "tick" });
    QTRY_COMPARE(server.subscribed, QStringList { "tick" });
    int fromNotification = 0;
    QObject::connect(proxy, &JsonRpcObject::notification, [&] {
        // The same from a notification: the slot returns only after its own call has been answered
        // with 4 + 5.
        fromNotification = proxy->sendCommand("add", QVariantList { 4, 5 }, 5000)
                               .toMap()
                               .value("result")
                               .toInt();
    });
    server.push(R"({"jsonrpc":"2.0","method":"tick","params":[]})");
    QTRY_COMPARE(fromNotification, 9);
}

void tst_Network::notificationBurstToWaitingSlots_data()
{
    kindRows({ TestServer::Tcp, TestServer::Local, TestServer::WebSocket });
}

// A burst of notifications whose slot waits for a call each: every one is handled, every call
// answered, and the object's next notification waits for the slot to return, however many the
// server sends meanwhile.
void tst_Network::notificationBurstToWaitingSlots()
{
    QFETCH(TestServer::Kind, kind);
    TestServer server(kind);
    QVERIFY(server.listen());
    NetFixture f;
    connectTo(f, server);
    auto *proxy = static_cast<JsonRpcObject *>(f.plugin.getObject("calc"));
    proxy->subscribe({ "tick" });
    QTRY_COMPARE(server.subscribed, QStringList { "tick" });

    // The server sends them without a pause, so many are queued by the time the first slot waits
    // for its call.
    constexpr int Burst = 5000;
    int handled = 0;
    int answered = 0;
    int depth = 0;
    int deepest = 0;
    QObject::connect(
        proxy, &JsonRpcObject::notification, [&](const QString &, const QVariant &params) {
            // Counts how many runs of this slot are active at once. A notification delivered
            // inside the wait of an earlier one would raise it to 2.
            deepest = qMax(deepest, ++depth);
            const int n = params.toList().value(0).toInt();
            // The parameter differs from one notification to the next, so an answer that reached
            // the wrong call would give a sum other than n + 1 and not be counted.
            const QVariant sum = proxy->sendCommand("add", QVariantList { n, 1 }, 10000);
            answered += sum.toMap().value("result").toInt() == n + 1;
            ++handled;
            --depth;
        });
    for (int i = 0; i < Burst; ++i)
        server.push(
            R"({"jsonrpc":"2.0","method":"tick","params":[)" + QByteArray::number(i) + "]}");
    QTRY_COMPARE_WITH_TIMEOUT(handled, Burst, 60000);
    QCOMPARE(answered, Burst);
    QCOMPARE(deepest, 1);
}

void tst_Network::peerDestroyedInsideADelivery_data()
{
    kindRows({ TestServer::Tcp, TestServer::Local, TestServer::WebSocket, TestServer::Http });
}

// A slot that destroys the whole client (plugin, peer and connection) while its answer is being
// delivered, with another answer read behind it.
void tst_Network::peerDestroyedInsideADelivery()
{
    QFETCH(TestServer::Kind, kind);
    TestServer server(kind);
    QVERIFY(server.listen());
    // On the heap, so that a slot can destroy plugin, peer and connection together by a single
    // reset(). The server lives on and outlasts them.
    auto f = std::make_unique<NetFixture>();
    connectTo(*f, server);
    ReplyWatch watch;
    auto *first = static_cast<Response *>(f->plugin.postCommand("calc", "add", QVariantList { 1 }));
    auto second = watch.watch(
        static_cast<Response *>(f->plugin.postCommand("calc", "add", QVariantList { 2 })));
    bool destroyed = false;
    // The delivery code is still on the stack below this slot when everything goes, so after the
    // return it must not touch the objects it was working for.
    QObject::connect(first, &Response::finished, [&] {
        f.reset();
        destroyed = true;
    });
    QTRY_VERIFY(destroyed);
    QTRY_VERIFY(second->destroyed);
    // The second call may have finished before the reset or been dropped with the client. Either
    // will do, but it may not finish twice.
    QVERIFY(second->finished <= 1);
    QTRY_COMPARE(server.clientCount(), 0);
}

// An answer that the transport has at once (here a call past its deadline before it is sent)
// still comes after the call has returned.
void tst_Network::answerComesAfterTheCallReturns()
{
    TestServer server(TestServer::Http);
    QVERIFY(server.listen());
    JsonRpc::NetworkSettings settings = quickSettings();
    // With no time at all the call is over its deadline at once, so the transport has an outcome
    // before any exchange with the server.
    settings.callTimeoutMs = 0;
    NetFixture f(settings);
    connectTo(f, server);
    WarningGuard::expect("jsonrpc-net: calc: no answer within 0 ms");
    ReplyWatch watch;
    // The watch gets the reply only after postCommand() has returned. A finished emitted inside
    // the call would be missed and the count would stay at 0.
    auto call = watch.watch(static_cast<Response *>(f.plugin.postCommand("calc", "add")));
    QTRY_COMPARE(call->finished, 1);
    // Running out of time yields an error answer, which finishes the reply without counting as a
    // failure.
    QCOMPARE(call->failures, 0);
}

// Runs the tests with a core application: sockets and timers need its event loop, but no display
// is required.
QTEST_GUILESS_MAIN(tst_Network)
#include "tst_network.moc"
