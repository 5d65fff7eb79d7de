// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "testpeer.h"
#include "warningguard.h"

#include <hostcommands/hostcommands.h>
#include <parsedtext_p.h>
#include <uidallocator_p.h>

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

// Checks the host-side pieces the plugin builds on: requests and replies, uids, notifications,
// lent parsed text, and the connection that carries messages between threads and to a peer. Each
// test makes its own objects and shares no members with the others, so none relies on another
// having run. Incoming traffic is followed from deliver(), post() or setState() through signals
// into a Receiver or a spy, and outgoing traffic from request() into the list a TestPeer keeps.
class tst_Host : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WarningGuard::install(); }
    // QTest calls this after every test function and after each data row, so an unexpected warning
    // is reported against the row that caused it.
    void cleanup() { VERIFY_NO_UNEXPECTED_WARNINGS(); }

    void requestKeepsItsArguments();
    void uidsAreDistinctAndNeverZero();
    void uidAllocatorSkipsZeroWhenWrapping();
    void responseFinish_data();
    void responseFinish();
    void responseErrorEndsWithoutFinishing();
    void parsedTextIsLentToThatTextAlone();
    void notificationData_data();
    void notificationData();
    void metaTypesAreRegisteredByName();
    void messagesCrossThreadsQueued();
    void connectionHandsRequestsToItsPeer();
    void connectionPostsAfterReturnInOrder();
    void connectionStateChangesOnlyOnChange();
};

void tst_Host::requestKeepsItsArguments()
{
    // The id and the object id are different numbers, so swapping the two would show.
    Request request(7, 42, QVariant(0), QVariant(QByteArray("{}")), TestPeer::Tag);
    QCOMPARE(request.id(), 7);
    QCOMPARE(request.objectId(), 42);
    QCOMPARE(request.command(), QVariant(0));
    QCOMPARE(request.data().toByteArray(), QByteArray("{}"));
    QCOMPARE(request.tag(), TestPeer::Tag);
}

void tst_Host::uidsAreDistinctAndNeverZero()
{
    // Both requests get the same arguments, so the uid is all that tells them apart.
    Request a(0, 1, QVariant(0), QVariant(), 0);
    Request b(0, 1, QVariant(0), QVariant(), 0);
    QVERIFY(a.uid() != 0);
    QVERIFY(b.uid() != 0);
    QVERIFY(a.uid() != b.uid());
}

void tst_Host::uidAllocatorSkipsZeroWhenWrapping()
{
    // The start value counts as already used: the first next() gives the number after it,
    // 0xffffffff. One more would wrap to 0, which is passed over, so 1 follows.
    UidAllocator allocator(0xfffffffeu);
    QCOMPARE(allocator.next(), 0xffffffffu);
    QCOMPARE(allocator.next(), 1u);
    QCOMPARE(allocator.next(), 2u);
}

