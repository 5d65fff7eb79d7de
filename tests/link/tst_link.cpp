// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "pluginfixture.h"
#include "plugintestcase.h"
#include "replywatch.h"
#include "warningguard.h"

#include <QSignalSpy>
#include <QTest>

using Tarvik::Command::Message;

namespace {
// Calls the message slot directly, for its result.
bool dispatch(JsonRpcClientPlugin *plugin, const Message &message)
{
    // Starts as false, so a message the slot never took reads as refused and not as an undefined
    // value.
    bool handled = false;
    // The slot is found by its name and the argument type by its text, which is why the type is
    // spelt out in full. With no connection type given, a plugin living in the calling thread runs
    // the slot before invokeMethod() returns, so the result can be read at once.
    const bool invoked = QMetaObject::invokeMethod(
        plugin, "message", Q_RETURN_ARG(bool, handled), Q_ARG(Tarvik::Command::Message, message));
    Q_ASSERT(invoked);
    return handled;
}

// A connection that also has a slot the plugin's signals can reach.
class ListeningConnection : public HostConnection
{
    Q_OBJECT
public:
    int heard = 0;
public slots:
    void hear() { ++heard; }
};
} // namespace

// The tests play the remote side through TestPeer and check what the plugin sends, signals and
// keeps. Messages are built as make(type, object id, uid, payload, tag). Types are plain numbers
// here: 3 announces an object, 1 answers the request with that uid, 0 is a notification, 4 ends an
// object and 17 denies a request. An object has a name, and is listed, only after its
// getObjectName request has been answered. A warning is expected before the step that causes it.
class tst_Link : public PluginTestCase
{
    Q_OBJECT

private slots:
    // binding
    void bindingTheHeldObjectAgainChangesNothing();
    void unbindingCutsBothDirectionsAndKeepsState();
    void rebindingListensToTheNewObjectOnly();
    // Qt Test pairs this slot with allowedCommands() by the _data suffix and runs it first to fill
    // the table. It is not run as a test of its own, and a changed name on one side breaks the
    // pair.
    void allowedCommands_data();
    void allowedCommands();
    void bindingAnObjectWithoutTheSignals();
    void destroyedConnectionReadsAsNull();

    // dispatch
    void foreignTagIsRefused_data();
    void foreignTagIsRefused();
    void unhandledTypeWarns();
    void unknownObjectId_data();
    void unknownObjectId();
    void remoteObjectLifeCycle();
    void repeatedAnnouncementAsksAgain();
    void laterNameDoesNotRename();
    void emptyNameEndsTheRecord_data();
    void emptyNameEndsTheRecord();
    void accessDeniedForTheNameRequest();
    void accessDeniedReplyIsFailedAndReleased();
    void refusedNameRequestKeepsTheRecord();
    void accessDeniedWithoutNameRequestSaysNothing();
    void nameRequestStartedBySlotStaysOutstanding();
    void notificationFaults_data();
    void notificationFaults();
    void notificationReachesSubscribedProxiesOnly();
    void notificationFromUnnamedObjectIsDropped();
    void disconnectionFailsRepliesInUidOrder();
    void replyReleasedByItsOwnSlot_data();
    void replyReleasedByItsOwnSlot();
    void responseWithoutPendingReplyChangesNothing();

    // connection loss
    void otherStatesAreIgnored();
    void linkLostWithEmptyRegistry();
    void linkLostEndsEveryObject();
    void linkLostWithUnnamedObject();
    void objectsReturnAfterLinkLost();
    void objectAnnouncedDuringLinkLossStays();
    void objectEndedByAReplySlotIsNotNamed();

    // re-entrancy
    void reentrantSlots_data();
    void reentrantSlots();
};

// The fixture has already bound this connection, so the call repeats the binding. If it connected
// the signals a second time, one announcement would send two name requests and one
// allowed-commands change would be signalled twice. Both counts of 1 rule that out.
void tst_Link::bindingTheHeldObjectAgainChangesNothing()
{
    PluginFixture f;
    f.plugin->setConnection(&f.peer.connection);
    QSignalSpy allowed(f.plugin.get(), SIGNAL(allowedCommandsChanged()));
    f.peer.announce(1);
    QCOMPARE(f.peer.requests.size(), 1);
    f.peer.connection.setAllowedCommands("JsonRpc");
    QCOMPARE(allowed.count(), 1);
}

void tst_Link::unbindingCutsBothDirectionsAndKeepsState()
{
    // Declared before the fixture, so it is destroyed after it and outlives the plugin that was
    // bound to it. The fixture's peer does not exist yet at this point, which is why the peer is
    // set to null first and filled in later.
    ListeningConnection connection;
    connection.setPeer(nullptr);
    PluginFixture f;
    f.plugin->setConnection(&connection);
    TestPeer &peer = f.peer;
    connection.setPeer(&peer);
    // Object 1 is announced and then named by hand: the answer carries the uid of the name request
    // the plugin has just sent, and that uid is what ties the name to the object.
    connection.deliver(TestPeer::make(3, 1));
    connection.deliver(TestPeer::make(1, 1, peer.last().uid, R"({"result":"clock"})"));
    QCOMPARE(f.plugin->connectedObjects(), QStringList { "clock" });
    JsonRpcObject *proxy = f.proxy("clock");
    QPointer<JsonRpcResponse> pending = f.post("clock", "wait");
    QVERIFY(pending);
    QObject::connect(
        f.plugin.get(), SIGNAL(rpcObjectConnected(QString)), &connection, SLOT(hear()));

    f.plugin->setConnection(nullptr);
    QCOMPARE(f.plugin->connectionObject(), nullptr);
    // QObject::disconnect() returns false when there was no connection to cut. The test made this
    // connection itself, so false shows that unbinding removes what leads from the plugin to the
    // old object, not just the plugin's own listening.
    QVERIFY(!QObject::disconnect(
        f.plugin.get(), SIGNAL(rpcObjectConnected(QString)), &connection, SLOT(hear())));
    // Both messages would leave a trace if the plugin still listened: the announcement of object 2
    // would send a name request, and the lost link would end "clock" and delete its pending reply.
    const int sent = peer.requests.size();
    connection.deliver(TestPeer::make(3, 2));
    connection.setState(Tarvik::Connection::LinkLost);
    QCOMPARE(peer.requests.size(), sent);
    QCOMPARE(f.plugin->connectedObjects(), QStringList { "clock" });
    QVERIFY(proxy->isConnected());
    QVERIFY(pending);
    QVERIFY(!pending->isFinished());
    // The search covers all descendants of the plugin, so a count of 1 means that the proxy from
    // above is still the one proxy there.
    QCOMPARE(f.plugin->findChildren<JsonRpcObject *>().size(), 1);
}

