// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "pluginfixture.h"
#include "plugintestcase.h"
#include "warningguard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {
// The methods and params of the requests sent since the last take().
QStringList sent(TestPeer &peer)
{
    // Builds one line per recorded request, oldest first: method, a space, then the params as
    // compact JSON. Subscribing to a and b reads as subscribe [["a","b"]], the outer array being
    // the argument list and the inner one the names.
    QStringList lines;
    for (int i = 0; i < peer.requests.size(); ++i) {
        const QJsonObject json = peer.json(i);
        // toArray() gives an empty array when params is absent or is not an array, so a request
        // without params ends in [].
        lines << json.value("method").toString() + QLatin1Char(' ')
                + QString::fromUtf8(
                    QJsonDocument(json.value("params").toArray()).toJson(QJsonDocument::Compact));
    }
    // Emptying the queue comes last, because json(i) reads from it by index. The next call then
    // lists only newer requests.
    peer.take();
    return lines;
}
} // namespace

// Each test builds its own PluginFixture and plays both sides: f.peer announces objects, sends
// events and records requests, while f.proxy() hands out the JsonRpcObject under test. Checks are
// made on the recorded requests and on the signals of the proxies. A newly connected object is
// first asked for its name, so many tests drop that request, by take() or removeFirst(), before
// they compare.
class tst_Proxy : public PluginTestCase
{
    Q_OBJECT

private slots:
    // registry
    void getObjectMakesANewProxyEachTime();
    void getObjectForAConnectedName();
    void connectedObjectsListsNamedObjectsOnce();
    void deletedProxyLeavesTheRegistry();
    void cutOffProxyLeavesTheRegistry_data();
    void cutOffProxyLeavesTheRegistry();
    void emptyNameIsNeverConnected();
    void walksOverOneNameSupersedeEachOther();

    // subscriptions
    void subscribeSendsOnlyNewNames();
    void unsubscribeSendsOnlyRemovedNames();
    void namesWaitForTheObject();
    void reconnectionResubscribesInOneRequest();
    void secondObjectOfTheNameChangesNothing();
    void slotOnConnectedSubscribes();
    void destructionUnsubscribes();
    void proxiesKeepSeparateLists();
    void proxyWithoutPlugin();

    // forwarding
    void commandsAreForwardedWithTheProxyName();
    void forwardingIgnoresTheConnectedFlag();
    void requestQueueEmptyCountsSubscriptionReplies();

    // destruction of the plugin
    void destroyingThePluginEndsEverythingSilently();
};

void tst_Proxy::getObjectMakesANewProxyEachTime()
{
    PluginFixture f;
    // Two calls with one name must not share a proxy, since each proxy keeps its own subscription
    // list. The plugin is the parent and so the owner.
    QObject *first = f.plugin->getObject("clock");
    QObject *second = f.plugin->getObject("clock");
    QVERIFY(first && second && first != second);
    QCOMPARE(first->parent(), f.plugin.get());
    QCOMPARE(first->objectName(), QString("clock"));
    QCOMPARE(first->metaObject()->className(), "JsonRpcObject");
    // No object has connected under this name, so the flag starts down. The class name check above
    // is what allows the static_cast.
    QVERIFY(!static_cast<JsonRpcObject *>(first)->isConnected());
    QVERIFY(f.peer.requests.isEmpty());
}

void tst_Proxy::getObjectForAConnectedName()
{
    PluginFixture f;
    // The object is connected before any proxy exists, so the flag must be set when the proxy is
    // made; no later connected signal would raise it.
    f.peer.connectObject(1, "clock");
    JsonRpcObject *first = f.proxy("clock");
    JsonRpcObject *second = f.proxy("clock");
    QVERIFY(first->isConnected());
    QVERIFY(second->isConnected());
    // Names are compared with case: Clock is another name than clock.
    QVERIFY(!f.proxy("Clock")->isConnected());
}

void tst_Proxy::connectedObjectsListsNamedObjectsOnce()
{
    PluginFixture f;
    QVERIFY(f.plugin->connectedObjects().isEmpty());
    // Ids 5 and 9 share a name, which is listed once. The expected order is not that of
    // connection, as clock came first here.
    f.peer.connectObject(5, "clock");
    f.peer.connectObject(2, "calculator");
    f.peer.connectObject(9, "clock");
    f.peer.announce(1); // not named yet
    QCOMPARE(f.plugin->connectedObjects(), (QStringList { "calculator", "clock" }));
}