void tst_Host::responseFinish_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariantMap>("answer");
    QTest::addColumn<QVariant>("result");

    QTest::newRow("result") << QByteArray(R"({"id":1,"jsonrpc":"2.0","result":"clock"})")
                            << QVariantMap { { QStringLiteral("id"), 1.0 },
                                   { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
                                   { QStringLiteral("result"), QStringLiteral("clock") } }
                            << QVariant(QStringLiteral("clock"));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: it would round to
    // 9007199254740992. The result therefore has to arrive as a qlonglong, while the small id is
    // still compared as a double.
    QTest::newRow("an integer past 2^53")
        << QByteArray(R"({"id":1,"jsonrpc":"2.0","result":9007199254740993})")
        << QVariantMap { { QStringLiteral("id"), 1.0 },
               { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
               { QStringLiteral("result"), qlonglong(9007199254740993) } }
        << QVariant(qlonglong(9007199254740993));
    // An error sent by the far side is still an answer: the reply finishes, hasError() stays
    // false, and the error object is found in answer(). With no "result" member, result() is an
    // invalid QVariant.
    QTest::newRow("error answer") << QByteArray(R"({"error":{"code":-32601}})")
                                  << QVariantMap { { QStringLiteral("error"),
                                         QVariantMap { { QStringLiteral("code"), -32601.0 } } } }
                                  << QVariant();
    // Text that is not a JSON object, here an array, a cut-off object and nothing at all, still
    // finishes the reply without an error. Only the empty answer() shows that nothing usable came.
    QTest::newRow("array") << QByteArray("[1,2]") << QVariantMap() << QVariant();
    QTest::newRow("not json") << QByteArray("{\"a\":") << QVariantMap() << QVariant();
    QTest::newRow("empty") << QByteArray() << QVariantMap() << QVariant();
}

void tst_Host::responseFinish()
{
    QFETCH(QByteArray, text);
    QFETCH(QVariantMap, answer);
    QFETCH(QVariant, result);

    auto *request = new Request(0, 1, QVariant(0), QVariant(), 0);
    JsonRpcResponse reply(request, QStringLiteral("getObjectName"));
    // The reply's constructor needs the request first, so ownership is settled afterwards: as a
    // child, the request is deleted with the reply on the stack.
    request->setParent(&reply);
    QCOMPARE(reply.request(), request);
    QCOMPARE(reply.method(), QStringLiteral("getObjectName"));
    QVERIFY(!reply.isFinished());
    QVERIFY(reply.answer().isEmpty());

    QSignalSpy finished(&reply, &Response::finished);
    reply.finish(text);
    QCOMPARE(finished.count(), 1);
    QVERIFY(reply.isFinished());
    QVERIFY(!reply.hasError());
    QCOMPARE(reply.answer(), answer);
    QCOMPARE(reply.result(), result);
    // QVariant's == takes a double for equal to an integer it rounds to.
    QCOMPARE(reply.result().userType(), result.userType());
}

// A local error emits finished() too, but isFinished() stays false. A slot on that signal must
// therefore look at hasError() or isFinished() before it reads the answer.
void tst_Host::responseErrorEndsWithoutFinishing()
{
    JsonRpcResponse reply(nullptr, QStringLiteral("m"));
    QSignalSpy finished(&reply, &Response::finished);
    reply.setError(17);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!reply.isFinished());
    QVERIFY(reply.hasError());
    QCOMPARE(reply.error(), 17);
    QVERIFY(reply.answer().isEmpty());
}

void tst_Host::notificationData_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QVariantList>("list");
    // The payload is passed on as one unparsed QByteArray in a list.
    QTest::newRow("json text") << QByteArray(R"({"method":"tick"})")
                               << QVariantList { QByteArray(R"({"method":"tick"})") };
    // An empty payload gives an empty list, not a list holding one empty array.
    QTest::newRow("empty") << QByteArray() << QVariantList();
}

void tst_Host::notificationData()
{
    QFETCH(QByteArray, payload);
    QFETCH(QVariantList, list);
    const std::unique_ptr<Notification> notification
        = std::make_unique<Notification>(payload, TestPeer::Tag);
    QCOMPARE(notification->tag(), TestPeer::Tag);
    QCOMPARE(notification->data().toList(), list);
}

void tst_Host::metaTypesAreRegisteredByName()
{
    // Looks a type up by its text, as queued connections made with SIGNAL and SLOT must do to copy
    // their arguments. An unknown name gives 0, which matches no registered type.
    const auto byName = [](const char *name) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        return QMetaType::fromName(name).id();
#else
        return QMetaType::type(name);
#endif
    };
    QCOMPARE(byName("Tarvik::Command::Message"), qMetaTypeId<Tarvik::Command::Message>());
    QCOMPARE(byName("Tarvik::Connection::State"), qMetaTypeId<Tarvik::Connection::State>());
}

// A receiver connected by signature text, as the plugin connects.
class Receiver : public QObject
{
    Q_OBJECT
public:
    QList<quint32> objectIds;
    QList<int> states;
public slots:
    void message(const Tarvik::Command::Message &message) { objectIds.append(message.objectId); }
    void stateChanged(Tarvik::Connection::State state) { states.append(state); }
};

void tst_Host::messagesCrossThreadsQueued()
{
    HostConnection connection;
    Receiver receiver;
    QVERIFY(QObject::connect(&connection, SIGNAL(message(const Tarvik::Command::Message &)),
        &receiver, SLOT(message(const Tarvik::Command::Message &))));
    QVERIFY(QObject::connect(&connection, SIGNAL(stateChanged(Tarvik::Connection::State)),
        &receiver, SLOT(stateChanged(Tarvik::Connection::State))));
    // The connection and the receiver belong to the test's thread, but the signals are emitted on
    // the new one. An automatic connection compares the emitting thread with the receiver's, so
    // both calls are queued.
    QThread *sender = QThread::create([&connection] {
        connection.deliver(TestPeer::make(3, 99));
        connection.setState(Tarvik::Connection::LinkLost);
    });
    sender->start();
    // The thread must have ended before it is deleted, and the lambda uses the local connection by
    // reference.
    QVERIFY(sender->wait(10000));
    delete sender;
    QVERIFY(receiver.objectIds.isEmpty()); // queued to this thread, not run on the sender's
    // QTRY_COMPARE runs the event loop, which is what lets the queued slots run.
    QTRY_COMPARE(receiver.objectIds, QList<quint32> { 99 });
    // -100 is the numeric value of LinkLost.
    QTRY_COMPARE(receiver.states, QList<int> { -100 });
}