// The request counts tell the two peers apart. The first stays at 1, the name request for "clock",
// although it announces object 2; the second gets its own name request for the same id. "clock"
// stays listed because changing the connection does not clear the registry.
void tst_Link::rebindingListensToTheNewObjectOnly()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    TestPeer second;
    f.plugin->setConnection(&second.connection);
    QCOMPARE(f.plugin->connectionObject(), &second.connection);
    f.peer.announce(2);
    QCOMPARE(f.peer.requests.size(), 1);
    second.announce(2);
    QCOMPARE(second.requests.size(), 1);
    QCOMPARE(second.json(0).value("method").toString(), QString("getObjectName"));
    QCOMPARE(f.plugin->connectedObjects(), QStringList { "clock" });
}

// The text must equal "JsonRpc" exactly: case, a trailing space or a surrounding list all make it
// fail. Matching texts are not compared with the one before, so the same text twice gives two
// signals.
void tst_Link::allowedCommands_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("emitted");
    QTest::newRow("JsonRpc") << QStringList { "JsonRpc" } << 1;
    QTest::newRow("twice") << QStringList { "JsonRpc", "JsonRpc" } << 2;
    QTest::newRow("other case") << QStringList { "jsonrpc", "JSONRPC" } << 0;
    QTest::newRow("trailing space") << QStringList { "JsonRpc " } << 0;
    QTest::newRow("in a list") << QStringList { "Shell,JsonRpc" } << 0;
    QTest::newRow("empty") << QStringList { "" } << 0;
}

void tst_Link::allowedCommands()
{
    QFETCH(QStringList, texts);
    QFETCH(int, emitted);
    PluginFixture f;
    QSignalSpy spy(f.plugin.get(), SIGNAL(allowedCommandsChanged()));
    for (const QString &text : texts)
        f.peer.connection.setAllowedCommands(text);
    QCOMPARE(spy.count(), emitted);
}

void tst_Link::bindingAnObjectWithoutTheSignals()
{
    JsonRpcClientPlugin plugin;
    QObject plain;
    // Connections made with SIGNAL() and SLOT() are checked at run time, so a missing signal gives
    // a warning and not a build error. The expected texts repeat Qt's wording with the normalised
    // signatures, so a changed signature in the plugin must be changed here too.
    WarningGuard::expect(
        "QObject::connect: No such signal QObject::message(const Tarvik::Command::Message &)");
    WarningGuard::expect(
        "QObject::connect: No such signal QObject::allowedCommandsChanged(QString)");
    WarningGuard::expect(
        "QObject::connect: No such signal QObject::stateChanged(Tarvik::Connection::State)");
    plugin.setConnection(&plain);
    // The three failed connections do not reject the object: the plugin still holds it.
    QCOMPARE(plugin.connectionObject(), &plain);
}

void tst_Link::destroyedConnectionReadsAsNull()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    {
        // The inner scope destroys the connection while the plugin is still bound to it. The
        // plugin must notice this by itself, since nobody calls setConnection(nullptr).
        HostConnection connection;
        f.plugin->setConnection(&connection);
    }
    QCOMPARE(f.plugin->connectionObject(), nullptr);
    // "clock" is still registered from the first connection, so the command gets as far as being
    // sent and fails there, with this warning and a null reply.
    WarningGuard::expect("connection request failed");
    QCOMPARE(f.plugin->postCommand("clock", "m"), nullptr);
}

void tst_Link::foreignTagIsRefused_data()
{
    QTest::addColumn<int>("type");
    // The types that would otherwise change something are all here: 3 would send a name request
    // and 4 would end "clock". The tag has to be checked before the type for each row to pass.
    for (int type : { 0, 1, 2, 3, 4, 17 })
        QTest::addRow("type %d", type) << type;
}

void tst_Link::foreignTagIsRefused()
{
    QFETCH(int, type);
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    const int sent = f.peer.requests.size();
    // Apart from the tag this message is a plausible one, with a known object and the uid of a
    // real request. The next one uses the unknown object 2 and tag 0, so that a tag of 0 is not
    // taken as a match for everything.
    QVERIFY(!dispatch(
        f.plugin.get(), TestPeer::make(type, 1, f.peer.last().uid, QByteArray(), 0x1234)));
    QVERIFY(!dispatch(f.plugin.get(), TestPeer::make(type, 2, 0, QByteArray(), 0)));
    QCOMPARE(f.peer.requests.size(), sent);
    QCOMPARE(f.plugin->connectedObjects(), QStringList { "clock" });
}

// The result is about whose message it is, not whether it was understood: with the right tag an
// unknown type is still reported as handled, and the warning is the one sign of trouble. The
// negative number checks that the type is printed as a signed value.
void tst_Link::unhandledTypeWarns()
{
    PluginFixture f;
    WarningGuard::expect("json-rpc: unparsed message type 2");
    QVERIFY(dispatch(f.plugin.get(), TestPeer::make(2, 1)));
    WarningGuard::expect("json-rpc: unparsed message type -7");
    QVERIFY(dispatch(f.plugin.get(), TestPeer::make(-7, 1)));
}

// For an object id the plugin does not hold, notifications and disconnections are taken and
// dropped, while responses and denials are passed back as not handled. Other tests use this
// difference to tell whether a record still exists.
void tst_Link::unknownObjectId_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("handled");
    QTest::newRow("notification") << 0 << true;
    QTest::newRow("response") << 1 << false;
    QTest::newRow("disconnected") << 4 << true;
    QTest::newRow("access denied") << 17 << false;
}

void tst_Link::unknownObjectId()
{
    QFETCH(int, type);
    QFETCH(bool, handled);
    PluginFixture f;
    QCOMPARE(dispatch(f.plugin.get(), TestPeer::make(type, 9, 1, R"({"method":"tick"})")), handled);
    QVERIFY(f.peer.requests.isEmpty());
}

