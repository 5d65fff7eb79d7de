// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "pluginfixture.h"
#include "plugintestcase.h"
#include "replywatch.h"
#include "warningguard.h"

#include <requesttext_p.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {
// What sendCommand() returns when no connected object has the name. It has the shape of a server's
// error answer, so callers can read both alike.
const QVariantMap notConnected { { "jsonrpc", "2.0" },
    { "error", QVariantMap { { "code", -32000 }, { "message", "RPC object not connected" } } } };

// A connection whose request method lacks the bool result the plugin needs.
class VoidRequestConnection : public HostConnection
{
    Q_OBJECT
public:
    // Stays 0 in the test: the plugin has to turn this connection down without invoking the
    // method.
    int calls = 0;
    Q_INVOKABLE void request(const Request *) { ++calls; }
};
} // namespace

// Each test drives the plugin through a PluginFixture, whose peer records requests and answers by
// hand or through its responder. JSON-RPC ids recur in the expected texts: every object has its
// own counter, and its name request takes 0, so a test's first command has id 1. Replies are
// matched by another number, the uid of the request. A synchronous call runs an event loop while
// it waits, which is why timers set before the call can end it.
class tst_Rpc : public PluginTestCase
{
    Q_OBJECT

private slots:
    // request envelope
    void requestText_data();
    void requestText();
    void requestTextMatchesThePlainPath_data();
    void requestTextMatchesThePlainPath();
    void requestCarriesRecordAndTag();
    void countersArePerObject();
    void refusedSubmission_data();
    void refusedSubmission();
    void refusedSubmissionLeavesNoReplyBehind();

    // synchronous
    void sendCommandFailures_data();
    void sendCommandFailures();
    void sendCommandReturnsTheWholeAnswer();
    void sendCommandGoesToTheLowestId();
    void defaultTimeoutEndsTheWait();
    void lateReplyIsReleased();
    void replyDeletedEndsTheWait_data();
    void replyDeletedEndsTheWait();
    void negativeTimeoutWaitsForTheAnswer();
    void nestedWaitsReturnInnermostFirst();
    void replyEndsOnceWhateverComesFirst_data();
    void replyEndsOnceWhateverComesFirst();

    // asynchronous
    void postCommandFailures_data();
    void postCommandFailures();
    void postCommandRepliesAreDistinct();

    // subscriptions
    void subscribeText();
    void subscriptionsGoToTheLowestIdOnly();
};

void tst_Rpc::requestText_data()
{
    QTest::addColumn<QVariant>("params");
    QTest::addColumn<QByteArray>("text");
    // The start common to all rows. Id 1 follows the name request, which took 0.
    const QByteArray head = R"({"id":1,"jsonrpc":"2.0","method":"m")";
    QTest::newRow("no params") << QVariant() << head + "}";
    // A null value at the top leaves params out, while the empty map in the next row is written as
    // {}.
    QTest::newRow("null string") << QVariant(QString()) << head + "}";
    QTest::newRow("empty map") << QVariant(QVariantMap()) << head + R"(,"params":{}})";
    // QVariantMap sorts its keys, so a is written before b although b was given first.
    QTest::newRow("map") << QVariant(QVariantMap { { "b", 2 }, { "a", "x" } })
                         << head + R"(,"params":{"a":"x","b":2}})";
    // Inside a list null keeps its place and is written as null; only a null at the top is left
    // out.
    QTest::newRow("list") << QVariant(QVariantList { 1, "a", true, QVariant::fromValue(nullptr) })
                          << head + R"(,"params":[1,"a",true,null]})";
    QTest::newRow("nested") << QVariant(
        QVariantList { QVariantMap { { "k", QVariantList { 1.5 } } } })
                            << head + R"(,"params":[{"k":[1.5]}]})";
    // Quotes, backslashes and control characters are escaped, while non-ASCII text goes out as
    // plain UTF-8.
    QTest::newRow("escapes") << QVariant(QString::fromUtf8("q\"b\\n\n\tä€"))
                             << head + ",\"params\":\"q\\\"b\\\\n\\n\\t" + QByteArray("ä€") + "\"}";
    QTest::newRow("number") << QVariant(-42) << head + R"(,"params":-42})";
    QTest::newRow("bool") << QVariant(false) << head + R"(,"params":false})";
}

void tst_Rpc::requestText()
{
    QFETCH(QVariant, params);
    QFETCH(QByteArray, text);
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    QVERIFY(f.post("clock", "m", params));
    QCOMPARE(f.peer.last().text, text);
}

