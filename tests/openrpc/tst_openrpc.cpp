// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "hostile.h"
#include "shapes.h"
#include "testserver.h"
#include "warningguard.h"

#include <jsonrpcqt/client.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <limits>
#include <memory>

using JsonRpc::Error;

namespace {
// The shapes document's API on a server of the test's, which can be told to answer a method
// with a result of its own.
struct ShapesServer
{
    // A constructor cannot fail a test, so the outcome goes to ready, which each test checks
    // first. The responder holds this, so the struct must stay where it was built.
    explicit ShapesServer(TestServer::Kind kind = TestServer::Tcp)
        : server(kind)
    {
        // The order counts: each request is recorded before anything else, a notification then
        // gets no reply, and the results set by a test go before those of answer().
        server.respond = [this](const QByteArray &text) -> QByteArrayList {
            const QJsonObject request = QJsonDocument::fromJson(text).object();
            const QString method = request.value("method").toString();
            const QJsonValue params = request.value("params");
            received.append(request);
            if (!request.contains("id"))
                return {};
            const QJsonValue id = request.value("id");
            // Asked with contains(), not by the value, since null is itself one of the wrong
            // results to send.
            if (wrong.contains(method))
                return { TestServer::answer(id, "result", wrong.value(method)) };
            if (method == echoedAsWritten) {
                // The params' own text, which the client writes last, as the result.
                const QByteArray head = "\"params\":";
                // The text from after "params": up to the request's own closing brace. In
                // {"id":1,"params":{"a":1}}, 25 bytes long, start is 17 and 25 - 17 - 1 = 7 bytes
                // are taken: {"a":1}. This needs params to be there and to come last. The text is
                // copied rather than built from the parsed params because Qt 5's QJsonValue keeps
                // numbers as doubles, which would round the integers under test.
                const qsizetype start = text.indexOf(head) + head.size();
                return { "{\"jsonrpc\":\"2.0\",\"id\":" + QByteArray::number(id.toInt())
                    + ",\"result\":" + text.mid(start, text.size() - start - 1) + '}' };
            }
            return { answer(id, method, params) };
        };
        // The server listens first, for its url() goes into the endpoint. If a step fails, ready
        // stays false through the rest and the wait for a connection is skipped.
        ready = server.listen() && client.addEndpoint("shapes=" + server.url());
        client.start();
        ready = ready && client.waitForConnected("shapes", 5000);
    }

    // A frame of depth n holds one call of depth n - 1, down to depth 0, whose calls are empty.
    // frame(1, colour) is "depth 1" with "depth 0" in its calls. An undefined colour leaves the
    // member out on every level.
    static QJsonObject frame(int depth, const QJsonValue &colour)
    {
        QJsonArray calls;
        if (depth > 0)
            calls.append(frame(depth - 1, colour));
        QJsonObject result { { "name", QStringLiteral("depth %1").arg(depth) },
            { "calls", calls } };
        if (!colour.isUndefined())
            result.insert("colour", colour);
        // The parent has no parent of its own, and depth 0 gets none, so both states of the
        // optional member are in one result.
        if (depth > 0)
            result.insert("parent", QJsonObject { { "name", "up" }, { "calls", QJsonArray() } });
        return result;
    }

    QByteArray answer(const QJsonValue &id, const QString &method, const QJsonValue &params)
    {
        // Empty when the params came by name; those methods read params as an object instead.
        const QJsonArray list = params.toArray();
        if (method == "echo.scalars") {
            QJsonObject result = params.toObject();
            // The note is sent as null when the caller gave none, so the client has to read null
            // as an optional without a value.
            if (!result.contains("note"))
                result.insert("note", QJsonValue::Null);
            return TestServer::answer(id, "result", result);
        }
        // Past the end of the array at() gives an undefined value, not null, and frame() then
        // leaves the colour out.
        if (method == "tree")
            return TestServer::answer(id, "result", frame(list.at(0).toInt(), list.at(1)));
        if (method == "add") {
            const int sum = list.at(0).toInt() + list.at(1).toInt();
            // 40 + 2 is answered with 42, while 100 + 1 = 101 gives the error that the tests look
            // up as Shapes::Errors::OutOfRange.
            if (sum > 100)
                return TestServer::answer(
                    id, "error", QJsonObject { { "code", -32001 }, { "message", "Out of range" } });
            return TestServer::answer(id, "result", sum);
        }
        if (method == "colours")
            return TestServer::answer(id, "result", QJsonArray { "red", "dark-blue" });
        if (method == "anything")
            return TestServer::answer(id, "result", list.at(0));
        // An object or null by the first param, for a result that is optional as a whole.
        if (method == "maybe")
            return TestServer::answer(id, "result",
                list.at(0).toBool() ? QJsonValue(QJsonObject { { "id", 7 }, { "name", "seven" } })
                                    : QJsonValue());
        // The item's members come back beside tags and extra, so one flat object has to fill all
        // the members of the merged type.
        if (method == "merge") {
            QJsonObject result = params.toObject().value("item").toObject();
            result.insert("tags", QJsonArray { "a", "b" });
            result.insert("extra", QJsonObject { { "k", 1 } });
            return TestServer::answer(id, "result", result);
        }
        if (method == "$/named-as\\types")
            return TestServer::answer(id, "result", "green");
        if (method == "count")
            return TestServer::answer(id, "result", QJsonObject { { "count", 9 } });
        if (method == "delete")
            return TestServer::answer(id, "result", list.at(0) == QJsonValue("Ann"));
        return TestServer::answer(
            id, "error", QJsonObject { { "code", -32601 }, { "message", "Method not found" } });
    }