void tst_Proxy::deletedProxyLeavesTheRegistry()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    JsonRpcObject *kept = f.proxy("clock");
    JsonRpcObject *gone = f.proxy("clock");
    // Gives the proxy a subscription, so that its deletion has a list to deal with as well as a
    // registry entry.
    gone->subscribe({ "tick" });
    QSignalSpy destroyed(gone, &QObject::destroyed);
    delete gone;
    QCOMPARE(destroyed.count(), 1);
    QCOMPARE(f.plugin->findChildren<JsonRpcObject *>(), QList<JsonRpcObject *> { kept });
    // Later traffic reaches only the one left.
    f.peer.notifyEvent(1, "tick");
    // The disconnection walks over the proxies of the name. It must skip the deleted one and still
    // lower the flag of the one left.
    f.peer.leave(1);
    QVERIFY(!kept->isConnected());
}

void tst_Proxy::cutOffProxyLeavesTheRegistry_data()
{
    QTest::addColumn<bool>("byQObjectDisconnect");
    QTest::newRow("proxy->disconnect()") << false;
    QTest::newRow("QObject::disconnect(proxy, all)") << true;
}

// Cutting every connection of a proxy also cuts the plugin's own to its destroyed(); the
// registry must learn of its deletion all the same.
void tst_Proxy::cutOffProxyLeavesTheRegistry()
{
    QFETCH(bool, byQObjectDisconnect);
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    JsonRpcObject *kept = f.proxy("clock");
    kept->subscribe({ "tick" });
    JsonRpcObject *gone = f.proxy("clock");
    gone->subscribe({ "tick" });
    // Both forms cut the connections in which the proxy is the sender, whoever made them.
    // Connections in which it is the receiver stay.
    if (byQObjectDisconnect)
        QObject::disconnect(gone, nullptr, nullptr, nullptr);
    else
        gone->disconnect();
    delete gone;
    QCOMPARE(f.plugin->findChildren<JsonRpcObject *>(), QList<JsonRpcObject *> { kept });

    // Every walk over the name: a notification, a disconnection, and naming again.
    QSignalSpy notified(kept, &JsonRpcObject::notification);
    // The spies are set after the deletion, so they count just the three events that follow.
    QSignalSpy connected(kept, &JsonRpcObject::connected);
    f.peer.notifyEvent(1, "tick");
    f.peer.leave(1);
    // The new object counts request ids from the start: its name request takes 0, so the repeated
    // subscription checked below has id 1.
    f.peer.connectObject(2, "clock");
    QCOMPARE(notified.count(), 1);
    // One signal for the loss of object 1 and one for the naming of object 2.
    QCOMPARE(connected.count(), 2);
    QVERIFY(kept->isConnected());
    // Only the proxy left sends its subscription again.
    QCOMPARE(f.peer.last().text,
        QByteArray(R"({"id":1,"jsonrpc":"2.0","method":"subscribe","params":[["tick"]]})"));
}

// The registry's own rule, against the type: a walk begun inside another over the same name
// ends that one, and only that one; proxies deleted meanwhile read as gone.
void tst_Proxy::walksOverOneNameSupersedeEachOther()
{
    ProxyRegistry registry;
    // Without a parent no plugin knows these proxies, so the registry is filled by hand and holds
    // just what add() is given.
    JsonRpcObject first("a", nullptr);
    // On the heap because it is deleted in the middle of a walk; the other two live until the end
    // of the test.
    auto *second = new JsonRpcObject("a", nullptr);
    JsonRpcObject other("b", nullptr);
    registry.add(&first, "a");
    registry.add(second, "a");
    registry.add(&other, "b");
    {
        const ProxyRegistry::Walk outer = registry.walk("a");
        QCOMPARE(outer.proxies().size(), 2);
        {
            // A walk over another name leaves the outer one valid. Only the second walk over a
            // supersedes it.
            const ProxyRegistry::Walk elsewhere = registry.walk("b");
            QVERIFY(!outer.superseded());
            const ProxyRegistry::Walk inner = registry.walk("a");
            QVERIFY(outer.superseded());
            QVERIFY(!inner.superseded());
            QVERIFY(!elsewhere.superseded());
        }
        // Removal goes before deletion, as the registry has to be told while the pointer is still
        // good. The running walk keeps the slot, so index 1 stays valid and reads as null instead
        // of shifting.
        registry.remove(second);
        delete second;
        QVERIFY(!outer.proxies().at(1));
    }
    // Starts after the earlier walks have gone out of scope: it is not superseded, and it sees one
    // proxy because second was removed.
    const ProxyRegistry::Walk later = registry.walk("a");
    QVERIFY(!later.superseded());
    QCOMPARE(later.proxies().size(), 1);
    registry.remove(&other);
    registry.remove(&other); // unknown by now: nothing happens
    // takeAll() hands out what is left and empties the registry, as the empty snapshot on the next
    // line shows.
    QCOMPARE(registry.takeAll(), QList<JsonRpcObject *> { &first });
    QCOMPARE(registry.snapshot("a").size(), 0);
}