void tst_Rpc::requestTextMatchesThePlainPath_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariant>("params");
    QTest::addColumn<quint32>("id");

    // One value of each simple kind, with an invalid QVariant last. Other rows reuse it inside
    // maps and lists, and the method rows use it as params.
    const QVariantList mixed { 1, -2.5, "s", true, QVariant::fromValue(nullptr),
        QVariantMap { { "k", 1 } }, QVariantList {}, QVariant() };
    const QList<QPair<const char *, QVariant>> params {
        { "none", QVariant() },
        { "null string", QVariant(QString()) },
        { "empty string", QVariant(QString("")) },
        { "ascii string", QVariant("plain") },
        { "escapes", QVariant(QString::fromUtf8("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f")) },
        { "non-ascii", QVariant(QString::fromUtf8("äöü € 𝄞 \u2028")) },
        // Long strings are checked a block at a time, and their tails one by one.
        { "long ascii string", QVariant(QString(45, QLatin1Char('a'))) },
        { "escape in a block", QVariant(QString(20, QLatin1Char('a')) + "\"" + QString(20, QLatin1Char('b'))) },
        { "escape in the tail", QVariant(QString(33, QLatin1Char('a')) + "\n") },
        { "non-ascii in a block", QVariant(QString(17, QLatin1Char('a')) + QChar(0xe9) + QString(16, QLatin1Char('b'))) },
        { "long key", QVariant(QVariantMap { { QString(40, QLatin1Char('k')), 1 }, { QString(18, QLatin1Char('k')) + "\\", 2 } }) },
        { "int", QVariant(42) },
        { "negative", QVariant(-7) },
        { "uint max", QVariant(std::numeric_limits<uint>::max()) },
        { "int min", QVariant(std::numeric_limits<int>::min()) },
        { "long long big", QVariant(qint64(1) << 60) },
        { "long long min", QVariant(std::numeric_limits<qint64>::min()) },
        { "unsigned long long max", QVariant(std::numeric_limits<quint64>::max()) },
        { "double", QVariant(1.5) },
        { "double tiny", QVariant(4.9e-324) },
        { "double huge", QVariant(1.7976931348623157e308) },
        { "double thirds", QVariant(1.0 / 3) },
        { "negative zero", QVariant(-0.0) },
        { "integral double", QVariant(1e15) },
        { "nan", QVariant(std::numeric_limits<double>::quiet_NaN()) },
        { "infinity", QVariant(std::numeric_limits<double>::infinity()) },
        { "float", QVariant(0.1f) },
        { "bool", QVariant(true) },
        { "false", QVariant(false) },
        { "nullptr", QVariant::fromValue(nullptr) },
        { "char", QVariant::fromValue('x') },
        { "short", QVariant::fromValue(short(-3)) },
        { "QChar", QVariant(QChar(0x263a)) },
        { "empty list", QVariant(QVariantList()) },
        { "list", QVariant(mixed) },
        { "nested", QVariant(QVariantList { QVariantMap { { "a", QVariantList { mixed } } } }) },
        { "empty map", QVariant(QVariantMap()) },
        { "map",
            QVariant(
                QVariantMap { { "b", 2 }, { "a", mixed }, { QString::fromUtf8("ü\"k"), "v" } }) },
        { "hash", QVariant(QVariantHash { { "y", 1 }, { "x", "z" } }) },
        { "string list", QVariant(QStringList { "a", "\"", "" }) },
        { "byte array", QVariant(QByteArray("bytes\n")) },
        { "url", QVariant(QUrl("http://example.org/?q=1")) },
        { "date time", QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)) },
        { "uuid", QVariant(QUuid("{67c8770b-44f1-410a-ab9a-f9b5446f13ee}")) },
        { "point", QVariant(QPoint(1, 2)) },
        { "json value", QVariant(QJsonValue(QJsonObject { { "j", 1 } })) },
        { "json undefined", QVariant(QJsonValue(QJsonValue::Undefined)) },
        { "json null", QVariant(QJsonValue()) },
        { "json array", QVariant(QJsonArray { 1, "x" }) },
        { "json object", QVariant(QJsonObject { { "o", true } }) },
        { "json document", QVariant(QJsonDocument(QJsonArray { 2 })) },
        // The shapes written without a document.
        { "integers",
            QVariant(QVariantList { 0, -1, std::numeric_limits<int>::max(),
                std::numeric_limits<int>::min(), std::numeric_limits<uint>::max() }) },
        { "long long at the exact limit",
            QVariant(QVariantList { (qint64(1) << 53) - 1, -((qint64(1) << 53) - 1) }) },
        { "long long past the exact limit",
            QVariant(QVariantList { qint64(1) << 53, -(qint64(1) << 53) }) },
        { "plain strings", QVariant(QVariantList { "", "a b", "~!@#$%^&*()_+{}|:<>?`-=[];',./" }) },
        { "string needing escape", QVariant(QVariantList { "ok", "tab\t" }) },
        { "booleans and null",
            QVariant(QVariantList { true, false, QVariant::fromValue(nullptr) }) },
        { "invalid inside", QVariant(QVariantList { 1, QVariant() }) },
        { "null string inside", QVariant(QVariantList { QString() }) },
        { "nested shapes",
            QVariant(QVariantMap {
                { "z", QVariantList { QVariantMap { { "y", QStringList { "x" } } } } }, { "A", 1 },
                { "a", QVariantList {} }, { "", QVariantMap {} } }) },
        { "key needing escape", QVariant(QVariantMap { { "k\"", 1 } }) },
        { "deep",
            [] {
                // Wraps the number 1 in a list twenty times, giving twenty nested arrays, to test
                // the recursion of the writer.
                QVariant v = 1;
                for (int i = 0; i < 20; ++i)
                    v = QVariantList { v };
                return v;
            }() },
        { "empty string list", QVariant(QStringList()) },
        // Null values of the types that have one, left out as Qt 5 leaves them.
        { "null byte array", QVariant(QByteArray()) },
        { "null date", QVariant(QDate()) },
        { "null QChar", QVariant(QChar()) },
        { "null uuid", QVariant(QUuid()) },
        { "empty string", QVariant(QString("")) },
    };
    // Method and id stay fixed in these rows, so a mismatch points to the params.
    for (const auto &row : params)
        QTest::newRow(row.first) << "add" << row.second << 7u;
    // Here the method varies: empty, with characters that need escaping, and non-ASCII. The id is
    // 0, the lowest there is.
    for (const char *method :
        { "", "with space", "quote\"", "back\\slash", "tab\t", "del\x7f", "\xc3\xbc" })
        QTest::addRow("method '%s'", method) << QString::fromUtf8(method) << QVariant(mixed) << 0u;
    // The params are invalid, so this tag has to be among the null rows of the test itself.
    QTest::newRow("largest id") << "m" << QVariant() << std::numeric_limits<quint32>::max();
}