    // An empty object before the first request, so that a comparison fails instead of reading from
    // an empty list.
    QJsonObject last() const { return received.isEmpty() ? QJsonObject() : received.constLast(); }

    // The order of these members matters: shapes is made from client, which must exist by then,
    // and client is destroyed before the server it is connected to.
    TestServer server;
    JsonRpc::Client client;
    Shapes::Client shapes { client.remoteObject("shapes") };
    QList<QJsonObject> received;
    // Results by method, sent as they are in place of what answer() would give.
    QHash<QString, QJsonValue> wrong;
    QString echoedAsWritten; // a method answered with its params' text as it came
    // True once the server listens and the client is connected to it.
    bool ready = false;
};
} // namespace

// Clients generated from an OpenRPC document, compiled here and run against a server.
class tst_OpenRpc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WarningGuard::install(); }
    // Qt Test runs this after each test function and each data row, so an unexpected warning fails
    // the one that caused it.
    void cleanup() { VERIFY_NO_UNEXPECTED_WARNINGS(); }

    void paramsByName();
    void paramsByPosition();
    void recursiveResults();
    void shapesWithoutFaithfulTypes();
    void integersPastDoubles_data();
    void integersPastDoubles();
    void repliesEndForEveryReason();
    void resultsOfOtherShapes_data();
    void resultsOfOtherShapes();
    void notifications();
    void structsConvert();
    void qmlReadsStructs();
    void qmlType();
    void hostileNamesAndTexts();
};

void tst_OpenRpc::paramsByName()
{
    ShapesServer f;
    QVERIFY(f.ready);
    const auto scalars = f.shapes.echo_scalarsAndWait(3, 0.5, "three", true);
    QVERIFY2(!scalars.isError(), qPrintable(scalars.error().text()));
    // The whole object is compared, so this also shows that the note left out of the call is not
    // sent, not even as null.
    QCOMPARE(f.last().value("params").toObject(),
        (QJsonObject { { "count", 3 }, { "ratio", 0.5 }, { "label", "three" }, { "flag", true } }));
    QCOMPARE(scalars.value().count, 3);
    QCOMPARE(scalars.value().ratio, 0.5);
    QCOMPARE(scalars.value().label, "three");
    QCOMPARE(scalars.value().flag, true);
    // The server answered with "note": null, which is read as no value and not as an error.
    QVERIFY(!scalars.value().note);

    const auto noted = f.shapes.echo_scalarsAndWait(-1, 2, QString(), false, QString("a note"));
    QCOMPARE(f.last().value("params").toObject().value("note"), QJsonValue("a note"));
    QCOMPARE(noted.value().note.value_or(QString()), "a note");

    // An object as a param, its optional members left out.
    const auto merged = f.shapes.mergeAndWait(Shapes::Item { 4, std::nullopt });
    QCOMPARE(f.last().value("params").toObject(),
        (QJsonObject { { "item", QJsonObject { { "id", 4 } } } }));
    QCOMPARE(merged.value().id, 4);
    // The request had no tags: these are the server's own, read into a list of strings.
    QCOMPARE(merged.value().tags, (QList<QString> { "a", "b" }));
}

