// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "pluginfixture.h"
#include "warningguard.h"

#include <QTest>

// Many commands pending at once, ended every way: each ends once and all memory goes back
// (the sanitizer build reports any leak).
class tst_Load : public QObject
{
    Q_OBJECT

private slots:
    // Installed once for the run; cleanup() then checks the warnings after every row.
    void initTestCase() { WarningGuard::install(); }
    void cleanup() { VERIFY_NO_UNEXPECTED_WARNINGS(); }

    void manyPendingCommands_data();
    void manyPendingCommands();
};

void tst_Load::manyPendingCommands_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("answers") << "answers";
    QTest::newRow("disconnection") << "disconnection";
    QTest::newRow("link lost") << "link lost";
    QTest::newRow("plugin destroyed") << "plugin destroyed";
}

void tst_Load::manyPendingCommands()
{
    QFETCH(QString, ending);
    constexpr int Objects = 4;
    constexpr int Commands = 100000;
    PluginFixture f;
    for (quint32 id = 1; id <= Objects; ++id)
        f.peer.connectObject(id, QStringLiteral("object%1").arg(id));
    f.peer.take();

    int finished = 0;
    int failed = 0;
    int destroyed = 0;
    for (int i = 0; i < Commands; ++i) {
        // Spreads the commands in turn: i = 0 goes to object1, 3 to object4, 4 to object1 again,
        // 25000 for each object.
        JsonRpcResponse *reply = f.post(QStringLiteral("object%1").arg(1 + i % Objects), "wait", i);
        QVERIFY(reply);
        QObject::connect(reply, &Response::finished, [&finished, &failed, reply] {
            ++finished;
            // hasError() adds 0 or 1, so failed counts the replies that finished with an error.
            failed += reply->hasError();
        });
        QObject::connect(reply, &QObject::destroyed, [&destroyed] { ++destroyed; });
    }
    QCOMPARE(f.peer.requests.size(), Commands);

    if (ending == "answers") {
        // The answers carry no id, as a reply is found by the uid of its request.
        for (const OutgoingRequest &request : f.peer.take())
            f.peer.answer(request, R"({"jsonrpc":"2.0","result":true})");
    } else if (ending == "disconnection") {
        for (quint32 id = 1; id <= Objects; ++id)
            f.peer.leave(id);
    } else if (ending == "link lost") {
        f.peer.connection.setState(Tarvik::Connection::LinkLost);
    } else {
        f.plugin.reset();
    }
    // No event loop runs here, so replies released by a deferred delete are freed by this call;
    // without it the count below would come too early.
    processDeferredDeletes();

    QCOMPARE(destroyed, Commands);
    // Answers give 100000 finished and none failed, disconnection 100000 of both. The other two
    // endings destroy the replies without finished, so both counts stay 0.
    const bool answered = ending == "answers" || ending == "disconnection";
    QCOMPARE(finished, answered ? Commands : 0);
    QCOMPARE(failed, ending == "disconnection" ? Commands : 0);
    if (f.plugin)
        QCOMPARE(f.plugin->findChildren<JsonRpcResponse *>().size(), 0);
}

QTEST_GUILESS_MAIN(tst_Load)
#include "tst_load.moc"
