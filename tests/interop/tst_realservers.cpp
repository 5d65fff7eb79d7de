// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "warningguard.h"

#include <jsonrpcqt/client.h>
#include <jsonrpcqt/remoteobject.h>
#include <jsonrpcqt/reply.h>

#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using JsonRpc::Error;

namespace {
// The 30 s call timeout equals the longest wait given to callAndWait() below, so neither limit
// undercuts the other. The backoff is kept to between 50 ms and 1 s.
JsonRpc::NetworkSettings settings()
{
    // From here to the end of the body the name means this object, which hides the function it is
    // declared in.
    JsonRpc::NetworkSettings settings;
    settings.backoffStartMs = 50;
    settings.backoffCapMs = 1000;
    settings.callTimeoutMs = 30000;
    return settings;
}

// The notifications a remote object hears, to wait for one by its method.
struct Heard
{
    // Recording starts with construction and an earlier signal is not recorded, so the tests make
    // their Heard before they call client.start().
    explicit Heard(JsonRpc::RemoteObject *object)
        : spy(object, &JsonRpc::RemoteObject::notification)
    {
    }

    // The params of the first notification of that method that the test may take, waiting
    // up to the time for it.
    QVariant wait(const QString &method, const std::function<bool(const QVariant &)> &wanted,
        int timeoutMs = 20000)
    {
        // Stays invalid until a match is found. An invalid QVariant is also the answer when the
        // time runs out, so a caller's condition should accept only params that hold something.
        QVariant found;
        // Searches the whole recording from its start at every try. A notification that came
        // before wait() was called is therefore found at once, and since nothing is taken out, a
        // second wait with the same condition returns the same one.
        const auto seen = [&] {
            for (const QList<QVariant> &one : qAsConst(spy)) {
                // The spy stores a signal's arguments as a list: the method at 0, its params at 1.
                // The condition is asked only about params of the wanted method.
                if (one.at(0).toString() == method && wanted(one.at(1))) {
                    found = one.at(1);
                    return true;
                }
            }
            return false;
        };
        // qWaitFor() processes events between tries, which is what lets further notifications
        // reach the spy while the test stands here.
        return QTest::qWaitFor(seen, timeoutMs) ? found : QVariant();
    }

    QSignalSpy spy;
};

// A file server for aria2 to download from: every request gets the same bytes.
class FileServer : public QTcpServer
{
public:
    explicit FileServer(const QByteArray &content)
        : m_content(content)
    {
        // Takes connections until nextPendingConnection() returns null, so several that are
        // waiting at the same signal are all served.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                // The request's head may come in several reads.
                auto head = std::make_shared<QByteArray>();
                // The lambda holds the shared head, so the buffer lives as long as this connection
                // and each socket collects its own request.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                    // The head stays complete once the blank line is in it. Without this return,
                    // bytes arriving later would have a second response written after the first.
                    if (head->contains("\r\n\r\n"))
                        return; // answered already
                    *head += socket->readAll();
                    // A blank line ends an HTTP head. If "GET /file.bin HT" comes first, nothing
                    // is sent yet; the next read appends the rest and the test is made again on
                    // the whole.
                    if (!head->contains("\r\n\r\n"))
                        return;
                    // Content-Length is taken from the content itself, 100000 for the aria2 test,
                    // so the downloader can tell a full body from one cut short.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                  "Content-Length: "
                        + QByteArray::number(m_content.size()) + "\r\nConnection: close\r\n\r\n"
                        + m_content);
                    // Closes only after the pending bytes are written, so the response goes out
                    // whole; abort() here would drop what is still buffered.
                    socket->disconnectFromHost();
                });
                // The server is the sockets' parent and would otherwise keep each closed one until
                // its own end.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    const QByteArray m_content;
};

// Whether something listens on the port within the time.
bool listening(quint16 port, int timeoutMs = 10000)
{
    // Makes a new socket for each try, since a refused connection says only that the server is not
    // up yet. A try blocks for at most 200 ms, and events are processed between tries. The
    // connection that succeeds is closed again without a byte sent.
    return QTest::qWaitFor(
        [port] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            return socket.waitForConnected(200);
        },
        timeoutMs);
}