// Follows one object from announcement to departure. The proxies are created before the object
// exists, so the test also shows that a proxy is linked by name once that name becomes known.
void tst_Link::remoteObjectLifeCycle()
{
    PluginFixture f;
    JsonRpcObject *early = f.proxy("clock");
    JsonRpcObject *other = f.proxy("calculator");
    QSignalSpy connected(f.plugin.get(), SIGNAL(rpcObjectConnected(QString)));
    QSignalSpy disconnected(f.plugin.get(), SIGNAL(rpcObjectDisonnected(QString)));
    QSignalSpy events(f.plugin.get(), SIGNAL(rpcObjectEvent(QString, QString, QVariant)));
    QSignalSpy earlyConnected(early, &JsonRpcObject::connected);
    QSignalSpy queueEmpty(early, &JsonRpcObject::requestQueueEmpty);
    // Both lambdas write to one list, which makes the order between two different senders visible.
    // Spies alone would give only the counts.
    QStringList order;
    QObject::connect(early, &JsonRpcObject::connected, [&] { order << "proxy"; });
    QObject::connect(
        f.plugin.get(), &JsonRpcClientPlugin::rpcObjectConnected, [&] { order << "plugin"; });

    // Announced: asked for its name, nothing told yet.
    QVERIFY(dispatch(f.plugin.get(), TestPeer::make(3, 7)));
    QCOMPARE(f.peer.requests.size(), 1);
    const OutgoingRequest nameRequest = f.peer.last();
    QCOMPARE(nameRequest.text, QByteArray(R"({"id":0,"jsonrpc":"2.0","method":"getObjectName"})"));
    // Ids count from 0 for each object and the name request takes the first one, which is why the
    // first command further down has id 1. The uid is a separate number that pairs an answer with
    // its request, and it must not be 0 because 0 stands for no request.
    QCOMPARE(nameRequest.id, 0);
    QCOMPARE(nameRequest.objectId, 7u);
    QCOMPARE(nameRequest.command, QVariant(0));
    QCOMPARE(nameRequest.tag, TestPeer::Tag);
    QVERIFY(nameRequest.uid != 0);
    QVERIFY(f.plugin->connectedObjects().isEmpty());
    QCOMPARE(connected.count(), 0);

    // Named: proxies first, then the plugin, then the empty queue.
    f.peer.answerResult(nameRequest, "clock");
    QCOMPARE(order, (QStringList { "proxy", "plugin" }));
    QCOMPARE(connected.count(), 1);
    QCOMPARE(connected.first().first().toString(), QString("clock"));
    QCOMPARE(earlyConnected.count(), 1);
    QVERIFY(early->isConnected());
    QVERIFY(!other->isConnected());
    // The name request counts as an outstanding request of the object, so its answer already
    // empties the queue once. The reply below brings the count to 2.
    QCOMPARE(queueEmpty.count(), 1);
    QCOMPARE(f.plugin->connectedObjects(), QStringList { "clock" });

    // A reply completes and is released.
    ReplyWatch watch;
    JsonRpcResponse *reply = f.post("clock", "time");
    auto entry = watch.watch(reply);
    QCOMPARE(f.peer.json(1).value("id").toInt(), 1);
    f.peer.answerResult(f.peer.last(), 1234);
    QCOMPARE(entry->finished, 1);
    // The result can still be read after finished() because the plugin releases the reply with a
    // deferred delete. It is gone only after processDeferredDeletes().
    QCOMPARE(reply->result().toInt(), 1234);
    QCOMPARE(queueEmpty.count(), 2);
    processDeferredDeletes();
    QVERIFY(entry->destroyed);

    // Notifications reach the plugin whatever the subscriptions.
    f.peer.notifyEvent(7, "tick", QVariantMap { { "a", 1 } });
    QCOMPARE(events.count(), 1);
    QCOMPARE(events.first().at(0).toString(), QString("clock"));
    QCOMPARE(events.first().at(1).toString(), QString("tick"));
    QCOMPARE(events.first().at(2).toMap(), (QVariantMap { { "a", 1.0 } }));

    // Gone: proxies disconnected, then the plugin's signal.
    order.clear();
    // The proxy's connected signal also fires when the connection goes, so the lambda from above
    // still records "proxy". For the plugin a second signal is needed.
    QObject::connect(
        f.plugin.get(), &JsonRpcClientPlugin::rpcObjectDisonnected, [&] { order << "plugin"; });
    QVERIFY(dispatch(f.plugin.get(), TestPeer::make(4, 7)));
    QCOMPARE(order, (QStringList { "proxy", "plugin" }));
    QCOMPARE(disconnected.count(), 1);
    QCOMPARE(disconnected.first().first().toString(), QString("clock"));
    QVERIFY(!early->isConnected());
    QVERIFY(f.plugin->connectedObjects().isEmpty());
    QCOMPARE(f.post("clock", "time"), nullptr);
}

// Two announcements of one unnamed object give two name requests with ids 0 and 1, so the record
// and its counter are kept. Only the newer request may name the object: answering the first with
// "clock" changes nothing, answering the second does.
void tst_Link::repeatedAnnouncementAsksAgain()
{
    PluginFixture f;
    QSignalSpy connected(f.plugin.get(), SIGNAL(rpcObjectConnected(QString)));
    f.peer.announce(1);
    f.peer.announce(1);
    QCOMPARE(f.peer.requests.size(), 2);
    QCOMPARE(f.peer.json(0).value("id").toInt(), 0);
    QCOMPARE(f.peer.json(1).value("id").toInt(), 1);

    // The first answer is only an ordinary reply now.
    f.peer.answerResult(f.peer.requests.at(0), "clock");
    QVERIFY(f.plugin->connectedObjects().isEmpty());
    QCOMPARE(connected.count(), 0);
    f.peer.answerResult(f.peer.requests.at(1), "clock");
    QCOMPARE(f.plugin->connectedObjects(), QStringList { "clock" });
    QCOMPARE(connected.count(), 1);
}

