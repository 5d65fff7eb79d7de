// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "testserver.h"
#include "warningguard.h"

#include <jsonrpcqt/client.h>
#include <jsonrpcqt/remoteobject.h>
#include <jsonrpcqt/reply.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMetaEnum>
#include <QProcess>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <malloc.h>
#include <memory>

#include <signal.h>

using JsonRpc::Error;

namespace {
// The endpoint URL of the test server run with those options.
QString serverUrl(const QString &options, bool contentLength = false)
{
    // The script's path is quoted, so one with spaces stays a single argument. Both places are
    // filled by one arg() call, so a "%2" inside the path is not replaced in turn. With no
    // options, trimmed() drops the space left at the end.
    const QString command
        = QStringLiteral("python3 \"%1\" %2").arg(QStringLiteral(STDIO_SERVER), options).trimmed();
    // Everything but unreserved characters and "/" is encoded: spaces become %20, quotes %22 and a
    // "?" in the command %3F. The bare "?" put before framing is then the only one, and splits the
    // command from the query.
    return QStringLiteral("process:") + QString::fromLatin1(QUrl::toPercentEncoding(command, "/"))
        + (contentLength ? QStringLiteral("?framing=content-length") : QString());
}

// Whether a process of that id is still there, running or unreaped.
bool exists(qint64 pid)
{
    // Signal 0 delivers nothing and only asks whether the process can be signalled. A zombie still
    // answers, so false also means reaped. The check for a positive id matters because kill()
    // takes 0 as the caller's whole process group, and readPid() gives 0 when it has no id.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

QRegularExpression lossWarning(const QString &what)
{
    return QRegularExpression(
        QStringLiteral("^jsonrpc-net: calc \\(process:python3 .+\\): python3 %1, reconnecting$")
            .arg(what));
}

// A shell script as a server, ended quickly and never restarted unless the test says so.
JsonRpc::ProcessEndpoint script(const QString &text,
    JsonRpc::ProcessEndpoint::Restart restart = JsonRpc::ProcessEndpoint::RestartNever)
{
    JsonRpc::ProcessEndpoint endpoint;
    endpoint.program = QStringLiteral("sh");
    endpoint.arguments = QStringList { QStringLiteral("-c"), text };
    endpoint.restart = restart;
    endpoint.shutdownGraceMs = 200;
    return endpoint;
}

// The test server, described as a value.
JsonRpc::ProcessEndpoint stdioServer(const QStringList &options)
{
    JsonRpc::ProcessEndpoint endpoint;
    endpoint.program = QStringLiteral("python3");
    endpoint.arguments = QStringList { QStringLiteral(STDIO_SERVER) } + options;
    endpoint.shutdownGraceMs = 200;
    return endpoint;
}

// The longest the event loop stands still, measured by a timer's gaps while it runs.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setInterval(5);
        QObject::connect(
            &m_timer, &QTimer::timeout, [this] { m_worst = qMax(m_worst, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    qint64 worstMs()
    {
        m_worst = qMax(m_worst, m_clock.elapsed());
        return m_worst;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_worst = 0;
};

// The words quoted for sh -c.
QString joinedArguments(const QStringList &words)
{
    QStringList quoted;
    for (const QString &word : words)
        quoted.append("'" + QString(word).replace("'", "'\\''") + "'");
    return quoted.join(' ');
}

// Ends with the reason the call ended, as a caller reads it.
QString ended(JsonRpc::Reply *reply)
{
    QSignalSpy finished(reply, &JsonRpc::Reply::finished);
    if (!reply->isFinished() && !finished.wait(10000))
        return QStringLiteral("not ended");
    return reply->error() ? QString::fromLatin1(QMetaEnum::fromType<Error::Reason>().valueToKey(
                                reply->error().reason()))
            + QStringLiteral(": ") + reply->error().message()
                          : reply->result().toString();
}
} // namespace

// Servers run as child processes, spoken to over their stdin and stdout.
class tst_Process : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        WarningGuard::install();
        QVERIFY(m_dir.isValid());
    }
    void cleanup() { VERIFY_NO_UNEXPECTED_WARNINGS(); }

    void callsAnswer_data();
    void callsAnswer();
    void badEndpoints_data();
    void badEndpoints();
    void exitEndsCallsAndRestarts();
    void failingServerIsGivenUp();
    void restartPolicy_data();
    void restartPolicy();
    void stopLeavesNothingRunning_data();
    void stopLeavesNothingRunning();
    void stderrIsLoggedBounded();
    void endsAreSeenAndSaid_data();
    void endsAreSeenAndSaid();
    void strayLinesAreSkipped();
    void writesAreBounded();
    void droppedServerIsNotRead();
    void nothingOutlivesTheProgram();

private:
    qint64 readPid(const QString &path) const;

    QTemporaryDir m_dir;
};

// Gives 0 when the file is missing or holds no number, which callers can poll on and exists()
// takes as no process.
qint64 tst_Process::readPid(const QString &path) const
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toLongLong() : 0;
}

void tst_Process::callsAnswer_data()
{
    // The flag sets the framing on both ends at once, in the server's option and in the endpoint's
    // query, since the two have to agree.
    QTest::addColumn<bool>("contentLength");
    QTest::newRow("newline-delimited") << false;
    QTest::newRow("content-length") << true;
}

void tst_Process::callsAnswer()
{
    QFETCH(bool, contentLength);
    JsonRpc::Client client(quickSettings());
    QVERIFY(client.addEndpoint(
        "calc=" + serverUrl(contentLength ? "--content-length" : "", contentLength)));
    client.start();
    QVERIFY(client.waitForConnected("calc", 5000));
    QCOMPARE(client.callAndWait("calc", "add", QVariantList { 2, 3 }, 5000).result().toInt(), 5);
    // The long text exceeds the usual 64 KiB pipe buffer of Linux, so it has to be put together
    // from several reads. The short one holds line ends and braces, which must not be taken for
    // the end of a message.
    const QVariantList texts { QString(100000, QLatin1Char('z')), QStringLiteral("\n{}\r\n") };
    QCOMPARE(client.callAndWait("calc", "echo", texts, 5000).result().toList(), texts);
}

void tst_Process::badEndpoints_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("error");
    QTest::newRow("no command") << "process:"
                                << "process: needs a command line, as in process:clangd "
                                   "--log=error";
    QTest::newRow("not on the PATH") << "process:no-such-server-here%20--stdio"
                                     << "no program no-such-server-here on the PATH";
    QTest::newRow("not executable") << "process:" + m_dir.path() + "/missing"
                                    << m_dir.path() + "/missing is no executable file";
    QTest::newRow("open quote") << "process:clangd \"--log=error"
                                << "process: the quote at 8 is not closed (quote a quote as \\\", "
                                   "or inside the other quotes)";
}

