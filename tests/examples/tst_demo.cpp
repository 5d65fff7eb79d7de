// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "testserver.h"
#include "warningguard.h"

#include <jsonrpcclientplugin.h>

#include <hostcommands/hostconnection.h>
#include <jsonrpcnet/networkpeer.h>

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

// Runs the demo host as a user does and reads its output.
class tst_Demo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs after each data row too. It sees only warnings raised in this process, such as those of
    // the NetworkPeer in servesTheSimulation(); what a demo process writes to stderr comes back
    // through run() instead.
    void cleanup() { VERIFY_NO_UNEXPECTED_WARNINGS(); }

    void defaultScriptWalksTheTour();
    void traceShowsTheWire();
    void refusals_data();
    void refusals();
    void tourOverSockets_data();
    void tourOverSockets();
    void remoteServer();
    // Qt Test pairs a data function with its test by name, so the place of this declaration does
    // not matter.
    void callTimeoutEndsHungCalls_data();
    void exampleServerAnswersBadCalls();
    void callTimeoutEndsHungCalls();
    void servesTheSimulation_data();
    void servesTheSimulation();

private:
    // What one run of the demo left behind. The exit code stays -1 when the process had to be
    // killed or crashed, so a test that expects a real code fails on both.
    struct Run
    {
        int exitCode = -1;
        QString out;
        QString err; // but for the reasons
        QStringList reasons; // the plugin's reasons for failed calls, which the demo shows
    };
    Run run(const QStringList &arguments);
    QString script(const char *name, const char *code);

    // Holds the scripts that the tests write and goes with the test object. The paths "none.so"
    // and "missing.js" in it are never created, which their rows in refusals_data() rely on.
    QTemporaryDir dir;
};

void tst_Demo::initTestCase()
{
    WarningGuard::install();
    // A failure here keeps Qt Test from running the test functions, and so also the data functions
    // that write scripts into the directory.
    QVERIFY(dir.isValid());
}

// Starts the demo with the given arguments, waits in a local event loop until it ends, then sorts
// its output into a Run. Blocking in waitForFinished() instead would starve a TestServer living in
// this process: the demo would wait for an answer that could not be sent.
tst_Demo::Run tst_Demo::run(const QStringList &arguments)
{
    QProcess process;
    process.setProgram(QStringLiteral(JSONRPC_DEMO));
    process.setArguments(arguments);
    // The event loop runs meanwhile, for the servers this test gives the demo.
    QEventLoop loop;
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
        &QEventLoop::quit);
    // The limit for a demo that never ends. It only leaves the loop; the state check below then
    // finds the process still running and kills it. The loop is the timer's context, so a timer
    // still pending when run() returns does nothing.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // A process that fails to start never emits finished(), so without this connection the loop
    // would sit out the whole minute.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    process.start();
    loop.exec();
    Run result;
    // Still running after the loop: kill it and return the default Run, with exit code -1 and no
    // output. Waiting for the end matters, as QProcess warns when it is destroyed with its process
    // running, and cleanup() would report that as well.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // The exit code means something only after a normal exit, so a crash is mapped to -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString prefix = QStringLiteral("jsonrpc.client: ");
    // Sorts stderr line by line. "jsonrpc.client: clock.sleep: no answer" would go to the reasons
    // as "clock.sleep: no answer"; a line without the prefix stays in err with its newline put
    // back. Empty lines are dropped, among them the one that split() makes after the last newline,
    // so a run with nothing but reasons leaves err empty.
    for (const QString &line : QString::fromLocal8Bit(process.readAllStandardError()).split('\n')) {
        if (line.startsWith(prefix))
            result.reasons.append(line.mid(prefix.size()));
        else if (!line.isEmpty())
            result.err += line + '\n';
    }
    return result;
}