void tst_Rpc::requestTextMatchesThePlainPath()
{
    QFETCH(QString, method);
    QFETCH(QVariant, params);
    QFETCH(quint32, id);
    // What Qt 5's QVariant::isNull() says; Qt 6's says it of pointers only.
    static const QSet<QByteArray> nullRows { "none", "nullptr", "null string", "json null",
        "null byte array", "null date", "null QChar", "null uuid", "largest id" };
    // Decided by the tag of the row, so renaming a row whose params are null means changing the
    // set too.
    const bool leftOut = nullRows.contains(QTest::currentDataTag());
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Where isNull() still gives the Qt 5 answer, the set is checked against it. A null row
    // missing from the set fails here.
    QCOMPARE(params.isNull(), leftOut);
#endif
    // The map sorts its keys as id, jsonrpc, method, params, which is the order the text must
    // have.
    QVariantMap envelope { { "id", id }, { "jsonrpc", "2.0" }, { "method", method } };
    if (!leftOut)
        envelope.insert("params", params);
    // QJsonDocument supplies the reference. The comparison is by bytes, so key order, number
    // format and escapes all have to agree with it.
    const QByteArray plain = QJsonDocument::fromVariant(envelope).toJson(QJsonDocument::Compact);
    QCOMPARE(JsonRpcText::request(id, method, params), plain);
}

void tst_Rpc::requestCarriesRecordAndTag()
{
    PluginFixture f;
    // An id unlike any counter value, so that the record's number cannot be mistaken for the
    // JSON-RPC id.
    f.peer.connectObject(42, "clock");
    JsonRpcResponse *reply = f.post("clock", "time");
    const OutgoingRequest sent = f.peer.last();
    QCOMPARE(sent.id, 1);
    QCOMPARE(sent.objectId, 42u);
    QCOMPARE(sent.command, QVariant(0));
    QCOMPARE(sent.tag, 0x29111995);
    // The request belongs to its reply and the reply sits below the plugin, so deleting the plugin
    // frees both.
    QCOMPARE(reply->request()->parent(), reply);
    QVERIFY(reply->parent());
    QVERIFY(f.plugin->findChildren<JsonRpcResponse *>().contains(reply));
    QCOMPARE(reply->method(), QString("time"));
    // The reply is found by the request's uid, not by the JSON-RPC id.
    QCOMPARE(sent.uid, quint32(reply->request()->uid()));
    QSignalSpy finished(reply, &Response::finished);
    // The id 99 was never sent, yet the reply finishes.
    f.peer.answer(sent, R"({"id":99,"result":7})");
    QCOMPARE(finished.count(), 1);
}