void tst_Link::laterNameDoesNotRename()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    QSignalSpy connected(f.plugin.get(), SIGNAL(rpcObjectConnected(QString)));
    f.peer.announce(1);
    const OutgoingRequest second = f.peer.last();
    // The name is set once. This answer does belong to the outstanding request, but the object
    // already has a name, so the answer is used up without a rename and without another connected
    // signal.
    f.peer.answerResult(second, "other");
    QCOMPARE(f.plugin->connectedObjects(), QStringList { "clock" });
    QCOMPARE(connected.count(), 0);
    // The name request is no longer outstanding: a second answer to it is a stray reply.
    QVERIFY(dispatch(f.plugin.get(), TestPeer::make(1, 1, second.uid, R"({"result":""})")));
    QCOMPARE(f.plugin->connectedObjects(), QStringList { "clock" });
}

void tst_Link::emptyNameEndsTheRecord_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("unnamed") << false;
    QTest::newRow("named before") << true;
}

// An empty name ends the record in both rows, but only an object that had a name is reported as
// disconnected. In the named row two replies are pending, and each must fail once with error code
// 0, in uid order. In the unnamed row there are no replies, and the loop and the order check pass
// over empty lists.
void tst_Link::emptyNameEndsTheRecord()
{
    QFETCH(bool, named);
    PluginFixture f;
    JsonRpcObject *proxy = f.proxy("clock");
    ReplyWatch watch;
    QList<int> failedOrder;
    if (named) {
        f.peer.connectObject(1, "clock");
        for (int i = 0; i < 2; ++i) {
            JsonRpcResponse *reply = f.post("clock", "wait");
            watch.watch(reply);
            QObject::connect(reply, &Response::finished,
                [&failedOrder, reply] { failedOrder << reply->request()->uid(); });
        }
    }
    QSignalSpy disconnected(f.plugin.get(), SIGNAL(rpcObjectDisonnected(QString)));
    QSignalSpy connected(f.plugin.get(), SIGNAL(rpcObjectConnected(QString)));
    // Announcing again is what makes a new name request outstanding, also for an object that is
    // already named. Without it the empty answer would be a stray reply and end nothing.
    f.peer.announce(1);
    WarningGuard::expect("RPC objects without name not allowed");
    f.peer.answerResult(f.peer.last(), "");

    QVERIFY(f.plugin->connectedObjects().isEmpty());
    QVERIFY(!proxy->isConnected());
    QCOMPARE(connected.count(), 0);
    QCOMPARE(disconnected.count(), named ? 1 : 0);
    for (const auto &entry : watch.entries) {
        QCOMPARE(entry->failures, 1);
        QCOMPARE(entry->errorCode, 0);
    }
    QVERIFY(std::is_sorted(failedOrder.begin(), failedOrder.end()));
    processDeferredDeletes();
    QVERIFY(watch.allEndedOnceAndFreed());

    // The id is unknown now.
    QVERIFY(dispatch(f.plugin.get(), TestPeer::make(0, 1, 0, R"({"method":"tick"})")));
    // For a known object even a stray response is handled, as
    // responseWithoutPendingReplyChangesNothing() checks, so false here shows that the record is
    // gone and not merely unnamed.
    QVERIFY(!dispatch(f.plugin.get(), TestPeer::make(1, 1, f.peer.last().uid, "{}")));
}

// A denied name request leaves the record in place without a name. The announcement that follows
// continues the same counter, so its request has id 1; a new record would have started at 0 again.
void tst_Link::accessDeniedForTheNameRequest()
{
    PluginFixture f;
    QSignalSpy events(f.plugin.get(), SIGNAL(rpcObjectEvent(QString, QString, QVariant)));
    f.peer.announce(1);
    const OutgoingRequest nameRequest = f.peer.last();
    WarningGuard::expect("Access denied for get RPC object name");
    QVERIFY(dispatch(f.plugin.get(), TestPeer::make(17, 1, nameRequest.uid)));
    QVERIFY(f.plugin->connectedObjects().isEmpty());
    // The object is known but has no name to report the event under, so the notification is
    // dropped. The same call after the naming gives exactly one event.
    f.peer.notifyEvent(1, "tick");
    QCOMPARE(events.count(), 0);
    // A late answer to the refused request names nothing; a new announcement does.
    f.peer.answerResult(nameRequest, "clock");
    QVERIFY(f.plugin->connectedObjects().isEmpty());
    f.peer.connectObject(1, "clock");
    QCOMPARE(f.plugin->connectedObjects(), QStringList { "clock" });
    QCOMPARE(f.peer.json(1).value("id").toInt(), 1);
    f.peer.notifyEvent(1, "tick");
    QCOMPARE(events.count(), 1);
}

void tst_Link::accessDeniedReplyIsFailedAndReleased()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    QSignalSpy queueEmpty(f.proxy("clock"), &JsonRpcObject::requestQueueEmpty);
    ReplyWatch watch;
    auto entry = watch.watch(f.post("clock", "secret"));
    f.peer.deny(f.peer.last());
    QCOMPARE(entry->failures, 1);
    // The error code is the type of the denying message. A reply that fails because its object
    // went away has code 0 instead, so the two cases can be told apart.
    QCOMPARE(entry->errorCode, 17);
    // A denial ends the reply but does not signal an empty queue, although nothing else is
    // pending. Only answers do that.
    QCOMPARE(queueEmpty.count(), 0);
    processDeferredDeletes();
    QVERIFY(entry->destroyed);
    // Denied again: nothing pending under that uid any more, nothing happens.
    f.peer.deny(f.peer.last());
    QCOMPARE(entry->finished, 1);
}

void tst_Link::refusedNameRequestKeepsTheRecord()
{
    PluginFixture f;
    f.peer.announce(1);
    const OutgoingRequest first = f.peer.last();
    // While this is set the peer turns requests down, and they do not enter its list. The uid of
    // the outstanding name request may be replaced only after a send has succeeded; otherwise the
    // refused one would take its place and the first answer would name nothing.
    f.peer.refuse = true;
    WarningGuard::expect("connection request failed");
    f.peer.announce(1);
    f.peer.refuse = false;
    // The earlier name request is still the one that names the object.
    f.peer.answerResult(first, "clock");
    QCOMPARE(f.plugin->connectedObjects(), QStringList { "clock" });
    // The refused request still took its id.
    f.plugin->postCommand("clock", "m");
    // Ids run 0 for the first name request, 1 for the refused one and 2 for this command. The
    // command is still at index 1 of the list, because the refused request was not recorded.
    QCOMPARE(f.peer.json(1).value("id").toInt(), 2);
}