void tst_Process::badEndpoints()
{
    QFETCH(QString, url);
    QFETCH(QString, error);
    JsonRpc::Client client;
    QString why;
    QVERIFY(!client.addEndpoint("calc=" + url, &why));
    QCOMPARE(why, error);
}

// A server that dies ends the calls it had with LinkLost, and comes back as a new process.
void tst_Process::exitEndsCallsAndRestarts()
{
    const QString pidFile = m_dir.filePath("restarts.pid");
    JsonRpc::Client client(quickSettings());
    QVERIFY(client.addEndpoint("calc=" + serverUrl("--pid-file " + pidFile)));
    client.start();
    QVERIFY(client.waitForConnected("calc", 5000));
    QTRY_VERIFY(readPid(pidFile) > 0);
    const qint64 first = readPid(pidFile);

    WarningGuard::expect(lossWarning("was killed by signal 9 \\(Killed\\)"));
    std::unique_ptr<JsonRpc::Reply> waiting(client.call("calc", "slow", {}, 10000));
    const JsonRpc::Result died = client.callAndWait("calc", "die", {}, 10000);
    QCOMPARE(died.error().reason(), Error::LinkLost);
    QCOMPARE(died.error().message(),
        QStringLiteral("the object went away during the call: python3 was killed by signal 9 "
                       "(Killed)"));
    QTRY_VERIFY(waiting->isFinished());
    QCOMPARE(waiting->error().reason(), Error::LinkLost);
    QVERIFY(!exists(first));

    QVERIFY(client.waitForConnected("calc", 5000));
    QCOMPARE(client.callAndWait("calc", "add", QVariantList { 1, 2 }, 5000).result().toInt(), 3);
    QVERIFY(readPid(pidFile) != first);
}

