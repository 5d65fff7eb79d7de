// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "testserver.h"
#include "warningguard.h"

#include <jsonrpcqt/client.h>
#include <jsonrpcqt/remoteobject.h>
#include <jsonrpcqt/reply.h>

#include <QElapsedTimer>
#include <QFuture>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <limits>
#include <malloc.h>
#include <memory>
#include <stdexcept>
#include <type_traits>

using JsonRpc::Error;

// The settings' name from before they moved into the namespace still names them.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
static_assert(std::is_same_v<::NetworkSettings, JsonRpc::NetworkSettings>);
QT_WARNING_POP

namespace {
// Strings enough for a text that the parser thread takes.
QVariantList manyItems()
{
    // Built as JSON the list comes to 248891 bytes: 188890 characters of text, two quotes for each
    // of the 20000 strings, 19999 commas and the two brackets. The large-answer tests rely on that
    // size to have the text parsed away from the test's thread, so a shorter list could leave them
    // testing the ordinary path.
    QVariantList items;
    for (int i = 0; i < 20000; ++i)
        items.append(QStringLiteral("item %1").arg(i));
    // The same values come back on every call, so a test can compare what it hears with the list
    // it sent.
    return items;
}

// Waits for every reply of a batch to end: the first error's text, or nothing.
QString batchEnd(const QList<JsonRpc::Reply *> &batch)
{
    // The replies are taken in the batch's order, so the text returned is that of the first failed
    // call by position, not the first to fail in time. The function returns at once there, and the
    // replies after it may still be under way.
    for (JsonRpc::Reply *reply : batch) {
        // The spy counts only what is emitted after it is made. A reply that ended earlier would
        // leave wait() running for its full 5000 ms, which is why isFinished() is asked first.
        QSignalSpy finished(reply, &JsonRpc::Reply::finished);
        if (!reply->isFinished() && !finished.wait(5000))
            return QStringLiteral("no end");
        if (reply->error())
            return reply->error().text();
    }
    // An empty QString means that every reply ended without an error, and the callers compare
    // against exactly that. An empty batch gives the same, so a caller that cares must check the
    // size itself.
    return {};
}

// A client with one object, "calc", on a server of the test's.
struct ClientFixture
{
    // Everything that can fail is gathered into the ready member, since a constructor cannot make
    // the test function return. Each test therefore starts with QVERIFY(f.ready) before it touches
    // the client.
    explicit ClientFixture(TestServer::Kind kind = TestServer::Tcp,
        const JsonRpc::NetworkSettings &settings = quickSettings())
        : server(kind)
        , client(settings)
    {
        // The order matters: the URL is asked for only after listen() has succeeded, which the
        // short-circuit of && ensures, because an endpoint needs the address the server really
        // got.
        ready = server.listen() && client.addEndpoint("calc=" + server.url());
        client.start();
        // After a failed listen() or addEndpoint() the wait is skipped, so a broken set-up fails
        // at once instead of after 5 seconds.
        ready = ready && client.waitForConnected("calc", 5000);
    }

    // Declared before the client, so it is constructed first and destroyed last: at the end of a
    // test the client closes its connections while the server still exists. Swapping the two
    // members would have every test end with the server vanishing under a connected client.
    TestServer server;
    JsonRpc::Client client;
    bool ready = false;
};

} // namespace

// Results that tell on which thread they were read: the first may be read on any, and tells
// whether a large one was freed on another thread than the test's.
namespace ReadWhere {
// Set by largeResultsAreReadWhereParsed() before its first typed call and only read after that,
// from the destructor of Anywhere, which may run on another thread. It has to be set before a
// large value exists.
Qt::HANDLE testThread = nullptr;
// Atomic because the destructor that sets it may run on another thread than the test that polls
// it. It is set and never cleared, so one large value freed elsewhere is enough.
std::atomic<bool> largeFreedElsewhere { false };
struct Anywhere
{
    // Default-constructed values, with a count of 0, and the small answer of two items stay under
    // the limit of 1000, so only the answer of 20000 items can set the flag. Copies of it that die
    // on the test's thread are passed over by the thread comparison.
    ~Anywhere()
    {
        if (count > 1000 && QThread::currentThreadId() != testThread)
            largeFreedElsewhere = true;
    }
    int count = 0;
    // The thread that ran the read, as readWhere() recorded it; null in a value that was never
    // read.
    Qt::HANDLE thread = nullptr;
};
// The counterpart of Anywhere: the same fields and the same read, but no jsonRpcReadsAnywhere()
// overload. That difference alone must keep its read on the thread that called.
struct HereOnly
{
    int count = 0;
    Qt::HANDLE thread = nullptr;
};
// A value that is no map, or has no items in it, gives a count of 0 and still counts as read. The
// tests therefore compare the count and do not rely on the return value to notice a wrong answer.
template <typename T> bool readWhere(const QVariant &value, T &out)
{
    out.count = int(value.toMap().value("items").toList().size());
    out.thread = QThread::currentThreadId();
    return true;
}
// This overload is declared after the library's headers, so a template in them can find it only
// through the namespace of its argument. It has to stay in the same namespace as the type it
// reads.
bool jsonRpcRead(const QVariant &value, Anywhere &out, JsonRpc::ReadFailure &)
{
    return readWhere(value, out);
}
bool jsonRpcRead(const QVariant &value, HereOnly &out, JsonRpc::ReadFailure &)
{
    return readWhere(value, out);
}
// The tests only read these types from results and pass their params as plain variants, so an
// invalid QVariant is enough here.
QVariant jsonRpcWrite(const Anywhere &)
{
    return {};
}
QVariant jsonRpcWrite(const HereOnly &)
{
    return {};
}
// The pointer is not looked at: it only picks the overload by its type, so no object is needed.
// Being constexpr, the answer can be had at compile time.
constexpr bool jsonRpcReadsAnywhere(const Anywhere *)
{
    return true;
}
} // namespace ReadWhere

namespace {
// An event stream as MCP's Streamable HTTP sends it: a head, then each event as a chunk, for as
// long as the server likes.
void startStream(QIODevice *device)
{
    // The chunked encoding lets the head go out before the length of the stream is known. From
    // here on everything written to the device has to be framed as a chunk, which sendEvent() and
    // endStream() do.
    device->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                  "Transfer-Encoding: chunked\r\n\r\n");
}

// The data must be a single line. A line break in it would start a new field of the event, and the
// text after the break would no longer belong to the data; the callers pass compact JSON, which
// has none.
void sendEvent(QIODevice *device, const QByteArray &data)
{
    // The empty line ends the event; without it a reader of the stream would go on waiting for
    // further fields of the same event.
    const QByteArray event = "data: " + data + "\n\n";
    // A chunk starts with its size in hexadecimal. Data of 10 bytes makes an event of 6 + 10 + 2 =
    // 18 bytes, so the chunk starts with 12. The line end after the event belongs to the chunk's
    // framing and is not counted.
    device->write(QByteArray::number(event.size(), 16) + "\r\n" + event + "\r\n");
}

void endStream(QIODevice *device)
{
    // The chunk of size zero ends the response but not the connection, which can carry another
    // request afterwards. A test that wants a stream held open simply leaves this out.
    device->write("0\r\n\r\n");
}

void accept(QIODevice *device)
{
    // The length of 0 is stated so that the client knows the response is complete without the
    // connection being closed.
    device->write("HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n");
}

// The ids of the calls in a request body: one, or a batch's.
QList<QJsonValue> callIds(const QByteArray &body)
{
    // An empty or malformed body parses to a null document, whose object() is empty. The loop then
    // sees one object without fields, and the result is an empty list, as it is for a body with no
    // call in it.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonArray calls
        = document.isArray() ? document.array() : QJsonArray { document.object() };
    QList<QJsonValue> ids;
    for (const QJsonValue &call : calls) {
        // Both fields are needed to tell a call: a notification has a method but no id, and an
        // answer to one of the server's requests has an id but no method.
        if (call.toObject().contains("method") && call.toObject().contains("id"))
            ids.append(call.toObject().value("id"));
    }
    return ids;
}

// Whether a server that types ids as 32-bit integers, as LSP's do, takes the id.
bool fitsInt32(const QJsonValue &id)
{
    const double value = id.toDouble();
    return id.isDouble() && value == std::trunc(value) && value >= -2147483648.0
        && value <= 2147483647.0;
}

QRegularExpression lossWarning()
{
    // The address in the brackets and the reason of the loss vary from run to run, so the pattern
    // leaves both open. The anchors and the fixed ending still keep it from matching another
    // warning about the same object.
    return QRegularExpression(QStringLiteral("^jsonrpc-net: calc \\(.+\\): .+, reconnecting$"));
}
} // namespace

// The typed client against small servers in this process, on loopback.
class tst_Client : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so the guard is in place before any client is made.
    void initTestCase() { WarningGuard::install(); }
    // Qt Test calls cleanup() after each test function and, where there is a table, after each of
    // its rows. A warning that a test provokes on purpose therefore has to be announced with
    // WarningGuard::expect() in that same row.
    void cleanup() { VERIFY_NO_UNEXPECTED_WARNINGS(); }

    void callsAnswer();
    void idsFitIn32Bits();
    // Qt Test pairs the two by name: the slot ending in _data fills the table, and the test then
    // runs once for each row of it. Renaming one without the other would leave the test without
    // its rows.
    void integersPastDoubles_data();
    void integersPastDoubles();
    void malformedAnswersAreBadAnswers_data();
    void malformedAnswersAreBadAnswers();
    void failuresSayWhy_data();
    void failuresSayWhy();
    void farSideFailuresAreNotTheServers_data();
    void farSideFailuresAreNotTheServers();
    void givenUpCallsFreeTheirConnections_data();
    void givenUpCallsFreeTheirConnections();
    void refusedConnectionFailsOnlyItsCall();
    void connectedObjectsNotify();
    void callsFollowTheConnectedState();
    void oneEndpointAtATime();
    void oneRemoteObjectPerName();
    void subscriptionsComeBackWithTheObject();
    void notificationsBothWays_data();
    void notificationsBothWays();
    void serverRequestsAreAnswered_data();
    void serverRequestsAreAnswered();
    void serverBatchIsAnsweredAsOne();
    void serverRequestHandlersAsQtHasThem();
    void cancelEndsTheCallAndTellsTheServer_data();
    void cancelEndsTheCallAndTellsTheServer();
    void batchCallsEndOnce_data();
    void batchCallsEndOnce();
    void streamableHttp_data();
    void streamableHttp();
    void sessionEventStream_data();
    void sessionEventStream();
    void streamedAnswersArePairedById_data();
    void streamedAnswersArePairedById();
    void largeAnswers_data();
    void largeAnswers();
    void largeResultsAreReadWhereParsed();
    void largeNotifications();
    void largeBatchAnswers_data();
    void largeBatchAnswers();
    void answersOwedDoNotWaitBehindHeldStreams();
    void answersOwedOverHttpAreBounded();
    void sessionsLeaveNoHeadersBehind();
    void forgottenSessionIsSaid();
    void replyEndsOnceAfterTheCallReturns();
    void destroyedClientEndsCallsFirst_data();
    void destroyedClientEndsCallsFirst();
    void callsWaitForTheirConnection_data();
    void callsWaitForTheirConnection();
    void trafficIsHeardWhileConnected();
    void futuresEndOnce_data();
    void futuresEndOnce();
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // QFuture::then() came with Qt 6, so the test exists only there. The definition further down
    // is under the same condition, and the two have to be kept alike.
    void continuationDeletesTheReply();
#endif
    void waitForConnectedGivesUp_data();
    void waitForConnectedGivesUp();
};

// The plain case both ways: first the blocking call, then the reply object with its signal. The
// later tests build on both.
void tst_Client::callsAnswer()
{
    ClientFixture f;
    QVERIFY(f.ready);
    const JsonRpc::Result sum = f.client.callAndWait("calc", "add", QVariantList { 2, 3 });
    QVERIFY2(!sum.isError(), qPrintable(sum.error().text()));
    QCOMPARE(sum.result().toInt(), 5);

    // A reply still alive when its client goes is deleted by the client, as largeAnswers() shows.
    // Declared after the fixture, this owner goes first, so the reply is deleted once and not
    // twice.
    std::unique_ptr<JsonRpc::Reply> reply(
        f.client.call("calc", "echo", QVariantMap { { "k", "v" } }));
    // Making the spy after the call loses nothing, because a reply ends only from the event loop
    // and the loop does not run between these two lines.
    QSignalSpy finished(reply.get(), &JsonRpc::Reply::finished);
    QVERIFY(finished.wait(5000));
    QCOMPARE(reply->result().toMap().value("k").toString(), QStringLiteral("v"));
    QCOMPARE(reply->error().reason(), Error::NoError);
    QCOMPARE(reply->remoteObject(), QStringLiteral("calc"));
    QCOMPARE(reply->method(), QStringLiteral("echo"));
}

// Every id on the wire is one that a server typing ids as 32-bit integers takes, for calls,
// batches and cancel notifications alike, and no two calls share one.
void tst_Client::idsFitIn32Bits()
{
    TestServer server(TestServer::Tcp);
    QVERIFY(server.listen());
    // The ids of all messages that carry one of their own, in the order the server saw them.
    QList<double> seen;
    // This stands in front of the little service and looks at each message before answering. A bad
    // id turns the whole answer into an error that belongs to no call, so the calls checked
    // further down would not get their results.
    server.respond = [&server, &seen](const QByteArray &text) -> QByteArrayList {
        const QJsonDocument document = QJsonDocument::fromJson(text);
        const QJsonArray messages
            = document.isArray() ? document.array() : QJsonArray { document.object() };
        for (const QJsonValue &message : messages) {
            const QJsonObject fields = message.toObject();
            // A cancel notification has no id of its own and names the call's inside its params,
            // so that is checked instead. Params that are an array give an empty object here, and
            // the id is then undefined and passes.
            const QJsonValue id = fields.contains("id")
                ? fields.value("id")
                : fields.value("params").toObject().value("id");
            if (!id.isUndefined() && !fitsInt32(id))
                return { TestServer::answer(QJsonValue::Null, "error",
                    QJsonObject { { "code", -32600 }, { "message", "id out of range" } }) };
            // Only a message's own id is recorded. The id inside a cancel notification repeats
            // that of the cancelled call on purpose and would spoil the count of different ids.
            if (fields.contains("id"))
                seen.append(id.toDouble());
        }
        if (!document.isArray())
            return TestServer::service(&server, text);
        // The service answers one message at a time, so a batch is taken apart, answered call by
        // call and joined into one array again.
        QByteArrayList answers;
        for (const QJsonValue &call : messages) {
            answers += TestServer::service(
                &server, QJsonDocument(call.toObject()).toJson(QJsonDocument::Compact));
        }
        return { "[" + answers.join(',') + "]" };
    };
    JsonRpc::Client client(quickSettings());
    // The query asks for cancellations in the manner of LSP, without which cancel() would send
    // nothing and the last kind of message would go unchecked.
    QVERIFY(client.addEndpoint("calc=" + server.url() + "?cancel=lsp"));
    client.start();
    QVERIFY(client.waitForConnected("calc", 5000));
    QCOMPARE(client.callAndWait("calc", "add", QVariantList { 2, 3 }, 5000).result().toInt(), 5);
    const QList<JsonRpc::Reply *> batch = client.remoteObject("calc")->callBatch(
        { QVariantMap { { "method", "add" }, { "params", QVariantList { 1 } } },
            QVariantMap { { "method", "add" }, { "params", QVariantList { 2 } } } },
        5000);
    // The list holds plain pointers and this vector owns the same replies. The list stays usable
    // for as long as the vector lives.
    std::vector<std::unique_ptr<JsonRpc::Reply>> owned(batch.cbegin(), batch.cend());
    QCOMPARE(batchEnd(batch), QString());
    QCOMPARE(batch.at(0)->result().toInt() + batch.at(1)->result().toInt(), 3);
    std::unique_ptr<JsonRpc::Reply> slow(client.call("calc", "slow"));
    // Four ids are expected: one of the first add, two of the batch and one of the slow call.
    // Waiting for the fourth also makes sure that the slow call is on its way before it is
    // cancelled.
    QTRY_COMPARE(seen.size(), 4);
    slow->cancel();
    QTRY_VERIFY(server.received.last().contains("$/cancelRequest"));
    // The cancelled id has to be the one reported by the reply itself, which ties the number on
    // the wire to the object the caller holds.
    QCOMPARE(QJsonDocument::fromJson(server.received.last())
                 .object()
                 .value("params")
                 .toObject()
                 .value("id")
                 .toDouble(),
        double(slow->id()));
    // A set drops duplicates, so a size of 4 from four recorded ids means that no two are equal.
    QCOMPARE(QSet<double>(seen.cbegin(), seen.cend()).size(), 4);
    // Nothing was refused: the server still answers.
    QCOMPARE(client.callAndWait("calc", "add", QVariantList { 4 }, 5000).result().toInt(), 4);
}