// If the uid were simply compared with a stored 0 meaning "none", this denial would pass for a
// refused name request. The object must stay listed and the message must still count as handled.
void tst_Link::accessDeniedWithoutNameRequestSaysNothing()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    // No name request is outstanding, and uid 0 stands for none.
    QVERIFY(dispatch(f.plugin.get(), TestPeer::make(17, 1, 0)));
    QCOMPARE(f.plugin->connectedObjects(), QStringList { "clock" });
}

void tst_Link::nameRequestStartedBySlotStaysOutstanding()
{
    PluginFixture f;
    bool again = true;
    QObject::connect(f.plugin.get(), &JsonRpcClientPlugin::rpcObjectConnected, [&] {
        // Acts on the first call only. The new name request is sent while the plugin is still
        // handling the answer to the old one, so the plugin has to clear the old request before it
        // emits the signal; clearing it afterwards would wipe out the new one.
        if (std::exchange(again, false))
            f.peer.announce(1);
    });
    f.peer.connectObject(1, "clock");
    // The second name request, sent from the slot, is the one outstanding now.
    WarningGuard::expect("RPC objects without name not allowed");
    // The empty answer ends the record only if the slot's request is still known as outstanding.
    // Had it been lost, this would be a stray reply and "clock" would stay listed.
    f.peer.answerResult(f.peer.last(), "");
    QVERIFY(f.plugin->connectedObjects().isEmpty());
}

void tst_Link::notificationFaults_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("warning");
    QTest::newRow("empty payload") << QByteArray() << QByteArray("Invalid notify data");
    QTest::newRow("not json") << QByteArray("{\"method\":")
                              << QByteArray("In response JSON parse error: unterminated object");
    QTest::newRow("garbage") << QByteArray("\x01\x02", 2)
                             << QByteArray("In response JSON parse error: illegal value");
    // An array is valid JSON and passes the parser, so the fault shows only in the next step, when
    // no method name is found.
    QTest::newRow("array") << QByteArray(R"(["tick"])") << QByteArray("Empty event name");
    QTest::newRow("no method") << QByteArray(R"({"params":1})") << QByteArray("Empty event name");
    QTest::newRow("empty method") << QByteArray(R"({"method":""})")
                                  << QByteArray("Empty event name");
}

// Each faulty payload gives its one warning and is still reported as handled. Neither the plugin
// nor a proxy subscribed to "tick" hears of it, and the object stays connected.
void tst_Link::notificationFaults()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, warning);
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    JsonRpcObject *proxy = f.proxy("clock");
    proxy->subscribe({ "tick" });
    QSignalSpy events(f.plugin.get(), SIGNAL(rpcObjectEvent(QString, QString, QVariant)));
    QSignalSpy notifications(proxy, &JsonRpcObject::notification);
    WarningGuard::expect(warning.constData());
    QVERIFY(dispatch(f.plugin.get(), TestPeer::make(0, 1, 0, payload)));
    QCOMPARE(events.count(), 0);
    QCOMPARE(notifications.count(), 0);
    QCOMPARE(f.plugin->connectedObjects(), QStringList { "clock" });
}

void tst_Link::notificationReachesSubscribedProxiesOnly()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    // Three proxies share one object and differ only in what they subscribed to. The second asks
    // for "Tick" and gets nothing, so event names are compared with case. The fourth wants the
    // right event from an object that is not there.
    JsonRpcObject *ticks = f.proxy("clock");
    JsonRpcObject *capital = f.proxy("clock");
    JsonRpcObject *none = f.proxy("clock");
    JsonRpcObject *stranger = f.proxy("calculator");
    ticks->subscribe({ "tick" });
    capital->subscribe({ "Tick" });
    stranger->subscribe({ "tick" });
    QSignalSpy ticksSpy(ticks, &JsonRpcObject::notification);
    QSignalSpy capitalSpy(capital, &JsonRpcObject::notification);
    QSignalSpy noneSpy(none, &JsonRpcObject::notification);
    QSignalSpy strangerSpy(stranger, &JsonRpcObject::notification);
    QStringList order;
    QObject::connect(ticks, &JsonRpcObject::notification, [&] { order << "proxy"; });
    QObject::connect(
        f.plugin.get(), &JsonRpcClientPlugin::rpcObjectEvent, [&] { order << "plugin"; });

    f.peer.notify(1, R"({"jsonrpc":"2.0","method":"tick","params":{"a":1},"extra":true})");
    QCOMPARE(ticksSpy.count(), 1);
    QCOMPARE(ticksSpy.first().at(0).toString(), QString("tick"));
    QCOMPARE(ticksSpy.first().at(1).toMap(), (QVariantMap { { "a", 1.0 } }));
    QCOMPARE(capitalSpy.count(), 0);
    QCOMPARE(noneSpy.count(), 0);
    QCOMPARE(strangerSpy.count(), 0);
    QCOMPARE(order, (QStringList { "proxy", "plugin" }));

    // No params: an invalid value.
    f.peer.notify(1, R"({"method":"tick"})");
    QCOMPARE(ticksSpy.count(), 2);
    QVERIFY(!ticksSpy.last().at(1).isValid());
}

void tst_Link::notificationFromUnnamedObjectIsDropped()
{
    PluginFixture f;
    QSignalSpy events(f.plugin.get(), SIGNAL(rpcObjectEvent(QString, QString, QVariant)));
    f.peer.announce(1);
    // Even a broken payload says nothing while the object has no name.
    QVERIFY(dispatch(f.plugin.get(), TestPeer::make(0, 1, 0, QByteArray())));
    f.peer.notifyEvent(1, "tick");
    QCOMPARE(events.count(), 0);
}