// A server that exits as soon as it starts is started again after the back-off, said once,
// until its restart budget is spent: then it stays down, saying why, until started again.
void tst_Process::failingServerIsGivenUp()
{
    JsonRpc::ProcessEndpoint failing = script("echo starting >&2; echo \"no config\" >&2; exit 3",
        JsonRpc::ProcessEndpoint::RestartOnFailure);
    failing.maxRestarts = 2;
    JsonRpc::Client client(quickSettings());
    QVERIFY(client.addEndpoint("calc", failing));
    QSignalSpy failed(&client, &JsonRpc::Client::endpointFailed);
    const QString why
        = QStringLiteral("sh exited with code 3; its last words on stderr: starting / "
                         "no config");
    WarningGuard::expect(
        qPrintable(QStringLiteral("jsonrpc-net: calc (process:sh -c 'echo starting >&2; echo "
                                  "\"no config\" >&2; exit 3'): %1, reconnecting")
                       .arg(why)));
    const QString givenUp = why + QStringLiteral("; not restarted: it ended 3 times within 180 s");
    WarningGuard::expect(
        qPrintable(QStringLiteral("jsonrpc-net: calc (process:sh -c 'echo starting >&2; echo "
                                  "\"no config\" >&2; exit 3'): %1")
                       .arg(givenUp)));
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 3, 10000);
    QCOMPARE(failed.at(0), (QVariantList { "calc", why, true }));
    QCOMPARE(failed.at(1), (QVariantList { "calc", why, true }));
    QCOMPARE(failed.at(2), (QVariantList { "calc", givenUp, false }));
    QCOMPARE(client.endpointError("calc"), givenUp);
    QVERIFY(!client.isEndpointRunning("calc"));
    // Started again, it has its budget again.
    WarningGuard::expect(
        qPrintable(QStringLiteral("jsonrpc-net: calc (process:sh -c 'echo starting >&2; echo "
                                  "\"no config\" >&2; exit 3'): %1, reconnecting")
                       .arg(why)));
    WarningGuard::expect(
        qPrintable(QStringLiteral("jsonrpc-net: calc (process:sh -c 'echo starting >&2; echo "
                                  "\"no config\" >&2; exit 3'): %1")
                       .arg(givenUp)));
    QVERIFY(client.startEndpoint("calc"));
    QVERIFY(client.isEndpointRunning("calc"));
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 6, 10000);
    QCOMPARE(failed.at(5).at(2).toBool(), false);
}

void tst_Process::restartPolicy_data()
{
    QTest::addColumn<int>("restart");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("again");
    using E = JsonRpc::ProcessEndpoint;
    QTest::newRow("on failure, exit 0") << int(E::RestartOnFailure) << 0 << false;
    QTest::newRow("on failure, exit 3") << int(E::RestartOnFailure) << 3 << true;
    QTest::newRow("on failure, killed") << int(E::RestartOnFailure) << -9 << true;
    QTest::newRow("always, exit 0") << int(E::RestartAlways) << 0 << true;
    QTest::newRow("never, exit 3") << int(E::RestartNever) << 3 << false;
}

// A server is started again as its policy says: a clean exit (LSP's "exit") ends it for good
// unless it is always restarted, and stays quiet; the reason is kept either way.
void tst_Process::restartPolicy()
{
    QFETCH(int, restart);
    QFETCH(int, code);
    QFETCH(bool, again);
    const QString end
        = code < 0 ? QStringLiteral("kill -9 $$") : QStringLiteral("exit %1").arg(code);
    JsonRpc::ProcessEndpoint server
        = script("read line; " + end, JsonRpc::ProcessEndpoint::Restart(restart));
    JsonRpc::Client client(quickSettings());
    QVERIFY(client.addEndpoint("calc", server));
    QSignalSpy failed(&client, &JsonRpc::Client::endpointFailed);
    QSignalSpy ups(&client, &JsonRpc::Client::objectConnected);
    const QString how = code < 0 ? QStringLiteral("was killed by signal 9 (Killed)")
                                 : QStringLiteral("exited with code %1").arg(code);
    const QString display = QStringLiteral("process:sh -c 'read line; %1'").arg(end);
    if (again)
        WarningGuard::expect(qPrintable(
            QStringLiteral("jsonrpc-net: calc (%1): sh %2, reconnecting").arg(display, how)));
    else if (code != 0)
        WarningGuard::expect(qPrintable(
            QStringLiteral("jsonrpc-net: calc (%1): sh %2; not restarted").arg(display, how)));
    client.start();
    QVERIFY(client.waitForConnected("calc", 5000));
    QVERIFY(client.remoteObject("calc")->notify("exit"));
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(2).toBool(), again);
    QCOMPARE(client.isEndpointRunning("calc"), again);
    if (again) {
        QTRY_COMPARE(ups.size(), 2);
        QCOMPARE(client.endpointError("calc"), QString());
    } else {
        QCOMPARE(client.endpointError("calc"), QStringLiteral("sh %1; not restarted").arg(how));
    }
    client.stop();
}