void tst_Client::malformedAnswersAreBadAnswers_data()
{
    QTest::addColumn<TestServer::Kind>("kind");
    QTest::addColumn<bool>("batch");
    QTest::addColumn<QByteArray>("answer"); // %1: the call's id
    // Raw strings keep the JSON readable, and the placeholder is filled in for each call by the
    // responder in the test.
    const QByteArray neither = R"({"jsonrpc":"2.0","id":%1})";
    const QByteArray both
        = R"({"jsonrpc":"2.0","id":%1,"result":1,"error":{"code":1,"message":"no"}})";
    QTest::newRow("tcp, neither") << TestServer::Tcp << false << neither;
    QTest::newRow("tcp, both") << TestServer::Tcp << false << both;
    QTest::newRow("tcp, neither, in a batch") << TestServer::Tcp << true << neither;
    QTest::newRow("ws, both, in a batch") << TestServer::WebSocket << true << both;
    // HTTP has rows of its own because a response there comes back on the request it belongs to,
    // whereas the stream transports have only the id to pair by.
    QTest::newRow("http, both") << TestServer::Http << false << both;
    QTest::newRow("http, neither, in a batch") << TestServer::Http << true << neither;
}

// An answer is a result or an error: one with neither or both ends its call with BadAnswer,
// alone or in a batch, whose other calls it leaves alone.
void tst_Client::malformedAnswersAreBadAnswers()
{
    QFETCH(TestServer::Kind, kind);
    QFETCH(bool, batch);
    QFETCH(QByteArray, answer);
    ClientFixture f(kind);
    QVERIFY(f.ready);
    // Answers one call. The method odd gets the row's malformed answer with the call's real id, so
    // the client can pair it and must fail that very call; every other method goes to the little
    // service.
    const auto answerOne = [&f, answer](const QByteArray &text) -> QByteArray {
        const QJsonObject call = QJsonDocument::fromJson(text).object();
        if (call.value("method") != "odd")
            return TestServer::service(&f.server, text).value(0);
        // The id goes through qint64 because a double could be written with an exponent, and the
        // answer would then name a different text than the client sent.
        return QString::fromLatin1(answer).arg(qint64(call.value("id").toDouble())).toUtf8();
    };
    f.server.respond = [answerOne](const QByteArray &text) -> QByteArrayList {
        const QJsonDocument document = QJsonDocument::fromJson(text);
        if (!document.isArray())
            return { answerOne(text) };
        // In a batch only the malformed answer is replaced. The array around it stays valid JSON,
        // so the fault is confined to one element.
        QByteArrayList answers;
        for (const QJsonValue &call : document.array())
            answers += answerOne(QJsonDocument(call.toObject()).toJson(QJsonDocument::Compact));
        return { "[" + answers.join(',') + "]" };
    };
    const QString why = QStringLiteral("the answer has neither a result nor an error, or both");
    // Announced once in the batch rows as well, because only one of the two answers is malformed.
    WarningGuard::expect(
        "jsonrpc-net: calc: the answer has neither a result nor an error, or both");
    std::vector<std::unique_ptr<JsonRpc::Reply>> replies;
    if (batch) {
        for (JsonRpc::Reply *reply : f.client.remoteObject("calc")->callBatch(
                 { QVariantMap { { "method", "odd" } },
                     QVariantMap { { "method", "add" }, { "params", QVariantList { 2 } } } },
                 5000))
            replies.emplace_back(reply);
    } else {
        replies.emplace_back(f.client.call("calc", "odd", {}, 5000));
    }
    // All replies are waited for before anything is compared, so that a failing check cannot
    // depend on which of them came first.
    for (const auto &reply : replies) {
        QSignalSpy finished(reply.get(), &JsonRpc::Reply::finished);
        QVERIFY(reply->isFinished() || finished.wait(5000));
    }
    // The odd call is put in first in both forms, so the front of the list is the one that must
    // fail.
    QCOMPARE(replies.front()->error().reason(), Error::BadAnswer);
    QCOMPARE(replies.front()->error().message(), why);
    // The second call of the batch, add with 2 alone, must still give 2 although the answer beside
    // it was malformed.
    if (batch) {
        QVERIFY2(!replies.back()->error(), qPrintable(replies.back()->error().text()));
        QCOMPARE(replies.back()->result().toInt(), 2);
    }
}

void tst_Client::failuresSayWhy_data()
{
    QTest::addColumn<QString>("how"); // what the test does around the call
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariant>("params");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("text");
    // The little service answers the method fail with an error of code 7. The text is the server's
    // message with the code put after it, which is how server errors are told from the client's
    // own in this table.
    QTest::newRow("server error") << ""
                                  << "calc"
                                  << "fail" << QVariant() << int(Error::ServerError)
                                  << "failed (code 7)";
    QTest::newRow("unknown method")
        << ""
        << "calc"
        << "nothing" << QVariant() << int(Error::ServerError) << "Method not found (code -32601)";
    // The 200 ms in the text is the time-out that the test passes with each call, so the two
    // numbers have to be changed together.
    QTest::newRow("time-out") << ""
                              << "calc"
                              << "slow" << QVariant() << int(Error::Timeout)
                              << "no answer within 200 ms";
    // The name is misspelt on purpose: the message has to name what was asked for and list what is
    // connected, so that such a slip is seen at once.
    QTest::newRow("not connected") << ""
                                   << "clac"
                                   << "add" << QVariant() << int(Error::NotConnected)
                                   << "clac is not connected (connected: calc)";
    // This row and the next cut the same call from the two ends. A server that closes loses the
    // object, a client that stops loses the link, and each has its own text.
    QTest::newRow("object lost") << "close the server"
                                 << "calc"
                                 << "slow" << QVariant() << int(Error::LinkLost)
                                 << "the object went away during the call";
    QTest::newRow("link lost") << "stop the client"
                               << "calc"
                               << "slow" << QVariant() << int(Error::LinkLost)
                               << "the link was lost during the call";
    QTest::newRow("subscription by call")
        << ""
        << "calc"
        << "subscribe" << QVariant(QVariantList { QStringList { "tick" } }) << int(Error::Refused)
        << "subscribe goes through RemoteObject::subscribe() and unsubscribe()";
    // The params are refused by their type before anything is sent, and the text names the type
    // the caller passed, here int.
    QTest::newRow("params a number") << ""
                                     << "calc"
                                     << "add" << QVariant(5) << int(Error::InvalidParams)
                                     << "params must be an array or an object, not int";
    QTest::newRow("params a string")
        << ""
        << "calc"
        << "add" << QVariant(QStringLiteral("1,2")) << int(Error::InvalidParams)
        << "params must be an array or an object, not QString";
}

// Every way a call fails, asynchronously and waiting, each with its reason.
void tst_Client::failuresSayWhy()
{
    QFETCH(QString, how);
    QFETCH(QString, object);
    QFETCH(QString, method);
    QFETCH(QVariant, params);
    QFETCH(int, reason);
    QFETCH(QString, text);
    // A failure the test brings about during the call is met asynchronously only.
    const QList<bool> waits = how.isEmpty() ? QList<bool> { false, true } : QList<bool> { false };
    // Each round makes a new fixture, since the rows that close the server or stop the client
    // leave nothing to use again.
    for (const bool wait : waits) {
        ClientFixture f;
        QVERIFY(f.ready);
        // The call is made in both rounds. In the waiting round the reply is deleted again
        // unanswered, which must not disturb the blocking call that follows it.
        QPointer<JsonRpc::Reply> reply = f.client.call(object, method, params, 200);
        // The call has to have reached the server before the test cuts it off. Otherwise it would
        // end as one that was never sent and not as one lost on its way.
        if (!how.isEmpty())
            QTRY_VERIFY(f.server.received.size() == 1);
        // A server that closes makes the client warn and try to reconnect, so the warning is
        // announced first. Stopping the client is the caller's own wish and brings none.
        if (how == "close the server") {
            WarningGuard::expect(lossWarning());
            f.server.close();
        } else if (how == "stop the client") {
            f.client.stop();
        }
        JsonRpc::Result outcome;
        if (wait) {
            delete reply.data();
            outcome = f.client.callAndWait(object, method, params, 200);
        } else {
            // The spy can still be made after the link was cut, because the reply ends from the
            // event loop and not inside stop() or close().
            QSignalSpy finished(reply.data(), &JsonRpc::Reply::finished);
            QVERIFY(finished.wait(5000));
            QCOMPARE(finished.count(), 1);
            outcome = reply->outcome();
            delete reply.data();
        }
        QCOMPARE(int(outcome.error().reason()), reason);
        QCOMPARE(outcome.error().text(), text);
        // A failed call carries no result at all, so a caller that forgets to look at the error
        // gets an invalid variant rather than an old or empty value.
        QVERIFY(!outcome.result().isValid());
        // Only the method fail has a data field to check; the unknown method is a server error as
        // well, but without one that this test looks at.
        if (reason == Error::ServerError && method == "fail")
            QCOMPARE(
                outcome.error().data().toMap().value("why").toString(), QStringLiteral("asked to"));
    }
}

void tst_Client::farSideFailuresAreNotTheServers_data()
{
    QTest::addColumn<TestServer::Kind>("kind");
    QTest::addColumn<QByteArray>("http"); // the whole HTTP response, or the little service's
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("text");
    // Matches the 300 ms that the test puts into callTimeoutMs. The calls name no time-out of
    // their own, so it is the deadline of the settings that ends them.
    const QString deadline = QStringLiteral("no answer within 300 ms");
    // One row for each transport, named after the key of the enumerator, for example "deadline
    // Tcp". The deadline has to read the same whatever carries the call.
    for (const TestServer::Kind kind :
        { TestServer::Tcp, TestServer::Local, TestServer::WebSocket, TestServer::Http })
        QTest::addRow("deadline %s", QMetaEnum::fromType<TestServer::Kind>().valueToKey(kind))
            << kind << QByteArray() << "slow" << int(Error::Timeout) << deadline;
    // The server sends the very words of the client's deadline with a code of its own. Only the
    // reason, and the code at the end of the text, may tell the two apart.
    QTest::newRow("server's own -32001")
        << TestServer::Tcp << QByteArray() << "own deadline" << int(Error::ServerError)
        << deadline + QStringLiteral(" (code -32001)");
    QTest::newRow("HTTP error status")
        << TestServer::Http
        << QByteArray("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy") << "add"
        << int(Error::BadAnswer) << "HTTP 503 Service Unavailable";
    QTest::newRow("HTTP body no answer")
        << TestServer::Http << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")
        << "add" << int(Error::BadAnswer) << "the body is no JSON-RPC answer";
    // The head promises 100 bytes and 10 come before the connection closes, hence the 90 bytes
    // still missing in the expected text.
    QTest::newRow("HTTP body cut off")
        << TestServer::Http
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"jsonrpc\"") << "add"
        << int(Error::LinkLost) << "transfer closed with 90 bytes remaining to read";
}

// An error answer the far side writes for want of the server's has a reason of its own, with
// the default deadline as with any; a server's own error, whatever its code, is the server's.
void tst_Client::farSideFailuresAreNotTheServers()
{
    QFETCH(TestServer::Kind, kind);
    QFETCH(QByteArray, http);
    QFETCH(QString, method);
    QFETCH(int, reason);
    QFETCH(QString, text);
    JsonRpc::NetworkSettings settings = quickSettings();
    // Set in the settings and not in the calls, so that the default deadline is what gets tested.
    settings.callTimeoutMs = 300;
    for (const bool wait : { false, true }) {
        ClientFixture f(kind, settings);
        QVERIFY(f.ready);
        if (!http.isEmpty()) {
            // The row whose body is cut off needs the connection closed after the raw bytes;
            // otherwise the client would wait for the rest until its deadline.
            f.server.closeAfterRaw = true;
            f.server.rawHttp = [&](const QByteArray &) { return http; };
        }
        // In the rows with a raw HTTP response the response above is what the client sees. For the
        // others this passes each request to the little service, except the one method that
        // answers with a deadline of its own.
        f.server.respond = [&](const QByteArray &request) {
            if (!request.contains("own deadline"))
                return TestServer::service(&f.server, request);
            const QJsonValue id = QJsonDocument::fromJson(request).object().value("id");
            // The message is the expected text up to the bracket: from "no answer within 300 ms
            // (code -32001)" it takes "no answer within 300 ms". The client puts the code back
            // when it builds the text, so both sides come from the one string in the table.
            return QByteArrayList { TestServer::answer(id, "error",
                QJsonObject { { "code", -32001 }, { "message", text.section(" (", 0, 0) } }) };
        };
        // An error the server itself gives is an ordinary answer and brings no warning. The others
        // do, once for each of the two rounds, so the announcement stands inside the loop.
        if (reason != Error::ServerError)
            WarningGuard::expect(("jsonrpc-net: calc: " + text).toUtf8().constData());
        JsonRpc::Result outcome;
        if (wait) {
            outcome = f.client.callAndWait("calc", method);
        } else {
            std::unique_ptr<JsonRpc::Reply> reply(f.client.call("calc", method));
            QSignalSpy finished(reply.get(), &JsonRpc::Reply::finished);
            QVERIFY(finished.wait(5000));
            outcome = reply->outcome();
        }
        QCOMPARE(int(outcome.error().reason()), reason);
        QCOMPARE(outcome.error().text(), text);
        // The code belongs to server errors only; for a reason of the client's own it stays 0.
        QCOMPARE(outcome.error().code(), reason == Error::ServerError ? -32001 : 0);
        // The HTTP status, where one ended the call.
        QCOMPARE(outcome.error().httpStatus(),
            QByteArray(QTest::currentDataTag()) == "HTTP error status" ? 503 : 0);
    }
}