void tst_Rpc::countersArePerObject()
{
    PluginFixture f;
    f.peer.connectObject(1, "a");
    f.peer.connectObject(2, "b");
    f.post("a", "m");
    f.post("b", "m");
    f.post("a", "m");
    // The first two entries are the name requests, both with id 0. Then a, b, a follow with 1, 1,
    // 2: the call to b does not advance the counter of a.
    QCOMPARE(f.peer.json(0).value("id").toInt(), 0);
    QCOMPARE(f.peer.json(1).value("id").toInt(), 0);
    QCOMPARE(f.peer.json(2).value("id").toInt(), 1);
    QCOMPARE(f.peer.json(3).value("id").toInt(), 1);
    QCOMPARE(f.peer.json(4).value("id").toInt(), 2);
}

void tst_Rpc::refusedSubmission_data()
{
    QTest::addColumn<QString>("connection");
    QTest::newRow("refused") << "refused";
    QTest::newRow("none") << "none";
    QTest::newRow("no bool result") << "void";
    QTest::newRow("plain object") << "plain";
    QTest::newRow("other thread") << "thread";
}

void tst_Rpc::refusedSubmission()
{
    QFETCH(QString, connection);
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    VoidRequestConnection voidRequest;
    QObject plain;
    HostConnection elsewhere;
    QThread thread;
    if (connection == "refused") {
        // The peer sees the request and says no, the one row in which it is offered anything.
        f.peer.refuse = true;
    } else if (connection == "none") {
        f.plugin->setConnection(nullptr);
    } else if (connection == "void") {
        f.plugin->setConnection(&voidRequest);
    } else if (connection == "plain") {
        // A plain QObject has none of the signals the plugin connects to, so Qt prints one warning
        // for each of the three.
        WarningGuard::expect(
            "QObject::connect: No such signal QObject::message(const Tarvik::Command::Message &)");
        WarningGuard::expect(
            "QObject::connect: No such signal QObject::allowedCommandsChanged(QString)");
        WarningGuard::expect(
            "QObject::connect: No such signal QObject::stateChanged(Tarvik::Connection::State)");
        f.plugin->setConnection(&plain);
    } else if (connection == "thread") {
        // Shares the fixture's peer, so a request that did get through would show in its count.
        elsewhere.setPeer(&f.peer);
        // The thread is never started. The different thread affinity alone must make the plugin
        // turn the connection down, since a call queued there would never run.
        elsewhere.moveToThread(&thread);
        f.plugin->setConnection(&elsewhere);
    }
    // Taken as the base, because the name request has already been counted.
    const int offered = f.peer.received;
    WarningGuard::expect("connection request failed");
    QCOMPARE(f.plugin->postCommand("clock", "m"), nullptr);
    WarningGuard::expect("connection request failed");
    // Without a time limit a refused call that still waited would hang the test. It has to return
    // at once.
    QCOMPARE(f.plugin->sendCommand("clock", "m", QVariant(), -1), QVariant());
    // Both calls reach the peer in the refused row, hence 2. In the others none gets that far.
    QCOMPARE(f.peer.received - offered, connection == "refused" ? 2 : 0);
    QCOMPARE(voidRequest.calls, 0);

    // The refused requests still took their ids.
    f.plugin->setConnection(&f.peer.connection);
    f.peer.refuse = false;
    f.post("clock", "m");
    // The name request took 0 and the two failed calls 1 and 2, so this one has 3. It sits at
    // index 1 because refused requests are not recorded.
    QCOMPARE(f.peer.json(1).value("id").toInt(), 3);
}

void tst_Rpc::refusedSubmissionLeavesNoReplyBehind()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    QSignalSpy queueEmpty(f.proxy("clock"), &JsonRpcObject::requestQueueEmpty);
    f.peer.refuse = true;
    WarningGuard::expect("connection request failed");
    f.plugin->postCommand("clock", "lost");
    // The reply made for the refused request goes by deferred delete, so it is gone only after
    // this call.
    processDeferredDeletes();
    QCOMPARE(f.plugin->findChildren<JsonRpcResponse *>().size(), 0);
    f.peer.refuse = false;
    f.post("clock", "m");
    // A reply left over from the refused request would still count as pending and hold back the
    // signal.
    f.peer.answerResult(f.peer.last(), 1);
    // Nothing else is pending, so the queue is empty.
    QCOMPARE(queueEmpty.count(), 1);
}

// What a row asks of the peer. prepare() acts on Unnamed and Refusing; the responder in
// sendCommandFailures() acts on Connected, Denying and NotAnObject; Silent has no responder
// branch, so its call runs into the time-out. Rows store the value as int, which needs no metatype
// registration.
enum Setup { Connected, Unnamed, Silent, Refusing, Denying, NotAnObject };