void tst_Link::disconnectionFailsRepliesInUidOrder()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    QList<JsonRpcResponse *> replies;
    for (int i = 0; i < 3; ++i)
        replies << f.post("clock", "wait");
    // Failed in ascending uid order, after the object left the registry.
    QList<int> order;
    // A start value that cannot come from the plugin. Should the slots never run, the list would
    // not be empty and the check below would fail. Each slot overwrites it, so in the end it holds
    // what the last one saw.
    QStringList listedMeanwhile { "unset" };
    for (JsonRpcResponse *reply : replies) {
        QObject::connect(reply, &Response::finished, [&, reply] {
            order << reply->request()->uid();
            listedMeanwhile = f.plugin->connectedObjects();
        });
    }
    QSignalSpy disconnected(f.plugin.get(), SIGNAL(rpcObjectDisonnected(QString)));
    ReplyWatch watch;
    for (JsonRpcResponse *reply : replies)
        watch.watch(reply);
    f.peer.leave(1);
    QCOMPARE(order.size(), 3);
    QVERIFY(std::is_sorted(order.begin(), order.end()));
    QVERIFY(listedMeanwhile.isEmpty());
    QCOMPARE(disconnected.count(), 1);
    for (const auto &entry : watch.entries)
        QCOMPARE(entry->errorCode, 0);
    processDeferredDeletes();
    QVERIFY(watch.allEndedOnceAndFreed());
}

void tst_Link::replyReleasedByItsOwnSlot_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("deleteAtOnce");
    // The index into this array is the outcome that the switch in the test uses: 0 answers, 1
    // denies, and 2 falls into the default branch and ends the object. With two ways of deleting
    // each this makes six rows.
    const char *outcomes[] = { "answer", "access denied", "disconnected" };
    for (int outcome = 0; outcome < 3; ++outcome) {
        QTest::addRow("%s, delete", outcomes[outcome]) << outcome << true;
        QTest::addRow("%s, deleteLater", outcomes[outcome]) << outcome << false;
    }
}

// The habit of other Qt replies: the plugin says never to delete its replies, yet a slot that
// does must not break it.
void tst_Link::replyReleasedByItsOwnSlot()
{
    QFETCH(int, outcome);
    QFETCH(bool, deleteAtOnce);
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    QSignalSpy queueEmpty(f.proxy("clock"), &JsonRpcObject::requestQueueEmpty);
    ReplyWatch watch;
    JsonRpcResponse *first = f.post("clock", "one");
    const OutgoingRequest firstRequest = f.peer.last();
    JsonRpcResponse *second = f.post("clock", "two");
    const OutgoingRequest secondRequest = f.peer.last();
    for (JsonRpcResponse *reply : { first, second }) {
        watch.watch(reply);
        // With "delete" the reply dies inside its own finished() signal. The plugin therefore must
        // not touch a reply after the signal without checking that it still exists, and must not
        // delete it a second time. The reply is also the context object, so the connection ends
        // with it.
        QObject::connect(reply, &Response::finished, reply, [reply, deleteAtOnce] {
            if (deleteAtOnce)
                delete reply;
            else
                reply->deleteLater();
        });
    }

    switch (outcome) {
    case 0:
        f.peer.answerResult(firstRequest, 1);
        f.peer.answerResult(secondRequest, 2);
        // Signalled once, not twice: after the first answer the second request is still pending,
        // and only the second answer empties the queue.
        QCOMPARE(queueEmpty.count(), 1);
        break;
    case 1:
        f.peer.deny(firstRequest);
        f.peer.deny(secondRequest);
        break;
    default:
        f.peer.leave(1);
        QCOMPARE(f.plugin->connectedObjects(), QStringList());
        break;
    }
    processDeferredDeletes();
    QVERIFY(watch.allEndedOnceAndFreed());
    // The check above accepts a reply that never finished. This one demands that the second reply
    // did finish, so that deleting the first cannot make the plugin skip the next.
    QCOMPARE(watch.entries.at(1)->finished, 1);
    // The registry is intact: the object answers again, or comes back.
    if (outcome == 2)
        f.peer.connectObject(1, "clock");
    ReplyWatch later;
    auto entry = later.watch(f.post("clock", "three"));
    f.peer.answerResult(f.peer.last(), 3);
    processDeferredDeletes();
    QCOMPARE(entry->finished, 1);
    QVERIFY(entry->destroyed);
}

void tst_Link::responseWithoutPendingReplyChangesNothing()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    QSignalSpy queueEmpty(f.proxy("clock"), &JsonRpcObject::requestQueueEmpty);
    // No request was sent under this uid. Because object 1 is known the response counts as
    // handled, but no reply ends, so the empty queue is not signalled either.
    QVERIFY(dispatch(f.plugin.get(), TestPeer::make(1, 1, 0xdead, R"({"result":"x"})")));
    QCOMPARE(queueEmpty.count(), 0);
    QCOMPARE(f.plugin->connectedObjects(), QStringList { "clock" });
}

void tst_Link::otherStatesAreIgnored()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    JsonRpcObject *proxy = f.proxy("clock");
    QPointer<JsonRpcResponse> pending = f.post("clock", "wait");
    // Only LinkLost ends objects; even Unconnected leaves the registry, the proxy and the pending
    // reply alone. The values -1 and 100 check that a state outside the named ones is not mistaken
    // for a loss.
    for (auto state : { Tarvik::Connection::Connected, Tarvik::Connection::Unconnected,
             Tarvik::Connection::State(-1), Tarvik::Connection::State(100) })
        f.peer.connection.setState(state);
    QVERIFY(pending);
    QVERIFY(proxy->isConnected());
    QCOMPARE(f.plugin->connectedObjects(), QStringList { "clock" });
}

void tst_Link::linkLostWithEmptyRegistry()
{
    PluginFixture f;
    QSignalSpy disconnected(f.plugin.get(), SIGNAL(rpcObjectDisonnected(QString)));
    f.peer.connection.setState(Tarvik::Connection::LinkLost);
    QCOMPARE(disconnected.count(), 0);
    QCOMPARE(f.plugin->connectionObject(), &f.peer.connection);
    // Losing the link does not unbind the connection: a later announcement is still heard and
    // answered with a name request.
    f.peer.announce(1);
    QCOMPARE(f.peer.requests.size(), 1);
}