// Listening without a port number lets the system choose a free one. The probe closes on return,
// so that the server started next can bind the port. 0 means that listening failed, and the
// callers check for it.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}
} // namespace

// The typed client against servers people run, used as their users use them: a language
// server and an MCP server as child processes, a download daemon over WebSocket and HTTP.
class tst_RealServers : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once before the tests, and a failure here keeps them from running, so they
    // can rely on the directory.
    void initTestCase()
    {
        WarningGuard::install();
        QVERIFY(m_dir.isValid());
    }
    // QtTest calls this after every test function and after every data row, so aria2() is checked
    // once for "ws" and once for "http".
    void cleanup() { VERIFY_NO_UNEXPECTED_WARNINGS(); }

    void languageServer();
    void clangd();
    void mcpServer();
    void mcpServerOverHttp();
    void aria2_data();
    void aria2();

private:
    // Shared by all tests and removed with this object. The tests keep apart by using names of
    // their own in it.
    QTemporaryDir m_dir;
};

// pylsp: initialize, initialized, a file with an error opened, its diagnostics, hover, a
// cancelled request, shutdown and exit.
void tst_RealServers::languageServer()
{
    if (QStandardPaths::findExecutable("pylsp").isEmpty())
        QSKIP("pylsp is not installed");
    // Only the name is needed: the file is never written to disk. The server gets its text from
    // didOpen, as with an editor's unsaved buffer.
    const QString file = m_dir.filePath("broken.py");
    const QString uri = QUrl::fromLocalFile(file).toString();
    // The third line holds the error for the diagnostics, the second the call that is hovered
    // over.
    const QString text = QStringLiteral("import os\nprint(os.getcwd())\nprint(undefined_name)\n");

    JsonRpc::Client client(settings());
    // The name before "=" is the one used for remoteObject() and endpointError(). Language servers
    // frame messages with a Content-Length header, which the query asks for along with their way
    // of cancelling.
    QVERIFY(client.addEndpoint("pylsp=process:pylsp?framing=content-length&cancel=lsp"));
    JsonRpc::RemoteObject *pylsp = client.remoteObject("pylsp");
    // pylsp asks for its settings; none here.
    pylsp->setRequestHandler("workspace/configuration", [](const QVariant &params) {
        // The protocol wants one result for each item asked for, in the same order, so a request
        // with three items is answered with three empty maps, not with one empty list.
        QVariantList none;
        for (int i = 0; i < params.toMap().value("items").toList().size(); ++i)
            none.append(QVariantMap());
        return none;
    });
    Heard heard(pylsp);
    client.start();
    QVERIFY(client.waitForConnected("pylsp", 10000));

    // The protocol requires this to be the first request, and the client to wait for its answer
    // before it sends anything else; "initialized" may follow only then.
    const JsonRpc::Result initialized = pylsp->callAndWait("initialize",
        QVariantMap { { "processId", QCoreApplication::applicationPid() },
            { "rootUri", QUrl::fromLocalFile(m_dir.path()).toString() },
            { "capabilities",
                QVariantMap { { "textDocument",
                    QVariantMap { { "publishDiagnostics", QVariantMap() },
                        { "hover",
                            QVariantMap {
                                { "contentFormat", QVariantList { "plaintext" } } } } } } } } },
        30000);
    QVERIFY2(!initialized.isError(), qPrintable(initialized.error().text()));
    QVERIFY(initialized.result().toMap().value("capabilities").toMap().contains("hoverProvider"));
    QVERIFY(pylsp->notify("initialized", QVariantMap()));
    QVERIFY(pylsp->notify("textDocument/didOpen",
        QVariantMap { { "textDocument",
            QVariantMap { { "uri", uri }, { "languageId", "python" }, { "version", 1 },
                { "text", text } } } }));

    // A server may publish an empty list for a file, for instance to clear old findings, so the
    // condition wants this file's URI and at least one diagnostic.
    const QVariant diagnostics
        = heard.wait("textDocument/publishDiagnostics", [&uri](const QVariant &params) {
              return params.toMap().value("uri").toString() == uri
                  && !params.toMap().value("diagnostics").toList().isEmpty();
          });
    // If the wait timed out, the invalid value turns into an empty list here and the next check
    // reports it.
    const QVariantList found = diagnostics.toMap().value("diagnostics").toList();
    QVERIFY2(!found.isEmpty(), "no diagnostics");
    // Searches the JSON text for the name, so the test does not depend on which diagnostic holds
    // it or on the wording around it.
    QVERIFY(QJsonDocument::fromVariant(found).toJson().contains("undefined_name"));

    const QVariantMap at { { "textDocument", QVariantMap { { "uri", uri } } },
        { "position", QVariantMap { { "line", 1 }, { "character", 10 } } } };
    const JsonRpc::Result hover = pylsp->callAndWait("textDocument/hover", at, 30000);
    QVERIFY2(!hover.isError(), qPrintable(hover.error().text()));
    QVERIFY(QJsonDocument::fromVariant(hover.result().toMap()).toJson().contains("getcwd"));

    // Given up at once: the server is told, and whatever it answers is dropped.
    std::unique_ptr<JsonRpc::Reply> cancelled(pylsp->call("textDocument/hover", at));
    // No events are processed between the call and this line, so an answer cannot have finished
    // the reply first. The error is checked straight after, so it must be set before cancel()
    // returns.
    cancelled->cancel();
    QCOMPARE(cancelled->error().reason(), Error::Cancelled);
    QVERIFY(cancelled->id() >= 0);

    // This answer also shows that the connection still works after the cancelled call. The order
    // matters: a language server exits with code 0 on "exit" only if "shutdown" came before, and
    // the code is checked below.
    const JsonRpc::Result shutdown = pylsp->callAndWait("shutdown", {}, 30000);
    QVERIFY2(!shutdown.isError(), qPrintable(shutdown.error().text()));
    QVERIFY(shutdown.result().isNull());
    // It exits, as told, and stays down without a word, saying why.
    QSignalSpy gone(&client, &JsonRpc::Client::objectDisconnected);
    // Both spies are made before "exit" is sent, so neither signal can be missed.
    QSignalSpy failed(&client, &JsonRpc::Client::endpointFailed);
    QVERIFY(pylsp->notify("exit"));
    QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, 20000);
    QTRY_COMPARE(failed.count(), 1);
    // The third argument is expected to be false, in step with isEndpointRunning() and the "; not
    // restarted" text below.
    QCOMPARE(failed.at(0).at(2).toBool(), false);
    QVERIFY(!client.isEndpointRunning("pylsp"));
    QVERIFY2(client.endpointError("pylsp").startsWith("pylsp exited with code 0"),
        qPrintable(client.endpointError("pylsp")));
    QVERIFY(client.endpointError("pylsp").endsWith("; not restarted"));
}