void tst_Client::givenUpCallsFreeTheirConnections_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("own time-out") << "own time-out";
    QTest::newRow("reply deleted") << "reply deleted";
    QTest::newRow("far side's deadline") << "deadline";
}

// Over HTTP every call holds a connection, and a hung server holds it: the calls the client
// gives up let go of theirs, and the deadline of one waiting for a connection counts from the
// call.
void tst_Client::givenUpCallsFreeTheirConnections()
{
    QFETCH(QString, how);
    JsonRpc::NetworkSettings settings = quickSettings();
    const int deadlineMs = 600;
    // Only this row sets the short deadline. The other two must see the connections freed by the
    // call's own time-out or by the deleted reply, not by the settings.
    if (how == "deadline")
        settings.callTimeoutMs = deadlineMs;
    ClientFixture f(TestServer::Http, settings);
    QVERIFY(f.ready);
    // With four connections the first four calls occupy them all, and the other four wait for one
    // to become free.
    constexpr int Hung = 8; // twice the connections
    std::vector<std::unique_ptr<JsonRpc::Reply>> hung;
    // Started before the first call. In the deadline row all eight must have ended within 2 * 600
    // - 100 = 1100 ms. If the four that wait for a connection began their 600 ms only on getting
    // one, they would end at about 1200 ms and fail this.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < Hung; ++i)
        hung.emplace_back(f.client.call("calc", "slow", {}, how == "own time-out" ? 200 : -1));
    // Only the calls that hold a connection can reach the server, so the test waits for four
    // requests and not for all eight, which in two of the rows would not come while the first ones
    // hang.
    QTRY_VERIFY(f.server.received.size() >= 4);
    if (how == "reply deleted") {
        // Deleting the replies is the only sign the client gets here that nobody wants the answers
        // any more.
        hung.clear();
    } else {
        // One warning is announced for each hung call, since each of them meets the deadline
        // separately.
        for (int i = 0; how == "deadline" && i < Hung; ++i)
            WarningGuard::expect("jsonrpc-net: calc: no answer within 600 ms");
        for (const auto &reply : hung) {
            QTRY_VERIFY(reply->isFinished());
            QCOMPARE(reply->error().reason(), Error::Timeout);
        }
        // Those that waited for a connection did not wait a deadline more.
        if (how == "deadline")
            QVERIFY(clock.elapsed() < 2 * deadlineMs - 100);
    }
    // The server answers at once, and so do the calls to it.
    const JsonRpc::Result sum = f.client.callAndWait("calc", "add", QVariantList { 2, 3 }, 3000);
    // If the hung calls still held the connections, this call would run into its own 3000 ms and
    // fail here.
    QVERIFY2(!sum.isError(), qPrintable(sum.error().text()));
    QCOMPARE(sum.result().toInt(), 5);
}

// A server that takes no further connection while one is busy: the call refused fails alone,
// and the object, with the call on the busy connection, stays.
void tst_Client::refusedConnectionFailsOnlyItsCall()
{
    ClientFixture f(TestServer::Http);
    QVERIFY(f.ready);
    QSignalSpy gone(&f.client, &JsonRpc::Client::objectDisconnected);
    std::unique_ptr<JsonRpc::Reply> busy(f.client.call("calc", "slow"));
    // The slow call has to be on an accepted connection before the server stops listening, or it
    // would be the one refused.
    QTRY_COMPARE(f.server.received.size(), 1);
    // Kept for listening again: the endpoint was added with this port and will look for the server
    // nowhere else.
    const quint16 port = f.server.port();
    // Only new connections are turned away from here on. The one already accepted stays open with
    // the slow call on it, unlike after close(), which the other tests use.
    f.server.stopListening();
    WarningGuard::expect("jsonrpc-net: calc: Connection refused");
    const JsonRpc::Result refused
        = f.client.callAndWait("calc", "add", QVariantList { 1, 2 }, 5000);
    QCOMPARE(refused.error().reason(), Error::LinkLost);
    QCOMPARE(refused.error().text(), QStringLiteral("Connection refused"));
    // Gives a late consequence of the refusal the time to show, such as the object being dropped
    // or the busy call being ended.
    QTest::qWait(50);
    QVERIFY(!busy->isFinished());
    QCOMPARE(gone.count(), 0);
    // Listening again on the same port shows that the client kept the endpoint and needs no
    // restart to use it.
    QVERIFY(f.server.listen(port));
    QCOMPARE(f.client.callAndWait("calc", "add", QVariantList { 1, 2 }, 5000).result().toInt(), 3);
}

// The signals are counted across one loss and one return: connectedObjectsChanged() has to come
// once for each, alongside the signal that names the object.
void tst_Client::connectedObjectsNotify()
{
    ClientFixture f;
    QVERIFY(f.ready);
    QCOMPARE(f.client.connectedObjects(), QStringList { "calc" });
    QSignalSpy changed(&f.client, &JsonRpc::Client::connectedObjectsChanged);
    QSignalSpy gone(&f.client, &JsonRpc::Client::objectDisconnected);
    QSignalSpy back(&f.client, &JsonRpc::Client::objectConnected);
    // Read before the server closes, so that it can come back where the endpoint expects it.
    const quint16 port = f.server.port();
    WarningGuard::expect(lossWarning());
    f.server.close();
    QTRY_COMPARE(gone.count(), 1);
    // The first index is the emission and the second the argument, so this is the name the first
    // signal carried.
    QCOMPARE(gone.at(0).at(0).toString(), QStringLiteral("calc"));
    QVERIFY(f.client.connectedObjects().isEmpty());
    QCOMPARE(changed.count(), 1);
    QVERIFY(f.server.listen(port));
    QTRY_COMPARE(back.count(), 1);
    QCOMPARE(f.client.connectedObjects(), QStringList { "calc" });
    QCOMPARE(changed.count(), 2);
    // The same list read by its property name, as code that knows only the meta-object would read
    // it.
    QCOMPARE(f.client.property("connectedObjects").toStringList(), QStringList { "calc" });
}

// A call made where the object is told connected goes out; one made where its connection has
// just gone, before the plugin has heard of it, is not connected rather than refused.
void tst_Client::callsFollowTheConnectedState()
{
    // Built by hand and not with the fixture, because the slot has to be connected before the
    // client starts and the fixture starts it in its constructor.
    TestServer server(TestServer::Tcp);
    QVERIFY(server.listen());
    JsonRpc::Client client(quickSettings());
    QVERIFY(client.addEndpoint("calc=" + server.url()));
    // The remote object can be asked for before there is a connection; its signal then tells when
    // one comes.
    JsonRpc::RemoteObject *calc = client.remoteObject("calc");
    std::unique_ptr<JsonRpc::Reply> first;
    connect(calc, &JsonRpc::RemoteObject::connectedChanged, this, [&](bool connected) {
        // Whoever hears the signal must find the list already changed. The comparison holds for
        // both directions, connected and gone.
        QVERIFY(client.connectedObjects().contains("calc") == connected);
        // Only the first connection makes a call, so the slot does not replace the reply when it
        // is called again.
        if (connected && !first)
            first.reset(calc->call("add", QVariantList { 1, 2 }, 5000));
    });
    client.start();
    QTRY_VERIFY(first);
    QSignalSpy finished(first.get(), &JsonRpc::Reply::finished);
    QVERIFY(first->isFinished() || finished.wait(5000));
    QVERIFY2(!first->error(), qPrintable(first->error().text()));
    QCOMPARE(first->result().toInt(), 3);

    // Stopping cuts the connection at once, while the list of objects changes only when the event
    // loop has delivered the news. The checks that follow use this gap, so nothing may run the
    // loop before them.
    client.stop();
    // Confirms the gap: the object is still listed although its connection has gone. Without it
    // the next call would only test an object that is known to be away.
    QVERIFY(client.connectedObjects().contains("calc"));
    const JsonRpc::Result late = client.callAndWait("calc", "add", QVariantList { 1 }, 5000);
    QCOMPARE(late.error().reason(), Error::NotConnected);
    QCOMPARE(late.error().text(),
        QStringLiteral("calc is not connected (its connection has just gone)"));
    // A batch made in the same state still gives a reply for its call, and that reply ends later
    // with the reason instead of the batch coming back empty.
    const QList<JsonRpc::Reply *> batch
        = calc->callBatch({ QVariantMap { { "method", "add" } } }, 5000);
    std::unique_ptr<JsonRpc::Reply> batched(batch.value(0));
    QSignalSpy batchFinished(batched.get(), &JsonRpc::Reply::finished);
    QVERIFY(batchFinished.wait(5000));
    QCOMPARE(batched->error().reason(), Error::NotConnected);
}

// An endpoint stopped, started or removed alone leaves the others as they are.
void tst_Client::oneEndpointAtATime()
{
    TestServer first(TestServer::Tcp);
    TestServer second(TestServer::Tcp);
    QVERIFY(first.listen() && second.listen());
    JsonRpc::Client client(quickSettings());
    QVERIFY(client.addEndpoint("a=" + first.url()));
    QVERIFY(client.addEndpoint("b=" + second.url()));
    client.start();
    QVERIFY(client.waitForConnected("a", 5000) && client.waitForConnected("b", 5000));
    // Ten seconds is far more than the test takes, so if these calls end it is the stop or the
    // removal that ended them and not their time-out.
    std::unique_ptr<JsonRpc::Reply> onA(client.call("a", "slow", {}, 10000));
    std::unique_ptr<JsonRpc::Reply> onB(client.call("b", "slow", {}, 10000));
    QSignalSpy aEnded(onA.get(), &JsonRpc::Reply::finished);
    // Both calls must be on the wire before one endpoint is stopped, so that each is ended or kept
    // as a call under way.
    QTRY_VERIFY(first.received.size() == 1 && second.received.size() == 1);
    QVERIFY(client.stopEndpoint("a"));
    QVERIFY(aEnded.wait(5000));
    QCOMPARE(onA->error().reason(), Error::LinkLost);
    QTRY_COMPARE(client.connectedObjects(), QStringList { "b" });
    // The call on the other endpoint has lived through the stop, and the add below shows that its
    // connection is still good for more.
    QVERIFY(!onB->isFinished());
    QVERIFY(!client.isEndpointRunning("a"));
    QCOMPARE(client.callAndWait("b", "add", QVariantList { 1, 2 }, 5000).result().toInt(), 3);
    QVERIFY(client.startEndpoint("a"));
    QVERIFY(client.waitForConnected("a", 5000));
    QCOMPARE(client.callAndWait("a", "add", QVariantList { 2 }, 5000).result().toInt(), 2);

    // Removing ends the calls of the endpoint as stopping does, but the name is then free.
    QVERIFY(client.removeEndpoint("b"));
    QTRY_VERIFY(onB->isFinished());
    QCOMPARE(onB->error().reason(), Error::LinkLost);
    // The name is unknown now, so both calls return false instead of doing nothing quietly.
    QVERIFY(!client.removeEndpoint("b"));
    QVERIFY(!client.stopEndpoint("b"));
    // The client is already running, so an endpoint added now connects without another start().
    QVERIFY(client.addEndpoint("b=" + second.url()));
    QVERIFY(client.waitForConnected("b", 5000));
    QCOMPARE(client.callAndWait("b", "add", QVariantList { 5 }, 5000).result().toInt(), 5);
    QCOMPARE(client.callAndWait("a", "add", QVariantList { 6 }, 5000).result().toInt(), 6);
}

// A name stands for one shared object: asking again gives the same pointer, and subscriptions made
// through one caller are seen by the other.
void tst_Client::oneRemoteObjectPerName()
{
    ClientFixture f;
    QVERIFY(f.ready);
    JsonRpc::RemoteObject *calc = f.client.remoteObject("calc");
    QCOMPARE(f.client.remoteObject("calc"), calc);
    QVERIFY(f.client.remoteObject("other") != calc);
    QVERIFY(calc->isConnected());
    // Asking for a name nobody serves still gives an object. It is simply not connected, and could
    // become so later.
    QVERIFY(!f.client.remoteObject("other")->isConnected());
    QCOMPARE(calc->callAndWait("add", QVariantList { 1, 2 }).result().toInt(), 3);

    // Let go, it ends its subscriptions, and the name gets a new one.
    calc->subscribe({ "tick" });
    QTRY_COMPARE(f.server.subscribed, QStringList { "tick" });
    // Deleting the object has to tell the server as well, which the wait for the empty list
    // checks.
    delete calc;
    QTRY_VERIFY(f.server.subscribed.isEmpty());
    QVERIFY(f.client.remoteObject("calc"));
    // The new object may land at the address of the deleted one, so comparing pointers would prove
    // nothing. That it has no subscriptions shows it starts afresh.
    QVERIFY(f.client.remoteObject("calc")->subscriptions().isEmpty());
}

// Notifications reach a lambda; the subscriptions go out again when the server comes back.
void tst_Client::notificationsBothWays_data()
{
    QTest::addColumn<TestServer::Kind>("kind");
    QTest::newRow("tcp") << TestServer::Tcp;
    QTest::newRow("unix") << TestServer::Local;
    QTest::newRow("ws") << TestServer::WebSocket;
    QTest::newRow("http") << TestServer::Http;
}

// The client's notifications reach the server, and every one of the server's reaches the
// remote object, subscribed to or not.
void tst_Client::notificationsBothWays()
{
    QFETCH(TestServer::Kind, kind);
    ClientFixture f(kind);
    QVERIFY(f.ready);
    JsonRpc::RemoteObject *calc = f.client.remoteObject("calc");
    QSignalSpy heard(calc, &JsonRpc::RemoteObject::notification);
    // The little service answers hello with a notification called welcome that carries the same
    // params, which the checks further down use to see both directions with one message.
    QVERIFY(calc->notify("hello", QVariantList { 1, "two" }));
    if (kind == TestServer::Http) {
        // Taken with 202 and no body, over a connection of its own; the calls go on.
        QTRY_VERIFY(
            f.server.received.contains(R"({"jsonrpc":"2.0","method":"hello","params":[1,"two"]})"));
        QCOMPARE(
            f.client.callAndWait("calc", "add", QVariantList { 1, 2 }, 5000).result().toInt(), 3);
        // With a plain HTTP request the server has no open stream to send on, so nothing is
        // expected to be heard and the rest of the test is left out.
        QCOMPARE(heard.count(), 0);
        return;
    }
    QTRY_COMPARE(heard.count(), 1);
    QCOMPARE(heard.at(0).at(0).toString(), QStringLiteral("welcome"));
    QCOMPARE(heard.at(0).at(1).toList(), QVariantList({ 1, "two" }));
    // Nobody has subscribed to this method. It must arrive all the same, since filtering is left
    // to whoever listens.
    f.server.push(R"({"jsonrpc":"2.0","method":"tock","params":{"n":2}})");
    QTRY_COMPARE(heard.count(), 2);
    QCOMPARE(heard.at(1).at(0).toString(), QStringLiteral("tock"));
    QCOMPARE(heard.at(1).at(1).toMap().value("n").toInt(), 2);
    QVERIFY(calc->subscriptions().isEmpty());

    // With no connection there is nothing to write to, and notify() says so by returning false;
    // there is no reply that could carry an error.
    QVERIFY(!f.client.remoteObject("nobody")->notify("hello"));
    WarningGuard::expect(
        "JsonRpc::RemoteObject calc: notify(hello): params must be an array or an object");
    // The params are checked before sending. A notification gets no answer, so the warning and the
    // returned false are all the caller learns.
    QVERIFY(!calc->notify("hello", 5));
}