void tst_Host::connectionHandsRequestsToItsPeer()
{
    HostConnection unbound;
    Request request(3, 5, QVariant(0), QVariant(QByteArray("text")), TestPeer::Tag);
    // With no peer behind the connection, request() returns false.
    QVERIFY(!unbound.request(&request));

    TestPeer peer;
    QVERIFY(peer.connection.request(&request));
    QCOMPARE(peer.requests.size(), 1);
    const OutgoingRequest &sent = peer.requests.first();
    QCOMPARE(sent.uid, quint32(request.uid()));
    QCOMPARE(sent.id, 3);
    QCOMPARE(sent.objectId, 5u);
    QCOMPARE(sent.text, QByteArray("text"));
    QCOMPARE(sent.tag, TestPeer::Tag);

    peer.refuse = true;
    QVERIFY(!peer.connection.request(&request));
    QVERIFY(!peer.connection.request(nullptr));
}

void tst_Host::connectionPostsAfterReturnInOrder()
{
    HostConnection connection;
    Receiver receiver;
    QObject::connect(&connection, &HostConnection::message, &receiver, &Receiver::message);
    connection.post(TestPeer::make(1, 1));
    connection.post(TestPeer::make(1, 2));
    // post() has only queued the two messages; they arrive in order once the loop runs. deliver(),
    // further down, calls the slot before it returns.
    QVERIFY(receiver.objectIds.isEmpty());
    QTRY_COMPARE(receiver.objectIds, (QList<quint32> { 1, 2 }));
    connection.deliver(TestPeer::make(1, 3));
    QCOMPARE(receiver.objectIds.last(), 3u);
}

void tst_Host::connectionStateChangesOnlyOnChange()
{
    HostConnection connection;
    QSignalSpy spy(&connection, &HostConnection::stateChanged);
    connection.setState(Tarvik::Connection::Connected);
    connection.setState(Tarvik::Connection::Connected);
    connection.setState(Tarvik::Connection::LinkLost);
    // Two signals for three calls: the repeated Connected emits nothing.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(connection.state(), Tarvik::Connection::LinkLost);
}

// What a far side has parsed is taken for the very text it lent, while it lends it, and for no
// other text of the same bytes. The lent object differs from the text here to show which is used.
void tst_Host::parsedTextIsLentToThatTextAlone()
{
    const QByteArray text(R"({"id":1,"jsonrpc":"2.0","result":1})");
    const QJsonObject lentObject { { "id", 1 }, { "jsonrpc", "2.0" }, { "result", 2 } };
    auto *request = new Request(0, 1, QVariant(0), QVariant(), 0);
    JsonRpcResponse reply(request, QStringLiteral("m"));
    request->setParent(&reply);
    {
        const ParsedText lent(text, lentObject);
        QVERIFY(ParsedText::find(text));
        QCOMPARE(*ParsedText::find(text), lentObject);
        // This copy has equal bytes in a buffer of its own, so the lookup goes by the buffer and
        // not by the content.
        QVERIFY(!ParsedText::find(QByteArray(text.constData(), text.size())));
        {
            const QByteArray inner(R"({"id":2,"jsonrpc":"2.0","result":3})");
            const QJsonObject innerObject { { "id", 2 }, { "jsonrpc", "2.0" }, { "result", 3 } };
            const ParsedText nested(inner, innerObject);
            // Only the innermost loan is visible. When it ends the outer one counts again, which
            // is why finish() below yields the lent 2 and not the 1 in the text.
            QVERIFY(!ParsedText::find(text));
            QCOMPARE(*ParsedText::find(inner), innerObject);
        }
        reply.finish(text);
        QCOMPARE(reply.result().toInt(), 2);
    }
    QVERIFY(!ParsedText::find(text));
    // The request is a child of the first reply, which is declared earlier and so outlives this
    // one. With the loan over, finish() parses the text itself and gets 1.
    JsonRpcResponse again(new Request(0, 1, QVariant(0), QVariant(), 0, &reply), "m");
    again.finish(text);
    QCOMPARE(again.result().toInt(), 1);
}

// Gives the tests a QCoreApplication, whose event loop the queued deliveries need, without
// requiring a display.
QTEST_GUILESS_MAIN(tst_Host)
#include "tst_host.moc"
