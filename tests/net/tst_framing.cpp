// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "warningguard.h"

#include "commandline_p.h"
#include "contentlengthframer_p.h"
#include "endpointurl_p.h"
#include "jsonstreamsplitter_p.h"

#include <QTest>

#include <memory>

// The framers on bytes alone, and the endpoint URLs that choose them.
class tst_Framing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WarningGuard::install(); }
    void cleanup() { VERIFY_NO_UNEXPECTED_WARNINGS(); }

    void splitAtEveryByte_data();
    void splitAtEveryByte();
    void brokenStreams_data();
    void brokenStreams();
    void strayLinesAreSkipped();
    void framesAreReadBack();
    void urls_data();
    void urls();
    void commandLines_data();
    void commandLines();
};

namespace {
std::unique_ptr<Framer> framer(bool contentLength, qint64 limit = 1 << 20)
{
    if (contentLength)
        return std::make_unique<ContentLengthFramer>(limit);
    return std::make_unique<JsonStreamSplitter>(limit);
}

// "Content-Length" framing of each text, counted in bytes.
QByteArray withHeaders(const QByteArrayList &texts, const QByteArray &extraHeader = {})
{
    QByteArray bytes;
    for (const QByteArray &text : texts)
        bytes += extraHeader + "Content-Length: " + QByteArray::number(text.size()) + "\r\n\r\n"
            + text;
    return bytes;
}
} // namespace

void tst_Framing::splitAtEveryByte_data()
{
    QTest::addColumn<bool>("contentLength");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArrayList>("texts");

    const QByteArrayList tricky {
        R"({"jsonrpc":"2.0","id":1,"result":"}{ ]["})",
        R"({"jsonrpc":"2.0","id":2,"result":"a \"quoted\" } and \\"})",
        R"({"jsonrpc":"2.0","id":3,"result":"ends in a backslash \\\\"})",
        "{\"jsonrpc\":\"2.0\",\"method\":\"t\",\"params\":["
        "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"]}",
        R"([{"jsonrpc":"2.0","id":4,"result":[[{}]]},{"jsonrpc":"2.0","method":"x"}])",
    };
    QTest::newRow("no delimiter") << false << tricky.join() << tricky;
    QTest::newRow("newlines") << false << tricky.join('\n') + '\n' << tricky;
    QTest::newRow("white space") << false << " \r\n\t" + tricky.join("\r\n  \t") + "\n\n" << tricky;
    // A text alone is handed out as the buffer it was read into.
    const QByteArray escapes = R"({"id":5,"result":["\"", "\\", "\\\"", "}\"{", "\\\\", "]"]})";
    QTest::newRow("one text of escapes") << false << escapes << QByteArrayList { escapes };
    QTest::newRow("content-length") << true << withHeaders(tricky) << tricky;
    QTest::newRow("content-length, other headers")
        << true
        << withHeaders(tricky, "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n")
        << tricky;
    QTest::newRow("content-length, lower case")
        << true << QByteArray("content-length:  2\r\n\r\n{}") << QByteArrayList { "{}" };
}