void tst_Client::serverRequestsAreAnswered_data()
{
    QTest::addColumn<TestServer::Kind>("kind");
    QTest::addColumn<QString>("handling");
    QTest::addColumn<QByteArray>("answer"); // what the server is answered, as JSON

    // Only transports on which the server can send unasked are in the table; over plain HTTP the
    // server's requests come inside event streams, which have tests of their own.
    const QList<QPair<const char *, TestServer::Kind>> kinds
        = { { "tcp", TestServer::Tcp }, { "ws", TestServer::WebSocket } };
    for (const auto &kind : kinds) {
        // Starts a row and returns it, so that the caller appends only the last column. The
        // handler's name appears in the row's title, as in "tcp, value", and again as the column
        // that the test branches on.
        const auto row = [&kind](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(kind.first, name)))
                << kind.second << QString::fromLatin1(name);
        };
        row("value") << QByteArray(R"({"asked":[7]})");
        row("null") << QByteArray("null");
        row("later") << QByteArray(R"("later")");
        // Qt writes the keys of a JSON object in sorted order, so the expected text has code, data
        // and message in that order however the error was put together.
        row("error") << QByteArray(R"({"code":5,"data":{"x":1},"message":"no"})");
        row("no handler") << QByteArray(R"({"code":-32601,"message":"Method not found"})");
        row("removed") << QByteArray(R"({"code":-32601,"message":"Method not found"})");
        row("left unanswered") << QByteArray(
            R"({"code":-32603,"message":"Internal error: the client gave no answer"})");
    }
}

// The server's requests reach the handler of their method, answered at once or later, with a
// value or an error; the server is answered in every case.
void tst_Client::serverRequestsAreAnswered()
{
    QFETCH(TestServer::Kind, kind);
    QFETCH(QString, handling);
    QFETCH(QByteArray, answer);
    ClientFixture f(kind);
    QVERIFY(f.ready);
    JsonRpc::RemoteObject *calc = f.client.remoteObject("calc");
    // The removed row installs the same handler as the value row. It is taken away again before
    // the server asks, so a removal that did nothing would show up as an answer with a value.
    if (handling == "value" || handling == "removed") {
        calc->setRequestHandler("question", [](const QVariant &params) {
            return QVariantMap { { "asked", params } };
        });
    } else if (handling == "null") {
        calc->setRequestHandler("question", [](const QVariant &) { return QVariant(); });
    } else if (handling == "later" || handling == "error") {
        // A handler that takes the request itself, and not its params, may answer whenever it
        // likes. The copy of the request is what keeps it open.
        calc->setRequestHandler("question", [handling](const JsonRpc::ServerRequest &request) {
            QCOMPARE(request.method(), QStringLiteral("question"));
            QCOMPARE(request.params().toList(), QVariantList { 7 });
            // The timer's function holds the request by value. If it did not, the last copy would
            // go when the handler returns, and the request would count as left unanswered.
            QTimer::singleShot(20, [request, handling] {
                if (handling == "later")
                    request.respond("later");
                else
                    request.respondError(5, "no", QVariantMap { { "x", 1 } });
                // The second answer must have no effect. The comparison at the end still expects
                // the first one, and the request says that it has been answered.
                request.respond("twice");
                QVERIFY(request.isAnswered());
            });
        });
    } else if (handling == "left unanswered") {
        // The handler lets the request go without a word. The server must not be left waiting for
        // it, so the client answers with an internal error in its place.
        calc->setRequestHandler("question", [](const JsonRpc::ServerRequest &) {});
    }
    if (handling == "removed")
        calc->removeRequestHandler("question");
    // The method ask makes the server send a request of its own and return what it was answered.
    // The handler runs while this call waits, since the wait runs the event loop.
    const JsonRpc::Result asked
        = f.client.callAndWait("calc", "ask", QVariantList { "question", 7 }, 5000);
    QVERIFY2(!asked.isError(), qPrintable(asked.error().text()));
    // The result is put into an array because a JSON document holds only an array or an object. A
    // bare null or a string could not be written on its own, so null is compared as [null].
    QCOMPARE(QJsonDocument(QJsonArray { QJsonValue::fromVariant(asked.result()) })
                 .toJson(QJsonDocument::Compact),
        "[" + answer + "]");
}

// A batch of the server's requests gets one batch of answers, once its handlers have answered,
// those that answer later among them.
void tst_Client::serverBatchIsAnsweredAsOne()
{
    ClientFixture f;
    QVERIFY(f.ready);
    JsonRpc::RemoteObject *calc = f.client.remoteObject("calc");
    // One handler answers after 20 ms and the other at once, so a client that sent each answer as
    // soon as it had it would send more than one message.
    calc->setRequestHandler("later", [](const JsonRpc::ServerRequest &request) {
        QTimer::singleShot(20, [request] { request.respond("later"); });
    });
    calc->setRequestHandler("now", [](const QVariant &) { return QVariant("now"); });
    // The rest of the test counts messages from here, because what was sent while connecting is of
    // no interest.
    const int before = f.server.received.size();
    // Three requests and one notification in one message. The notification has no id and must not
    // appear among the answers, and the unknown method gets its error in the same array.
    f.server.push(R"([{"jsonrpc":"2.0","id":"b1","method":"later"},{"jsonrpc":"2.0","method":"n"},)"
                  R"({"jsonrpc":"2.0","id":"b2","method":"unknown"},)"
                  R"({"jsonrpc":"2.0","id":3,"method":"now"}])");
    QTRY_COMPARE(f.server.received.size(), before + 1);
    // Keyed by id, as the order of answers within a batch is free. The numeric id 3 becomes the
    // text "3", and an error is recorded by its message.
    QMap<QString, QString> answers;
    for (const QJsonValue &answer : QJsonDocument::fromJson(f.server.received.last()).array()) {
        const QJsonObject fields = answer.toObject();
        answers.insert(fields.value("id").toVariant().toString(),
            fields.contains("result")
                ? fields.value("result").toString()
                : fields.value("error").toObject().value("message").toString());
    }
    QCOMPARE(answers,
        (QMap<QString, QString> {
            { "b1", "later" }, { "b2", "Method not found" }, { "3", "now" } }));
    // Nothing more comes after it.
    QCOMPARE(f.client.callAndWait("calc", "add", QVariantList { 1 }, 5000).result().toInt(), 1);
    // The batch's answer and the add call make two messages. A straggling answer would have been a
    // third.
    QCOMPARE(f.server.received.size(), before + 2);
    // A batch that gives two requests one id is still answered as one.
    f.server.push(R"([{"jsonrpc":"2.0","id":7,"method":"later"},)"
                  R"({"jsonrpc":"2.0","id":7,"method":"now"}])");
    QTRY_COMPARE(f.server.received.size(), before + 3);
    // Both requests have the id 7, so a map would keep only one of them. The answers are compared
    // as a set of their results instead.
    const QJsonArray twice = QJsonDocument::fromJson(f.server.received.last()).array();
    QCOMPARE(twice.size(), 2);
    QCOMPARE(QSet<QString>({ twice.at(0).toObject().value("result").toString(),
                 twice.at(1).toObject().value("result").toString() }),
        QSet<QString>({ "later", "now" }));
    QCOMPARE(f.client.callAndWait("calc", "add", QVariantList { 2 }, 5000).result().toInt(), 2);
    // Counts the whole exchange: the two answer batches and the two add calls, and nothing else.
    QCOMPARE(f.server.received.size(), before + 4);
}

// A handler may go with a context object, one handler may answer every method that has none,
// a handler that throws answers -32603, and a request the server gives up, or whose connection
// goes, says so.
void tst_Client::serverRequestHandlersAsQtHasThem()
{
    ClientFixture f;
    QVERIFY(f.ready);
    JsonRpc::RemoteObject *calc = f.client.remoteObject("calc");
    // Has the server send a request of the given method and gives back, as text, what the client
    // answered. A failed call has no result and would read as [null].
    const auto ask = [&f](const char *method) {
        const JsonRpc::Result asked
            = f.client.callAndWait("calc", "ask", QVariantList { method }, 5000);
        return QJsonDocument(QJsonArray { QJsonValue::fromVariant(asked.result()) })
            .toJson(QJsonDocument::Compact);
    };
    {
        // The handler lives only as long as its context. Closing this scope destroys the context,
        // and the same question afterwards must find no handler.
        QObject context;
        calc->setRequestHandler("question", &context, [](const QVariant &) { return "here"; });
        QCOMPARE(ask("question"), R"(["here"])");
    }
    QCOMPARE(ask("question"), R"([{"code":-32601,"message":"Method not found"}])");

    // Called for any method without a handler of its own, so it needs the method name from the
    // request to know what was asked.
    calc->setDefaultRequestHandler([](const JsonRpc::ServerRequest &request) {
        request.respond(QStringLiteral("default for ") + request.method());
    });
    QCOMPARE(ask("anything"), R"(["default for anything"])");
    // The text of the exception goes into the error message the server gets, and the exception
    // itself must not leave the client.
    calc->setRequestHandler(
        "thrower", [](const QVariant &) -> QVariant { throw std::runtime_error("no way"); });
    QCOMPARE(ask("thrower"), R"([{"code":-32603,"message":"Internal error: no way"}])");
    // An empty function takes the default handler away, after which unknown methods are refused
    // again.
    calc->setDefaultRequestHandler({});
    QCOMPARE(ask("anything"), R"([{"code":-32601,"message":"Method not found"}])");

    // Cancelled by the server, and by the connection's end.
    QList<JsonRpc::ServerRequest> held;
    int cancelled = 0;
    calc->setRequestHandler("held", [&](const JsonRpc::ServerRequest &request) {
        // Keeping a copy leaves the request open, so there is still something to cancel when the
        // server gives up or the connection goes.
        held.append(request);
        request.onCancelled(this, [&cancelled] { ++cancelled; });
    });
    // Neither call gets its answer, because the server waits for the requests that the handler
    // keeps. Both are asynchronous, as a blocking call would stop the test here.
    std::unique_ptr<JsonRpc::Reply> first(f.client.call("calc", "ask", QVariantList { "held" }));
    std::unique_ptr<JsonRpc::Reply> second(f.client.call("calc", "ask", QVariantList { "held" }));
    QTRY_COMPARE(held.size(), 2);
    QVERIFY(!held.at(0).isCancelled());
    // The id is the server's own, read from the held request. Only the first of the two may be
    // cancelled by it, which the checks after it make sure of.
    f.server.push(QJsonDocument(
        QJsonObject { { "jsonrpc", "2.0" }, { "method", "$/cancelRequest" },
            { "params", QJsonObject { { "id", QJsonValue::fromVariant(held.at(0).id()) } } } })
                      .toJson(QJsonDocument::Compact));
    QTRY_COMPARE(cancelled, 1);
    QVERIFY(held.at(0).isCancelled());
    QVERIFY(!held.at(1).isCancelled());
    WarningGuard::expect(lossWarning());
    // Losing the connection counts as a cancellation for the request that is still open, but not a
    // second time for the one already cancelled, so the count goes from 1 to 2.
    f.server.close();
    QTRY_COMPARE(cancelled, 2);
    QVERIFY(held.at(1).isCancelled());
}

void tst_Client::cancelEndsTheCallAndTellsTheServer_data()
{
    QTest::addColumn<TestServer::Kind>("kind");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("told"); // %1: the call's id
    // The told column is the exact text that the server must receive. LSP names the cancelled call
    // with id in its params, MCP with requestId.
    QTest::newRow("tcp, lsp") << TestServer::Tcp << "?cancel=lsp"
                              << QByteArray(R"({"jsonrpc":"2.0","method":"$/cancelRequest",)"
                                            R"("params":{"id":%1}})");
    QTest::newRow("ws, mcp") << TestServer::WebSocket << "?cancel=mcp"
                             << QByteArray(R"({"jsonrpc":"2.0","method":"notifications/)"
                                           R"(cancelled","params":{"requestId":%1}})");
    QTest::newRow("http, mcp") << TestServer::Http << "?cancel=mcp"
                               << QByteArray(R"({"jsonrpc":"2.0","method":"notifications/)"
                                             R"(cancelled","params":{"requestId":%1}})");
    // Without the query the server is told nothing. The reply must end in the same way, which is
    // the point of this row.
    QTest::newRow("tcp, untold") << TestServer::Tcp << "" << QByteArray();
}

// cancel() ends the reply at once, drops the answer that comes later, and tells the server in
// the way the endpoint names.
void tst_Client::cancelEndsTheCallAndTellsTheServer()
{
    QFETCH(TestServer::Kind, kind);
    QFETCH(QString, query);
    QFETCH(QByteArray, told);
    TestServer server(kind);
    QVERIFY(server.listen());
    JsonRpc::Client client(quickSettings());
    QVERIFY(client.addEndpoint("calc=" + server.url() + query));
    client.start();
    QVERIFY(client.waitForConnected("calc", 5000));
    // The first call to an object is the plugin's own getObjectName, answered by the far side.
    QCOMPARE(client.callAndWait("calc", "add", QVariantList { 1 }, 5000).result().toInt(), 1);

    std::unique_ptr<JsonRpc::Reply> reply(client.call("calc", "slow"));
    QSignalSpy finished(reply.get(), &JsonRpc::Reply::finished);
    // Two messages have arrived, the add and the slow call. That makes the cancel notification, if
    // one is sent, the third, at index 2.
    QTRY_COMPARE(server.received.size(), 2);
    const qint64 id = reply->id();
    QCOMPARE(
        qint64(QJsonDocument::fromJson(server.received.last()).object().value("id").toDouble()),
        id);
    // The signal comes inside cancel(), so the count is checked without letting the event loop
    // run.
    reply->cancel();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(reply->error().reason(), Error::Cancelled);
    QCOMPARE(reply->error().text(), QStringLiteral("the call was cancelled"));
    // Cancelling a call that has ended must do nothing; a second signal would show in the count at
    // the end.
    reply->cancel();
    // value() gives an empty text while the message has not come yet, so the comparison can be
    // repeated until it does.
    if (!told.isEmpty())
        QTRY_COMPARE(server.received.value(2), QString::fromLatin1(told).arg(id).toUtf8());
    if (kind != TestServer::Http) {
        // The answer that comes anyway is dropped without a word.
        server.push(TestServer::answer(double(id), "result", 7));
    }
    // On a stream the pushed answer arrives before the answer to this call. Once the add has
    // returned, the late answer has been dealt with, and the checks after it really see its
    // effect.
    QCOMPARE(client.callAndWait("calc", "add", QVariantList { 2 }, 5000).result().toInt(), 2);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(reply->error().reason(), Error::Cancelled);
}

void tst_Client::integersPastDoubles_data()
{
    QTest::addColumn<TestServer::Kind>("kind"); // HTTP pairs a batch's answers itself
    QTest::newRow("tcp") << TestServer::Tcp;
    QTest::newRow("http") << TestServer::Http;
}