void tst_Process::stopLeavesNothingRunning_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<bool>("wrapped"); // under sh -c, which waits for it and ignores SIGTERM
    QTest::addColumn<QString>("how");
    for (const char *how : { "stopped", "stopped alone", "removed", "destroyed" }) {
        QTest::addRow("%s", how) << "" << false << how;
        QTest::addRow("ignoring its input's end and SIGTERM, %s", how)
            << "--hold-on" << false << how;
        QTest::addRow("under a wrapper, ignoring SIGTERM, %s", how) << "--hold-on" << true << how;
    }
}

// Stopped, removed or destroyed during a call: the call ends at once, the event loop never
// stands still for the process, and the process is gone and reaped soon after, with what it
// started.
void tst_Process::stopLeavesNothingRunning()
{
    QFETCH(QString, options);
    QFETCH(bool, wrapped);
    QFETCH(QString, how);
    const QString pidFile = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".pid");
    const QStringList arguments
        = QStringList { "--pid-file", pidFile } + options.split(' ', Qt::SkipEmptyParts);
    JsonRpc::ProcessEndpoint server = stdioServer(arguments);
    if (wrapped) {
        server = script(
            QStringLiteral("trap '' TERM; python3 %1")
                .arg(joinedArguments(QStringList { QStringLiteral(STDIO_SERVER) } + arguments)),
            JsonRpc::ProcessEndpoint::RestartOnFailure);
    }
    auto client = std::make_unique<JsonRpc::Client>(quickSettings());
    QVERIFY(client->addEndpoint("calc", server));
    client->start();
    QVERIFY(client->waitForConnected("calc", 5000));
    // An answered call: the server has read its options by then.
    QCOMPARE(client->callAndWait("calc", "add", QVariantList { 1, 2 }, 5000).result().toInt(), 3);
    const qint64 pid = readPid(pidFile);
    QVERIFY(exists(pid));
    const auto killed = qScopeGuard([pid] {
        if (exists(pid))
            ::kill(pid_t(pid), SIGKILL);
    });

    QPointer<JsonRpc::Reply> waiting = client->call("calc", "slow", {}, 10000);
    QSignalSpy ended(waiting.data(), &JsonRpc::Reply::finished);
    StallMeter stalls;
    if (how == "destroyed") {
        client.reset();
        QCOMPARE(ended.count(), 1);
    } else {
        if (how == "stopped")
            client->stop();
        else if (how == "stopped alone")
            QVERIFY(client->stopEndpoint("calc"));
        else
            QVERIFY(client->removeEndpoint("calc"));
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(waiting->error().reason(), Error::LinkLost);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!exists(pid), 10000);
    // Generous for a busy machine: closing once blocked for a second or more a grace time.
    QVERIFY2(stalls.worstMs() < 500, qPrintable(QString::number(stalls.worstMs())));
}