// One object 1, named "clock" unless the row wants it unnamed, and a peer refusing on demand.
void prepare(PluginFixture &f, int setup)
{
    if (setup == Unnamed)
        f.peer.announce(1);
    else
        f.peer.connectObject(1, "clock");
    // Drops the requests of the setup, so the tests count only their own.
    f.peer.take();
    // Set last, so that the name request in the setup is not refused as well.
    f.peer.refuse = setup == Refusing;
}

void tst_Rpc::sendCommandFailures_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("setup");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QByteArray>("warning");
    QTest::addColumn<int>("requests");

    // An empty name gives an invalid value, an unknown one the error map. Neither warns or sends
    // anything.
    QTest::newRow("empty name") << ""
                                << "m" << int(Connected) << QVariant() << QByteArray() << 0;
    QTest::newRow("unknown name") << "other"
                                  << "m" << int(Connected) << QVariant(notConnected) << QByteArray()
                                  << 0;
    QTest::newRow("not yet named")
        << "clock"
        << "m" << int(Unnamed) << QVariant(notConnected) << QByteArray() << 0;
    // The name is looked up before the method is judged, so an unknown name wins over the
    // forbidden method. postCommand() decides the other way round.
    QTest::newRow("subscribe, unknown name")
        << "other"
        << "subscribe" << int(Connected) << QVariant(notConnected) << QByteArray() << 0;
    for (const char *method : { "subscribe", "unsubscribe", "unsubscribeAll" })
        QTest::addRow("%s", method) << "clock" << method << int(Connected) << QVariant()
                                    << QByteArray("direct subscription not allowed") << 0;
    // The forbidden names are compared with case, so this one is sent like an ordinary method and
    // then runs into the time-out.
    QTest::newRow("Subscribe is a method")
        << "clock"
        << "Subscribe" << int(Silent) << QVariant() << QByteArray() << 1;
    QTest::newRow("refused") << "clock"
                             << "m" << int(Refusing) << QVariant()
                             << QByteArray("connection request failed") << 0;
    QTest::newRow("no answer") << "clock"
                               << "m" << int(Silent) << QVariant() << QByteArray() << 1;
    QTest::newRow("access denied") << "clock"
                                   << "m" << int(Denying) << QVariant() << QByteArray() << 1;
    // The text is valid JSON, but an array cannot become the map a caller expects, so the result
    // is invalid.
    QTest::newRow("answer not an object")
        << "clock"
        << "m" << int(NotAnObject) << QVariant() << QByteArray() << 1;
}

void tst_Rpc::sendCommandFailures()
{
    QFETCH(QString, object);
    QFETCH(QString, method);
    QFETCH(int, setup);
    QFETCH(QVariant, result);
    QFETCH(QByteArray, warning);
    QFETCH(int, requests);

    PluginFixture f;
    prepare(f, setup);
    // Runs for each request the peer accepts. Silent matches none of the cases and stays
    // unanswered.
    f.peer.responder = [&](const OutgoingRequest &request) {
        if (setup == Denying)
            f.peer.connection.post(TestPeer::make(17, request.objectId, request.uid));
        if (setup == NotAnObject)
            f.peer.connection.post(TestPeer::make(1, request.objectId, request.uid, "[1]"));
        if (setup == Connected)
            f.peer.postResult(request, "ok");
    };
    if (!warning.isEmpty())
        WarningGuard::expect(warning.constData());
    // Only the silent row may wait for its time-out.
    const int timeout = setup == Silent ? 10 : -1;
    // All rows but the silent one wait without limit, so a failure that did not end the call would
    // hang instead of passing as a time-out.
    QCOMPARE(f.plugin->sendCommand(object, method, QVariant(), timeout), result);
    QCOMPARE(f.peer.requests.size(), requests);
    // A refused method name takes no id.
    f.peer.refuse = false;
    // The request below is sent only to read its id and needs no answer.
    f.peer.responder = nullptr;
    // An unnamed object cannot be addressed, so there is no next request to look at.
    if (setup != Unnamed) {
        f.post("clock", "next");
        // Adds up the ids used: the name request, the requests recorded, and the refused one,
        // which takes an id without being recorded. A forbidden method gives 1 + 0 + 0 = 1, the
        // refused row 1 + 0 + 1 = 2.
        QCOMPARE(f.peer.json(f.peer.requests.size() - 1).value("id").toInt(),
            1 + requests + (setup == Refusing));
    }
}