void tst_Client::integersPastDoubles()
{
    // Written and read exactly, in a batch as in a call, though Qt 5's JSON rounds them. The
    // server echoes the params' text as the result.
    QFETCH(TestServer::Kind, kind);
    TestServer server(kind);
    // The server works on the text alone, so no parser on its side can round a number. It relies
    // on method and params standing next to each other: "method":"echo","params":[1] becomes
    // "result":[1]. All occurrences are replaced, which makes it work for a batch as well.
    server.respond = [](const QByteArray &text) -> QByteArrayList {
        QByteArray answer = text;
        if (!text.contains(R"("method":"echo")"))
            return {}; // the client's answers to the server's requests
        return { answer.replace(R"("method":"echo","params":)", R"("result":)") };
    };
    QVERIFY(server.listen());
    JsonRpc::Client client(quickSettings());
    QVERIFY(client.addEndpoint("calc=" + server.url()));
    client.start();
    QVERIFY(client.waitForConnected("calc", 5000));
    // 2 to the power of 53, plus 1, is 9007199254740993, the first whole number a double cannot
    // hold. It would come back as 9007199254740992.
    const qlonglong past = (qlonglong(1) << 53) + 1;
    // QVariant's == would take a double for equal.
    const auto exactly = [](const QVariant &value) {
        // A value of any other type gives 0, which equals none of the expected numbers, so a
        // result that went through a double fails even if it looks right.
        return value.userType() == QMetaType::LongLong ? value.toLongLong() : 0;
    };
    // The largest 64-bit integer is in the list too, far past what a double can tell apart from
    // its neighbours.
    const QVariantList values { past, -past, std::numeric_limits<qlonglong>::max() };
    const QVariantList echoed = client.callAndWait("calc", "echo", values, 5000).result().toList();
    QCOMPARE(echoed.size(), values.size());
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(exactly(echoed.at(i)), values.at(i).toLongLong());
    // Checks the text on the wire, so a client that rounds on writing cannot be covered up by one
    // that rounds back on reading.
    QVERIFY(server.received.last().contains("[9007199254740993,-9007199254740993,"));
    // The two calls pass their number once in an array and once in an object, since each shape has
    // to keep it.
    const QList<JsonRpc::Reply *> batch = client.remoteObject("calc")->callBatch(
        { QVariantMap { { "method", "echo" }, { "params", QVariantList { past } } },
            QVariantMap { { "method", "echo" }, { "params", QVariantMap { { "n", -past } } } } },
        5000);
    std::vector<std::unique_ptr<JsonRpc::Reply>> owned(batch.cbegin(), batch.cend());
    QCOMPARE(batchEnd(batch), QString());
    QVERIFY(server.received.last().contains(R"("params":{"n":-9007199254740993}})"));
    QCOMPARE(exactly(batch.at(0)->result().toList().value(0)), past);
    QCOMPARE(exactly(batch.at(1)->result().toMap().value("n")), -past);

    // And so do its answers to the server's requests, alone and in a batch, which the server
    // sends over a stream.
    if (kind == TestServer::Http)
        return;
    JsonRpc::RemoteObject *calc = client.remoteObject("calc");
    // These two handlers cover the places where a handler can put a value: the result and the data
    // of an error.
    calc->setRequestHandler("big", [past](const QVariant &) { return QVariantList { past }; });
    calc->setRequestHandler("bad",
        [past](const JsonRpc::ServerRequest &request) { request.respondError(1, "no", past); });
    server.push(R"({"jsonrpc":"2.0","id":"a","method":"big"})");
    QTRY_VERIFY(server.received.last().contains(R"("id":"a")"));
    // Compared as a whole text. The keys are expected in sorted order, id before jsonrpc before
    // result.
    QCOMPARE(server.received.last(), R"({"id":"a","jsonrpc":"2.0","result":[9007199254740993]})");
    server.push(
        R"([{"jsonrpc":"2.0","id":1,"method":"bad"},{"jsonrpc":"2.0","id":2,"method":"big"}])");
    // The batch's answer is the first message to start with a bracket, which tells it from the
    // single answer received before it.
    QTRY_VERIFY(server.received.last().startsWith('['));
    QCOMPARE(server.received.last(),
        R"([{"error":{"code":1,"data":9007199254740993,"message":"no"},"id":1,"jsonrpc":"2.0"},)"
        R"({"id":2,"jsonrpc":"2.0","result":[9007199254740993]}])");
}

void tst_Client::batchCallsEndOnce_data()
{
    QTest::addColumn<TestServer::Kind>("kind");
    QTest::addColumn<QString>("habit");
    QTest::addColumn<QStringList>("outcomes"); // of add [1, 2], echo ["x"], add 5
    // The third call has a number for its params and is refused by the client itself. It therefore
    // ends with InvalidParams in every row, whatever the server does.
    const QStringList fine { "3", "x", "InvalidParams" };
    // The server gives one error without an id in place of an array. It belongs to the batch as a
    // whole, so each call that was sent has to end with it.
    const QStringList batchError { "ServerError -32600 Invalid Request",
        "ServerError -32600 Invalid Request", "InvalidParams" };
    // The last answer is removed, and since the refused call was never sent, that is the answer to
    // echo.
    const QStringList leftOut { "3", "BadAnswer the batch's answer leaves the call out",
        "InvalidParams" };
    const QList<QPair<const char *, TestServer::Kind>> kinds = { { "tcp", TestServer::Tcp },
        { "ws", TestServer::WebSocket }, { "http", TestServer::Http } };
    for (const auto &kind : kinds) {
        const auto row = [&kind](const char *habit) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(kind.first, habit)))
                << kind.second << QString::fromLatin1(habit);
        };
        row("in order") << fine;
        row("reversed") << fine;
        row("one error for all") << batchError;
        row("one left out") << leftOut;
    }
}

// A batch goes as one array, and each of its calls ends once, however the server answers it.
void tst_Client::batchCallsEndOnce()
{
    QFETCH(TestServer::Kind, kind);
    QFETCH(QString, habit);
    QFETCH(QStringList, outcomes);
    ClientFixture f(kind);
    QVERIFY(f.ready);
    // Anything that is not a batch goes to the service, which keeps the ordinary call at the end
    // of the test working in every row.
    f.server.respond = [&f, habit](const QByteArray &text) -> QByteArrayList {
        const QJsonDocument batch = QJsonDocument::fromJson(text);
        if (!batch.isArray())
            return TestServer::service(&f.server, text);
        if (habit == "one error for all")
            return { TestServer::answer(QJsonValue::Null, "error",
                QJsonObject { { "code", -32600 }, { "message", "Invalid Request" } }) };
        QJsonArray answers;
        // Each call is answered by the service as if it had come alone, and only the way the
        // answers are put together follows the row's habit.
        for (const QJsonValue &call : batch.array()) {
            const QByteArray one = QJsonDocument(call.toObject()).toJson(QJsonDocument::Compact);
            const QJsonValue answer
                = QJsonDocument::fromJson(TestServer::service(&f.server, one).value(0)).object();
            if (habit == "reversed")
                answers.prepend(answer);
            else
                answers.append(answer);
        }
        if (habit == "one left out")
            answers.removeLast();
        return { QJsonDocument(answers).toJson(QJsonDocument::Compact) };
    };
    if (habit == "one left out") {
        WarningGuard::expect("jsonrpc-net: calc: the batch's answer leaves a call out");
    }
    JsonRpc::RemoteObject *calc = f.client.remoteObject("calc");
    const QList<JsonRpc::Reply *> replies = calc->callBatch({
        QVariantMap { { "method", "add" }, { "params", QVariantList { 1, 2 } } },
        QVariantMap { { "method", "echo" }, { "params", QVariantList { "x" } } },
        QVariantMap { { "method", "add" }, { "params", 5 } },
    });
    // The call with bad params has a reply too, so the list matches the list of calls position by
    // position.
    QCOMPARE(replies.size(), 3);
    std::vector<std::unique_ptr<JsonRpc::Reply>> owned(replies.cbegin(), replies.cend());
    // Made before the event loop runs again, so even the reply of the refused call cannot have
    // ended unheard.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (JsonRpc::Reply *reply : replies)
        spies.push_back(std::make_unique<QSignalSpy>(reply, &JsonRpc::Reply::finished));
    for (const auto &spy : spies)
        QTRY_COMPARE(spy->count(), 1);
    QStringList ended;
    for (JsonRpc::Reply *reply : replies) {
        const Error error = reply->error();
        // Puts both kinds of result into one text. echo gives the list ["x"], whose first item is
        // taken; add gives the number 3, which makes an empty list, so the default, the result
        // itself, is used.
        if (!error)
            ended.append(reply->result().toList().value(0, reply->result()).toString());
        else if (error.reason() == Error::ServerError)
            ended.append(
                QStringLiteral("ServerError %1 %2").arg(error.code()).arg(error.message()));
        else if (error.reason() == Error::BadAnswer)
            ended.append("BadAnswer " + error.message());
        else
            ended.append(QString::fromLatin1(
                QMetaEnum::fromType<Error::Reason>().valueToKey(error.reason())));
    }
    QCOMPARE(ended, outcomes);
    // Both ids are those of calls that were sent, and they must differ for the answers to be
    // paired.
    QVERIFY(replies.at(0)->id() != replies.at(1)->id());
    // Only two calls went out although three were made: the refused one must not reach the server,
    // where its params could spoil the batch.
    const QJsonArray sent = QJsonDocument::fromJson(f.server.received.last()).array();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).toObject().value("id").toDouble(), double(replies.at(0)->id()));
    // Nothing ends twice, and the object goes on.
    QCOMPARE(f.client.callAndWait("calc", "add", QVariantList { 4 }, 5000).result().toInt(), 4);
    for (const auto &spy : spies)
        QCOMPARE(spy->count(), 1);
}

void tst_Client::streamableHttp_data()
{
    QTest::addColumn<QByteArray>("events"); // %1: the call's id
    QTest::addColumn<QString>("outcome");
    // The event is written in the ways the format allows: lines ended by a carriage return as well
    // as by a line feed alone, one message spread over two data lines, a comment between events,
    // and a data field without a space after its colon.
    QTest::newRow("progress, then the answer")
        << QByteArray("event: message\r\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"progress\",\r\n"
                      "data: \"params\":{\"done\":1}}\r\n\r\n: a comment\n\n"
                      "data:{\"jsonrpc\":\"2.0\",\"id\":%1,\"result\":\"answered\"}\n\n")
        << "answered";
    // The server asks something of the client before it answers. The request has to be handled
    // while the call that carries it is still open.
    QTest::newRow("a request of the server's first")
        << QByteArray("data: {\"jsonrpc\":\"2.0\",\"id\":\"r1\",\"method\":\"roots/list\"}\n\n"
                      "data: {\"jsonrpc\":\"2.0\",\"id\":%1,\"result\":\"answered\"}\n\n")
        << "answered";
    QTest::newRow("no answer in the stream")
        << QByteArray("data: {\"jsonrpc\":\"2.0\",\"method\":\"progress\"}\n\n")
        << "BadAnswer the event stream ended without an answer";
}