void tst_Link::linkLostEndsEveryObject()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    f.peer.connectObject(2, "calculator");
    // Objects 1 and 3 carry the same name, so "clock" is reported as gone twice, once for each
    // record, while each proxy reports its loss just once.
    f.peer.connectObject(3, "clock");
    JsonRpcObject *first = f.proxy("clock");
    JsonRpcObject *second = f.proxy("clock");
    ReplyWatch watch;
    auto entry = watch.watch(f.post("clock", "wait"));
    QStringList order;
    for (JsonRpcObject *proxy : { first, second })
        QObject::connect(proxy, &JsonRpcObject::connected, [&order] { order << "proxy"; });
    QObject::connect(f.plugin.get(), &JsonRpcClientPlugin::rpcObjectDisonnected,
        [&order](const QString &name) { order << name; });

    f.peer.connection.setState(Tarvik::Connection::LinkLost);
    // Deleted at once, never finished.
    QVERIFY(entry->destroyed);
    QCOMPARE(entry->finished, 0);
    // Each record on its own, in id order; both proxies fall on the first.
    QCOMPARE(order, (QStringList { "proxy", "proxy", "clock", "calculator", "clock" }));
    QVERIFY(!first->isConnected());
    QVERIFY(!second->isConnected());
    QVERIFY(f.plugin->connectedObjects().isEmpty());
    QCOMPARE(f.plugin->connectionObject(), &f.peer.connection);
}

void tst_Link::linkLostWithUnnamedObject()
{
    PluginFixture f;
    JsonRpcObject *proxy = f.proxy("clock");
    QSignalSpy proxySpy(proxy, &JsonRpcObject::connected);
    QSignalSpy disconnected(f.plugin.get(), SIGNAL(rpcObjectDisonnected(QString)));
    f.peer.announce(1);
    const OutgoingRequest nameRequest = f.peer.last();
    f.peer.connection.setState(Tarvik::Connection::LinkLost);
    QCOMPARE(proxySpy.count(), 0);
    QCOMPARE(disconnected.count(), 0);
    // The name request went with the record.
    QVERIFY(
        !dispatch(f.plugin.get(), TestPeer::make(1, 1, nameRequest.uid, R"({"result":"clock"})")));
    QVERIFY(!proxy->isConnected());
}

void tst_Link::objectsReturnAfterLinkLost()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    JsonRpcObject *proxy = f.proxy("clock");
    proxy->subscribe({ "tick", "tock" });
    // Raises the request counter before the link is lost, so that the id 0 expected further down
    // can come only from a new record.
    f.plugin->postCommand("clock", "m");
    f.peer.connection.setState(Tarvik::Connection::LinkLost);
    f.peer.connection.setState(Tarvik::Connection::Connected);
    // Empties the peer's list, so that the indices below count from the requests sent after the
    // return.
    f.peer.take();

    QSignalSpy proxySpy(proxy, &JsonRpcObject::connected);
    f.peer.connectObject(1, "clock");
    QCOMPARE(proxySpy.count(), 1);
    QVERIFY(proxy->isConnected());
    // Counters start again at 0; the subscriptions go out again in one request.
    QCOMPARE(f.peer.requests.size(), 2);
    QCOMPARE(f.peer.requests.at(0).text,
        QByteArray(R"({"id":0,"jsonrpc":"2.0","method":"getObjectName"})"));
    QCOMPARE(f.peer.requests.at(1).text,
        QByteArray(R"({"id":1,"jsonrpc":"2.0","method":"subscribe","params":[["tick","tock"]]})"));
}

void tst_Link::objectAnnouncedDuringLinkLossStays()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    f.peer.connectObject(2, "calculator");
    bool once = true;
    QStringList listedDuringLoss { "unset" };
    QObject::connect(f.plugin.get(), &JsonRpcClientPlugin::rpcObjectDisonnected, [&] {
        // The signal comes once for each of the two lost objects, but the slot acts on the first
        // only.
        if (!std::exchange(once, false))
            return;
        // When "clock" is reported, "calculator" has not been reported yet, but the list must
        // already be empty. The registry is cleared as a whole before the first signal goes out.
        listedDuringLoss = f.plugin->connectedObjects();
        // Reuses id 2 while the old record with that id is still waiting to be reported. If the
        // plugin looked records up by id at that stage, it would end the new one in place of the
        // old.
        f.peer.connectObject(2, "calculator");
    });
    f.peer.connection.setState(Tarvik::Connection::LinkLost);
    QVERIFY(listedDuringLoss.isEmpty());
    // The object came back after the loss: a fresh record, counting from 0, that stays.
    QCOMPARE(f.plugin->connectedObjects(), QStringList { "calculator" });
    QCOMPARE(f.peer.requests.last().text,
        QByteArray(R"({"id":0,"jsonrpc":"2.0","method":"getObjectName"})"));
}

void tst_Link::objectEndedByAReplySlotIsNotNamed()
{
    PluginFixture f;
    JsonRpcObject *proxy = f.proxy("clock");
    QSignalSpy connected(f.plugin.get(), SIGNAL(rpcObjectConnected(QString)));
    f.peer.announce(1);
    // Someone holding the name request's reply ends the object from its finished() slot.
    auto *nameReply = f.plugin->findChild<JsonRpcResponse *>();
    QVERIFY(nameReply);
    // The record disappears while its own name answer is being handled. After finished() the
    // plugin must look the object up again before naming it; a reference kept from before the
    // signal would point to a removed record.
    QObject::connect(nameReply, &Response::finished, [&] { f.peer.leave(1); });
    f.peer.answerResult(f.peer.last(), "clock");
    QVERIFY(!proxy->isConnected());
    QCOMPARE(connected.count(), 0);
    QVERIFY(f.plugin->connectedObjects().isEmpty());
}

// Slots that re-enter the plugin from inside each of its signals. Whatever they do, nothing
// may crash, every reply must end at most once and be freed, and the registry must agree with
// the proxies afterwards.
void tst_Link::reentrantSlots_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("action");
    const QStringList triggers { "rpcObjectConnected", "connected", "notification",
        "requestQueueEmpty", "rpcObjectDisonnected", "disconnected", "linkLost", "replyFinished",
        "replyFailed" };
    const QStringList actions { "deleteProxies", "deleteSender", "createProxy", "disconnectObject",
        "linkLost", "post", "subscribe", "announce", "rebind" };
    // Crosses nine triggers with nine actions, 81 rows. The strings are the whole link to the
    // test: it compares them literally, so a changed name on one side would leave a row that does
    // nothing and still passes.
    for (const QString &trigger : triggers) {
        for (const QString &action : actions)
            QTest::addRow("%s/%s", qPrintable(trigger), qPrintable(action)) << trigger << action;
    }
}