void tst_Proxy::emptyNameIsNeverConnected()
{
    PluginFixture f;
    f.peer.announce(1); // a record without a name
    // The proxy's name equals the missing name of the announced record, and the two must not be
    // matched.
    JsonRpcObject *proxy = f.proxy("");
    QVERIFY(!proxy->isConnected());
    f.peer.take();
    proxy->subscribe({ "tick" });
    QVERIFY(f.peer.requests.isEmpty());
    // An empty name gives an invalid value, not the "not connected" error map that an unknown name
    // gets.
    QCOMPARE(proxy->sendCommand("m"), QVariant());
    QCOMPARE(proxy->postCommand("m"), nullptr);
    // The list still holds tick at this point, yet deletion must not send an unsubscribe.
    delete proxy;
    QVERIFY(f.peer.requests.isEmpty());
}

void tst_Proxy::subscribeSendsOnlyNewNames()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    f.peer.take();
    JsonRpcObject *proxy = f.proxy("clock");
    // The repeated a is dropped inside one call, and the names keep the order in which they were
    // first given.
    proxy->subscribe({ "a", "b", "a" });
    QCOMPARE(sent(f.peer), QStringList { R"(subscribe [["a","b"]])" });
    // When nothing is new there is no request at all, rather than one with an empty list.
    proxy->subscribe({ "a" });
    QVERIFY(f.peer.requests.isEmpty());
    // Event names are compared with case, and the empty string counts as a name like others.
    proxy->subscribe({ "A", "" });
    QCOMPARE(sent(f.peer), QStringList { R"(subscribe [["A",""]])" });
}

void tst_Proxy::unsubscribeSendsOnlyRemovedNames()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    JsonRpcObject *proxy = f.proxy("clock");
    proxy->subscribe({ "a", "b" });
    f.peer.take();
    proxy->unsubscribe({ "x" });
    QVERIFY(f.peer.requests.isEmpty());
    // x was never subscribed, so it is filtered out and only b goes to the server.
    proxy->unsubscribe({ "b", "x" });
    QCOMPARE(sent(f.peer), QStringList { R"(unsubscribe [["b"]])" });
    // a is still subscribed.
    QSignalSpy notifications(proxy, &JsonRpcObject::notification);
    // The peer sends both events regardless of the unsubscription. The proxy's own list decides
    // which is passed on, so the count is 1.
    f.peer.notifyEvent(1, "a");
    f.peer.notifyEvent(1, "b");
    QCOMPARE(notifications.count(), 1);
}

void tst_Proxy::namesWaitForTheObject()
{
    PluginFixture f;
    JsonRpcObject *proxy = f.proxy("clock");
    // With no object connected only the list changes: b, a becomes a after the removal, then a, c.
    // Connecting sends that final state in one request, with no trace of b.
    proxy->subscribe({ "b", "a" });
    proxy->unsubscribe({ "b" });
    proxy->subscribe({ "c" });
    QVERIFY(f.peer.requests.isEmpty());
    f.peer.connectObject(1, "clock");
    f.peer.requests.removeFirst(); // the name request
    QCOMPARE(sent(f.peer), QStringList { R"(subscribe [["a","c"]])" });
}

void tst_Proxy::reconnectionResubscribesInOneRequest()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    JsonRpcObject *proxy = f.proxy("clock");
    proxy->subscribe({ "a" });
    proxy->subscribe({ "b" });
    QStringList states;
    QObject::connect(
        proxy, &JsonRpcObject::connected, [&](bool on) { states << (on ? "on" : "off"); });
    // The list outlives the disconnection. The two subscriptions, sent one by one before, come
    // back merged into one request when the object returns.
    f.peer.leave(1);
    f.peer.take();
    f.peer.connectObject(1, "clock");
    QCOMPARE(states, (QStringList { "off", "on" }));
    f.peer.requests.removeFirst();
    QCOMPARE(sent(f.peer), QStringList { R"(subscribe [["a","b"]])" });
}

void tst_Proxy::secondObjectOfTheNameChangesNothing()
{
    PluginFixture f;
    JsonRpcObject *proxy = f.proxy("clock");
    proxy->subscribe({ "a" });
    QSignalSpy states(proxy, &JsonRpcObject::connected);
    f.peer.connectObject(1, "clock");
    f.peer.take();
    // The flag is already up, so a second object of the name emits no further signal. Its only
    // request is the one for its name; the subscription is not repeated.
    f.peer.connectObject(2, "clock");
    QCOMPARE(states.count(), 1);
    f.peer.requests.removeFirst();
    QVERIFY(f.peer.requests.isEmpty());
}

