// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "testserver.h"
#include "warningguard.h"

#include <jsonrpcqt/client.h>
#include <jsonrpcqt/coro.h>
#include <jsonrpcqt/remoteobject.h>

#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using JsonRpc::Error;

namespace {
struct Awaited
{
    int resumed = 0;
    JsonRpc::TypedResult<qint64> typed;
    JsonRpc::Result plain;
};

// Awaits the reply, then the same through its plain type, and counts how often it resumes.
QCoro::Task<> await(QPointer<JsonRpc::TypedReply<qint64>> reply, Awaited *awaited)
{
    awaited->typed = co_await reply.data();
    ++awaited->resumed;
    JsonRpc::Reply *plain = reply.data();
    awaited->plain = co_await plain;
    ++awaited->resumed;
}
} // namespace

// co_await on replies through QCoro.
class tst_Coro : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WarningGuard::install(); }
    void cleanup() { VERIFY_NO_UNEXPECTED_WARNINGS(); }

    void resumesOnceWhateverTheEnd_data();
    void resumesOnceWhateverTheEnd();
};

void tst_Coro::resumesOnceWhateverTheEnd_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("reason");
    QTest::newRow("answer") << "answer" << int(Error::NoError);
    QTest::newRow("server error") << "fail" << int(Error::ServerError);
    QTest::newRow("time-out") << "time-out" << int(Error::Timeout);
    QTest::newRow("object lost") << "close the server" << int(Error::LinkLost);
    QTest::newRow("cancelled") << "cancel" << int(Error::Cancelled);
    QTest::newRow("client destroyed") << "destroy the client" << int(Error::LinkLost);
    QTest::newRow("reply deleted") << "delete the reply" << int(Error::Cancelled);
    QTest::newRow("not connected") << "not connected" << int(Error::NotConnected);
    // Its failure on its way from the event loop when the client goes.
    QTest::newRow("client destroyed before a failure comes")
        << "destroy the client at once" << int(Error::LinkLost);
}

// The coroutine resumes once, however the call ends, with the reply's outcome; never on a
// reply that has gone.
void tst_Coro::resumesOnceWhateverTheEnd()
{
    QFETCH(QString, how);
    QFETCH(int, reason);
    TestServer server(TestServer::Tcp);
    QVERIFY(server.listen());
    auto client = std::make_unique<JsonRpc::Client>(quickSettings());
    QVERIFY(client->addEndpoint("calc=" + server.url()));
    client->start();
    QVERIFY(client->waitForConnected("calc", 5000));
    const QString method = how == "answer" ? "add" : how == "fail" ? "fail" : "slow";
    QPointer<JsonRpc::TypedReply<qint64>> reply
        = client
              ->remoteObject(
                  how == "not connected" || how == "destroy the client at once" ? "nobody" : "calc")
              ->callTyped<qint64>(method, QVariantList { 2, 3 }, how == "time-out" ? 100 : 10000);
    Awaited awaited;
    await(reply, &awaited);
    QCOMPARE(awaited.resumed, 0);
    if (how != "not connected" && how != "destroy the client at once")
        QTRY_VERIFY(server.received.size() == 1 || reply->isFinished());
    if (how == "close the server") {
        WarningGuard::expect(QRegularExpression("^jsonrpc-net: calc \\(.+\\): .+, reconnecting$"));
        server.close();
    } else if (how == "cancel") {
        reply->cancel();
    } else if (how == "destroy the client" || how == "destroy the client at once") {
        client.reset();
    } else if (how == "delete the reply") {
        delete reply.data();
    }
    QTRY_VERIFY(awaited.resumed >= 1);
    QCOMPARE(int(awaited.typed.error().reason()), reason);
    if (reason == Error::NoError)
        QCOMPARE(awaited.typed.value(), 5);
    // Awaited again, a reply that is there still gives the same at once; one that has gone,
    // Cancelled.
    QTRY_COMPARE(awaited.resumed, 2);
    QCOMPARE(int(awaited.plain.error().reason()),
        how == "delete the reply" ? int(Error::Cancelled) : reason);
    QTest::qWait(0);
    QCOMPARE(awaited.resumed, 2);
    delete reply.data();
}

QTEST_GUILESS_MAIN(tst_Coro)
#include "tst_coro.moc"