// clangd as an editor runs it, described as a value: initialize, initialized, a file with an
// error opened, its diagnostics, hover, shutdown and exit; told to exit, it stays down.
void tst_RealServers::clangd()
{
    if (QStandardPaths::findExecutable("clangd").isEmpty())
        QSKIP("clangd is not installed");
    const QString file = m_dir.filePath("broken.cpp");
    const QString uri = QUrl::fromLocalFile(file).toString();
    const QString text = QStringLiteral(
        "int twice(int x) { return 2 * x; }\nint main() { return twice(undefined_name); }\n");

    // Gives as fields what the pylsp test writes into its endpoint string: the program, the
    // framing and the way of cancelling. The arguments need no quoting or encoding this way.
    JsonRpc::ProcessEndpoint described;
    described.program = QStringLiteral("clangd");
    described.arguments = QStringList { QStringLiteral("--log=error"),
        QStringLiteral("--background-index=false") };
    described.workingDirectory = m_dir.path();
    described.framing = JsonRpc::ProcessEndpoint::ContentLengthFraming;
    described.cancel = JsonRpc::ProcessEndpoint::LspCancel;
    JsonRpc::Client client(settings());
    QVERIFY(client.addEndpoint("clangd", described));
    JsonRpc::RemoteObject *clangd = client.remoteObject("clangd");
    Heard heard(clangd);
    client.start();
    QVERIFY(client.waitForConnected("clangd", 10000));

    const JsonRpc::Result initialized = clangd->callAndWait("initialize",
        QVariantMap { { "processId", QCoreApplication::applicationPid() },
            { "rootUri", QUrl::fromLocalFile(m_dir.path()).toString() },
            { "capabilities", QVariantMap() } },
        30000);
    QVERIFY2(!initialized.isError(), qPrintable(initialized.error().text()));
    QVERIFY(initialized.result().toMap().value("capabilities").toMap().contains("hoverProvider"));
    QVERIFY(clangd->notify("initialized", QVariantMap()));
    QVERIFY(clangd->notify("textDocument/didOpen",
        QVariantMap { { "textDocument",
            QVariantMap { { "uri", uri }, { "languageId", "cpp" }, { "version", 1 },
                { "text", text } } } }));
    const QVariant diagnostics
        = heard.wait("textDocument/publishDiagnostics", [&uri](const QVariant &params) {
              return params.toMap().value("uri").toString() == uri
                  && !params.toMap().value("diagnostics").toList().isEmpty();
          });
    // After a timeout the name is missing from the JSON, so this check also covers a wait that
    // found nothing, and prints what there was.
    QVERIFY2(QJsonDocument::fromVariant(diagnostics).toJson().contains("undefined_name"),
        QJsonDocument::fromVariant(diagnostics).toJson().constData());

    const JsonRpc::Result hover = clangd->callAndWait("textDocument/hover",
        QVariantMap { { "textDocument", QVariantMap { { "uri", uri } } },
            { "position", QVariantMap { { "line", 1 }, { "character", 22 } } } },
        30000);
    QVERIFY2(!hover.isError(), qPrintable(hover.error().text()));
    QVERIFY2(QJsonDocument::fromVariant(hover.result()).toJson().contains("twice"),
        QJsonDocument::fromVariant(hover.result()).toJson().constData());

    const JsonRpc::Result shutdown = clangd->callAndWait("shutdown", {}, 30000);
    QVERIFY2(!shutdown.isError(), qPrintable(shutdown.error().text()));
    // The spy comes before "exit" for the same reason as with pylsp. Code 0 again depends on the
    // shutdown just answered.
    QSignalSpy failed(&client, &JsonRpc::Client::endpointFailed);
    QVERIFY(clangd->notify("exit"));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
    QCOMPARE(failed.at(0).at(2).toBool(), false);
    QVERIFY(!client.isEndpointRunning("clangd"));
    QVERIFY2(client.endpointError("clangd").startsWith("clangd exited with code 0"),
        qPrintable(client.endpointError("clangd")));
    QVERIFY(client.connectedObjects().isEmpty());
}