void tst_OpenRpc::paramsByPosition()
{
    ShapesServer f;
    QVERIFY(f.ready);
    // Optional params at the end that have no value are left out; either structure goes by
    // position.
    QCOMPARE(f.shapes.treeAndWait(0).value().name, "depth 0");
    // The colour is left out altogether; a null in its place would make this [0, null].
    QCOMPARE(f.last().value("params").toArray(), QJsonArray { 0 });
    QVERIFY(!f.shapes.treeAndWait(0).value().colour);
    QCOMPARE(
        f.shapes.treeAndWait(1, Shapes::Colour::DarkBlue).value().colour, Shapes::Colour::DarkBlue);
    // Enumerators travel as the document's strings, not as their numbers, and the result above was
    // read back from the same string.
    QCOMPARE(f.last().value("params").toArray(), (QJsonArray { 1, "dark-blue" }));
    QCOMPARE(f.shapes.addAndWait(2, 3).value(), 5);
    QCOMPARE(f.last().value("params").toArray(), (QJsonArray { 2, 3 }));
    // Names that are no C++ identifiers keep their own on the wire.
    QCOMPARE(f.shapes.delete_AndWait("Ann").value(), true);
    QCOMPARE(f.last().value("method").toString(), "delete");
    QCOMPARE(f.last().value("params").toArray(), QJsonArray { "Ann" });
    // Params named as types and as the functions' own names keep their names on the wire.
    QCOMPARE(f.shapes._named_as_typesAndWait(Shapes::Item { 1, std::nullopt }, 2, 3).value(),
        Shapes::Colour::Green);
    QCOMPARE(f.last().value("method").toString(), "$/named-as\\types");
    QCOMPARE(f.last().value("params").toObject(),
        (QJsonObject { { "Item", QJsonObject { { "id", 1 } } }, { "call", 2 }, { "a0", 3 } }));
    // 2^32, one more than 32 bits hold: the error constants have to be 64 bits wide.
    QCOMPARE(Shapes::Errors::FarOut, Q_INT64_C(4294967296));
    // A type may be named as its namespace.
    QCOMPARE(f.shapes.countAndWait().value().count, 9);
    QCOMPARE(f.shapes.coloursAndWait().value(),
        (QList<Shapes::Colour> { Shapes::Colour::Red, Shapes::Colour::DarkBlue }));
    // toArray() is empty for absent params too, so this holds whether the client sends [] or
    // leaves the params out.
    QCOMPARE(f.last().value("params").toArray(), QJsonArray());
}

void tst_OpenRpc::recursiveResults()
{
    ShapesServer f;
    QVERIFY(f.ready);
    const Shapes::Frame top = f.shapes.treeAndWait(3, Shapes::Colour::Green).value();
    QCOMPARE(top.name, "depth 3");
    // Points into top, which must outlive the walk. Each step goes to the one call inside, from
    // depth 3 to depth 0.
    const Shapes::Frame *frame = &top;
    for (int depth = 3; depth > 0; --depth) {
        QCOMPARE(frame->calls.size(), 1);
        QVERIFY(frame->parent);
        QCOMPARE(frame->parent->name, "up");
        QVERIFY(!frame->parent->parent);
        frame = &frame->calls.first();
    }
    QCOMPARE(frame->name, "depth 0");
    QVERIFY(frame->calls.isEmpty());
    QVERIFY(!frame->parent);
    // Copies are deep.
    Shapes::Frame copy = top;
    copy.parent->name = "changed";
    // Had the copy shared its parent with top, the new name would show here.
    QCOMPARE(top.parent->name, "up");
}

void tst_OpenRpc::shapesWithoutFaithfulTypes()
{
    ShapesServer f;
    QVERIFY(f.ready);
    // A result without a type of its own comes as a QVariant, whatever JSON value it was.
    QCOMPARE(f.shapes.anythingAndWait(QVariant(QStringLiteral("text"))).value(), QVariant("text"));
    QCOMPARE(f.shapes.anythingAndWait(QVariant(5)).value().toInt(), 5);
    // The optional is the result itself: null from the server gives an outcome whose value() is
    // empty. The item below is read through two levels, the outcome's value and then the optional
    // in it.
    QVERIFY(!f.shapes.maybeAndWait(false).value());
    const auto item = f.shapes.maybeAndWait(true);
    QVERIFY(!item.isError());
    QCOMPARE(item.value()->id, 7);
    QCOMPARE(item.value()->name.value_or(QString()), "seven");
    const auto merged = f.shapes.mergeAndWait(Shapes::Item { 1, QString("one") });
    // A member of no fixed shape stays a QVariant, here a map with {"k": 1}, while the members
    // beside it are typed.
    QCOMPARE(merged.value().extra.toMap().value("k").toInt(), 1);
    QCOMPARE(merged.value().name.value_or(QString()), "one");
}

void tst_OpenRpc::integersPastDoubles_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<TestServer::Kind>("kind");
    QTest::addColumn<QString>("label"); // a large answer is parsed on a thread of its own

    // 9007199254740993, the least positive integer that a double cannot hold.
    constexpr qint64 past = (qint64(1) << 53) + 1;
    // 204800 characters, to make the answer a large one in the sense of the label column.
    const QString large(200 * 1024, QLatin1Char('x'));
    QTest::newRow("2^53 + 1") << past << TestServer::Tcp << "x";
    // The accent, the quotes and the line break put non-ASCII and escaped text in the same message
    // as the wide integer, and both have to come back unchanged.
    QTest::newRow("-(2^53 + 1), escaped text") << -past << TestServer::Tcp << "th\u00e9 \"q\"\n";
    QTest::newRow("largest, HTTP") << std::numeric_limits<qint64>::max() << TestServer::Http << "x";
    QTest::newRow("least, large") << std::numeric_limits<qint64>::min() << TestServer::Tcp << large;
    QTest::newRow("2^53 + 1, HTTP, large") << past << TestServer::Http << large;
}