// What a server writes to stderr is logged line by line, each cut to a bounded length, and
// keeps nothing from its calls.
void tst_Process::stderrIsLoggedBounded()
{
    QLoggingCategory::setFilterRules(QStringLiteral("jsonrpc.net.stderr.info=true"));
    // Static because a message handler is a plain function pointer: the lambda can capture
    // nothing, and reaches only variables of static storage. They are set to 0 again below for a
    // repeated run.
    static int lines = 0;
    static int longest = 0;
    lines = longest = 0;
    // Counts the stderr lines and passes nothing on, so other messages are dropped while it is
    // installed.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (type == QtInfoMsg && qstrcmp(context.category, "jsonrpc.net.stderr") == 0) {
                ++lines;
                longest = qMax(longest, int(text.size()));
            }
        });
    // Declared outside the block that holds the client, so the client is gone, with what it logs
    // on its way out, before the former handler returns.
    const auto restore = qScopeGuard([previous] {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    });
    {
        JsonRpc::Client client(quickSettings());
        QVERIFY(client.addEndpoint("calc=" + serverUrl("--chatty")));
        client.start();
        QVERIFY(client.waitForConnected("calc", 5000));
        QCOMPARE(
            client.callAndWait("calc", "add", QVariantList { 2, 3 }, 10000).result().toInt(), 5);
        // Waits for one line fewer than the total compared below, as the last may come as late as
        // the client's end.
        QTRY_VERIFY_WITH_TIMEOUT(lines >= 16384, 10000);
    }
    QCOMPARE(lines, 16385);
    // The bound is on the server's text alone: 6 characters of prefix and 4096 of text make 4102.
    QCOMPARE(longest, int(qstrlen("calc: ")) + 4096);
}

void tst_Process::endsAreSeenAndSaid_data()
{
    QTest::addColumn<QString>("script"); // %1: a file for the pid of what is left running
    QTest::addColumn<int>("framing");
    QTest::addColumn<QString>("outcome"); // of a call made once the script runs
    using E = JsonRpc::ProcessEndpoint;
    QTest::newRow("exit, with a child holding stdout")
        << "sleep 30 & echo $! > '%1'; read line; echo last words >&2; exit 4"
        << int(E::NewlineFraming)
        << "LinkLost: the object went away during the call: sh exited with code 4; its last "
           "words on stderr: last words";
    QTest::newRow("stdout closed, running on")
        << "echo $$ > '%1'; read line; exec 1>&-; sleep 30" << int(E::NewlineFraming)
        << "LinkLost: the object went away during the call: sh closed its output";
    QTest::newRow("headers on a newline endpoint")
        << "echo $$ > '%1'; read line; printf 'Content-Length: 2\\r\\n\\r\\n{}'; sleep 30"
        << int(E::NewlineFraming)
        << "BadAnswer: the texts come behind Content-Length headers: choose the Content-Length "
           "framing (?framing=content-length)";
    QTest::newRow("no headers on a Content-Length endpoint")
        << "echo $$ > '%1'; read line; echo '{\"jsonrpc\":\"2.0\"}'; sleep 30"
        << int(E::ContentLengthFraming)
        << "BadAnswer: the texts come without Content-Length headers: choose the newline framing "
           "(leave out ?framing=content-length)";
}

// However a server ends (it exits with its stdout still held by a child, closes its stdout,
// speaks the other framing), its calls end at once with why, and nothing of it is left running.
void tst_Process::endsAreSeenAndSaid()
{
    QFETCH(QString, script);
    QFETCH(int, framing);
    QFETCH(QString, outcome);
    const QString pidFile = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".pid");
    JsonRpc::ProcessEndpoint server = ::script(script.arg(pidFile));
    server.framing = JsonRpc::ProcessEndpoint::Framing(framing);
    JsonRpc::Client client(quickSettings());
    QVERIFY(client.addEndpoint("calc", server));
    client.start();
    QVERIFY(client.waitForConnected("calc", 5000));
    QTRY_VERIFY(readPid(pidFile) > 0);
    const qint64 pid = readPid(pidFile);
    const auto killed = qScopeGuard([pid] {
        if (exists(pid))
            ::kill(pid_t(pid), SIGKILL);
    });
    const QString why = outcome.section(QStringLiteral(": "), 1);
    WarningGuard::expect(QRegularExpression(
        QStringLiteral("^jsonrpc-net: calc \\(process:sh .+\\): %1; not restarted$")
            .arg(QRegularExpression::escape(why.startsWith("the object went away")
                    ? why.section(QStringLiteral(": "), 1)
                    : why))));
    std::unique_ptr<JsonRpc::Reply> reply(client.call("calc", "add", QVariantList { 1 }, 60000));
    QCOMPARE(ended(reply.get()), outcome);
    QTRY_VERIFY_WITH_TIMEOUT(!exists(pid), 10000);
}