void tst_Proxy::slotOnConnectedSubscribes()
{
    PluginFixture f;
    JsonRpcObject *proxy = f.proxy("clock");
    proxy->subscribe({ "a" });
    // The slot runs before the plugin sends the stored list. Its own call therefore sends c at
    // once, and the full list that follows contains c again: two requests, in this order.
    QObject::connect(proxy, &JsonRpcObject::connected, [proxy] { proxy->subscribe({ "c" }); });
    f.peer.connectObject(1, "clock");
    f.peer.requests.removeFirst();
    QCOMPARE(sent(f.peer), (QStringList { R"(subscribe [["c"]])", R"(subscribe [["a","c"]])" }));
}

void tst_Proxy::destructionUnsubscribes()
{
    PluginFixture f;
    JsonRpcObject *away = f.proxy("clock");
    away->subscribe({ "a" });
    delete away; // no object of that name: nothing to tell
    QVERIFY(f.peer.requests.isEmpty());

    f.peer.connectObject(1, "clock");
    JsonRpcObject *proxy = f.proxy("clock");
    proxy->subscribe({ "a", "b" });
    f.peer.take();
    // Deletion gives back the whole list in one request, since the object is connected.
    delete proxy;
    QCOMPARE(sent(f.peer), QStringList { R"(unsubscribe [["a","b"]])" });
}

void tst_Proxy::proxiesKeepSeparateLists()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    f.peer.take();
    JsonRpcObject *one = f.proxy("clock");
    JsonRpcObject *two = f.proxy("clock");
    one->subscribe({ "a" });
    // The list of one proxy does not shorten what another sends: a goes out again for the second
    // proxy, and the first proxy's unsubscribe is sent although the second still wants a.
    two->subscribe({ "a", "b" });
    one->unsubscribe({ "a" });
    QCOMPARE(sent(f.peer),
        (QStringList {
            R"(subscribe [["a"]])", R"(subscribe [["a","b"]])", R"(unsubscribe [["a"]])" }));
    QSignalSpy oneSpy(one, &JsonRpcObject::notification);
    QSignalSpy twoSpy(two, &JsonRpcObject::notification);
    // Delivery follows each proxy's list: the first has dropped a and gets nothing, the second
    // gets one notification.
    f.peer.notifyEvent(1, "a");
    QCOMPARE(oneSpy.count(), 0);
    QCOMPARE(twoSpy.count(), 1);
}

void tst_Proxy::proxyWithoutPlugin()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    f.peer.take();
    QObject stranger;
    {
        // A parent that is not a plugin is treated like no parent: calls return empty results and
        // send nothing, even though an object named clock is connected.
        JsonRpcObject orphan("clock", &stranger);
        orphan.subscribe({ "a" });
        QCOMPARE(orphan.sendCommand("m"), QVariant());
        QCOMPARE(orphan.postCommand("m"), nullptr);
        orphan.unsubscribe({ "a" });
        JsonRpcObject alone("clock", nullptr);
        alone.subscribe({ "a" });
    }
    // Checked after the block, so that the destructors of both proxies are covered too; the second
    // still had a on its list.
    QVERIFY(f.peer.requests.isEmpty());
}

