// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "pluginfixture.h"
#include "plugintestcase.h"

#include <QLoggingCategory>
#include <QTest>

// Why calls fail, as a host that loads the plugin reads it in the "jsonrpc.client" category.
class tst_FailureLog : public PluginTestCase
{
    Q_OBJECT

private slots:
    // Runs before every row and before offUnlessEnabled() too, which therefore has to clear the
    // rule again itself.
    void init() { QLoggingCategory::setFilterRules(QStringLiteral("jsonrpc.client.info=true")); }
    void cleanupTestCase() { QLoggingCategory::setFilterRules(QString()); }

    void reasons_data();
    void reasons();
    void offUnlessEnabled();
};

void tst_FailureLog::reasons_data()
{
    // "what" picks the branch in reasons(); "line" is the whole message expected, not just a part
    // of it.
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("line");
    // The call goes to "clac" while only "calc" is connected, so the line shows the misspelt name
    // beside the one that exists.
    QTest::newRow("not connected, waiting") << "send to nobody"
                                            << "clac.add: not connected (connected: calc)";
    QTest::newRow("not connected, posted") << "post to nobody"
                                           << "clac.add: not connected (connected: calc)";
    QTest::newRow("time-out") << "time out"
                              << "calc.add: no answer within 10 ms; a later one is dropped";
    QTest::newRow("object gone") << "leave"
                                 << "calc.add: the object went away during the call";
    QTest::newRow("link lost") << "lose the link"
                               << "calc.add: the link was lost during the call";
    QTest::newRow("refused by the host") << "deny"
                                         << "calc.add: refused by the host's allowed commands";
    QTest::newRow("subscription by call")
        << "subscribe"
        << "calc.subscribe: refused: subscriptions go through a proxy";
    // The JSON escape in the answer decodes to a real line break, which the log writes as the four
    // characters \x0a, keeping the message on one line.
    QTest::newRow("server error") << "fail"
                                  << "calc.add: the server answered error -32602: bad\\x0a";
    QTest::newRow("params no structure")
        << "odd params"
        << "calc.add: params are no array or object (int), sent as they are";
    QTest::newRow("late answer") << "answer to nothing"
                                 << "calc: answer to no pending call dropped (uid 99999)";
}

void tst_FailureLog::reasons()
{
    QFETCH(QString, what);
    QFETCH(QString, line);
    PluginFixture f;
    f.peer.connectObject(1, "calc");
    // This is the check itself: Qt Test fails the row if the message does not come. It has to be
    // announced before the call that logs it.
    QTest::ignoreMessage(QtInfoMsg, line.toUtf8().constData());
    if (what == "send to nobody") {
        f.plugin->sendCommand("clac", "add");
    } else if (what == "post to nobody") {
        QCOMPARE(f.plugin->postCommand("clac", "add"), nullptr);
    } else if (what == "time out") {
        // The peer sends no answer, so the waiting call ends after 10 ms with an invalid QVariant.
        QCOMPARE(f.plugin->sendCommand("calc", "add", QVariant(), 10), QVariant());
    } else if (what == "answer to nothing") {
        // No call is pending under 99999; the expected line names this number and not the id 5
        // within the JSON.
        f.peer.send(
            TestPeer::make(1, 1, 99999, QByteArray(R"({"jsonrpc":"2.0","id":5,"result":1})")));
    } else if (what == "subscribe") {
        // The refusal gives a warning besides the info line, and the guard has to know of it
        // beforehand.
        WarningGuard::expect("direct subscription not allowed");
        QCOMPARE(f.plugin->postCommand("calc", "subscribe"), nullptr);
    } else if (what == "odd params") {
        QVERIFY(f.post("calc", "add", 5));
    } else {
        // The remaining rows need a pending call first and then break it in their own way; last()
        // supplies the message to deny or answer.
        QVERIFY(f.post("calc", "add"));
        if (what == "leave")
            f.peer.leave(1);
        else if (what == "lose the link")
            f.peer.connection.setState(Tarvik::Connection::LinkLost);
        else if (what == "deny")
            f.peer.deny(f.peer.last());
        else if (what == "fail")
            f.peer.answer(f.peer.last(),
                R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"bad\n"}})");
    }
}

namespace {
// Outside the function because a message handler is a plain function pointer and cannot capture a
// local.
int logged = 0;
void countLog(QtMsgType type, const QMessageLogContext &context, const QString &)
{
    if (type == QtInfoMsg && qstrcmp(context.category, "jsonrpc.client") == 0)
        ++logged;
}
} // namespace

void tst_FailureLog::offUnlessEnabled()
{
    // Undoes the rule set by init(), so that the category is at its default.
    QLoggingCategory::setFilterRules(QString());
    PluginFixture f;
    // Installed only around the two failing calls, and taken out before the check so that a
    // failure is reported by the usual handler.
    const QtMessageHandler previous = qInstallMessageHandler(countLog);
    f.plugin->sendCommand("nobody", "add");
    f.plugin->postCommand("nobody", "add");
    qInstallMessageHandler(previous);
    QCOMPARE(logged, 0);
}

QTEST_GUILESS_MAIN(tst_FailureLog)
#include "tst_failurelog.moc"
