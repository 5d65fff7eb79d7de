// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "pluginfixture.h"
#include "warningguard.h"

#include <QJSEngine>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QTest>

// Calls from a real script engine, which decides ownership of what it is handed.
class tst_Script : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WarningGuard::install(); }
    void init();
    void cleanup();

    void scriptCallsEveryMethod();
    void collectedScriptReferencesLeaveTheObjectsAlone();
    void emptyParamsKeepTheirKind();
    void repliesShareOneFunction();

private:
    QJSValue run(const QString &code)
    {
        const QJSValue value = engine->evaluate(code);
        if (value.isError())
            qCritical("script error: %s", qPrintable(value.toString()));
        return value;
    }

    std::unique_ptr<PluginFixture> f;
    std::unique_ptr<QJSEngine> engine;
};

void tst_Script::init()
{
    f = std::make_unique<PluginFixture>();
    engine = std::make_unique<QJSEngine>();
    // The host keeps its plugin object; the engine must never collect it.
    QQmlEngine::setObjectOwnership(f->plugin.get(), QQmlEngine::CppOwnership);
    engine->globalObject().setProperty("host", engine->newQObject(f->plugin.get()));
    // The far side answers every call with what it was sent.
    f->peer.responder = [&peer = f->peer](const OutgoingRequest &request) {
        if (!request.text.contains("\"slow\""))
            peer.postResult(request, QJsonDocument::fromJson(request.text).toVariant());
    };
    f->peer.connectObject(1, "calculator");
    f->peer.connectObject(2, "clock");
}

void tst_Script::cleanup()
{
    engine.reset();
    f.reset();
    processDeferredDeletes();
    VERIFY_NO_UNEXPECTED_WARNINGS();
}

void tst_Script::scriptCallsEveryMethod()
{
    run(R"(
        var log = [];
        log.push(host.moduleVersion);
        log.push(host.connectedObjects().join(","));
        log.push(JSON.stringify(host.sendCommand("calculator", "two").result));
        log.push(JSON.stringify(host.sendCommand("calculator", "three", [1, 2]).result.params));
        log.push(JSON.stringify(host.sendCommand("calculator", "four", {a: "x"}, 500).result.params));
        log.push(host.sendCommand("nobody", "m").error.message);
        var reply = host.postCommand("calculator", "async", [3]);
        var done = false;
        reply.finished.connect(function () {
            log.push("finished " + JSON.stringify(reply.answer().result.params));
            done = true;
        });
        var proxy = host.getObject("clock");
        log.push("proxy " + proxy.isConnected());
        proxy.subscribe(["tick"]);
        proxy.notification.connect(function (event, params) {
            log.push("event " + event + " " + params.n);
        });
        log.push(JSON.stringify(proxy.sendCommand("time").result.method));
    )");
    QTRY_VERIFY(run("done").toBool());
    f->peer.notifyEvent(2, "tick", QVariantMap { { "n", 7 } });
    f->peer.notifyEvent(2, "tock", QVariantMap { { "n", 8 } });
    const QStringList log = run("log").toVariant().toStringList();
    QCOMPARE(log,
        (QStringList {
            "2.3.44",
            "calculator,clock",
            R"({"id":1,"jsonrpc":"2.0","method":"two"})",
            "[1,2]",
            R"({"a":"x"})",
            "RPC object not connected",
            "proxy true",
            // the posted reply finishes while the proxy's call waits
            "finished [3]",
            R"("time")",
            "event tick 7",
        }));
}

void tst_Script::collectedScriptReferencesLeaveTheObjectsAlone()
{
    run(R"(
        (function () {
            for (var i = 0; i < 20; ++i) {
                host.postCommand("calculator", "slow");
                host.postCommand("calculator", "fast").finished.connect(function () {});
                host.getObject("clock").subscribe(["tick"]);
            }
        })();
    )");
    engine->collectGarbage();
    processDeferredDeletes();
    QCOMPARE(f->plugin->findChildren<JsonRpcObject *>().size(), 20);
    // Only the slow ones are left pending; the rest were answered and released.
    QTRY_COMPARE(f->plugin->findChildren<JsonRpcResponse *>().size(), 20);
    // The slow answers arrive now, to replies no script holds any more.
    for (const OutgoingRequest &request : f->peer.take()) {
        if (request.text.contains("\"slow\""))
            f->peer.answerResult(request, 0);
    }
    engine->collectGarbage();
    processDeferredDeletes();
    QCOMPARE(f->plugin->findChildren<JsonRpcResponse *>().size(), 0);
}

// An engine hands both an empty array and an empty object over as a value that converts to an
// empty list and an empty map alike; a server taking named params must still get an object.
void tst_Script::emptyParamsKeepTheirKind()
{
    f->peer.take();
    run(R"(
        host.postCommand("calculator", "a", {});
        host.postCommand("calculator", "b", []);
        host.postCommand("calculator", "c", [{}, []]);
        host.postCommand("calculator", "d", {x: {}, y: []});
        host.getObject("clock").sendCommand("e", {}, 0);
    )");
    QStringList params;
    for (const OutgoingRequest &request : f->peer.take()) {
        const QByteArray text = request.text;
        params << QString::fromUtf8(text.mid(text.indexOf("\"params\":") + 9).chopped(1));
    }
    QCOMPARE(params, (QStringList { "{}", "[]", "[{},[]]", R"({"x":{},"y":[]})", "{}" }));
}

// Many replies read by one function, connected with each reply as its this.
void tst_Script::repliesShareOneFunction()
{
    run(R"(
        var seen = [];
        function finished() {
            seen.push(this.result().params[0]);
        }
        for (var i = 0; i < 3; ++i) {
            var reply = host.postCommand("calculator", "add", [i, 1]);
            reply.finished.connect(reply, finished);
        }
    )");
    QTRY_COMPARE(run("seen.length").toInt(), 3);
    QCOMPARE(run("seen.join(',')").toString(), QStringLiteral("0,1,2"));
}

QTEST_GUILESS_MAIN(tst_Script)
#include "tst_script.moc"