void tst_OpenRpc::integersPastDoubles()
{
    QFETCH(qint64, count);
    QFETCH(TestServer::Kind, kind);
    QFETCH(QString, label);
    ShapesServer f(kind);
    QVERIFY(f.ready);
    // Set before the call, so that the digits the client wrote are the digits it gets back. A note
    // is passed as well, since an echoed result does not get the null that answer() adds.
    f.echoedAsWritten = "echo.scalars";
    const auto scalars = f.shapes.echo_scalarsAndWait(count, 0.5, label, true, QString("n"));
    QVERIFY2(!scalars.isError(), qPrintable(scalars.error().text()));
    // Looks at the bytes the server got, not at the parsed request, whose numbers may have been
    // rounded. The comma ends the number, so a longer one that starts with the same digits would
    // not match.
    QVERIFY(f.server.received.last().contains("\"count\":" + QByteArray::number(count) + ','));
    QCOMPARE(scalars.value().count, count);
    QCOMPARE(scalars.value().label, label);
}

void tst_OpenRpc::repliesEndForEveryReason()
{
    ShapesServer f;
    QVERIFY(f.ready);
    // The caller owns the reply that add() returns, hence the unique_ptr here and for the
    // cancelled one below.
    std::unique_ptr<JsonRpc::TypedReply<qint64>> reply(f.shapes.add(40, 2));
    // Made before the event loop runs again, so the signal cannot come before the spy is there to
    // count it.
    QSignalSpy finished(reply.get(), &JsonRpc::Reply::finished);
    QVERIFY(!reply->isFinished());
    QVERIFY(finished.wait(5000));
    QCOMPARE(reply->value(), 42);
    QCOMPARE(reply->error().reason(), Error::NoError);

    const auto refused = f.shapes.addAndWait(100, 1);
    QCOMPARE(refused.error().reason(), Error::ServerError);
    QCOMPARE(refused.error().code(), Shapes::Errors::OutOfRange);
    // An outcome with an error still has a value, the default one of its type.
    QCOMPARE(refused.value(), 0);

    // No endpoint has this name, so the call ends with an error of its own instead of waiting for
    // a connection.
    Shapes::Client absent(f.client.remoteObject("absent"));
    QCOMPARE(absent.addAndWait(1, 2).error().reason(), Error::NotConnected);

    // From here on the server takes requests and says nothing. The timeout and the cancelled call
    // both need that silence, so they come after the calls that are answered.
    f.server.respond = [](const QByteArray &) { return QByteArrayList(); };
    f.shapes.setTimeout(50);
    QCOMPARE(f.shapes.addAndWait(1, 2).error().reason(), Error::Timeout);

    std::unique_ptr<JsonRpc::TypedReply<qint64>> cancelled(f.shapes.add(1, 2));
    cancelled->cancel();
    // Read with no event loop run in between: cancel() has to end the reply at once.
    QCOMPARE(cancelled->error().reason(), Error::Cancelled);
}

void tst_OpenRpc::resultsOfOtherShapes_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonValue>("result");
    // The whole message expected: the path to the value that does not fit, from "result" down,
    // then what was expected and what came.
    QTest::addColumn<QString>("why");

    QTest::newRow("string for integer")
        << "add" << QJsonValue("3") << "result: an integer was expected, not a string";
    QTest::newRow("fraction for integer")
        << "add" << QJsonValue(1.5) << "result: 1.5 is no integer of 64 bits";
    QTest::newRow("null for integer")
        << "add" << QJsonValue() << "result: an integer was expected, not null";
    // The note is a number where text belongs, yet the message names the label alone: one fault is
    // told, not a list of them.
    QTest::newRow("missing member") << "echo.scalars"
                                    << QJsonValue(QJsonObject { { "count", 1 }, { "ratio", 1 },
                                           { "flag", true }, { "note", 1 } })
                                    << "result.label: missing";
    QTest::newRow("member of another type")
        << "echo.scalars"
        << QJsonValue(QJsonObject { { "count", 1 }, { "ratio", "1" }, { "label", "" },
               { "flag", true }, { "note", QJsonValue() } })
        << "result.ratio: a number was expected, not a string";
    // The outer frame is fine and the fault lies one level down, so the path has to gain the
    // member, the index from zero and the member within.
    QTest::newRow("deep in a list")
        << "tree"
        << QJsonValue(QJsonObject { { "name", "top" },
               { "calls",
                   QJsonArray { QJsonObject { { "name", 5 }, { "calls", QJsonArray() } } } } })
        << "result.calls[0].name: a string was expected, not a number";
    QTest::newRow("no object") << "tree" << QJsonValue(QJsonArray())
                               << "result: an object was expected, not an array";
    // The first entry is a good one, so the index in the message must be 1. The message lists the
    // enumerators by their strings in the document.
    QTest::newRow("unknown enumerator")
        << "colours" << QJsonValue(QJsonArray { "red", "purple" })
        << "result[1]: \"purple\" is none of \"red\", \"green\", \"dark-blue\"";
    QTest::newRow("enumerator no string") << "colours" << QJsonValue(QJsonArray { 1 })
                                          << "result[0]: a string was expected, not a number";
    QTest::newRow("optional of another type")
        << "maybe" << QJsonValue(QJsonObject { { "id", 1 }, { "name", true } })
        << "result.name: a string was expected, not a boolean";
}