void tst_Proxy::commandsAreForwardedWithTheProxyName()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    f.peer.connectObject(2, "calculator");
    f.peer.take();
    // Echoes the text of the request as the result, so each answer shows exactly what was sent.
    f.peer.responder
        = [&](const OutgoingRequest &request) { f.peer.postResult(request, request.text); };
    JsonRpcObject *proxy = f.proxy("calculator");

    QVariant answer;
    // Called by name through the meta-object with fewer arguments than the full signature, which
    // works because moc registers a form for each defaulted argument.
    QVERIFY(QMetaObject::invokeMethod(
        proxy, "sendCommand", Q_RETURN_ARG(QVariant, answer), Q_ARG(QString, "add")));
    // Object 2 gave id 0 to its name request, so the first command has id 1.
    QCOMPARE(answer.toMap().value("result").toString(),
        QString(R"({"id":1,"jsonrpc":"2.0","method":"add"})"));
    QVERIFY(QMetaObject::invokeMethod(proxy, "sendCommand", Q_RETURN_ARG(QVariant, answer),
        Q_ARG(QString, "add"), Q_ARG(QVariant, QVariant(QVariantList({ 1, 2 })))));
    QCOMPARE(answer.toMap().value("result").toString(),
        QString(R"({"id":2,"jsonrpc":"2.0","method":"add","params":[1,2]})"));
    QVERIFY(QMetaObject::invokeMethod(proxy, "sendCommand", Q_RETURN_ARG(QVariant, answer),
        Q_ARG(QString, "add"), Q_ARG(QVariant, QVariant()), Q_ARG(int, -1)));
    QVERIFY(answer.isValid());
    QObject *reply = nullptr;
    QVERIFY(QMetaObject::invokeMethod(
        proxy, "postCommand", Q_RETURN_ARG(QObject *, reply), Q_ARG(QString, "add")));
    QVERIFY(qobject_cast<JsonRpcResponse *>(reply));
    QVERIFY(QMetaObject::invokeMethod(proxy, "postCommand", Q_RETURN_ARG(QObject *, reply),
        Q_ARG(QString, "add"), Q_ARG(QVariant, QVariant(5))));
    // Object 1 is connected too but must get none of these. qAsConst keeps the loop from detaching
    // the list.
    for (const OutgoingRequest &request : qAsConst(f.peer.requests))
        QCOMPARE(request.objectId, 2u);

    WarningGuard::expect("direct subscription not allowed");
    QCOMPARE(proxy->sendCommand("subscribe"), QVariant());
}

void tst_Proxy::forwardingIgnoresTheConnectedFlag()
{
    PluginFixture f;
    JsonRpcObject *proxy = f.proxy("clock");
    const QVariantMap error = proxy->sendCommand("m").toMap();
    QCOMPARE(error.value("error").toMap().value("code").toInt(), -32000);
    // An asynchronous call has no map to return, so the same failure is a null reply here.
    QCOMPARE(proxy->postCommand("m"), nullptr);
    // Connected but for a second record of the name, whose disconnection left the flag down.
    f.peer.connectObject(1, "clock");
    f.peer.connectObject(2, "clock");
    f.peer.leave(2);
    QVERIFY(!proxy->isConnected());
    // Object 1 still has the name, so the command has a receiver even with the flag down.
    QVERIFY(proxy->postCommand("m"));
}

void tst_Proxy::requestQueueEmptyCountsSubscriptionReplies()
{
    PluginFixture f;
    JsonRpcObject *proxy = f.proxy("clock");
    proxy->subscribe({ "a" });
    QSignalSpy queueEmpty(proxy, &JsonRpcObject::requestQueueEmpty);
    f.peer.connectObject(1, "clock");
    // The re-subscription is still pending.
    QCOMPARE(queueEmpty.count(), 0);
    // With the last pending request answered, the queue is empty and the signal comes once.
    f.peer.answerResult(f.peer.last(), true);
    QCOMPARE(queueEmpty.count(), 1);
}

void tst_Proxy::destroyingThePluginEndsEverythingSilently()
{
    PluginFixture f;
    f.peer.connectObject(1, "clock");
    f.peer.connectObject(2, "calculator");
    // QPointer turns null when its object is deleted, which makes the checks after the reset
    // possible.
    QList<QPointer<JsonRpcObject>> proxies { f.proxy("clock"), f.proxy("clock"),
        f.proxy("nobody") };
    proxies.at(0)->subscribe({ "a", "b" });
    proxies.at(2)->subscribe({ "c" });
    QList<QPointer<JsonRpcResponse>> replies { f.post("clock", "m"), f.post("calculator", "m") };
    // SIGNAL() matches by text, so the spelling has to be exactly that of the plugin's signal.
    QSignalSpy disconnected(f.plugin.get(), SIGNAL(rpcObjectDisonnected(QString)));
    QSignalSpy proxyStates(proxies.at(0), &JsonRpcObject::connected);
    int destroyedProxies = 0;
    for (const auto &proxy : proxies)
        QObject::connect(proxy, &QObject::destroyed, [&] { ++destroyedProxies; });
    // Clears the queue, so that the last check sees only what the destruction sends.
    f.peer.take();

    f.plugin.reset();
    QCOMPARE(destroyedProxies, 3);
    for (const auto &proxy : proxies)
        QVERIFY(!proxy);
    for (const auto &reply : replies)
        QVERIFY(!reply);
    QCOMPARE(disconnected.count(), 0);
    QCOMPARE(proxyStates.count(), 0);
    // One unsubscribe only: the second clock proxy has no list, and nobody has no object to tell.
    QCOMPARE(sent(f.peer), QStringList { R"(unsubscribe [["a","b"]])" });
}

QTEST_GUILESS_MAIN(tst_Proxy)
#include "tst_proxy.moc"