// Whole in one chunk, then cut in two at every byte, then one byte at a time.
void tst_Framing::splitAtEveryByte()
{
    QFETCH(bool, contentLength);
    QFETCH(QByteArray, stream);
    QFETCH(QByteArrayList, texts);

    QByteArrayList whole;
    QVERIFY(framer(contentLength)->feed(stream, &whole));
    QCOMPARE(whole, texts);

    for (int cut = 1; cut < stream.size(); ++cut) {
        const auto f = framer(contentLength);
        QByteArrayList got;
        QVERIFY(f->feed(stream.left(cut), &got));
        QVERIFY(f->feed(stream.mid(cut), &got));
        QVERIFY2(got == texts, qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }

    const auto f = framer(contentLength);
    QByteArrayList got;
    for (char c : stream)
        QVERIFY(f->feed(QByteArray(1, c), &got));
    QCOMPARE(got, texts);
}

void tst_Framing::brokenStreams_data()
{
    QTest::addColumn<bool>("contentLength");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("textsBefore");
    QTest::addColumn<QString>("error");

    const QByteArray big = "{\"a\":\"" + QByteArray(100, 'x') + "\"}";
    QTest::newRow("text over the limit")
        << false << big << 0 << "message of 108 bytes or more is over the limit of 64 bytes";
    QTest::newRow("partial text over the limit")
        << false << "{}" + big.left(80) << 1
        << "message of 80 bytes or more is over the limit of 64 bytes";
    QTest::newRow("not an object") << false << QByteArray("{} 42") << 1
                                   << "a JSON text starts with '4', not an object or an array";
    QTest::newRow("body over the limit")
        << true << withHeaders({ big }) << 0
        << "message of 108 bytes or more is over the limit of 64 bytes";
    QTest::newRow("no length") << true << QByteArray("Content-Type: x\r\n\r\n{}") << 0
                               << "headers without Content-Length";
    QTest::newRow("bad length") << true << QByteArray("Content-Length: -2\r\n\r\n{}") << 0
                                << "bad Content-Length header";
    QTest::newRow("endless headers")
        << true << QByteArray(9000, 'h') << 0 << "no end of headers in 8192 bytes";
    // The framing of the other kind, named.
    QTest::newRow("headers on a stream")
        << false << withHeaders({ "{}" }) << 0 << "the texts come behind Content-Length headers";
    QTest::newRow("headers in lower case after a text")
        << false << "{}\n" + withHeaders({ "{}" }).toLower() << 1
        << "the texts come behind Content-Length headers";
    QTest::newRow("a text where headers belong")
        << true << QByteArray("{\"jsonrpc\":\"2.0\"}\n") << 0
        << "the texts come without Content-Length headers";
}

// Lines that are no JSON text, where they are skipped, go whole, wherever the stream is cut;
// the texts between them come through.
void tst_Framing::strayLinesAreSkipped()
{
    const QByteArrayList texts { R"({"id":1,"result":"a\nb"})", R"([{"id":2,"result":{}}])" };
    const QByteArray stream = "Starting the server...\n" + texts.at(0) + "\nlog: {x} [y\r\n"
        + texts.at(1) + "\nContent-Type: not a header here\n";
    for (int cut = 0; cut < stream.size(); ++cut) {
        JsonStreamSplitter splitter(1 << 20, JsonStreamSplitter::SkipStrayLines);
        QByteArrayList got;
        QVERIFY(splitter.feed(stream.left(cut), &got));
        QByteArrayList skipped = splitter.takeSkipped();
        QVERIFY(splitter.feed(stream.mid(cut), &got));
        skipped += splitter.takeSkipped();
        QVERIFY2(got == texts, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        QVERIFY2(skipped.size() == 3, qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }
    JsonStreamSplitter splitter(1 << 20, JsonStreamSplitter::SkipStrayLines);
    QByteArrayList got;
    QVERIFY(splitter.feed(stream, &got));
    QCOMPARE(splitter.takeSkipped(),
        (QByteArrayList {
            "Starting the server...", "log: {x} [y\r", "Content-Type: not a header here" }));
    // Headers are no stray line: the framing is the other one.
    QVERIFY(!splitter.feed(withHeaders({ "{}" }), &got));
    QCOMPARE(splitter.error(), QStringLiteral("the texts come behind Content-Length headers"));
}

void tst_Framing::brokenStreams()
{
    QFETCH(bool, contentLength);
    QFETCH(QByteArray, stream);
    QFETCH(int, textsBefore);
    QFETCH(QString, error);
    const auto f = framer(contentLength, 64);
    QByteArrayList got;
    QVERIFY(!f->feed(stream, &got));
    QCOMPARE(got.size(), textsBefore);
    QCOMPARE(f->error(), error);
}

void tst_Framing::framesAreReadBack()
{
    const QByteArray text = "{\"s\":\"\xc3\xa9\"}";
    for (bool contentLength : { false, true }) {
        const auto f = framer(contentLength);
        QByteArrayList got;
        QVERIFY(f->feed(f->frame(text) + f->frame(text), &got));
        QCOMPARE(got, (QByteArrayList { text, text }));
    }
    QCOMPARE(ContentLengthFramer(64).frame(text), "Content-Length: 10\r\n\r\n" + text);
    QCOMPARE(JsonStreamSplitter(64).frame(text), text + '\n');
}

void tst_Framing::urls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("contentLength");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("error");

    QTest::newRow("tcp") << "tcp://127.0.0.1:4000" << int(EndpointUrl::Tcp) << false << false
                         << "tcp://127.0.0.1:4000"
                         << "";
    QTest::newRow("tcp, content-length")
        << "tcp://[::1]:4000?framing=content-length" << int(EndpointUrl::Tcp) << true << false
        << "tcp://[::1]:4000"
        << "";
    QTest::newRow("tcp, stream") << "tcp://localhost:1?framing=stream" << int(EndpointUrl::Tcp)
                                 << false << false << "tcp://localhost:1"
                                 << "";
    QTest::newRow("unix") << "unix:/run/app.sock" << int(EndpointUrl::Local) << false << false
                          << "unix:/run/app.sock"
                          << "";
    QTest::newRow("unix, content-length")
        << "unix:/tmp/lsp?framing=content-length" << int(EndpointUrl::Local) << true << false
        << "unix:/tmp/lsp"
        << "";
    QTest::newRow("ws") << "ws://127.0.0.1:80/rpc" << int(EndpointUrl::WebSocket) << false << false
                        << "ws://127.0.0.1:80/rpc"
                        << "";
    QTest::newRow("wss, credentials hidden")
        << "wss://user:secret@example.org/rpc" << int(EndpointUrl::WebSocket) << false << true
        << "wss://example.org/rpc"
        << "";
    QTest::newRow("http") << "http://127.0.0.1:8080/" << int(EndpointUrl::Http) << false << false
                          << "http://127.0.0.1:8080/"
                          << "";
    QTest::newRow("https, credentials hidden")
        << "https://me:pw@127.0.0.1/rpc" << int(EndpointUrl::Http) << false << true
        << "https://127.0.0.1/rpc"
        << "";
    QTest::newRow("process, content-length")
        << "process:clangd%20--log=error%20%22a%20b%22?framing=content-length"
        << int(EndpointUrl::Process) << true << false << "process:clangd --log=error \"a b\""
        << "";

    const auto bad = [](const char *name, const char *text, const char *error) {
        QTest::newRow(name) << text << 0 << false << false << "" << error;
    };
    bad("other scheme", "ftp://127.0.0.1:21",
        "unsupported scheme \"ftp\" (use tcp, unix, ws, wss, http, https or process)");
    bad("no scheme", "127.0.0.1:4000", "not a URL");
    bad("empty", "", "not a URL");
    bad("tcp without port", "tcp://127.0.0.1", "tcp:// needs a host and a port");
    bad("tcp with path", "tcp://127.0.0.1:1/x",
        "tcp:// takes no path and no query but framing and cancel");
    bad("unknown framing", "tcp://127.0.0.1:1?framing=lines",
        "unknown framing \"lines\" (use stream or content-length)");
    bad("framing on ws", "ws://127.0.0.1:1/?framing=content-length",
        "framing is set only for tcp://, unix: and process:");
    bad("unknown cancel", "ws://127.0.0.1:1/?cancel=grpc",
        "unknown cancel \"grpc\" (use lsp or mcp)");
    bad("unix without path", "unix:", "unix: needs a socket path, as in unix:/run/app.sock");
    bad("http without host", "http:/x", "http:// needs a host");
}

void tst_Framing::urls()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(bool, contentLength);
    QFETCH(bool, tls);
    QFETCH(QString, display);
    QFETCH(QString, error);
    QString why;
    const std::optional<EndpointUrl> url = EndpointUrl::parse(text, &why);
    QCOMPARE(why, error);
    QCOMPARE(url.has_value(), error.isEmpty());
    if (!url)
        return;
    QCOMPARE(int(url->kind), kind);
    QCOMPARE(url->contentLength, contentLength);
    QCOMPARE(url->tls, tls);
    QCOMPARE(url->displayString(), display);
    if (url->kind == EndpointUrl::Process) {
        QCOMPARE(url->process.program, QStringLiteral("clangd"));
        QCOMPARE(url->process.arguments, QStringList({ "--log=error", "a b" }));
        QCOMPARE(url->process.framing, JsonRpc::ProcessEndpoint::ContentLengthFraming);
    }
}

void tst_Framing::commandLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("command"); // the program, then its arguments
    QTest::addColumn<QString>("error");
    const auto row = [](const char *name, const QString &text, const QStringList &command) {
        QTest::newRow(name) << text << command << QString();
    };
    row("percent-encoded", "process:clangd%20--log=error%20%22a%20b%22",
        { "clangd", "--log=error", "a b" });
    row("plain spaces", "process:clangd --log=error  --pretty",
        { "clangd", "--log=error", "--pretty" });
    row("a hash", "process:tool --color=#fff #2", { "tool", "--color=#fff", "#2" });
    row("empty arguments", R"(process:tool "" x '')", { "tool", "", "x", "" });
    row("quotes and escapes", R"(process:sh -c "echo \"hi\" \$HOME; exit 3" it\'s 'a"b')",
        { "sh", "-c", R"(echo "hi" $HOME; exit 3)", "it's", "a\"b" });
    row("a question mark", "process:tool --url=http://x/?a=b", { "tool", "--url=http://x/?a=b" });
    row("options after it", "process:tool --url=http://x/?a=b?cancel=lsp&framing=stream",
        { "tool", "--url=http://x/?a=b" });
    row("a lone percent", "process:date +%s 100%", { "date", "+%s", "100%" });
    QTest::newRow("open quote") << R"(process:tool "open)" << QStringList()
                                << R"(process: the quote at 6 is not closed (quote a quote as \", )"
                                   "or inside the other quotes)";
    QTest::newRow("no command") << "process:  " << QStringList()
                                << "process: needs a command line, as in process:clangd "
                                   "--log=error";
}

// A command line is kept as it is written: split as a shell would, but for %XX decoded first,
// and cut only by options at its end; each word reaches the program as it is.
void tst_Framing::commandLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, command);
    QFETCH(QString, error);
    QString why;
    const std::optional<EndpointUrl> url = EndpointUrl::parse(text, &why);
    QCOMPARE(why, error);
    if (!url)
        return;
    QCOMPARE(QStringList { url->process.program } + url->process.arguments, command);
    // Written back, it reads the same.
    QCOMPARE(splitCommandLine(joinCommandLine(command), nullptr), std::optional(command));
}

QTEST_GUILESS_MAIN(tst_Framing)
#include "tst_framing.moc"