// The MCP reference server over its stdin and stdout: initialize, initialized, the tools
// listed and called, progress, roots/list answered by a handler, a cancelled call.
void tst_RealServers::mcpServer()
{
    const QString server = QStringLiteral(INTEROP_SERVERS)
        + "/node_modules/@modelcontextprotocol/server-everything/dist/index.js";
    if (!QFileInfo::exists(server))
        QSKIP("server-everything is not installed (npm ci in tests/interop/servers)");
    JsonRpc::Client client(settings());
    // The command line goes into a URL, so spaces and quotes are encoded and only "/" is exempted:
    // node "/a b/index.js" becomes node%20%22/a%20b/index.js%22. The quotes keep a path with
    // spaces in one argument, and "?cancel=mcp" is added after the encoding so that it still reads
    // as a query.
    QVERIFY(client.addEndpoint("everything=process:"
        + QString::fromLatin1(QUrl::toPercentEncoding(
            QStringLiteral("%1 \"%2\" stdio").arg(QStringLiteral(INTEROP_NODE), server), "/"))
        + "?cancel=mcp"));
    JsonRpc::RemoteObject *mcp = client.remoteObject("everything");
    const QString root = QUrl::fromLocalFile(m_dir.path()).toString();
    int rootsAsked = 0;
    // This kind of handler gets the request itself and answers through respond(), where the one
    // for pylsp returns its result.
    mcp->setRequestHandler(
        "roots/list", [&rootsAsked, root](const JsonRpc::ServerRequest &request) {
            ++rootsAsked;
            request.respond(QVariantMap { { "roots",
                QVariantList { QVariantMap { { "uri", root }, { "name", "the test's" } } } } });
        });
    Heard heard(mcp);
    client.start();
    QVERIFY(client.waitForConnected("everything", 10000));

    // Declaring "roots" is what entitles the server to send roots/list; without it the count below
    // could stay at zero.
    const JsonRpc::Result initialized = mcp->callAndWait("initialize",
        QVariantMap { { "protocolVersion", "2025-06-18" },
            { "capabilities",
                QVariantMap { { "roots", QVariantMap { { "listChanged", true } } } } },
            { "clientInfo", QVariantMap { { "name", "tst_realservers" }, { "version", "1" } } } },
        30000);
    QVERIFY2(!initialized.isError(), qPrintable(initialized.error().text()));
    QVERIFY(initialized.result().toMap().value("capabilities").toMap().contains("tools"));
    QVERIFY(mcp->notify("notifications/initialized"));

    const JsonRpc::Result tools = mcp->callAndWait("tools/list", {}, 30000);
    QVERIFY2(!tools.isError(), qPrintable(tools.error().text()));
    QStringList names;
    for (const QVariant &tool : tools.result().toMap().value("tools").toList())
        names.append(tool.toMap().value("name").toString());
    QVERIFY2(
        names.contains("echo") && names.contains("get-roots-list"), qPrintable(names.join(' ')));

    const JsonRpc::Result echoed = mcp->callAndWait("tools/call",
        QVariantMap { { "name", "echo" }, { "arguments", QVariantMap { { "message", "hi" } } } },
        30000);
    QVERIFY2(!echoed.isError(), qPrintable(echoed.error().text()));
    // value(0) gives an invalid QVariant for an empty list, so a missing content fails the
    // comparison and is not read out of range.
    QCOMPARE(echoed.result().toMap().value("content").toList().value(0).toMap().value("text"),
        QVariant("Echo: hi"));

    // The server asks for the roots once initialized, and shows them.
    QTRY_VERIFY_WITH_TIMEOUT(rootsAsked >= 1, 20000);
    // Called only after the handler has run, because the tool shows the roots that the server got
    // from it.
    const JsonRpc::Result roots
        = mcp->callAndWait("tools/call", QVariantMap { { "name", "get-roots-list" } }, 30000);
    QVERIFY2(!roots.isError(), qPrintable(roots.error().text()));
    QVERIFY(QJsonDocument::fromVariant(roots.result().toMap()).toJson().contains(root.toUtf8()));

    // The token asks for progress, and the notifications carry it back. With 3 steps the last one
    // reports progress 3, which the wait below looks for.
    const QVariantMap longRun { { "name", "trigger-long-running-operation" },
        { "arguments", QVariantMap { { "duration", 0.3 }, { "steps", 3 } } },
        { "_meta", QVariantMap { { "progressToken", "p1" } } } };
    const JsonRpc::Result done = mcp->callAndWait("tools/call", longRun, 30000);
    QVERIFY2(!done.isError(), qPrintable(done.error().text()));
    // The notifications may well have come during callAndWait(); the spy has kept them, so the
    // wait then ends at once.
    QVERIFY(heard
                .wait("notifications/progress",
                    [](const QVariant &params) {
                        return params.toMap().value("progressToken") == "p1"
                            && params.toMap().value("progress").toInt() == 3;
                    })
                .isValid());

    // A call given up: the server is told with notifications/cancelled and goes on.
    QVariantMap slow = longRun;
    // The copy keeps the token "p1", which does no harm because the progress check is already
    // over. The longer duration leaves the call unfinished when it is cancelled after 100 ms, a
    // pause that also lets the request go out.
    slow["arguments"] = QVariantMap { { "duration", 5 }, { "steps", 5 } };
    std::unique_ptr<JsonRpc::Reply> cancelled(mcp->call("tools/call", slow));
    QTest::qWait(100);
    cancelled->cancel();
    QCOMPARE(cancelled->error().reason(), Error::Cancelled);
    QVERIFY(!mcp->callAndWait("tools/list", {}, 30000).isError());
}

