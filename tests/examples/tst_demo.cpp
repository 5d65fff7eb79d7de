// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "warningguard.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs the demo host as a user does and reads its output.
class tst_Demo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { VERIFY_NO_UNEXPECTED_WARNINGS(); }

    void defaultScriptWalksTheTour();
    void traceShowsTheWire();
    void refusals_data();
    void refusals();

private:
    struct Run
    {
        int exitCode = -1;
        QString out;
        QString err;
    };
    Run run(const QStringList &arguments);
    QString script(const char *name, const char *code);

    QTemporaryDir dir;
};

void tst_Demo::initTestCase()
{
    WarningGuard::install();
    QVERIFY(dir.isValid());
}

tst_Demo::Run tst_Demo::run(const QStringList &arguments)
{
    QProcess process;
    process.setProgram(QStringLiteral(JSONRPC_DEMO));
    process.setArguments(arguments);
    process.start();
    Run result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

QString tst_Demo::script(const char *name, const char *code)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(code);
    return path;
}

void tst_Demo::defaultScriptWalksTheTour()
{
    const Run result = run({});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(result.err, QString());
    const QStringList expected {
        "jsonrpc client plugin 2.3.44",
        R"(connectedObjects() -> ["calculator","clock"])",
        R"(sendCommand("calculator", "add", [2, 3]) -> {"id":1,"jsonrpc":"2.0","result":5})",
        R"(divide by zero -> {"error":{"code":1,"message":"Division by zero"})",
        R"(unknown method -> {"error":{"code":-32601,"message":"Method not found"})",
        R"(bad params     -> {"error":{"code":-32602,"message":"Invalid params"})",
        R"({"error":{"code":-32000,"message":"RPC object not connected"},"jsonrpc":"2.0"})",
        R"(  finished: {"id":5,"jsonrpc":"2.0","result":42})",
        "6 * 7 = 42",
        "  [proxy] notification: tick #3",
        "  [proxy] connected(false)",
        "  [plugin] rpcObjectDisonnected: clock",
        "ticks while away: 0",
        "  [proxy] connected(true)",
        "isConnected() -> true, ticking again: true",
        R"(sendCommand("clock", "sleep", [500], 100) -> undefined (no answer))",
        R"(connectedObjects() -> [], clock.isConnected() -> false)",
        R"(back: ["calculator","clock"])",
        "done",
    };
    // In this order.
    int from = 0;
    for (const QString &line : expected) {
        const int at = result.out.indexOf(line, from);
        QVERIFY2(at >= 0, qPrintable("missing, or out of order: " + line + "\n" + result.out));
        from = at + line.size();
    }
}

void tst_Demo::traceShowsTheWire()
{
    const Run result = run({ "--trace" });
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.contains(
        R"(-> {"object":1,"request":{"id":0,"jsonrpc":"2.0","method":"getObjectName"})"));
    QVERIFY(result.out.contains(R"(<- {"object":2,"type":"connected"})"));
    QVERIFY(result.out.contains(R"(<- {"state":-100})"));
    // The subscription goes out, and again after the reconnection.
    QCOMPARE(result.out.count(R"("method":"subscribe","params":[["tick"]])"), 2);
}

void tst_Demo::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");

    const QString fine
        = script("fine.js", "host.print(jsonrpc.connectedObjects().join(' ')); host.quit(3);\n");
    QTest::newRow("quit code") << QStringList { fine } << 3 << "calculator clock";
    QTest::newRow("no plugin file") << QStringList { "--plugin", dir.filePath("none.so"), fine }
                                    << 1 << "jsonrpc-demo: no plugin file at";
    QTest::newRow("not a plugin") << QStringList { "--plugin", QStringLiteral(NOT_A_PLUGIN), fine }
                                  << 1 << "is not a Qt plugin";
    QTest::newRow("wrong identifier")
        << QStringList { "--plugin", QStringLiteral(OTHER_PLUGIN), fine } << 1
        << "implements org.example.OtherPlugin, not com.tarvik.host.JsonRpcClientPlugin";
    QTest::newRow("script error") << QStringList {
        script("broken.js", "host.print('before');\nnoSuchThing.call();\n")
    } << 1 << "broken.js:2: ReferenceError: noSuchThing is not defined";
    QTest::newRow("handler error") << QStringList { script("handler.js",
        "var r = jsonrpc.postCommand('calculator', 'add', [1, 1]);\n"
        "r.finished.connect(function () {\n  throw new Error('boom');\n});\n") }
                                   << 1 << "handler.js:3: Error: boom";
    QTest::newRow("no script") << QStringList { dir.filePath("missing.js") } << 1
                               << "jsonrpc-demo: cannot read the script";
    QTest::newRow("async end") << QStringList { script("async.js",
        "var r = jsonrpc.postCommand('calculator', 'add', [1, 1]);\n"
        "r.finished.connect(function () { host.print('sum ' + r.answer().result); host.quit(0); "
        "});\n") } << 0 << "sum 2";
}

void tst_Demo::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2((result.out + result.err).contains(output), qPrintable(result.out + result.err));
}

QTEST_GUILESS_MAIN(tst_Demo)
#include "tst_demo.moc"