void tst_OpenRpc::resultsOfOtherShapes()
{
    QFETCH(QString, method);
    QFETCH(QJsonValue, result);
    QFETCH(QString, why);
    ShapesServer f;
    QVERIFY(f.ready);
    // Must be there before the call goes out, as the server looks it up when it answers.
    f.wrong.insert(method, result);
    JsonRpc::Error error;
    if (method == "add") {
        const auto outcome = f.shapes.addAndWait(1, 2);
        QCOMPARE(outcome.value(), 0);
        error = outcome.error();
    } else if (method == "echo.scalars") {
        const auto outcome = f.shapes.echo_scalarsAndWait(1, 1, "", true);
        // In the row with the missing label the count was 1 and fitted, but still reads as 0: a
        // result that fits in part is not handed out in part.
        QCOMPARE(outcome.value().count, 0);
        error = outcome.error();
    } else if (method == "tree") {
        // The reply itself is kept here, not just the outcome of an AndWait call, because its
        // result() is looked at below.
        std::unique_ptr<JsonRpc::TypedReply<Shapes::Frame>> reply(f.shapes.tree(1));
        QSignalSpy finished(reply.get(), &JsonRpc::Reply::finished);
        QVERIFY(finished.wait(5000));
        // The name "top" was good in the row with the fault deep in a list, and is dropped with
        // the rest.
        QVERIFY(reply->value().name.isEmpty());
        // What the server said stays readable.
        QCOMPARE(QJsonValue::fromVariant(reply->result()), result);
        error = reply->error();
    } else if (method == "colours") {
        error = f.shapes.coloursAndWait().error();
    } else {
        error = f.shapes.maybeAndWait(true).error();
    }
    // Shared by all the rows: the server did answer with a result, so the reason is BadResult and
    // not ServerError.
    QCOMPARE(error.reason(), Error::BadResult);
    QCOMPARE(error.message(), why);
}

void tst_OpenRpc::notifications()
{
    ShapesServer f;
    QVERIFY(f.ready);
    QVERIFY(f.shapes.notifyLog_message("hello"));
    // A notification has no reply to wait for, so the server's list is polled until the message is
    // there.
    QTRY_COMPARE(f.received.size(), 1);
    QCOMPARE(f.last().value("method").toString(), "log/message");
    QCOMPARE(f.last().value("params").toArray(), QJsonArray { "hello" });
    // The missing id is what makes it a notification in JSON-RPC, and what keeps this server from
    // answering.
    QVERIFY(!f.last().contains("id"));
    // Integers go out exactly, as a call's do.
    QVERIFY(f.client.remoteObject("shapes")->notify(
        "tick", QVariantList { (qlonglong(1) << 53) + 1, QStringLiteral("th\u00e9") }));
    QTRY_COMPARE(f.received.size(), 2);
    QCOMPARE(f.server.received.last(),
        QByteArray(R"({"jsonrpc":"2.0","method":"tick","params":[9007199254740993,"th)"
                   "\u00e9"
                   R"("]})"));
    Shapes::Client absent(f.client.remoteObject("absent"));
    // With no connection there is nothing to send on, and the return value is the one sign of it.
    QVERIFY(!absent.notifyLog_message("nobody"));
}

void tst_OpenRpc::structsConvert()
{
    Shapes::Frame frame;
    frame.name = "a";
    frame.colour = Shapes::Colour::Red;
    Shapes::Frame call;
    call.name = "b";
    frame.calls.append(call);
    const QJsonValue json = JsonRpc::toJson(frame);
    // The frame has no parent and the call in it no colour either: optional members without a
    // value are left out of the JSON, while an empty list of calls is written.
    QCOMPARE(json.toObject(),
        (QJsonObject { { "name", "a" }, { "colour", "red" },
            { "calls",
                QJsonArray { QJsonObject { { "name", "b" }, { "calls", QJsonArray() } } } } }));
    const std::optional<Shapes::Frame> back = JsonRpc::fromJson<Shapes::Frame>(json);
    QVERIFY(back);
    QCOMPARE(back->calls.first().name, "b");
    QString why;
    QVERIFY(!JsonRpc::fromVariant<Shapes::Frame>(QVariantMap { { "name", "x" } }, &why));
    // A failed conversion gives an empty optional and puts the reason in why. The path starts with
    // "value" here, where that of a call's result starts with "result".
    QCOMPARE(why, "value.calls: missing");
}