// Writes a script into the temporary directory and returns its path, also when the file could not
// be opened. The file is closed on return, so its content is on disk before a demo reads it. A
// name used twice overwrites the earlier script.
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
    // Without arguments the demo runs its built-in tour.
    const Run result = run({});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(result.err, QString());
    // Each failed call of the tour says why.
    const QStringList reasons {
        "calculator.divide: the server answered error 1: Division by zero",
        "calculator.sqrt: the server answered error -32601: Method not found",
        "calculator.add: the server answered error -32602: Invalid params",
        "printer.status: not connected (connected: calculator, clock)",
        "clock.sleep: no answer within 100 ms; a later one is dropped",
    };
    // Compares only the first five reasons, in order; the tour may log more after them. With fewer
    // than five, mid() returns a shorter list and the comparison fails.
    QCOMPARE(result.reasons.mid(0, reasons.size()), reasons);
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
    // Each search starts where the last match ended. The first line has 28 characters, so if it is
    // found at 0 the second is looked for from 28 on. Other output in between is skipped, and an
    // expected text may be just a part of a line.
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
    // The text stops before the outer closing brace, so it matches whatever else the trace puts in
    // that object.
    QVERIFY(result.out.contains(
        R"(-> {"object":1,"request":{"id":0,"jsonrpc":"2.0","method":"getObjectName"})"));
    QVERIFY(result.out.contains(R"(<- {"object":2,"type":"connected"})"));
    QVERIFY(result.out.contains(R"(<- {"state":-100})"));
    // The subscription goes out, and again after the reconnection.
    QCOMPARE(result.out.count(R"("method":"subscribe","params":[["tick"]])"), 2);
}

// Rows for refusals(): the arguments, the exit code and a text that must turn up in the output.
// The demo ends with 2 for a command line it rejects and with 1 for a plugin or script that fails;
// otherwise the script picks the code. A few rows are runs that succeed, to show that valid
// options get through.
void tst_Demo::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");

    // Ends with 3, a code that no refusal uses. A row that passes this script but expects 1 or 2
    // therefore fails if the demo goes on to run it.
    const QString fine
        = script("fine.js", "host.print(jsonrpc.connectedObjects().join(' ')); host.quit(3);\n");
    QTest::newRow("quit code") << QStringList { fine } << 3 << "calculator clock";
    QTest::newRow("no plugin file") << QStringList { "--plugin", dir.filePath("none.so"), fine }
                                    << 1 << "jsonrpc-demo: no plugin file at";
    QTest::newRow("not a plugin") << QStringList { "--plugin", QStringLiteral(NOT_A_PLUGIN), fine }
                                  << 1 << "is not a Qt plugin";
    // This library loads as a Qt plugin, but with another identifier. The expected text quotes the
    // IID in otherplugin.cpp, so the two must change together.
    QTest::newRow("wrong identifier")
        << QStringList { "--plugin", QStringLiteral(OTHER_PLUGIN), fine } << 1
        << "implements org.example.OtherPlugin, not com.tarvik.host.JsonRpcClientPlugin";
    // The first line runs and prints before the second one fails, so the reported line number has
    // to be 2.
    QTest::newRow("script error") << QStringList {
        script("broken.js", "host.print('before');\nnoSuchThing.call();\n")
    } << 1 << "broken.js:2: ReferenceError: noSuchThing is not defined";
    // The error is thrown inside a signal handler, on the third line of the script. The script
    // never calls host.quit(), so the exit code 1 can come only from the error.
    QTest::newRow("handler error") << QStringList { script("handler.js",
        "var r = jsonrpc.postCommand('calculator', 'add', [1, 1]);\n"
        "r.finished.connect(function () {\n  throw new Error('boom');\n});\n") }
                                   << 1 << "handler.js:3: Error: boom";
    QTest::newRow("remote, no equals") << QStringList { "--remote", "calc", fine } << 2
                                       << "jsonrpc-demo: --remote calc: expected NAME=URL";
    // The message lists every scheme the demo accepts, so a new scheme changes this row too.
    QTest::newRow("remote, other scheme")
        << QStringList { "--remote", "calc=ftp://127.0.0.1:21", fine } << 2
        << "jsonrpc-demo: --remote calc: unsupported scheme \"ftp\" (use tcp, unix, ws, wss, http, "
           "https or process)";
    QTest::newRow("remote, no script")
        << QStringList { "--remote", "calc=tcp://127.0.0.1:1" } << 2
        << "jsonrpc-demo: --remote needs a script to run against the servers, such as";
    // qVersion() is the version of the Qt this test runs on, so the row holds only while the demo
    // runs on the same one.
    QTest::newRow("version") << QStringList { "--version" } << 0
                             << QStringLiteral("jsonrpc-demo 2.3.44 (Qt %1)").arg(qVersion());
    QTest::newRow("over, unknown") << QStringList { "--over", "udp", fine } << 2
                                   << "jsonrpc-demo: --over takes tcp or ws, not udp";
    QTest::newRow("call time-out, no number")
        << QStringList { "--call-timeout", "soon", fine } << 2
        << "jsonrpc-demo: --call-timeout takes a number of milliseconds, not soon";
    // Begins with a digit on purpose: the whole argument must be a number, not just its start.
    QTest::newRow("keep-alive, no number")
        << QStringList { "--keep-alive", "1s", fine } << 2
        << "jsonrpc-demo: --keep-alive takes a number of milliseconds, not 1s";
    QTest::newRow("keep-alive set") << QStringList { "--keep-alive", "2000", "--over", "tcp", fine }
                                    << 3 << "calculator clock";
    QTest::newRow("no script") << QStringList { dir.filePath("missing.js") } << 1
                               << "jsonrpc-demo: cannot read the script";
    // The script reaches its end without quitting. The demo must stay in its event loop until the
    // reply finishes and the handler prints 1 + 1 and quits with 0.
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
    // Script output goes to stdout and messages to stderr, so the text is looked for in both. The
    // plugin's reasons are in neither, as run() has taken them out.
    QVERIFY2((result.out + result.err).contains(output), qPrintable(result.out + result.err));
}

