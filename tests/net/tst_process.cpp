// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "testserver.h"
#include "warningguard.h"

#include <jsonrpcqt/client.h>
#include <jsonrpcqt/remoteobject.h>
#include <jsonrpcqt/reply.h>

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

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

// The warning to expect when the calc server goes away. The argument is put into the pattern
// unescaped, so it is read as a regular expression; the anchors make the whole message match.
QRegularExpression lossWarning(const QString &what)
{
    return QRegularExpression(
        QStringLiteral("^jsonrpc-net: calc \\(process:python3 .+\\): python3 %1, reconnecting$")
            .arg(what));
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
    void exitAtOnceIsBackedOffQuietly();
    void stopLeavesNothingRunning_data();
    void stopLeavesNothingRunning();
    void stderrIsLoggedBounded();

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
                                << "process: needs a command line, as in "
                                   "process:clangd%20--log=error";
    QTest::newRow("not on the PATH") << "process:no-such-server-here%20--stdio"
                                     << "no program no-such-server-here on the PATH";
    QTest::newRow("not executable") << "process:" + m_dir.path() + "/missing"
                                    << m_dir.path() + "/missing is no executable file";
    // The query's error is the one expected, whether or not clangd is installed.
    QTest::newRow("other query") << "process:clangd?log=error"
                                 << "process: takes no query but framing and cancel";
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
    // The file may be written after the link counts as connected, so it is polled until it holds
    // an id.
    QTRY_VERIFY(readPid(pidFile) > 0);
    const qint64 first = readPid(pidFile);

    // Has to come before the call that kills the server: cleanup() fails on a warning nobody
    // announced.
    WarningGuard::expect(lossWarning("crashed"));
    // Still unanswered when "die" is sent, so one exit has two calls to end. Its timeout of 10 s
    // is longer than the 5 s QTRY_VERIFY waits, so the end seen there is no timeout.
    std::unique_ptr<JsonRpc::Reply> waiting(client.call("calc", "slow", {}, 10000));
    const JsonRpc::Result died = client.callAndWait("calc", "die", {}, 10000);
    QCOMPARE(died.error().reason(), Error::LinkLost);
    QTRY_VERIFY(waiting->isFinished());
    QCOMPARE(waiting->error().reason(), Error::LinkLost);
    QVERIFY(!exists(first));

    // The same client connects again with no second start().
    QVERIFY(client.waitForConnected("calc", 5000));
    QCOMPARE(client.callAndWait("calc", "add", QVariantList { 1, 2 }, 5000).result().toInt(), 3);
    QVERIFY(readPid(pidFile) != first);
}

// A server that exits as soon as it starts is started again after the back-off, said once.
void tst_Process::exitAtOnceIsBackedOffQuietly()
{
    // A run that lasts for the back-off's cap counts as up for a while, which a slow start under
    // load could pass for.
    JsonRpc::NetworkSettings settings = quickSettings();
    settings.backoffCapMs = 3000;
    JsonRpc::Client client(settings);
    QVERIFY(client.addEndpoint("calc=" + serverUrl("--exit-at-once")));
    QSignalSpy ups(&client, &JsonRpc::Client::objectConnected);
    WarningGuard::expect(lossWarning("exited with code 3"));
    client.start();
    // Three connects take at least two restarts after the first exit.
    QTRY_VERIFY_WITH_TIMEOUT(ups.count() >= 3, 10000);
    client.stop();
}

void tst_Process::stopLeavesNothingRunning_data()
{
    // The rows cross two kinds of server with two ways of ending the client. One that ignores both
    // the end of its input and SIGTERM goes only if it is killed outright.
    QTest::addColumn<QString>("options");
    QTest::addColumn<bool>("destroy");
    QTest::newRow("stopped") << "" << false;
    QTest::newRow("destroyed") << "" << true;
    QTest::newRow("ignoring its input's end and SIGTERM, stopped") << "--hold-on" << false;
    QTest::newRow("ignoring its input's end and SIGTERM, destroyed") << "--hold-on" << true;
}

// Stopped or destroyed during a call: the call ends, and the process is gone, reaped.
void tst_Process::stopLeavesNothingRunning()
{
    QFETCH(QString, options);
    QFETCH(bool, destroy);
    // Named after the row, so no row reads the id left by an earlier one. The names contain
    // spaces, hence the quotes around the path in the options.
    const QString pidFile = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".pid");
    auto client = std::make_unique<JsonRpc::Client>(quickSettings());
    QVERIFY(client->addEndpoint("calc=" + serverUrl(options + " --pid-file \"" + pidFile + "\"")));
    client->start();
    QVERIFY(client->waitForConnected("calc", 5000));
    // An answered call: the server has read its options by then.
    QCOMPARE(client->callAndWait("calc", "add", QVariantList { 1, 2 }, 5000).result().toInt(), 3);
    const qint64 pid = readPid(pidFile);
    QVERIFY(exists(pid));
    // A failed check returns from the test early, and this then kills a server left behind. Asking
    // exists() first also keeps an id of 0 from reaching kill().
    const auto killed = qScopeGuard([pid] {
        if (exists(pid))
            ::kill(pid_t(pid), SIGKILL);
    });

    // A QPointer, as the reply may go with the client: it turns null then instead of dangling.
    QPointer<JsonRpc::Reply> waiting = client->call("calc", "slow", {}, 10000);
    QSignalSpy ended(waiting.data(), &JsonRpc::Reply::finished);
    if (destroy) {
        client.reset();
        // Compared at once, not polled: the call has to end before the client's destructor
        // returns. The spy keeps its count after the sender is gone.
        QCOMPARE(ended.count(), 1);
    } else {
        client->stop();
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(waiting->error().reason(), Error::LinkLost);
    }
    // Not polled either, so a process still shutting down or waiting to be reaped fails the test.
    QVERIFY(!exists(pid));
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

QTEST_GUILESS_MAIN(tst_Process)
#include "tst_process.moc"