void tst_Link::reentrantSlots()
{
    QFETCH(QString, trigger);
    QFETCH(QString, action);
    PluginFixture f;
    TestPeer elsewhere;
    ReplyWatch watch;
    // Guarded pointers, because some actions delete proxies in the middle of the run. A deleted
    // one reads as null and is skipped in the checks at the end.
    QList<QPointer<JsonRpcObject>> proxies;
    for (int i = 0; i < 3; ++i) {
        proxies << f.proxy("clock");
        proxies.last()->subscribe({ "tick" });
    }
    bool fired = false;
    auto act = [&](QObject *sender) {
        if (fired)
            return;
        // Set before acting, since an action can raise its own trigger: announcing a second object
        // from rpcObjectConnected emits rpcObjectConnected again. Without this the slot would call
        // itself without end.
        fired = true;
        if (action == "deleteProxies") {
            for (const auto &proxy : proxies)
                delete proxy.data();
        } else if (action == "deleteSender") {
            // Only the triggers hooked on a proxy pass a sender. For the others it is null, the
            // cast gives null and the action does nothing.
            if (auto *proxy = qobject_cast<JsonRpcObject *>(sender))
                delete proxy;
        } else if (action == "createProxy") {
            // The new proxy joins the list and so takes part in the final checks, but it has no
            // trigger connected, as the hooks were set up earlier.
            proxies << f.proxy("clock");
            proxies.last()->subscribe({ "tick", "tock" });
        } else if (action == "disconnectObject") {
            f.peer.leave(1);
        } else if (action == "linkLost") {
            f.peer.connection.setState(Tarvik::Connection::LinkLost);
        } else if (action == "post") {
            watch.watch(f.post("clock", "more"));
        } else if (action == "subscribe") {
            for (const auto &proxy : proxies) {
                if (proxy)
                    proxy->subscribe({ "extra" });
            }
        } else if (action == "announce") {
            f.peer.connectObject(2, "clock");
        } else if (action == "rebind") {
            // From here on the plugin does not hear the fixture's peer, so the rest of the script
            // goes unnoticed until the connection is bound again near the end.
            f.plugin->setConnection(&elsewhere.connection);
        }
    };
    // Hook the trigger.
    if (trigger == "rpcObjectConnected")
        QObject::connect(
            f.plugin.get(), &JsonRpcClientPlugin::rpcObjectConnected, [&] { act(nullptr); });
    if (trigger == "rpcObjectDisonnected")
        QObject::connect(
            f.plugin.get(), &JsonRpcClientPlugin::rpcObjectDisonnected, [&] { act(nullptr); });
    for (const auto &proxy : proxies) {
        JsonRpcObject *p = proxy.data();
        // Connecting and disconnecting share one signal and differ only in its bool, so these two
        // triggers filter on the value. The proxy is also the context object, which drops the
        // connection when an action deletes it.
        if (trigger == "connected")
            QObject::connect(p, &JsonRpcObject::connected, p, [&, p](bool on) {
                if (on)
                    act(p);
            });
        if (trigger == "disconnected")
            QObject::connect(p, &JsonRpcObject::connected, p, [&, p](bool on) {
                if (!on)
                    act(p);
            });
        if (trigger == "notification")
            QObject::connect(p, &JsonRpcObject::notification, p, [&, p] { act(p); });
        if (trigger == "requestQueueEmpty")
            QObject::connect(p, &JsonRpcObject::requestQueueEmpty, p, [&, p] { act(p); });
    }

    f.peer.connectObject(1, "clock");
    for (int i = 0; i < 3; ++i) {
        // The trigger goes on the middle of three replies, so that others are pending on both
        // sides of it when the slot runs.
        JsonRpcResponse *reply = f.post("clock", "wait");
        watch.watch(reply);
        if (trigger == "replyFinished" && i == 1)
            QObject::connect(reply, &Response::finished, [&] { act(nullptr); });
        if (trigger == "replyFailed" && i == 1)
            QObject::connect(reply, &Response::finished, [&, reply] {
                if (reply->hasError())
                    act(nullptr);
            });
    }
    // Answer everything pending so far (subscriptions and commands), then notify, then leave.
    for (const OutgoingRequest &request : f.peer.take()) {
        // Skips the name request, which connectObject() has already answered, and requests for
        // object 2, which exists only when the announce action has run.
        if (request.objectId == 1 && !request.text.contains("getObjectName"))
            f.peer.answerResult(request, true);
    }
    // Posted after the answers so that there are still replies pending when the object leaves or
    // the link is lost.
    for (int i = 0; i < 3; ++i)
        watch.watch(f.post("clock", "late"));
    f.peer.notifyEvent(1, "tick");
    if (trigger == "linkLost") {
        // Hooked only now, so that the action runs in the middle of the link loss that follows and
        // not at an earlier disconnection.
        QObject::connect(
            f.plugin.get(), &JsonRpcClientPlugin::rpcObjectDisonnected, [&] { act(nullptr); });
        f.peer.connection.setState(Tarvik::Connection::LinkLost);
    } else {
        f.peer.leave(1);
    }
    // Undoes the rebind action; in the other rows this connection is already held and nothing
    // changes. The messages after it bring all rows to the same end: ids that are gone are
    // ignored, and the lost link clears whatever is left.
    f.plugin->setConnection(&f.peer.connection);
    f.peer.leave(1);
    f.peer.leave(2);
    f.peer.connection.setState(Tarvik::Connection::Connected);
    f.peer.connection.setState(Tarvik::Connection::LinkLost);

    // Consistency: nothing is listed, no proxy claims a connection.
    QVERIFY(f.plugin->connectedObjects().isEmpty());
    for (const auto &proxy : proxies) {
        if (proxy)
            QVERIFY(!proxy->isConnected());
    }
    processDeferredDeletes();
    // The plugin is destroyed while its connections still exist, and replies it still owns go with
    // it. Deferred deletes run before and after, so that a reply freed by either route is counted
    // before the final check.
    f.plugin.reset();
    processDeferredDeletes();
    QVERIFY(watch.allEndedOnceAndFreed());
}

// Creates a QCoreApplication, which deferred deletes need, but no GUI. The moc output is included
// after it because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_Link)
#include "tst_link.moc"