void tst_Rpc::sendCommandReturnsTheWholeAnswer()
{
    PluginFixture f;
    f.peer.connectObject(1, "calculator");
    // An error from the server is still an answer: the caller gets the whole map, envelope
    // included, and not only the error part.
    f.peer.responder = [&](const OutgoingRequest &request) {
        f.peer.connection.post(TestPeer::make(1, request.objectId, request.uid,
            R"({"id":1,"jsonrpc":"2.0","error":{"code":-32601,"message":"Method not found"}})"));
    };
    const QVariantMap expected { { "id", 1.0 }, { "jsonrpc", "2.0" },
        { "error", QVariantMap { { "code", -32601.0 }, { "message", "Method not found" } } } };
    QCOMPARE(f.plugin->sendCommand("calculator", "nope"), QVariant(expected));

    // Through the meta-object with two, three and four arguments, as a host calls.
    f.peer.responder
        = [&](const OutgoingRequest &request) { f.peer.postResult(request, request.text); };
    QVariant answer;
    // The echoed text shows id 2, as the call to nope took 1. The calls below go on with 3 and 4.
    QVERIFY(QMetaObject::invokeMethod(f.plugin.get(), "sendCommand", Q_RETURN_ARG(QVariant, answer),
        Q_ARG(QString, "calculator"), Q_ARG(QString, "two")));
    QCOMPARE(answer.toMap().value("result").toString(),
        QString(R"({"id":2,"jsonrpc":"2.0","method":"two"})"));
    QVERIFY(QMetaObject::invokeMethod(f.plugin.get(), "sendCommand", Q_RETURN_ARG(QVariant, answer),
        Q_ARG(QString, "calculator"), Q_ARG(QString, "three"),
        Q_ARG(QVariant, QVariant(QVariantList({ 1, 2 })))));
    QCOMPARE(answer.toMap().value("result").toString(),
        QString(R"({"id":3,"jsonrpc":"2.0","method":"three","params":[1,2]})"));
    QVERIFY(QMetaObject::invokeMethod(f.plugin.get(), "sendCommand", Q_RETURN_ARG(QVariant, answer),
        Q_ARG(QString, "calculator"), Q_ARG(QString, "four"), Q_ARG(QVariant, QVariant()),
        Q_ARG(int, -1)));
    QCOMPARE(answer.toMap().value("result").toString(),
        QString(R"({"id":4,"jsonrpc":"2.0","method":"four"})"));
}

void tst_Rpc::sendCommandGoesToTheLowestId()
{
    PluginFixture f;
    // The higher id connects first, so taking the first one connected would pick 9 and fail.
    f.peer.connectObject(9, "clock");
    f.peer.connectObject(3, "clock");
    f.peer.take();
    f.peer.responder = [&](const OutgoingRequest &request) { f.peer.postResult(request, 1); };
    QVERIFY(f.plugin->sendCommand("clock", "m").isValid());
    QVERIFY(f.post("clock", "m"));
    QCOMPARE(f.peer.requests.size(), 2);
    QCOMPARE(f.peer.requests.at(0).objectId, 3u);
    QCOMPARE(f.peer.requests.at(1).objectId, 3u);
}

void tst_Rpc::defaultTimeoutEndsTheWait()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    QElapsedTimer elapsed;
    elapsed.start();
    // Starts out valid, so the invalid result below must have been written by the call.
    QVariant answer { 1 };
    // Leaves out the time limit, so the default applies. No responder is set, so nothing else ends
    // the wait.
    QVERIFY(QMetaObject::invokeMethod(f.plugin.get(), "sendCommand", Q_RETURN_ARG(QVariant, answer),
        Q_ARG(QString, "clock"), Q_ARG(QString, "silent")));
    QVERIFY(!answer.isValid());
    // The default is 1000 ms: generous bounds, this checks the value, not the speed.
    QVERIFY2(elapsed.elapsed() >= 900 && elapsed.elapsed() < 10000,
        qPrintable(QString::number(elapsed.elapsed())));
}

void tst_Rpc::lateReplyIsReleased()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    // With a limit of 0 the call gives up at once, but the reply stays below the plugin, waiting
    // for its answer.
    QCOMPARE(f.plugin->sendCommand("clock", "slow", QVariant(), 0), QVariant());
    JsonRpcResponse *reply = f.plugin->findChild<JsonRpcResponse *>();
    QVERIFY(reply);
    ReplyWatch watch;
    auto entry = watch.watch(reply);
    f.peer.answerResult(f.peer.last(), 5);
    QCOMPARE(entry->finished, 1);
    // The caller that gave up has no pointer to the reply, so the reply has to free itself once
    // the late answer has finished it.
    processDeferredDeletes();
    QVERIFY(entry->destroyed);
}

void tst_Rpc::replyDeletedEndsTheWait_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("link lost") << "link";
    QTest::newRow("object disconnected") << "leave";
    QTest::newRow("plugin destroyed") << "plugin";
}