void tst_Demo::tourOverSockets_data()
{
    QTest::addColumn<QString>("transport");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("ws") << "ws";
}

// The same tour, with the simulated objects served on loopback and reached through the network
// far side: the same transcript, and the clock's going away said once.
void tst_Demo::tourOverSockets()
{
    QFETCH(QString, transport);
    const Run result = run({ "--over", transport });
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY2(
        result.out.contains("isConnected() -> true, ticking again: true"), qPrintable(result.out));
    QVERIFY(result.out.contains(R"(back: ["calculator","clock"])"));
    QVERIFY(result.out.endsWith("done\n"));
    const QStringList warnings = result.err.split('\n', Qt::SkipEmptyParts);
    // The plugin's reasons are already out of err, so what is left is the network side's own
    // warnings: one for the clock and none for the calculator.
    QCOMPARE(warnings.size(), 1);
    // The port differs from run to run and the cause of the loss is left open; the object's name,
    // the scheme and the loopback address are fixed.
    QVERIFY2(QRegularExpression(
                 QStringLiteral(
                     "^jsonrpc-net: clock \\(%1://127\\.0\\.0\\.1:\\d+/?\\): .+, reconnecting$")
                     .arg(transport))
                 .match(warnings.first())
                 .hasMatch(),
        qPrintable(result.err));
}

// A real server, reached with --remote: calls, the wire in the trace without the credentials,
// and the steering calls refused.
void tst_Demo::remoteServer()
{
    // The server lives in this process and answers while run() spins its event loop.
    TestServer server(TestServer::Http);
    QVERIFY(server.listen());
    const QString remote = "calc=" + server.url().replace("http://", "http://user:secret@");
    // The script catches the refusal of dropLink() and prints its message, so it still reaches
    // host.quit(4). The exit code 4 thus shows that all three statements ran.
    const QString calls = script("remote.js",
        "host.print('sum ' + jsonrpc.sendCommand('calc', 'add', [2, 3]).result);\n"
        "try { host.dropLink(); } catch (e) { host.print(e.message); }\n"
        "host.quit(4);\n");
    const Run result = run({ "--remote", remote, "--trace", calls });
    QCOMPARE(result.exitCode, 4);
    QVERIFY2(result.out.contains("sum 5"), qPrintable(result.out + result.err));
    QVERIFY(result.out.contains(
        "host.dropLink() steers the simulated far side, which --remote replaces"));
    QVERIFY(result.out.contains(
        R"(=> calc request 'add - (1)': {"id":1,"jsonrpc":"2.0","method":"add","params":[2,3]})"));
    // Each answer with its time since its request.
    static const QRegularExpression answered(
        R"(<= calc response 'add - \(1\)' in \d+\.\d\d ms: {"id":1,"jsonrpc":"2.0","result":5})");
    QVERIFY2(answered.match(result.out).hasMatch(), qPrintable(result.out));
    // The password was part of the URL given to --remote, so this covers the trace as well as the
    // messages.
    QVERIFY(!(result.out + result.err).contains("secret"));
    QCOMPARE(result.err, QString());
}