void tst_OpenRpc::qmlReadsStructs()
{
    QQmlEngine engine;
    Shapes::Frame frame;
    frame.name = "top";
    frame.colour = Shapes::Colour::DarkBlue;
    Shapes::Frame call;
    call.name = "child";
    // The member has an underscore because class is a C++ keyword; in JSON and in QML it is plain
    // class, as the last of the names read below.
    call.class_ = "k";
    frame.calls.append(call);
    // From here on the script sees a converted value, with the document's names for members and
    // the enumerators as their strings.
    engine.globalObject().setProperty("frame", engine.toScriptValue(frame));
    QCOMPARE(engine.evaluate("frame.name").toString(), "top");
    QCOMPARE(engine.evaluate("frame.colour").toString(), "dark-blue");
    QCOMPARE(engine.evaluate("frame.calls[0].name").toString(), "child");
    QCOMPARE(engine.evaluate("frame.calls[0].class").toString(), "k");
    // An optional without a value is not there.
    QVERIFY(engine.evaluate("frame.parent").isUndefined());
}

// A client of a document whose names clash with C++, Qt and the C library, and whose texts are
// beyond ASCII: it compiles without a warning, and what goes on the wire is the document's text.
void tst_OpenRpc::hostileNamesAndTexts()
{
    TestServer server(TestServer::Tcp);
    QList<QJsonObject> received;
    // Picks the answer by the method's name on the wire, so a call sent under its C++ name would
    // get the wrong answer. Each request is recorded first for the checks of the params.
    server.respond = [&received](const QByteArray &text) -> QByteArrayList {
        const QJsonObject request = QJsonDocument::fromJson(text).object();
        received.append(request);
        const QJsonValue id = request.value("id");
        if (request.value("method") == QStringLiteral("caf\u00e9"))
            return { TestServer::answer(id, "result",
                QJsonObject { { QStringLiteral("sorte"), QStringLiteral("th\u00e9") },
                    { QStringLiteral("gr\u00f6\u00dfe"), QStringLiteral("grande") } }) };
        // The result is the method's own name, which tells the two answers apart in the QML part
        // below.
        if (request.value("method") == QStringLiteral("destroy")
            || request.value("method") == QStringLiteral("toString"))
            return { TestServer::answer(id, "result", request.value("method")) };
        // Gives back the second param, so the result is right just when the first one kept its
        // place.
        if (request.value("method") == QStringLiteral("order"))
            return { TestServer::answer(id, "result", request.value("params").toArray().at(1)) };
        // Null where the schema wants an object, for the check that a boxed struct does not take
        // null as empty.
        if (request.value("method") == QStringLiteral("ringC"))
            return { TestServer::answer(id, "result", QJsonObject { { "b", QJsonValue::Null } }) };
        if (request.value("method") == QStringLiteral("getItem"))
            return { TestServer::answer(id, "result", request.value("params").toArray().at(0)) };
        // The call of qDebug_() ends here: the other methods this test calls have a branch above.
        return { TestServer::answer(id, "result", QJsonObject { { "EOF", "end" } }) };
    };
    QVERIFY(server.listen());
    JsonRpc::Client client;
    QVERIFY(client.addEndpoint("hostile=" + server.url()));
    client.start();
    QVERIFY(client.waitForConnected("hostile", 5000));
    const Hostile::Client hostile(client.remoteObject("hostile"));

    const auto tea = hostile.caf_AndWait(QStringLiteral("gro\u00df"));
    QVERIFY2(!tea.isError(), qPrintable(tea.error().text()));
    QCOMPARE(received.last().value("method").toString(), QStringLiteral("caf\u00e9"));
    QCOMPARE(received.last().value("params").toObject(),
        (QJsonObject { { QStringLiteral("gr\u00f6\u00dfe"), QStringLiteral("gro\u00df") } }));
    QCOMPARE(tea.value().sorte, Hostile::TeaSorte::Th);
    QCOMPARE(tea.value().gr_e, QStringLiteral("grande"));
    // A value with no letter to make a name from is called Unnamed, and still converts to its own
    // text.
    QCOMPARE(
        JsonRpc::toVariant(Hostile::TeaSorte::Unnamed).toString(), QStringLiteral("\U0001F375"));

    QCOMPARE(hostile.getItemAndWait(7).value(), 7);
    // The params in the document's order, an optional one before a required one among them.
    QCOMPARE(hostile.orderAndWait(std::nullopt, 2).value(), 2);
    // By position a gap cannot be left out, or the 2 would move to the first place: the missing
    // param is sent as null. This differs from optional params at the end, which are dropped.
    QCOMPARE(received.last().value("params").toArray(), (QJsonArray { QJsonValue::Null, 2 }));
    QCOMPARE(hostile.orderAndWait(QStringLiteral("one"), 3).value(), 3);
    QCOMPARE(received.last().value("params").toArray(), (QJsonArray { "one", 3 }));
    // A struct held in a box, for it holds itself, is still no null where the schema has none.
    const auto ring = hostile.ringCAndWait();
    QCOMPARE(ring.error().reason(), Error::BadResult);
    QVERIFY2(ring.error().message().contains("b: an object was expected, not null"),
        qPrintable(ring.error().message()));
    // Both qDebug and EOF are macros, of Qt and of the C library, so the bare names would be
    // replaced before the compiler saw them.
    QCOMPARE(hostile.qDebug_AndWait("a", "b").value().EOF_.value_or(QString()), "end");
    // Methods named as what QML objects have of their own are called by their mapped names.
    QQmlEngine engine;
    engine.addImportPath(JSONRPC_QML_DIR);
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick 2.15
import Hostile 1.0
Hostile {
    property var answers: []
    function run() {
        destroy2(function (result, error) { answers.push(result) })
        toString2(1.5, function (result, error) { answers.push(result) })
    }
})",
        QUrl("qrc:/hostile.qml"));
    // Declared after the engine and the component, so the object is destroyed before them.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    // Passed as a QObject pointer, from which the property system casts to the type of the
    // property.
    object->setProperty("client", QVariant::fromValue<QObject *>(&client));
    object->setProperty("name", "hostile");
    // Connecting takes turns of the event loop, and run() makes its calls at once, so it has to
    // wait for this.
    QTRY_VERIFY(object->property("connected").toBool());
    QVERIFY(QMetaObject::invokeMethod(object.get(), "run"));
    QTRY_COMPARE(object->property("answers").toList().size(), 2);
    // The callbacks push as they are called, so this also needs the answers to come in the order
    // of the calls.
    QCOMPARE(object->property("answers").toList(), (QVariantList { "destroy", "toString" }));

    // The least qint64 and 2^62, both far outside an int: the error constants must take the
    // document's values whole.
    QCOMPARE(Hostile::Errors::Least, std::numeric_limits<qint64>::min());
    QCOMPARE(Hostile::Errors::Large, Q_INT64_C(4611686018427387904));
}