void tst_Rpc::replyDeletedEndsTheWait()
{
    QFETCH(QString, how);
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    // Fires inside the event loop of the waiting call, as no other loop runs before it. The ending
    // thus always hits a call in progress.
    QTimer::singleShot(0, [&] {
        if (how == "link")
            f.peer.connection.setState(Tarvik::Connection::LinkLost);
        else if (how == "leave")
            f.peer.leave(1);
        else
            f.plugin.reset();
    });
    // No time limit: only the end of the reply can end this wait.
    JsonRpcClientPlugin *plugin = f.plugin.get();
    // In the last row the plugin is destroyed while its own member function is still running. The
    // call must then return without touching its members.
    QCOMPARE(plugin->sendCommand("clock", "wait", QVariant(), -1), QVariant());
}

void tst_Rpc::negativeTimeoutWaitsForTheAnswer()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    f.peer.responder = [&](const OutgoingRequest &request) {
        // The request is copied into the timer's lambda, since the reference is valid only while
        // the responder runs.
        QTimer::singleShot(20, [&f, request] { f.peer.answerResult(request, "late"); });
    };
    // -5 means no limit just as -1 does; taken as an expired limit it would return before the 20
    // ms are over.
    const QVariant answer = f.plugin->sendCommand("clock", "m", QVariant(), -5);
    QCOMPARE(answer.toMap().value("result").toString(), QString("late"));
}

void tst_Rpc::nestedWaitsReturnInnermostFirst()
{
    PluginFixture f;
    f.peer.connectObject(1, "a");
    f.peer.connectObject(2, "b");
    QStringList order;
    f.peer.responder = [&](const OutgoingRequest &request) {
        // a answers at once; b answers later, so a's reply has finished while b's wait runs.
        const int delay = request.objectId == 1 ? 0 : 30;
        QTimer::singleShot(delay, [&f, request] {
            f.peer.answerResult(request, request.objectId == 1 ? "from a" : "from b");
        });
    };
    // Fires while the outer call waits, so the call to b runs nested inside the one to a.
    QTimer::singleShot(0, [&] {
        const QVariant inner = f.plugin->sendCommand("b", "m", QVariant(), -1);
        order << inner.toMap().value("result").toString();
    });
    // The answer from a comes first, but this call cannot return until the inner one has left the
    // stack. Hence b is noted before a.
    const QVariant outer = f.plugin->sendCommand("a", "m", QVariant(), -1);
    order << outer.toMap().value("result").toString();
    QCOMPARE(order, (QStringList { "from b", "from a" }));
}

// Every ordered pair of the ways a waiting call's reply can end: the wait returns at the
// first, and the reply ends exactly once.
void tst_Rpc::replyEndsOnceWhateverComesFirst_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // Six endings, each paired with the five others, make 30 rows.
    const QStringList endings { "answer", "denied", "time-out", "disconnection", "link lost",
        "plugin destroyed" };
    for (const QString &first : endings) {
        for (const QString &second : endings) {
            if (first != second)
                QTest::addRow("%s, then %s", qPrintable(first), qPrintable(second))
                    << first << second;
        }
    }
}

void tst_Rpc::replyEndsOnceWhateverComesFirst()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    ReplyWatch watch;
    std::shared_ptr<ReplyWatch::Entry> entry;
    f.peer.responder = [&](const OutgoingRequest &) {
        // The responder runs as the request is sent, before the wait starts, so the watch is in
        // place before any ending.
        entry = watch.watch(f.plugin->findChildren<JsonRpcResponse *>().last());
    };
    // An answer or a denial is skipped once the plugin is gone. A time-out has no branch because
    // it needs no action from the peer.
    auto end = [&](const QString &how) {
        if (how == "answer" && f.plugin)
            f.peer.answerResult(f.peer.last(), 1);
        else if (how == "denied" && f.plugin)
            f.peer.deny(f.peer.last());
        else if (how == "disconnection")
            f.peer.leave(1);
        else if (how == "link lost")
            f.peer.connection.setState(Tarvik::Connection::LinkLost);
        else if (how == "plugin destroyed")
            f.plugin.reset();
    };
    // The first ending comes during the wait, unless it is the time-out itself.
    if (first != "time-out")
        QTimer::singleShot(0, [&] { end(first); });
    // When the time-out comes first the limit is 0; otherwise there is none, so only the ending
    // from the timer can release the call.
    const QVariant result
        = f.plugin->sendCommand("clock", "m", QVariant(), first == "time-out" ? 0 : -1);
    QCOMPARE(result.isValid(), first == "answer");
    // Comes after the call has returned. It may meet a reply that is finished, awaiting deletion
    // or, after a time-out, still pending.
    end(second);
    processDeferredDeletes();
    // Destroys whatever is still owned by the plugin, so the last checks hold for every pair.
    f.plugin.reset();
    processDeferredDeletes();
    QVERIFY(entry);
    // At most once, not exactly once: a lost link or a destroyed plugin ends the reply without the
    // signal. Its destruction is required in every row.
    QVERIFY(entry->finished <= 1);
    QVERIFY(entry->destroyed);
}