// Rows for callTimeoutEndsHungCalls(): how many slow calls go ahead of the last one, the raw bytes
// the server sends instead of its normal answer (empty for none), and the reason that every call
// must fail with.
void tst_Demo::callTimeoutEndsHungCalls_data()
{
    QTest::addColumn<int>("hung");
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QString>("reason");

    // Only the headers of a chunked reply. The rows append the start of a chunk but never the
    // final empty one, so the reply stays incomplete.
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                               "Transfer-Encoding: chunked\r\n\r\n";
    // Four connections to a server: four of the hung calls wait for one, and the last call
    // behind them all. It hangs too: one that the server would answer could be sent on a
    // connection freed by an earlier deadline a millisecond before its own.
    const QString late = QStringLiteral("no answer within 500 ms");
    // The script posts one call more than this number: calls 0 to 8, nine in all.
    QTest::newRow("queued behind hung calls") << 8 << QByteArray() << late;
    // Sixteen hex digits fill 64 bits, and this size has more. The transfer fails on the malformed
    // size itself, so the reason is curl's own wording and not the time-out.
    QTest::newRow("chunk size past 64 bits, then silence")
        << 0 << QByteArray(chunked + "1FFFFFFFFFFFFFFFFF\r\n")
        << "Too long hexadecimal number in chunked-encoding";
    // Which curl reads past without keeping.
    QTest::newRow("endless chunk extension")
        << 0 << QByteArray(chunked + "5;ext=" + QByteArray(8 * 1024 * 1024, 'x')) << late;
}

// --call-timeout bounds what a server can make a call wait, however it stalls.
void tst_Demo::callTimeoutEndsHungCalls()
{
    QFETCH(int, hung);
    QFETCH(QByteArray, response);
    QFETCH(QString, reason);
    TestServer server(TestServer::Http);
    // Set before listen(), so the first request already gets the raw bytes. The lambda ignores the
    // request and holds its own copy of the response.
    if (!response.isEmpty())
        server.rawHttp = [response](const QByteArray &) { return response; };
    QVERIFY(server.listen());
    // Each call gets its own function scope, because var is shared by the whole loop: without it
    // the handlers would all print the final i. The count starts at hung + 1 and the handler that
    // brings it to 0 quits. If one call never ended, the script would not quit, and the limit in
    // run() would turn that into exit code -1.
    const QByteArray code = "var hung = " + QByteArray::number(hung) + ";\n"
        "var left = hung + 1;\n"
        "for (var i = 0; i <= hung; ++i) {\n"
        "    (function (i, reply) {\n"
        "        reply.finished.connect(function () {\n"
        "            var error = reply.answer().error;\n"
        "            host.print(i + ': ' + (error ? error.code + ' ' + error.message : 'answered'));\n"
        "            if (--left === 0) host.quit(0);\n"
        "        });\n"
        "    })(i, jsonrpc.postCommand('calc', hung > 0 ? 'slow' : 'add', [1, 2]));\n"
        "}\n";
    const Run result = run({ "--remote", "calc=" + server.url(), "--call-timeout", "500",
        script("hung.js", code.constData()) });
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    // For the first row this looks for nine lines, from "0: -32001 no answer within 500 ms" to the
    // same with 8. The newline in the text makes sure that the message ends there.
    for (int i = 0; i <= hung; ++i)
        QVERIFY2(result.out.contains(QStringLiteral("%1: -32001 %2\n").arg(i).arg(reason)),
            qPrintable(result.out));
    // The far side says each failure once.
    QCOMPARE(result.err, QStringLiteral("jsonrpc-net: calc: %1\n").arg(reason).repeated(hung + 1));
}