// Lines on stdout that are no JSON text (a server logging there) are skipped, told of once in
// a while, and the connection goes on.
void tst_Process::strayLinesAreSkipped()
{
    JsonRpc::Client client(quickSettings());
    QVERIFY(client.addEndpoint("calc",
        script(QStringLiteral(
            "for i in 1 2 3; do echo \"Server started: $i\"; done; exec python3 '%1'")
                   .arg(STDIO_SERVER))));
    WarningGuard::expect(
        "jsonrpc-net: calc: skipped a line on stdout that is no JSON text: \"Server started: 1\"");
    client.start();
    QVERIFY(client.waitForConnected("calc", 5000));
    QCOMPARE(client.callAndWait("calc", "add", QVariantList { 2, 3 }, 5000).result().toInt(), 5);
    QCOMPARE(client.callAndWait("calc", "add", QVariantList { 4 }, 5000).result().toInt(), 4);
}

// Writes to a server that reads nothing are held to maxMessageBytes: past it the connection
// goes, and what waited is freed with the process.
void tst_Process::writesAreBounded()
{
    JsonRpc::NetworkSettings settings = quickSettings();
    settings.maxMessageBytes = 1024 * 1024;
    JsonRpc::Client client(settings);
    QVERIFY(client.addEndpoint("calc", script("sleep 30")));
    client.start();
    QVERIFY(client.waitForConnected("calc", 5000));
    WarningGuard::expect(QRegularExpression(QStringLiteral(
        "^jsonrpc-net: calc \\(process:sh -c 'sleep 30'\\): the server reads nothing: \\d+ bytes "
        "wait to be written, over the limit of 1048576 bytes; not restarted$")));
    std::vector<std::unique_ptr<JsonRpc::Reply>> calls;
    const QVariantList big { QString(1024 * 1024, QLatin1Char('x')) };
    for (int i = 0; i < 8; ++i)
        calls.emplace_back(client.call("calc", "echo", big, 60000));
    for (const auto &call : calls)
        QVERIFY(ended(call.get()).startsWith("LinkLost")
            || ended(call.get()).startsWith("NotConnected"));
    QVERIFY(!client.isEndpointRunning("calc"));
}

// A server that writes without end on stdout while it is ended fills no memory: once given
// up on, its output is no longer read.
void tst_Process::droppedServerIsNotRead()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("the sanitizers' allocators keep books of their own");
#else
    JsonRpc::NetworkSettings settings = quickSettings();
    settings.maxMessageBytes = 1024 * 1024;
    JsonRpc::Client client(settings);
    JsonRpc::ProcessEndpoint flood = script(
        "trap '' TERM; printf '{\"jsonrpc\":\"2.0\",\"method\":\"x\",\"params\":\"'; "
        "exec python3 -c 'import sys; [sys.stdout.write(\"x\" * 65536) for _ in iter(int, 1)]'");
    flood.shutdownGraceMs = 1000;
    QVERIFY(client.addEndpoint("calc", flood));
    QSignalSpy failed(&client, &JsonRpc::Client::endpointFailed);
    WarningGuard::expect(QRegularExpression(
        QStringLiteral("^jsonrpc-net: calc \\(process:sh .+\\): message of \\d+ bytes or more is "
                       "over the limit of 1048576 bytes; not restarted$")));
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
    const size_t before = mallinfo2().uordblks;
    QTest::qWait(500);
    const size_t after = mallinfo2().uordblks;
    QVERIFY2(after < before + 16 * 1024 * 1024, qPrintable(QString::number(after - before)));
#endif
}

// When the application ends, a server still being ended is ended then, waiting a short while
// at most: nothing is left running after the program.
void tst_Process::nothingOutlivesTheProgram()
{
    const QString pidFile = m_dir.filePath("outlives.pid");
    QProcess program;
    program.start(QStringLiteral(PROCESS_EXIT_HELPER), { pidFile });
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);
    const QByteArray said = program.readAllStandardOutput();
    QVERIFY2(said.startsWith("ended in "), said.constData());
    const qint64 pid = readPid(pidFile);
    QVERIFY(pid > 0);
    const auto killed = qScopeGuard([pid] {
        if (exists(pid))
            ::kill(pid_t(pid), SIGKILL);
    });
    QTRY_VERIFY_WITH_TIMEOUT(!exists(pid), 5000);
}

QTEST_GUILESS_MAIN(tst_Process)
#include "tst_process.moc"