// The MCP reference server over Streamable HTTP: a session, and what the server sends outside
// any request (its simulated log) heard through the session's GET stream.
void tst_RealServers::mcpServerOverHttp()
{
    const QString server = QStringLiteral(INTEROP_SERVERS)
        + "/node_modules/@modelcontextprotocol/server-everything/dist/index.js";
    if (!QFileInfo::exists(server))
        QSKIP("server-everything is not installed (npm ci in tests/interop/servers)");
    const quint16 port = freePort();
    QVERIFY(port != 0);
    QProcess node;
    // A failed QVERIFY returns from the function, so the process is stopped by a guard on every
    // way out. Waiting for its end matters too: QProcess warns if destroyed while its process
    // runs, and cleanup() checks for warnings. The client is declared later and so goes before the
    // server does.
    const auto stop = qScopeGuard([&node] {
        node.kill();
        node.waitForFinished();
    });
    // setProcessEnvironment() replaces the whole environment, so PORT is added to a copy of the
    // system's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PORT", QString::number(port));
    node.setProcessEnvironment(environment);
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    node.setStandardOutputFile(QProcess::nullDevice());
    node.start(QStringLiteral(INTEROP_NODE), { server, "streamableHttp" });
    QVERIFY(node.waitForStarted());
    // waitForStarted() says only that the process runs; the server opens its port some time later.
    QVERIFY(listening(port, 20000));

    JsonRpc::Client client(settings());
    QVERIFY(client.addEndpoint(QStringLiteral("everything=http://127.0.0.1:%1/mcp").arg(port)));
    JsonRpc::RemoteObject *mcp = client.remoteObject("everything");
    Heard heard(mcp);
    client.start();
    QVERIFY(client.waitForConnected("everything", 10000));
    const JsonRpc::Result initialized = mcp->callAndWait("initialize",
        QVariantMap { { "protocolVersion", "2025-06-18" }, { "capabilities", QVariantMap() },
            { "clientInfo", QVariantMap { { "name", "tst_realservers" }, { "version", "1" } } } },
        30000);
    QVERIFY2(!initialized.isError(), qPrintable(initialized.error().text()));
    QVERIFY(mcp->notify("notifications/initialized"));
    const JsonRpc::Result logging = mcp->callAndWait("tools/call",
        QVariantMap { { "name", "toggle-simulated-logging" }, { "arguments", QVariantMap() } },
        30000);
    QVERIFY2(!logging.isError(), qPrintable(logging.error().text()));
    // One at once, then one every 5 s: one of them comes by the session's stream.
    QVERIFY(heard
                .wait("notifications/message",
                    [](const QVariant &params) { return params.toMap().contains("level"); })
                .isValid());
}