void tst_Rpc::postCommandFailures_data()
{
    // There is no result column, since each failure here returns null, the unknown name included.
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("setup");
    QTest::addColumn<QByteArray>("warning");
    QTest::newRow("empty name") << ""
                                << "m" << int(Connected) << QByteArray();
    QTest::newRow("unknown name") << "other"
                                  << "m" << int(Connected) << QByteArray();
    QTest::newRow("not yet named") << "clock"
                                   << "m" << int(Unnamed) << QByteArray();
    QTest::newRow("subscribe") << "clock"
                               << "subscribe" << int(Connected)
                               << QByteArray("direct subscription not allowed");
    // The method is judged before the name is looked up, so the warning comes even without such an
    // object.
    QTest::newRow("subscribe, unknown name")
        << "other"
        << "unsubscribeAll" << int(Connected) << QByteArray("direct subscription not allowed");
    QTest::newRow("refused") << "clock"
                             << "m" << int(Refusing) << QByteArray("connection request failed");
}

void tst_Rpc::postCommandFailures()
{
    QFETCH(QString, object);
    QFETCH(QString, method);
    QFETCH(int, setup);
    QFETCH(QByteArray, warning);
    PluginFixture f;
    prepare(f, setup);
    if (!warning.isEmpty())
        WarningGuard::expect(warning.constData());
    QCOMPARE(f.plugin->postCommand(object, method), nullptr);
    // Holds for the refused row as well, because the peer records only what it accepts.
    QVERIFY(f.peer.requests.isEmpty());
}

void tst_Rpc::postCommandRepliesAreDistinct()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    QObject *first = nullptr;
    QObject *second = nullptr;
    QVERIFY(QMetaObject::invokeMethod(f.plugin.get(), "postCommand", Q_RETURN_ARG(QObject *, first),
        Q_ARG(QString, "clock"), Q_ARG(QString, "m")));
    // An empty map is not a null value, so it is sent as {}, while the call above sends no params.
    QVERIFY(
        QMetaObject::invokeMethod(f.plugin.get(), "postCommand", Q_RETURN_ARG(QObject *, second),
            Q_ARG(QString, "clock"), Q_ARG(QString, "m"), Q_ARG(QVariant, QVariantMap())));
    QVERIFY(first && second && first != second);
    QVERIFY(qobject_cast<JsonRpcResponse *>(first));
    QCOMPARE(f.peer.requests.at(1).text, QByteArray(R"({"id":1,"jsonrpc":"2.0","method":"m"})"));
    QCOMPARE(f.peer.requests.at(2).text,
        QByteArray(R"({"id":2,"jsonrpc":"2.0","method":"m","params":{}})"));
    // No answer has been sent, so the reply must still be open when the caller gets it.
    QVERIFY(!static_cast<Response *>(first)->isFinished());
}

void tst_Rpc::subscribeText()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    // These take ids 1 to 4, so the subscription has 5: it shares the counter with ordinary
    // commands.
    for (int i = 0; i < 4; ++i)
        f.post("clock", "m");
    f.proxy("clock")->subscribe({ "a", "b" });
    QCOMPARE(f.peer.last().text,
        QByteArray(R"({"id":5,"jsonrpc":"2.0","method":"subscribe","params":[["a","b"]]})"));
}

void tst_Rpc::subscriptionsGoToTheLowestIdOnly()
{
    PluginFixture f;
    // The lower id connects second, so the choice cannot rest on the order of connection.
    f.peer.connectObject(5, "clock");
    f.peer.connectObject(2, "clock");
    f.peer.take();
    JsonRpcObject *proxy = f.proxy("clock");
    proxy->subscribe({ "a" });
    proxy->unsubscribe({ "a" });
    // Two requests for two calls: the object with id 5 gets no copy of either.
    QCOMPARE(f.peer.requests.size(), 2);
    QCOMPARE(f.peer.requests.at(0).objectId, 2u);
    QCOMPARE(f.peer.requests.at(1).objectId, 2u);
    // Id 2 on object 2, after its name request with 0 and the subscription with 1.
    QCOMPARE(f.peer.requests.at(1).text,
        QByteArray(R"({"id":2,"jsonrpc":"2.0","method":"unsubscribe","params":[["a"]]})"));
}

QTEST_GUILESS_MAIN(tst_Rpc)
#include "tst_rpc.moc"