// MCP's Streamable HTTP: headers of one's own, answers in an event stream with what comes
// before them, and the session the server names sent back.
void tst_Client::streamableHttp()
{
    QFETCH(QByteArray, events);
    QFETCH(QString, outcome);
    TestServer server(TestServer::Http);
    server.rawHttp = [events](const QByteArray &body) -> QByteArray {
        const QJsonObject message = QJsonDocument::fromJson(body).object();
        // Notifications and answers are only accepted.
        if (!message.contains("method") || !message.contains("id"))
            return "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n";
        // A copy is edited, because replace() changes the array it is called on and each request
        // needs its own id put in.
        const QByteArray stream = QByteArray(events).replace(
            "%1", QByteArray::number(qint64(message.value("id").toDouble())));
        // Every call's answer names the session, so the client knows it from the first one on.
        return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nMcp-Session-Id: s-1\r\n"
               "Content-Length: "
            + QByteArray::number(stream.size()) + "\r\n\r\n" + stream;
    };
    QVERIFY(server.listen());
    JsonRpc::NetworkSettings settings = quickSettings();
    settings.headers = { { "X-Api-Key", "k1" } };
    JsonRpc::Client client(settings);
    QVERIFY(client.addEndpoint("calc=" + server.url()));
    JsonRpc::RemoteObject *calc = client.remoteObject("calc");
    // Set before the start, so it is in place when the request arrives within the first call.
    calc->setRequestHandler("roots/list", [](const QVariant &) {
        return QVariantMap { { "roots", QVariantList() } };
    });
    QSignalSpy heard(calc, &JsonRpc::RemoteObject::notification);
    client.start();
    QVERIFY(client.waitForConnected("calc", 5000));
    if (outcome.startsWith("BadAnswer"))
        WarningGuard::expect("jsonrpc-net: calc: the event stream ended without an answer");
    const JsonRpc::Result first = client.callAndWait("calc", "tools/list", {}, 5000);
    // Brings both endings into one text, so that the table needs a single column for a result and
    // for an error.
    const QString ended = first.isError() ? QStringLiteral("BadAnswer ") + first.error().message()
                                          : first.result().toString();
    QCOMPARE(ended, outcome);
    QVERIFY(server.lastHttpHeaders.contains("\r\nX-Api-Key: k1\r\n"));
    QVERIFY(server.lastHttpHeaders.contains("\r\nAccept: application/json, text/event-stream\r\n"));
    // The notification came ahead of the answer in the same stream, so it has been heard by the
    // time the call returns and need not be waited for.
    if (QByteArray(QTest::currentDataTag()).startsWith("progress")) {
        QCOMPARE(heard.count(), 1);
        QCOMPARE(heard.at(0).at(0).toString(), QStringLiteral("progress"));
        QCOMPARE(heard.at(0).at(1).toMap().value("done").toInt(), 1);
    }
    if (QByteArray(QTest::currentDataTag()).startsWith("a request")) {
        QTRY_VERIFY(
            server.received.contains(R"({"id":"r1","jsonrpc":"2.0","result":{"roots":[]}})"));
    }
    // The session the server named goes with the next request (and the GET of its stream,
    // which this server refuses).
    QVERIFY(calc->notify("notifications/initialized"));
    QTRY_VERIFY(
        server.received.contains(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
    // The stored headers may end without a line break after the last one. One is added so that the
    // pattern, which asks for a break on both sides, also finds the header in last place.
    QTRY_VERIFY((server.lastHttpHeaders + "\r\n").contains("\r\nMcp-Session-Id: s-1\r\n"));
}

void tst_Client::sessionEventStream_data()
{
    QTest::addColumn<bool>("offered");
    QTest::newRow("opened, dropped and resumed") << true;
    QTest::newRow("none offered (405)") << false;
}

// Once the server has set up a session, a GET opens the stream of what it sends outside the
// requests; dropped, it is opened again after the time the server asks for, from the last
// event's id. A server that answers 405 offers none, and is not asked again.
void tst_Client::sessionEventStream()
{
    QFETCH(bool, offered);
    TestServer server(TestServer::Http);
    QByteArrayList gets; // the headers of each GET
    // Plays the whole server, both for the GET that opens the stream and for the messages sent to
    // it. All its answers go straight to the socket.
    server.httpHandler = [&](QIODevice *device, const QByteArray &body) {
        auto *socket = qobject_cast<QTcpSocket *>(device);
        // The stored headers start with the request line, so its first word tells the GET from the
        // rest.
        if (server.lastHttpHeaders.startsWith("GET ")) {
            gets.append(server.lastHttpHeaders);
            if (!offered) {
                socket->write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
                return;
            }
            // The head gives neither a length nor chunks, so the body lasts until the connection
            // closes. Dropping the connection is therefore what ends the stream.
            const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n";
            // The first stream names a wait of 50 ms and the event id e1 before it drops. The
            // client needs both to come back: when, and from where.
            if (gets.size() == 1) {
                // An event, and the stream dropped.
                socket->write(
                    head + "retry: 50\nid: e1\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"one\"}\n\n");
                socket->disconnectFromHost();
            } else {
                // The second stream stays open, so no third GET is to be expected.
                socket->write(head + "id: e2\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"two\"}\n\n");
            }
            return;
        }
        const QJsonObject message = QJsonDocument::fromJson(body).object();
        // Messages without an id want no answer and are only accepted.
        if (!message.contains("id")) {
            socket->write("HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        const QByteArray answer = TestServer::answer(message.value("id"), "result", 1);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nMcp-Session-Id: s-1\r\n"
                      "Content-Length: "
            + QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
    };
    QVERIFY(server.listen());
    JsonRpc::Client client(quickSettings());
    QVERIFY(client.addEndpoint("mcp=" + server.url()));
    JsonRpc::RemoteObject *mcp = client.remoteObject("mcp");
    QSignalSpy heard(mcp, &JsonRpc::RemoteObject::notification);
    client.start();
    QVERIFY(client.waitForConnected("mcp", 5000));
    // The answer to this first call brings the session. Until then the client has no reason to
    // open a stream, which is why the GET is waited for only afterwards.
    QVERIFY(!mcp->callAndWait("initialize", QVariantMap(), 5000).isError());
    QTRY_COMPARE(gets.size(), 1);
    QVERIFY(gets.at(0).contains("\r\nAccept: text/event-stream\r\n"));
    QVERIFY((gets.at(0) + "\r\n").contains("\r\nMcp-Session-Id: s-1\r\n"));
    if (!offered) {
        // Nothing more is asked, however long the session goes on; its calls go on.
        QTest::qWait(1500);
        // Calls must still work without the stream, and neither the time passed nor this call may
        // have brought another GET.
        QVERIFY(!mcp->callAndWait("ping", QVariantMap(), 5000).isError());
        QCOMPARE(gets.size(), 1);
        QCOMPARE(heard.count(), 0);
        return;
    }
    QTRY_COMPARE(gets.size(), 2);
    // Tells the server the last event that arrived, so that it can go on after it.
    QVERIFY((gets.at(1) + "\r\n").contains("\r\nLast-Event-ID: e1\r\n"));
    QTRY_COMPARE(heard.count(), 2);
    QCOMPARE(heard.at(0).at(0).toString(), QStringLiteral("one"));
    QCOMPARE(heard.at(1).at(0).toString(), QStringLiteral("two"));
}

void tst_Client::largeAnswers_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("answered, in order") << "answer";
    QTest::newRow("client stopped while it is parsed") << "stop the client";
    QTest::newRow("client destroyed while it is parsed") << "destroy the client";
}

// A large answer, parsed on a thread of its own: the reply's result as a parse here would give
// it, what came after it after it; a client that stops or goes meanwhile ends its calls as
// ever, and nothing of the parse reaches it after.
void tst_Client::largeAnswers()
{
    QFETCH(QString, how);
    // Held by a pointer so that one of the rows can destroy the server and the client in the
    // middle of the test.
    auto f = std::make_unique<ClientFixture>();
    QVERIFY(f->ready);
    QVariantList items;
    // Each item has a text, a whole number and a fraction, so the types can be checked after the
    // parse as well as the values. Eighths are exact in binary and come back unchanged.
    for (int i = 0; i < 20000; ++i)
        items.append(QVariantMap { { "label", QStringLiteral("item %1").arg(i) },
            { "kind", i % 25 }, { "score", i / 8.0 } });
    const QVariantMap params { { "items", items } };
    JsonRpc::RemoteObject *calc = f->client.remoteObject("calc");
    // Collects the ends of the calls and the notifications in one list, since it is the order
    // between them that counts.
    QStringList order;
    connect(calc, &JsonRpc::RemoteObject::notification, this,
        [&order](const QString &method) { order.append(method); });
    // The client's, which deletes them when it goes.
    QPointer<JsonRpc::Reply> large(calc->call("echo", params));
    connect(large, &JsonRpc::Reply::finished, this, [&order] { order.append("echo"); });
    // The hello brings a welcome from the server after the large answer. It must not overtake that
    // answer while the latter is being parsed.
    QVERIFY(calc->notify("hello", QVariantMap { { "n", 1 } }));
    QPointer<JsonRpc::Reply> small(calc->call("add", QVariantList { 2, 3 }));
    connect(small, &JsonRpc::Reply::finished, this, [&order] { order.append("add"); });
    if (how != "answer") {
        // As soon as the large answer has come, before it is parsed.
        connect(&f->client, &JsonRpc::Client::traffic, this,
            [&](const QString &, bool outgoing, const QByteArray &text) {
                // Only the large answer is meant: outgoing text is passed over, though the request
                // is just as long, and so are the short messages.
                if (outgoing || text.size() < 100000)
                    return;
                // The client is still inside its own signal here. Waiting for the next turn of the
                // event loop lets that return first; destroying the client right away would pull
                // it from under the code that is running.
                QTimer::singleShot(0, this, [&] {
                    if (how == "stop the client")
                        f->client.stop();
                    else
                        f.reset();
                });
            });
    }
    if (how != "answer") {
        // The reasons are noted in the slots because in one of the rows the replies are gone,
        // together with their client, before the test could ask them.
        JsonRpc::Error::Reason largeEnd = JsonRpc::Error::NoError;
        JsonRpc::Error::Reason smallEnd = JsonRpc::Error::NoError;
        connect(large, &JsonRpc::Reply::finished, this,
            [&largeEnd, reply = large.data()] { largeEnd = reply->error().reason(); });
        connect(small, &JsonRpc::Reply::finished, this,
            [&smallEnd, reply = small.data()] { smallEnd = reply->error().reason(); });
        // Exactly the two calls have ended. The welcome belongs after the large answer and must
        // not be heard once the client has stopped.
        QTRY_COMPARE(order.size(), 2);
        QCOMPARE(largeEnd, JsonRpc::Error::LinkLost);
        QCOMPARE(smallEnd, JsonRpc::Error::LinkLost);
        // The parse ends on its thread; nothing of it arrives here.
        QTest::qWait(300);
        QCOMPARE(order.size(), 2);
        // When the client was only stopped the replies still exist and are deleted here. When it
        // was destroyed the QPointers are null, and deleting null does nothing.
        delete large.data();
        delete small.data();
        return;
    }
    QTRY_VERIFY(large->isFinished() && small->isFinished());
    // The server's order has to survive: the small messages were ready long before the large one
    // was parsed.
    QCOMPARE(order, (QStringList { "echo", "welcome", "add" }));
    QCOMPARE(QJsonDocument::fromVariant(large->result()).toJson(QJsonDocument::Compact),
        QJsonDocument::fromVariant(params).toJson(QJsonDocument::Compact));
    // The item at index 3 has a kind of 3 % 25 = 3 and a score of 3 / 8 = 0.375. The first must
    // stay a whole number and the second a double.
    const QVariantMap third = large->result().toMap().value("items").toList().at(3).toMap();
    QCOMPARE(third.value("kind").userType(), int(QMetaType::LongLong));
    QCOMPARE(third.value("score").userType(), int(QMetaType::Double));
    QCOMPARE(small->result().toInt(), 5);
    delete large.data();
    delete small.data();
}

// Records for each typed read which thread it ran on. A large answer read by a type that allows
// it, one by a type that does not, one that fails to fit and a small one each take a different way
// through the client.
void tst_Client::largeResultsAreReadWhereParsed()
{
    ClientFixture f;
    QVERIFY(f.ready);
    const QVariantList items = manyItems();
    JsonRpc::RemoteObject *calc = f.client.remoteObject("calc");
    const QVariantMap params { { "items", items } };

    // A type that says its reads may run anywhere is read where the answer is parsed, and freed
    // there once the reply goes.
    ReadWhere::testThread = QThread::currentThreadId();
    const auto anywhere = calc->callTypedAndWait<ReadWhere::Anywhere>("echo", params, 5000);
    QVERIFY2(!anywhere.isError(), qPrintable(anywhere.error().text()));
    QCOMPARE(anywhere.value().count, 20000);
    // The value says where it was read, and for a large answer that must not be the thread that
    // waits.
    QVERIFY(anywhere.value().thread != QThread::currentThreadId());
    // The value is freed at some later moment on the other thread, so the flag is polled rather
    // than read once.
    QTRY_VERIFY(ReadWhere::largeFreedElsewhere);
    // The answer is just as large, so it is the type alone that brings the read back to this
    // thread.
    const auto hereOnly = calc->callTypedAndWait<ReadWhere::HereOnly>("echo", params, 5000);
    QCOMPARE(hereOnly.value().count, 20000);
    QCOMPARE(hereOnly.value().thread, QThread::currentThreadId());

    // What does not fit says where, as when read here.
    const auto misfit = calc->callTypedAndWait<QList<QList<qint64>>>("echo", items, 5000);
    // The result is a list of strings where a list of lists was asked for. The first element
    // already fails, hence the index 0 in the text.
    QCOMPARE(misfit.error().reason(), JsonRpc::Error::BadResult);
    QCOMPARE(misfit.error().text(), "result[0]: an array was expected, not a string");
    // A read that failed must not leave a half-filled value behind.
    QVERIFY(misfit.value().isEmpty());
    // And a small answer is read here, at once.
    const auto small = calc->callTypedAndWait<ReadWhere::Anywhere>(
        "echo", QVariantMap { { "items", QVariantList { 1, 2 } } }, 5000);
    // The size decides as well as the type: this one has only two items, and the type that may be
    // read anywhere is read on the calling thread.
    QCOMPARE(small.value().count, 2);
    QCOMPARE(small.value().thread, QThread::currentThreadId());
}

// A large notification's params, made on the parser thread, in order with what follows it.
void tst_Client::largeNotifications()
{
    ClientFixture f;
    QVERIFY(f.ready);
    const QVariantList items = manyItems();
    QStringList order;
    QVariant heard;
    // Only the large one's params are kept, while the order records both methods.
    connect(f.client.remoteObject("calc"), &JsonRpc::RemoteObject::notification, this,
        [&](const QString &method, const QVariant &params) {
            order.append(method);
            if (method == "large")
                heard = params;
        });
    f.server.push(QJsonDocument(
        QJsonObject { { "jsonrpc", "2.0" }, { "method", "large" },
            { "params", QJsonObject { { "items", QJsonArray::fromVariantList(items) } } } })
                      .toJson(QJsonDocument::Compact));
    // Sent right after the large one and far quicker to parse, so it would come first if the
    // client did not keep the order.
    f.server.push(R"({"jsonrpc":"2.0","method":"small"})");
    QTRY_COMPARE(order.size(), 2);
    QCOMPARE(order, (QStringList { "large", "small" }));
    // Compares all 20000 items with what was sent, so a value lost or changed on the way between
    // the threads would show.
    QCOMPARE(heard.toMap().value("items").toList(), items);
}

void tst_Client::largeBatchAnswers_data()
{
    QTest::addColumn<TestServer::Kind>("kind"); // HTTP pairs the batch's answer with its request
    QTest::newRow("tcp") << TestServer::Tcp;
    QTest::newRow("http") << TestServer::Http;
}

// A batch of answers parsed on the parser thread: each reply takes its answer's values as they
// were made there, in the batch's order.
void tst_Client::largeBatchAnswers()
{
    QFETCH(TestServer::Kind, kind);
    ClientFixture f(kind);
    QVERIFY(f.ready);
    QVariantList calls;
    for (int i = 0; i < 3; ++i) {
        QVariantList items;
        // The numbers differ between the calls as well as within each: the item at index 7 is 7,
        // 10007 or 20007. A result handed to the wrong reply is therefore seen.
        for (int j = 0; j < 5000; ++j)
            items.append(QVariantMap { { "n", qlonglong(i * 10000 + j) }, { "label", "item" } });
        calls.append(
            QVariantMap { { "method", "echo" }, { "params", QVariantMap { { "items", items } } } });
    }
    const QList<JsonRpc::Reply *> batch = f.client.remoteObject("calc")->callBatch(calls, 5000);
    std::vector<std::unique_ptr<JsonRpc::Reply>> owned(batch.cbegin(), batch.cend());
    QCOMPARE(batchEnd(batch), QString());
    for (int i = 0; i < 3; ++i) {
        const QVariantList items = batch.at(i)->result().toMap().value("items").toList();
        QCOMPARE(items.size(), 5000);
        // A whole number must arrive as one in a batch too, not as a double that happens to
        // compare equal.
        QCOMPARE(items.at(7).toMap().value("n").userType(), int(QMetaType::LongLong));
        QCOMPARE(items.at(7).toMap().value("n").toLongLong(), qlonglong(i * 10000 + 7));
    }
}

void tst_Client::streamedAnswersArePairedById_data()
{
    QTest::addColumn<bool>("batch"); // of two calls, else one
    QTest::addColumn<QByteArrayList>("events"); // %1, %2: the calls' ids
    QTest::addColumn<bool>("ended"); // whether the stream ends after them
    QTest::addColumn<QString>("warning");
    const QByteArray first = R"({"jsonrpc":"2.0","id":%1,"result":"a"})";
    const QByteArray second = R"({"jsonrpc":"2.0","id":%2,"result":"b"})";
    QTest::newRow("batch, an event per call")
        << true << QByteArrayList { first, second } << true << QString();
    // The answers come in the wrong order and the stream is never ended, so the calls can finish
    // only if each event is handled as it comes and paired by its id.
    QTest::newRow("batch, reversed, held open")
        << true << QByteArrayList { second, first } << false << QString();
    QTest::newRow("batch, in one event")
        << true << QByteArrayList { "[" + second + "," + first + "]" } << true << QString();
    QTest::newRow("held open") << false << QByteArrayList { first } << false << QString();
    // The id 999 belongs to no call of this test. That answer is dropped with a warning, and the
    // call must go on to take its own from the event after it.
    QTest::newRow("an answer for no call first")
        << false << QByteArrayList { R"({"jsonrpc":"2.0","id":999,"result":"x"})", first } << true
        << "jsonrpc-net: calc: answer matches no request in flight, dropped";
}

// Every event of a call's stream is handed on as it comes, and answers are paired by their ids:
// a batch may be answered an event a call, and a stream held open after its answers does not
// hold back its calls.
void tst_Client::streamedAnswersArePairedById()
{
    QFETCH(bool, batch);
    QFETCH(QByteArrayList, events);
    QFETCH(bool, ended);
    QFETCH(QString, warning);
    TestServer server(TestServer::Http);
    server.httpHandler = [&](QIODevice *device, const QByteArray &body) {
        // Read from the request because the ids are the client's choice and the events have to
        // name them.
        const QList<QJsonValue> ids = callIds(body);
        if (ids.isEmpty()) {
            accept(device);
            return;
        }
        startStream(device);
        for (const QByteArray &event : qAsConst(events)) {
            QString text = QString::fromLatin1(event);
            // "%%1" with 1 put in becomes "%1", which is the placeholder for the first call's id,
            // and with 2 it becomes "%2". The second argument is the id to write there.
            for (int i = 0; i < ids.size(); ++i)
                text.replace(QStringLiteral("%%1").arg(i + 1),
                    QString::number(qint64(ids.at(i).toDouble())));
            sendEvent(device, text.toUtf8());
        }
        // In the rows that are held open nothing more is written and the connection stays as it
        // is.
        if (ended)
            endStream(device);
    };
    QVERIFY(server.listen());
    JsonRpc::Client client(quickSettings());
    QVERIFY(client.addEndpoint("calc=" + server.url()));
    client.start();
    QVERIFY(client.waitForConnected("calc", 5000));
    if (!warning.isEmpty())
        WarningGuard::expect(qPrintable(warning));
    std::vector<std::unique_ptr<JsonRpc::Reply>> replies;
    if (batch) {
        for (JsonRpc::Reply *reply :
            client.remoteObject("calc")->callBatch(
                { QVariantMap { { "method", "one" } }, QVariantMap { { "method", "two" } } }, 5000))
            replies.emplace_back(reply);
    } else {
        replies.emplace_back(client.call("calc", "one", {}, 5000));
    }
    // Collected in the order of the calls and not of the events, so the reversed row has to give
    // the same list as the others.
    QStringList results;
    for (const auto &reply : replies) {
        QSignalSpy finished(reply.get(), &JsonRpc::Reply::finished);
        QVERIFY(reply->isFinished() || finished.wait(5000));
        results.append(reply->error() ? reply->error().text() : reply->result().toString());
    }
    QCOMPARE(results, batch ? QStringList({ "a", "b" }) : QStringList({ "a" }));
}

// Four calls whose streams each carry a request of the server's, and are answered only once the
// client has answered it: those answers, and notifications, do not wait behind the held streams.
void tst_Client::answersOwedDoNotWaitBehindHeldStreams()
{
    TestServer server(TestServer::Http);
    // Each entry remembers the connection a call came on, together with that call's id, until the
    // client has answered the question asked on it. The pointer turns null if the connection goes
    // first.
    QHash<QString, QPair<QPointer<QIODevice>, QJsonValue>> held; // by the server's request id
    server.httpHandler = [&held](QIODevice *device, const QByteArray &body) {
        const QJsonObject message = QJsonDocument::fromJson(body).object();
        // A call is never answered here directly. It gets a stream with a question in it, numbered
        // by how many are held already, and the stream stays open.
        if (message.contains("method") && message.contains("id")) {
            const QString asking = QStringLiteral("q%1").arg(held.size() + 1);
            held.insert(asking, { device, message.value("id") });
            startStream(device);
            sendEvent(device,
                QJsonDocument(
                    QJsonObject { { "jsonrpc", "2.0" }, { "id", asking }, { "method", "elicit" },
                        { "params", QJsonObject { { "n", asking } } } })
                    .toJson(QJsonDocument::Compact));
            return;
        }
        // Everything else is an answer or a notification, and is accepted on its own connection
        // before it is looked at.
        accept(device);
        // A notification has no id, so it gives an empty text, which is no key of the table. Only
        // an answer to one of the questions finds its call.
        const auto call = held.constFind(message.value("id").toString());
        if (call == held.cend() || !call->first)
            return;
        // The client's answer is passed on as the result of the call that was held, which closes
        // the circle: the call can end only if the answer got through.
        sendEvent(call->first, TestServer::answer(call->second, "result", message.value("result")));
        endStream(call->first);
    };
    QVERIFY(server.listen());
    JsonRpc::Client client(quickSettings());
    QVERIFY(client.addEndpoint("calc=" + server.url()));
    JsonRpc::RemoteObject *calc = client.remoteObject("calc");
    // The notification goes out from within the handler, ahead of the answer, so both kinds of
    // message need a way past the held streams.
    calc->setRequestHandler("elicit", [calc](const QVariant &params) {
        calc->notify("notifications/progress", params);
        return QVariantMap { { "answered", params.toMap().value("n") } };
    });
    client.start();
    QVERIFY(client.waitForConnected("calc", 5000));
    std::vector<std::unique_ptr<JsonRpc::Reply>> replies;
    // Four calls are as many as there are connections for them, so no stream can be borrowed for
    // the answers.
    for (int i = 0; i < 4; ++i)
        replies.emplace_back(client.call("calc", "tools/call", {}, 5000));
    QStringList answered;
    for (const auto &reply : replies) {
        QSignalSpy finished(reply.get(), &JsonRpc::Reply::finished);
        QVERIFY(reply->isFinished() || finished.wait(5000));
        QVERIFY2(!reply->error(), qPrintable(reply->error().text()));
        answered.append(reply->result().toMap().value("answered").toString());
    }
    // Which call reaches the server first is not fixed, so the names are sorted before they are
    // compared.
    answered.sort();
    QCOMPARE(answered, (QStringList { "q1", "q2", "q3", "q4" }));
    int progress = 0;
    for (const QByteArray &text : qAsConst(server.received))
        progress += text.contains("notifications/progress") ? 1 : 0;
    QTRY_COMPARE(progress, 4);
}

// A server whose stream brings requests and which takes none of the answers: what is owed to
// it is held to maxMessageBytes, past which the connection is dropped.
void tst_Client::answersOwedOverHttpAreBounded()
{
    TestServer server(TestServer::Http);
    // What the client sends back gets no response at all, so its answers pile up, while the call
    // itself gets a stream full of requests.
    server.httpHandler = [](QIODevice *device, const QByteArray &body) {
        if (callIds(body).isEmpty())
            return; // never answered
        startStream(device);
        // Nobody handles the method, so each request makes the client owe an error answer. At
        // about 77 bytes each, a little over 200 of them pass the limit of 16384, far fewer than
        // the 2000 sent.
        for (int i = 0; i < 2000; ++i) {
            sendEvent(device,
                R"({"jsonrpc":"2.0","id":)" + QByteArray::number(i) + R"(,"method":"unknown"})");
        }
    };
    QVERIFY(server.listen());
    JsonRpc::NetworkSettings settings = quickSettings();
    // Small enough to be passed quickly, yet much larger than any single event of the stream, so
    // it is the sum of the waiting answers that counts.
    settings.maxMessageBytes = 16384;
    JsonRpc::Client client(settings);
    QVERIFY(client.addEndpoint("calc=" + server.url()));
    client.start();
    QVERIFY(client.waitForConnected("calc", 5000));
    WarningGuard::expect(QRegularExpression(QStringLiteral(
        "^jsonrpc-net: calc \\(.+\\): the server reads nothing: \\d+ bytes wait to be written, "
        "over the limit of 16384 bytes, reconnecting$")));
    const JsonRpc::Result asked = client.callAndWait("calc", "flood", {}, 10000);
    // The call is lost with the connection that is given up; it does not have to wait for its 10
    // seconds.
    QCOMPARE(asked.error().reason(), Error::LinkLost);
}

// A server that names a new session with every answer: the header lists of the sessions gone
// are freed once no request uses them, not kept until the endpoint closes.
void tst_Client::sessionsLeaveNoHeadersBehind()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("the sanitizers' allocators keep books of their own");
#else
    TestServer server(TestServer::Http);
    int sessions = 0;
    server.rawHttp = [&sessions](const QByteArray &body) -> QByteArray {
        const QByteArray answer
            = TestServer::answer(QJsonDocument::fromJson(body).object().value("id"), "result", 1);
        // The counter makes each session id a new one, which forces the client to build a new list
        // of headers for each answer.
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nMcp-Session-Id: s-"
            + QByteArray::number(++sessions)
            + "\r\nContent-Length: " + QByteArray::number(answer.size()) + "\r\n\r\n" + answer;
    };
    QVERIFY(server.listen());
    JsonRpc::NetworkSettings settings = quickSettings();
    // A header of 64 KiB makes each list so large that one kept by mistake stands out from the
    // ordinary movement of the heap.
    settings.headers = { { "X-Large", QByteArray(64 * 1024, 'x') } };
    JsonRpc::Client client(settings);
    QVERIFY(client.addEndpoint("calc=" + server.url()));
    client.start();
    QVERIFY(client.waitForConnected("calc", 5000));
    // Stops at the first failure, so that the memory is not compared after fewer calls than
    // intended.
    const auto callSome = [&client](int count) {
        for (int i = 0; i < count; ++i) {
            if (client.callAndWait("calc", "one", {}, 5000).isError())
                return false;
        }
        return true;
    };
    // Lets the connections and the buffers reach their usual size first. What they allocate once
    // would otherwise be counted as growth.
    QVERIFY(callSome(20));
    const size_t before = mallinfo2().uordblks;
    QVERIFY(callSome(200));
    // 200 lists of 64 KiB kept would be 13 MB.
    const size_t after = mallinfo2().uordblks;
    // The limit is added to the earlier figure instead of subtracting the two, because they are
    // unsigned and a heap that had shrunk would give a huge difference. 4 MiB is well below the 13
    // MB that kept lists would take.
    QVERIFY2(after < before + 4 * 1024 * 1024, qPrintable(QString::number(after - before)));
#endif
}

// A server that no longer knows the session it named answers 404: the call says so in its
// status, the client hears that the session ended, and the next request goes without it. A
// session the client is done with is ended with a DELETE.
void tst_Client::forgottenSessionIsSaid()
{
    TestServer server(TestServer::Http);
    int answered = 0;
    server.rawHttp = [&answered](const QByteArray &body) -> QByteArray {
        const QByteArray answer
            = TestServer::answer(QJsonDocument::fromJson(body).object().value("id"), "result", 1);
        // The second request handed to this function is the one that finds its session forgotten.
        // The answers before and after it name the session again.
        if (++answered == 2)
            return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nMcp-Session-Id: s-1\r\n"
               "Content-Length: "
            + QByteArray::number(answer.size()) + "\r\n\r\n" + answer;
    };
    QVERIFY(server.listen());
    JsonRpc::Client client(quickSettings());
    QVERIFY(client.addEndpoint("calc=" + server.url()));
    QSignalSpy ended(&client, &JsonRpc::Client::sessionEnded);
    client.start();
    QVERIFY(client.waitForConnected("calc", 5000));
    QVERIFY(!client.callAndWait("calc", "one", {}, 5000).isError());
    WarningGuard::expect("jsonrpc-net: calc: HTTP 404 Not Found");
    const JsonRpc::Result expired = client.callAndWait("calc", "one", {}, 5000);
    // The reason is that of any unusable response; it is the status that lets a caller recognise
    // the lost session.
    QCOMPARE(expired.error().reason(), Error::BadAnswer);
    QCOMPARE(expired.error().httpStatus(), 404);
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(0).toString(), QStringLiteral("calc"));
    // The refused request still carried the session, so the 404 was about that and not about a
    // request without one.
    QVERIFY(server.lastHttpHeaders.contains("Mcp-Session-Id: s-1"));
    QVERIFY(!client.callAndWait("calc", "one", {}, 5000).isError());
    // The session must be dropped after the 404, since sending it again would only bring the same
    // refusal.
    QVERIFY(!server.lastHttpHeaders.contains("Mcp-Session-Id"));
    // The session named again is ended as the client stops.
    QVERIFY(!client.callAndWait("calc", "one", {}, 5000).isError());
    client.stop();
    // The stop itself does not wait for the server, so the DELETE is looked for while the event
    // loop runs.
    QTRY_VERIFY(server.lastHttpHeaders.startsWith("DELETE "));
    QVERIFY(server.lastHttpHeaders.contains("\r\nMcp-Session-Id: s-1"));
}

// Follows one subscription through its life: made twice but counted once, filtered by the
// listener, sent again after the server came back, and ended.
void tst_Client::subscriptionsComeBackWithTheObject()
{
    ClientFixture f;
    QVERIFY(f.ready);
    JsonRpc::RemoteObject *calc = f.client.remoteObject("calc");
    QSignalSpy subscriptions(calc, &JsonRpc::RemoteObject::subscriptionsChanged);
    // The same name three times over two calls makes one subscription, one change signal and one
    // entry at the server.
    calc->subscribe({ "tick", "tick" });
    calc->subscribe({ "tick" });
    QCOMPARE(calc->subscriptions(), QStringList { "tick" });
    QCOMPARE(subscriptions.count(), 1);
    QTRY_COMPARE(f.server.subscribed, QStringList { "tick" });

    QList<QVariant> ticks;
    connect(calc, &JsonRpc::RemoteObject::notification, this,
        [&ticks](const QString &event, const QVariant &params) {
            if (event == QLatin1String("tick"))
                ticks.append(params);
        });
    // Sent ahead of the tick on purpose: once the tick has been counted, the tock has passed
    // through the listener as well.
    f.server.push(R"({"jsonrpc":"2.0","method":"tock","params":[0]})");
    f.server.push(R"({"jsonrpc":"2.0","method":"tick","params":[1]})");
    QTRY_COMPARE(ticks.size(), 1);

    QSignalSpy connected(calc, &JsonRpc::RemoteObject::connectedChanged);
    const quint16 port = f.server.port();
    WarningGuard::expect(lossWarning());
    f.server.close();
    QTRY_COMPARE(connected.count(), 1);
    QCOMPARE(connected.at(0).at(0).toBool(), false);
    QVERIFY(f.server.listen(port));
    QTRY_COMPARE(connected.count(), 2);
    QVERIFY(calc->property("connected").toBool());
    // The server's list is kept across its restart, so the name is there twice: once from the
    // first connection and once from the client subscribing again by itself.
    QTRY_COMPARE(f.server.subscribed, QStringList({ "tick", "tick" }));

    // One of the names was never subscribed to, and the message to the server must leave it out.
    // The names form one array inside the params array, hence the double brackets expected below.
    calc->unsubscribe({ "tick", "other" });
    QVERIFY(calc->subscriptions().isEmpty());
    QTRY_VERIFY(f.server.received.last().contains(R"("method":"unsubscribe","params":[["tick"]])"));
}

// Even a call that fails at once ends from the event loop, so a slot connected after call()
// hears of it.
void tst_Client::replyEndsOnceAfterTheCallReturns()
{
    // No endpoint and no start, so the call cannot succeed, and the reason is known before call()
    // returns.
    JsonRpc::Client client;
    std::unique_ptr<JsonRpc::Reply> reply(client.call("calc", "add"));
    // Its properties change with their notify.
    QVERIFY(!reply->isFinished());
    // Until the event loop has run the reply gives no hint of the failure, not even through its
    // error.
    QVERIFY(!reply->error());
    bool finishedInSlot = false;
    // Checked inside the slot, because a listener must find the reply already in its final state
    // when the signal comes.
    connect(reply.get(), &JsonRpc::Reply::finished, this,
        [&] { finishedInSlot = reply->isFinished() && reply->error(); });
    QSignalSpy finished(reply.get(), &JsonRpc::Reply::finished);
    QVERIFY(finished.wait(1000));
    QVERIFY(finishedInSlot);
    // Leaves time for a second signal, which the count after it would show.
    QTest::qWait(20);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(reply->error().reason(), Error::NotConnected);
    QCOMPARE(reply->errorString(), QStringLiteral("calc is not connected (no object is)"));
}

void tst_Client::destroyedClientEndsCallsFirst_data()
{
    QTest::addColumn<QString>("retry"); // what the pending call's finished() does
    QTest::newRow("call") << "call";
    QTest::newRow("call and wait") << "callAndWait";
    QTest::newRow("remote object") << "remoteObject";
    QTest::newRow("delete the reply") << "delete";
}

// A client destroyed with calls under way ends them first, with everything of it still there
// for their slots; a call those make is refused.
void tst_Client::destroyedClientEndsCallsFirst()
{
    QFETCH(QString, retry);
    TestServer server(TestServer::Tcp);
    QVERIFY(server.listen());
    auto *client = new JsonRpc::Client(quickSettings());
    QVERIFY(client->addEndpoint("calc=" + server.url()));
    client->start();
    QVERIFY(client->waitForConnected("calc", 5000));
    // Both belong to the client, which deletes them when it goes; the test deletes them itself
    // only in the row made for that.
    QList<JsonRpc::Reply *> replies { client->call("calc", "slow"), client->call("calc", "slow") };
    QTRY_COMPARE(server.received.size(), 2);

    QList<Error> ended;
    QList<Error> retried;
    for (JsonRpc::Reply *reply : replies) {
        // The reply is captured by value since the loop variable changes. The client pointer stays
        // usable in the slot, because the calls are ended before the client is taken apart.
        connect(reply, &JsonRpc::Reply::finished, this, [&, client, reply] {
            ended.append(reply->error());
            if (retry == "call") {
                // Even now call() gives a reply that has not ended yet, so a caller never has to
                // check for null or for an early end.
                JsonRpc::Reply *again = client->call("calc", "add", QVariantList { 1, 2 });
                QVERIFY(again);
                QVERIFY(!again->isFinished());
            } else if (retry == "callAndWait") {
                retried.append(client->callAndWait("calc", "add", QVariantList { 1, 2 }).error());
            } else if (retry == "remoteObject") {
                retried.append(client->remoteObject("calc")->callAndWait("add").error());
            } else {
                // This reply is sending the signal, so it is taken out of the list before the rest
                // is deleted. The list is emptied before qDeleteAll() runs, so nothing can reach a
                // deleted reply through it.
                replies.removeOne(reply);
                qDeleteAll(std::exchange(replies, {}));
            }
        });
    }
    delete client;
    // In the delete row the first slot deletes the other reply, whose end is then never heard.
    const int expected = retry == "delete" ? 1 : 2;
    QCOMPARE(ended.size(), expected);
    for (const Error &error : qAsConst(ended)) {
        QCOMPARE(error.reason(), Error::LinkLost);
        QCOMPARE(error.text(), QStringLiteral("the client went away during the call"));
    }
    if (retry == "callAndWait" || retry == "remoteObject") {
        QCOMPARE(retried.size(), 2);
        for (const Error &error : qAsConst(retried)) {
            QCOMPARE(error.reason(), Error::Refused);
            QCOMPARE(error.text(), QStringLiteral("the client is being destroyed"));
        }
    }
    // The connection must be gone on the server's side as well, which it learns only when the
    // event loop runs.
    QTRY_VERIFY(server.clientCount() == 0);
}

void tst_Client::futuresEndOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("reason");
    QTest::newRow("answer") << "answer" << int(Error::NoError);
    QTest::newRow("server error") << "fail" << int(Error::ServerError);
    QTest::newRow("time-out") << "time-out" << int(Error::Timeout);
    QTest::newRow("object lost") << "close the server" << int(Error::LinkLost);
    QTest::newRow("link lost") << "stop the client" << int(Error::LinkLost);
    QTest::newRow("reply cancelled") << "cancel the reply" << int(Error::Cancelled);
    // The future and the reply can each be cancelled. This row goes from the future to the call,
    // the one above it from the call to the future.
    QTest::newRow("future cancelled") << "cancel the future" << int(Error::Cancelled);
    QTest::newRow("client destroyed") << "destroy the client" << int(Error::LinkLost);
    QTest::newRow("reply deleted") << "delete the reply" << int(Error::Cancelled);
    QTest::newRow("asked for after the end") << "after the end" << int(Error::NoError);
}