// Each row runs aria2() from the start with a daemon of its own. The value serves both as the
// URL's scheme and as the name of the download directory.
void tst_RealServers::aria2_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::newRow("ws") << "ws";
    QTest::newRow("http") << "http";
}

// aria2: its token, a download from a server on loopback and its notifications (WebSocket), a
// batch.
void tst_RealServers::aria2()
{
    QFETCH(QString, scheme);
    const QString aria2c = QStandardPaths::findExecutable("aria2c");
    if (aria2c.isEmpty())
        QSKIP("aria2 is not installed");
    const quint16 port = freePort();
    QVERIFY(port != 0);
    const QString secret = QStringLiteral("s3cret");
    // A directory for each row keeps the size check of the second from being met by the file that
    // the first downloaded.
    QDir(m_dir.path()).mkpath(scheme);
    QProcess daemon;
    const auto stop = qScopeGuard([&daemon] {
        daemon.kill();
        daemon.waitForFinished();
    });
    // "--no-conf" keeps the user's own aria2 settings out of the test.
    daemon.start(aria2c,
        { "--enable-rpc", "--rpc-listen-all=false", "--rpc-listen-port=" + QString::number(port),
            "--rpc-secret=" + secret, "--dir=" + m_dir.filePath(scheme), "--no-conf",
            "--quiet=true", "--disable-ipv6=true" });
    QVERIFY(daemon.waitForStarted());
    QVERIFY(listening(port));

    FileServer files(QByteArray(100000, 'z'));
    QVERIFY(files.listen(QHostAddress::LocalHost));

    JsonRpc::Client client(settings());
    QVERIFY(client.addEndpoint(
        QStringLiteral("aria2=%1://127.0.0.1:%2/jsonrpc").arg(scheme).arg(port)));
    JsonRpc::RemoteObject *aria2 = client.remoteObject("aria2");
    Heard heard(aria2);
    client.start();
    QVERIFY(client.waitForConnected("aria2", 10000));
    // aria2 expects this string as the first parameter of a call, before the method's own.
    const QString token = "token:" + secret;

    // The refusal is an answer from the server, not a broken connection, so the same client goes
    // on to make the calls below.
    const JsonRpc::Result refused
        = aria2->callAndWait("aria2.getVersion", QVariantList { "token:no" }, 10000);
    QCOMPARE(refused.error().reason(), Error::ServerError);
    QCOMPARE(refused.error().message(), QStringLiteral("Unauthorized"));

    const QString url = QStringLiteral("http://127.0.0.1:%1/file.bin").arg(files.serverPort());
    // The inner list holds the addresses of one and the same file. The call returns the download's
    // id at once, while the download itself goes on.
    const JsonRpc::Result added
        = aria2->callAndWait("aria2.addUri", QVariantList { token, QVariantList { url } }, 10000);
    QVERIFY2(!added.isError(), qPrintable(added.error().text()));
    const QString gid = added.result().toString();
    QVERIFY(!gid.isEmpty());
    // Plain HTTP gives the server no way to send on its own, so that row learns of the end only
    // from the polling below.
    if (scheme == "ws") {
        const QVariant complete
            = heard.wait("aria2.onDownloadComplete", [&gid](const QVariant &params) {
                  return params.toList().value(0).toMap().value("gid").toString() == gid;
              });
        QVERIFY(complete.isValid());
    }
    // The file server lives in this thread and sends nothing unless events are processed, as they
    // are between tries. A blocking wait here would hold up the very download it waits for.
    QTRY_VERIFY_WITH_TIMEOUT(
        aria2->callAndWait("aria2.tellStatus", QVariantList { token, gid }, 10000)
                .result()
                .toMap()
                .value("status")
            == "complete",
        20000);
    QCOMPARE(QFileInfo(m_dir.filePath(scheme + "/file.bin")).size(), 100000);

    // The third call has a wrong token on purpose: its error must stay its own and leave the other
    // two with their results. The checks below rely on the replies being in the order of the
    // calls.
    const QList<JsonRpc::Reply *> replies = aria2->callBatch({
        QVariantMap { { "method", "aria2.getVersion" }, { "params", QVariantList { token } } },
        QVariantMap { { "method", "aria2.tellStatus" }, { "params", QVariantList { token, gid } } },
        QVariantMap { { "method", "aria2.getVersion" }, { "params", QVariantList { "token:no" } } },
    });
    // Takes over the replies before the first check that can return early, so they are deleted on
    // every way out.
    std::vector<std::unique_ptr<JsonRpc::Reply>> owned(replies.cbegin(), replies.cend());
    for (JsonRpc::Reply *reply : replies)
        QTRY_VERIFY(reply->isFinished());
    QVERIFY(replies.at(0)->result().toMap().value("version").toString().startsWith("1."));
    QCOMPARE(replies.at(1)->result().toMap().value("gid").toString(), gid);
    QCOMPARE(replies.at(2)->error().message(), QStringLiteral("Unauthorized"));
}

// Gives the tests a QCoreApplication, whose event loop the sockets and processes need, without a
// GUI. The moc file is included below because the class with Q_OBJECT is defined in this source
// file.
QTEST_GUILESS_MAIN(tst_RealServers)
#include "tst_realservers.moc"