// The example server answers a call it cannot make sense of with an error, and keeps the
// connection.
void tst_Demo::exampleServerAnswersBadCalls()
{
    QProcess server;
    // A failed QVERIFY returns from the function at once, and the guard stops the server on that
    // way out too. It is declared after the process, so it runs before the process object is
    // destroyed.
    const auto stop = qScopeGuard([&server] {
        server.kill();
        server.waitForFinished();
    });
    server.start(QStringLiteral("python3"), { QStringLiteral(CALCULATOR_SERVER), "0" });
    QVERIFY(server.waitForReadyRead(10000));
    // The server prints its address as the last word of its first line; section() with -1 takes
    // that word whatever comes before it. The port is thus learned from the server and not fixed
    // here.
    const QString url = QString::fromUtf8(server.readLine().trimmed()).section(' ', -1);
    QVERIFY2(url.startsWith("tcp://127.0.0.1:"), qPrintable(url));
    // Two calls that must fail, then a good one. The last gives 5 only if the server is still
    // answering after both errors.
    const QString calls = script("bad.js",
        "function show(a) { return a.error ? 'error ' + a.error.code : 'result ' + a.result; }\n"
        "host.print('no params: ' + show(jsonrpc.sendCommand('calc', 'add')));\n"
        "host.print('not numbers: ' + show(jsonrpc.sendCommand('calc', 'add', ['a', 1])));\n"
        "host.print('after: ' + show(jsonrpc.sendCommand('calc', 'add', [2, 3])));\n"
        "host.quit(0);\n");
    const Run result = run({ "--remote", "calc=" + url, calls });
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    // Compares the whole of stdout, so an extra line fails the test as much as a missing one.
    QCOMPARE(result.out,
        QStringLiteral("no params: error -32602\nnot numbers: error -32602\nafter: result 5\n"));
    // The network side warns on stderr when it loses a connection, as tourOverSockets() expects
    // for the clock. Nothing here means that the bad calls did not cost the connection.
    QCOMPARE(result.err, QString());
}

void tst_Demo::servesTheSimulation_data()
{
    QTest::addColumn<QString>("transport");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("ws") << "ws";
}

// --serve: the simulated objects for other programs, reached here as real servers.
void tst_Demo::servesTheSimulation()
{
    QFETCH(QString, transport);
    QProcess demo;
    demo.setProgram(QStringLiteral(JSONRPC_DEMO));
    demo.setArguments({ "--serve", transport });
    demo.start();
    QVERIFY(demo.waitForStarted());
    // Stops the serving demo on every way out, failed checks included.
    const auto stop = qScopeGuard([&demo] {
        demo.kill();
        demo.waitForFinished();
    });
    // Waits for a complete line, so that readLine() cannot return half of one. The line holds both
    // endpoints with a space between them, the calculator first, each as NAME=URL.
    QTRY_VERIFY(demo.canReadLine());
    const QStringList endpoints = QString::fromUtf8(demo.readLine()).trimmed().split(' ');
    // Checked before at() is used, which must not be given an index past the end.
    QCOMPARE(endpoints.size(), 2);
    QVERIFY2(endpoints.at(0).startsWith("calculator=" + transport + "://127.0.0.1:"),
        qPrintable(endpoints.at(0)));
    QVERIFY(endpoints.at(1).startsWith("clock="));

    // Declared before the peer and the plugin, which are both given its address, so it is
    // destroyed after them.
    HostConnection connection;
    NetworkPeer peer(&connection);
    // The printed endpoints are already in the form that addEndpoint() takes, so they go in
    // unchanged.
    for (const QString &endpoint : endpoints)
        QVERIFY(peer.addEndpoint(endpoint));
    JsonRpcClientPlugin plugin;
    // Bound before the peer starts, so the plugin is in place when the first object is announced.
    plugin.setConnection(&connection);
    peer.start();
    // Connecting takes turns of the event loop. A call sent before the calculator is there would
    // fail as not connected, like the tour's call to "printer".
    QTRY_COMPARE(plugin.connectedObjects().size(), 2);
    QCOMPARE(plugin.sendCommand("calculator", "add", QVariantList { 2, 3 })
                 .toMap()
                 .value("result")
                 .toInt(),
        5);
}

// Runs the tests under a QCoreApplication: the processes, sockets and timers here need an event
// loop but no display.
QTEST_GUILESS_MAIN(tst_Demo)
#include "tst_demo.moc"