// A call's future finishes once, however the call ends, with the reply's outcome, and never
// touches a reply that has gone; cancelling it cancels the call.
void tst_Client::futuresEndOnce()
{
    QFETCH(QString, how);
    QFETCH(int, reason);
    auto f = std::make_unique<ClientFixture>();
    QVERIFY(f->ready);
    // The method that never answers is used wherever the test itself has to bring about the end;
    // the others end by what the server says.
    const QString method = how == "answer" || how == "after the end" ? "add"
        : how == "fail"                                              ? "fail"
                                                                     : "slow";
    // A QPointer, since in some of the rows the reply is deleted before the test comes to look at
    // it.
    QPointer<JsonRpc::TypedReply<qint64>> reply = f->client.remoteObject("calc")->callTyped<qint64>(
        method, QVariantList { 2, 3 }, how == "time-out" ? 100 : 10000);
    // Here the reply has ended before its future is asked for. The future must then be finished
    // from the start instead of waiting for a signal that has been sent already.
    if (how == "after the end") {
        QSignalSpy finished(reply.data(), &JsonRpc::Reply::finished);
        QVERIFY(finished.wait(5000));
    }
    QFuture<JsonRpc::TypedResult<qint64>> future = reply->future();
    // The typed reply has a future() of its own that hides the one of its base class. The cast
    // reaches the untyped one, and both have to end from the same call.
    const QFuture<JsonRpc::Result> plain = static_cast<JsonRpc::Reply *>(reply.data())->future();
    QFutureWatcher<JsonRpc::TypedResult<qint64>> watcher;
    QSignalSpy ended(&watcher, &QFutureWatcherBase::finished);
    // Set after the spy is connected, so that a future which is finished already is not missed.
    watcher.setFuture(future);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    int continued = 0;
    // With a context the continuation runs through the event loop of the test's thread, so it is
    // counted with a wait further down.
    auto then
        = future.then(this, [&continued](const JsonRpc::TypedResult<qint64> &) { ++continued; });
#endif
    // Makes sure that the call is under way before it is cut off, or over already in the rows that
    // end quickly.
    QTRY_VERIFY(f->server.received.size() >= 1 || reply->isFinished());
    if (how == "close the server") {
        WarningGuard::expect(lossWarning());
        f->server.close();
    } else if (how == "stop the client") {
        f->client.stop();
    } else if (how == "cancel the reply") {
        reply->cancel();
    } else if (how == "cancel the future") {
        future.cancel();
    } else if (how == "destroy the client") {
        f.reset();
    } else if (how == "delete the reply") {
        delete reply.data();
    }
    QTRY_VERIFY(future.isFinished());
    QTRY_COMPARE(ended.count(), 1);
    QVERIFY(plain.isFinished());
    // A cancelled future holds no result to read, so the reason is taken from the reply, which the
    // cancelling reaches a little later.
    if (how == "cancel the future") {
        QVERIFY(future.isCanceled());
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(int(reply->error().reason()), reason);
    } else {
        // In every other row there is one result, an error included: a failed call gives an
        // outcome and not an empty future.
        QCOMPARE(future.resultCount(), 1);
        QCOMPARE(int(future.result().error().reason()), reason);
        QCOMPARE(int(plain.result().error().reason()), reason);
        if (reason == Error::NoError) {
            QCOMPARE(future.result().value(), 5);
            QCOMPARE(plain.result().result().toInt(), 5);
        }
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // The continuation of a cancelled future that takes a plain result is not called, so nothing
    // is expected in that row.
    if (!future.isCanceled())
        QTRY_COMPARE(continued, 1);
#endif
    QTest::qWait(0);
    QCOMPARE(ended.count(), 1);
    // Does nothing in the rows where the reply went earlier, as the QPointer is null then.
    delete reply.data();
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
// A continuation without a context runs where the future ends, inside the reply's end: one that
// deletes the reply there ends the reply's part, no finished() coming from a reply that has gone.
void tst_Client::continuationDeletesTheReply()
{
    ClientFixture f;
    QVERIFY(f.ready);
    JsonRpc::Reply *reply = f.client.remoteObject("calc")->call("add", QVariantList { 2, 3 });
    int finished = 0;
    connect(reply, &JsonRpc::Reply::finished, this, [&finished] { ++finished; });
    QPointer<JsonRpc::Reply> watched(reply);
    int result = 0;
    // Without a context the function runs at once where the future is finished, which is inside
    // the reply's own code. What follows there must therefore cope with the reply being gone.
    auto then = reply->future().then([reply, &result](const JsonRpc::Result &outcome) {
        result = outcome.result().toInt();
        delete reply;
    });
    QTRY_VERIFY(!watched);
    QCOMPARE(result, 5);
    // The signal would come after the future, but by then there is no reply left to send it.
    QCOMPARE(finished, 0);
}
#endif

void tst_Client::callsWaitForTheirConnection_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("reason");
    QTest::newRow("made right after start()") << "after start" << int(Error::NoError);
    QTest::newRow("server late, within the deadline") << "late" << int(Error::NoError);
    QTest::newRow("no server within the deadline") << "never" << int(Error::Timeout);
    QTest::newRow("endpoint stopped meanwhile") << "stopped" << int(Error::LinkLost);
    QTest::newRow("client stopped meanwhile") << "client stopped" << int(Error::LinkLost);
    QTest::newRow("client destroyed meanwhile") << "destroyed" << int(Error::LinkLost);
    QTest::newRow("not started") << "not started" << int(Error::NotConnected);
}

// A call to an endpoint on its way waits for it within its own time, typed or not; one to an
// endpoint that is not started fails at once.
void tst_Client::callsWaitForTheirConnection()
{
    QFETCH(QString, how);
    QFETCH(int, reason);
    TestServer server(TestServer::Tcp);
    // The server listens first even in the rows without one, because only then is there a real
    // port to put into the URL.
    QVERIFY(server.listen());
    const QString url = server.url();
    // Closed again before the client starts, so the endpoint is on its way to an address where
    // nobody answers yet.
    if (how == "late" || how == "never" || how == "stopped" || how == "client stopped"
        || how == "destroyed")
        server.close();
    auto client = std::make_unique<JsonRpc::Client>(quickSettings());
    QVERIFY(client->addEndpoint("calc=" + url));
    if (how != "not started")
        client->start();
    if (how == "late" || how == "never")
        WarningGuard::expect(QRegularExpression("^jsonrpc-net: calc \\(.+\\): .+, reconnecting$"));
    // The row without a server uses 300 ms so that it ends quickly. The others have 10 seconds, so
    // that their end can only come from the answer or from the stop.
    QPointer<JsonRpc::TypedReply<qint64>> reply = client->remoteObject("calc")->callTyped<qint64>(
        "add", QVariantList { 2, 3 }, how == "never" ? 300 : 10000);
    QSignalSpy finished(reply.data(), &JsonRpc::Reply::finished);
    if (how == "late") {
        // Long enough for an attempt to have failed, so a call that gave up with the first refusal
        // would have ended by now.
        QTest::qWait(100);
        QVERIFY(!reply->isFinished());
        QVERIFY(server.listen(QUrl(url).port()));
    } else if (how == "stopped") {
        QVERIFY(client->stopEndpoint("calc"));
    } else if (how == "client stopped") {
        client->stop();
    } else if (how == "destroyed") {
        // It ends before it goes with the client.
        Error ended;
        // The error is copied in the slot, as the reply is deleted along with the client and
        // cannot be asked afterwards.
        connect(reply.data(), &JsonRpc::Reply::finished, this,
            [&ended, &reply] { ended = reply->error(); });
        client.reset();
        // The pointer has become null, so the reply went with its client, while the spy still
        // holds the one signal that came before that.
        QVERIFY(!reply);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(int(ended.reason()), reason);
        return;
    }
    // A reply that has ended already sends no further signal, so the count is looked at before
    // waiting.
    QVERIFY(!finished.isEmpty() || finished.wait(10000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(int(reply->error().reason()), reason);
    if (reason == Error::NoError)
        QCOMPARE(reply->value(), 5);
    if (client && how != "not started" && how != "never") {
        // Waiting, and ending, once.
        QTest::qWait(0);
        QCOMPARE(finished.count(), 1);
    }
    delete reply.data();
}

// What crosses the wire is heard through traffic() while it is connected, the client's calls and
// the plugin's requests alike, and not once it is let go of.
void tst_Client::trafficIsHeardWhileConnected()
{
    ClientFixture f;
    QVERIFY(f.ready);
    QList<QPair<bool, QByteArray>> heard;
    // The connection is kept so that it can be undone in the middle of the test. The list is
    // compared before and after that.
    const auto connection = connect(&f.client, &JsonRpc::Client::traffic, this,
        [&heard](const QString &object, bool outgoing, const QByteArray &text) {
            QCOMPARE(object, QStringLiteral("calc"));
            heard.append({ outgoing, text });
        });
    std::unique_ptr<JsonRpc::Reply> reply(f.client.call("calc", "add", QVariantList { 2, 3 }));
    QSignalSpy finished(reply.get(), &JsonRpc::Reply::finished);
    QVERIFY(finished.wait(5000));
    // One call makes exactly two texts, the request and its answer, in this order.
    QCOMPARE(heard.size(), 2);
    QVERIFY(heard.at(0).first);
    QCOMPARE(QJsonDocument::fromJson(heard.at(0).second).object().value("method").toString(),
        QStringLiteral("add"));
    QVERIFY(!heard.at(1).first);
    QCOMPARE(QJsonDocument::fromJson(heard.at(1).second).object().value("result").toInt(), 5);
    // The plugin's own subscriptions go the same way.
    f.client.remoteObject("calc")->subscribe({ "tick" });
    QTRY_VERIFY(heard.size() >= 3);
    QVERIFY(heard.at(2).second.contains("\"subscribe\""));

    // Nothing may be added to the list from here on, although the next call crosses the same wire.
    disconnect(connection);
    const int before = heard.size();
    QCOMPARE(f.client.callAndWait("calc", "add", QVariantList { 1 }, 5000).result().toInt(), 1);
    QCOMPARE(heard.size(), before);
}

void tst_Client::waitForConnectedGivesUp_data()
{
    QTest::addColumn<QString>("name");
    // Whether the client is deleted from within its own wait. The wait must then return false
    // without touching the client again.
    QTest::addColumn<bool>("destroy"); // a slot destroys the client during the wait
    QTest::newRow("no such endpoint") << "clac" << false;
    QTest::newRow("client destroyed") << "calc" << true;
}

// Both rows would wait 5 seconds if nothing ended them early: one names an endpoint that does not
// exist, the other loses its client after 50 ms.
void tst_Client::waitForConnectedGivesUp()
{
    QFETCH(QString, name);
    QFETCH(bool, destroy);
    // A plain pointer, because in one of the rows a slot deletes the client and an owner would
    // delete it a second time.
    auto *client = new JsonRpc::Client(quickSettings());
    // Not started, so that only the wait's end ends it.
    QVERIFY(client->addEndpoint(QStringLiteral("calc=tcp://127.0.0.1:9")));
    // The timer fires only while the event loop runs, and that is inside waitForConnected(), so
    // the client is deleted in the middle of its own function.
    if (destroy)
        QTimer::singleShot(50, client, [client] { delete client; });
    else
        WarningGuard::expect("JsonRpc::Client: waitForConnected(clac): no endpoint has that name");
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!client->waitForConnected(name, 5000));
    // One second under the limit given to the wait, so a wait that simply ran out is told from one
    // that gave up early.
    QVERIFY(waited.elapsed() < 4000);
    if (!destroy)
        delete client;
}

// Runs the tests with a QCoreApplication, which gives the event loop without needing a display.
// The moc output is included after it because the class with Q_OBJECT is defined in a source file
// and not in a header.
QTEST_GUILESS_MAIN(tst_Client)
#include "tst_client.moc"