void tst_OpenRpc::qmlType()
{
    ShapesServer f;
    QVERIFY(f.ready);
    // No colour of the document, so the one call of colours in run() has to end as BadResult.
    f.wrong.insert("colours", QJsonArray { "purple" });
    QQmlEngine engine;
    engine.addImportPath(JSONRPC_QML_DIR);
    // Qt 6 gives QML the enums by name; on Qt 5, and to any version, they are numbers too.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QByteArray darkBlue = "Shapes.Colour.DarkBlue";
#else
    const QByteArray darkBlue = QByteArray::number(int(Shapes::Colour::DarkBlue));
#endif
    // The enumerators are known to the meta-object system by their C++ names, not by the strings
    // that go on the wire.
    QCOMPARE(QMetaEnum::fromType<Shapes::Colour>().valueToKey(int(Shapes::Colour::DarkBlue)),
        "DarkBlue");
    QQmlComponent component(&engine);
    // Each keep(key) makes a callback that files its result and error under the key and adds one
    // to count. Some calls are wrong on purpose; they must come back through the callback with an
    // error, like the others, for count to reach its end.
    component.setData(R"(
import QtQuick 2.15
import JsonRpc 1.0
import Shapes 1.0
QtObject {
    id: root
    readonly property int darkBlue: )"
            + darkBlue + R"(
    property string url
    property var results: ({})
    property int count: 0
    function keep(key) {
        return function (result, error) {
            results[key] = { result: result, error: error }
            count = count + 1
        }
    }
    property JsonRpcClient client: JsonRpcClient { endpoints: ["shapes=" + root.url] }
    property Shapes shapes: Shapes { client: root.client; name: "shapes" }
    function run() {
        shapes.add(2, 3, keep("add"))
        shapes.tree(1, keep("tree"))
        shapes.tree(1, "green", keep("treeGreen"))
        shapes.tree(1, darkBlue, keep("treeDarkBlue"))
        shapes.tree(1, 7, keep("treeNoColour"))
        shapes.echo_scalars(1, 0.25, "x", false, null, keep("scalars"))
        shapes.echo_scalars("one", 0.25, "x", false, keep("badParam"))
        shapes.add(2, keep("missingParam"))
        shapes.colours(keep("misfit"))
        shapes.add(100, 1, keep("serverError"))
        shapes.add(1, 2, 3, keep("tooMany"))
        shapes.echo_scalars(1, NaN, "x", false, keep("notANumber"))
        // Without a callback, a Promise: of the result, or of why there is none.
        shapes.add(4, 5).then(function (result) { keep("promised")(result, null) })
        shapes.add(1, 2, 3).then(null, function (error) { keep("promisedTooMany")(null, error) })
        return shapes.notifyLog_message("from QML")
    }
})",
        QUrl("qrc:/openrpc.qml"));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    // The url is set as an initial property because the client's endpoints are bound to it: the
    // binding then has the server's address from the start.
    std::unique_ptr<QObject> root(
        component.createWithInitialProperties({ { "url", f.server.url() } }));
    QVERIFY2(root, qPrintable(component.errorString()));
    QObject *shapes = root->property("shapes").value<QObject *>();
    QTRY_VERIFY(shapes->property("connected").toBool());
    QVariant sent;
    // A QML function without a declared return type gives its value as a QVariant, so the return
    // argument has to be one. It is the value of the notification, sent last.
    QVERIFY(QMetaObject::invokeMethod(root.get(), "run", Q_RETURN_ARG(QVariant, sent)));
    QCOMPARE(sent.toBool(), true);
    QCOMPARE(root->property("darkBlue").toInt(), int(Shapes::Colour::DarkBlue));
    // Fourteen keys are used in run(), each settled once: twelve by callbacks and two by promises.
    QTRY_COMPARE(root->property("count").toInt(), 14);
    const QVariantMap results = root->property("results").toMap();
    // Both look up a key in results; reason() takes the name of the error's reason, which QML sees
    // as text and not as a number.
    const auto result = [&](const char *key) { return results.value(key).toMap().value("result"); };
    const auto reason = [&](const char *key) {
        return results.value(key).toMap().value("error").toMap().value("reason").toString();
    };
    QCOMPARE(result("add").toInt(), 5);
    QCOMPARE(result("tree").toMap().value("calls").toList().first().toMap().value("name"),
        QVariant("depth 0"));
    QCOMPARE(result("treeGreen").toMap().value("colour"), QVariant("green"));
    QCOMPARE(result("treeDarkBlue").toMap().value("colour"), QVariant("dark-blue"));
    // The number of DarkBlue is taken as a colour, but 7 is none of the enumerators. The message
    // starts with the param's name in the document, which is class.
    QCOMPARE(results.value("treeNoColour").toMap().value("error").toMap().value("message"),
        QVariant("class: a string was expected, not a number"));
    QCOMPARE(result("scalars").toMap().value("ratio").toDouble(), 0.25);
    QCOMPARE(reason("badParam"), "InvalidParams");
    QCOMPARE(results.value("badParam").toMap().value("error").toMap().value("message"),
        QVariant("count: an integer was expected, not a string"));
    // The callback is told apart from the params: add(2, callback) has one param too few, not a
    // function as its second.
    QCOMPARE(reason("missingParam"), "InvalidParams");
    QCOMPARE(reason("misfit"), "BadResult");
    QCOMPARE(reason("serverError"), "ServerError");
    // Too many arguments, or a number JSON has none for, and nothing is sent.
    QCOMPARE(reason("tooMany"), "InvalidParams");
    QCOMPARE(results.value("tooMany").toMap().value("error").toMap().value("message"),
        QVariant("too many arguments: the method takes 2 params, then the callback"));
    QCOMPARE(reason("notANumber"), "InvalidParams");
    // 4 + 5, by way of the promise. The rejected one below gets the same error that a callback
    // would.
    QCOMPARE(result("promised").toInt(), 9);
    QCOMPARE(reason("promisedTooMany"), "InvalidParams");
    // The three are add(2, 3), add(100, 1) and add(4, 5). The call with a param missing and the
    // two with one too many were refused before anything went out. All replies are in by now, so
    // the count needs no waiting.
    QCOMPARE(std::count_if(f.received.cbegin(), f.received.cend(),
                 [](const QJsonObject &each) { return each.value("method") == QJsonValue("add"); }),
        3);
    QVERIFY(results.value("add").toMap().value("error").isNull());
    // Polled, since the notification adds nothing to count and may arrive after the last reply.
    QTRY_VERIFY(std::any_of(f.received.cbegin(), f.received.cend(),
        [](const QJsonObject &each) { return each.value("method") == QJsonValue("log/message"); }));
}

QTEST_MAIN(tst_OpenRpc)
#include "tst_openrpc.moc"
