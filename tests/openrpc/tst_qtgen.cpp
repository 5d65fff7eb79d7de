// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "testserver.h"
#include "warningguard.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Runs the generator as a child process and checks its exit status, its standard error and the
// files it leaves. A test writes a document to a temporary folder or serves one from a TestServer
// in this process, passes the file name or URL to generate(), and compares the Run it gets back.
// document() wraps bare methods and components into a whole OpenRPC text. The data function
// supplies the refused inputs to badDocuments(), while the later tests read the generated headers
// or change what the server answers between two runs.
struct Run
{
    // Stays -1 when the process did not start, ran out of time or crashed, so a test that expects
    // a refusal (1) cannot take one of these for it.
    int status = -1;
    QString errors;
    QStringList written;
};

// Runs the generator to its end, with the event loop turning meanwhile for servers of the
// test's; killed, however the test ends, if it has not ended.
Run generate(const QStringList &arguments, const QString &outDir)
{
    QProcess process;
    // Set up before start(), so that the end of a very short run is not missed. Waiting on the spy
    // turns the event loop; QProcess::waitForFinished() would block it, and a TestServer living in
    // this thread could not answer the child.
    QSignalSpy finished(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    // The output folder goes last, after the caller's options and document, so callers never pass
    // -o themselves.
    process.start(JSONRPC_QTGEN, arguments + QStringList { "-o", outDir });
    Run run;
    if (!process.waitForStarted(10000) || !finished.wait(60000)) {
        process.kill();
        // Waits for the killed child to be gone, since destroying a QProcess that still runs makes
        // Qt print a warning.
        process.waitForFinished();
        return run;
    }
    // exitCode() means something only after a normal exit, so a crash is mapped to -1.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.errors = QString::fromUtf8(process.readAllStandardError());
    // QDir lists by name unless told otherwise, which lets tests compare with a fixed order, .cpp
    // before .h. A folder that was never created gives an empty list, the same as one with no
    // files in it.
    run.written = QDir(outDir).entryList(QDir::Files);
    return run;
}

// Both arguments are pasted in as raw JSON text, not parsed and written again, so duplicates,
// fractions and numbers like 1e300 reach the generator exactly as a test spells them.
QByteArray document(const QByteArray &methods, const QByteArray &components = "{}")
{
    return R"({"openrpc": "1.3.2", "info": {"title": "T", "version": "1"}, "methods": )" + methods
        + R"(, "components": )" + components + "}";
}
} // namespace

// The generator's command line: documents it cannot use end it with where and why, and
// nothing written; a running server's own document is read through rpc.discover.
class tst_QtGen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        WarningGuard::install();
        // QSignalSpy stores the arguments of finished() as variants, and so needs the exit status
        // type registered before the first generate().
        qRegisterMetaType<QProcess::ExitStatus>();
    }
    void cleanup() { VERIFY_NO_UNEXPECTED_WARNINGS(); }

    void badDocuments_data();
    void badDocuments();
    void documentOfARunningServer();
    void largeDocuments();
    void fileNamesBeyondAscii();
    void discoverAnswers();
    void errorConstantNames();
};

// Each row gives the document, extra options and the start of the expected message after the
// program's name. Places inside a document are written as paths with indexes from zero, so
// /methods/2 is the third method.
void tst_QtGen::badDocuments_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("why");

    // A document with nothing wrong in it, for the rows about options: what stops those runs can
    // only be the option.
    const QByteArray method
        = R"([{"name": "m", "params": [], "result": {"name": "r", "schema": {"type": "integer"}}}])";
    // The first line with its newline takes 21 bytes, and the second takes 15 up to and including
    // the stray brace. The offset is therefore 21 + 15 = 36, just behind the brace, and the
    // column, counted from one, is 16. The parser's own wording after the colon is left open.
    QTest::newRow("no JSON") << QByteArray("{\"openrpc\": \"1.3.2\",\n  \"methods\": [}")
                             << QStringList() << "doc.json: line 2, column 16 (offset 36): ";
    QTest::newRow("no object") << QByteArray("[1, 2]") << QStringList()
                               << "doc.json: the document is no JSON object";
    QTest::newRow("no OpenRPC")
        << QByteArray(R"({"swagger": "2.0", "methods": []})") << QStringList()
        << "doc.json: /: no OpenRPC document: it has no \"openrpc\" version";
    QTest::newRow("methods no array")
        << QByteArray(R"({"openrpc": "1.3.2", "methods": {}})") << QStringList()
        << "doc.json: /methods: no OpenRPC document: \"methods\" is no array";
    QTest::newRow("dangling reference") << document(
        R"([{"name": "m", "params": [], "result": {"name": "r", "schema": {"$ref": "#/components/schemas/Gone"}}}])")
                                        << QStringList()
                                        << "doc.json: /methods/0/result/schema/$ref: "
                                           "\"#/components/schemas/Gone\" refers to nothing";
    // The method's own reference to A resolves; the broken one is a step further, inside A. The
    // message has to name that inner place, not the method that led there.
    QTest::newRow("dangling reference of a member") << document(
        R"([{"name": "m", "params": [{"name": "p", "schema": {"$ref": "#/components/schemas/A"}}]}])",
        R"({"schemas": {"A": {"type": "object", "properties": {"b": {"$ref": "#/components/schemas/B"}}}}})")
                                                    << QStringList()
                                                    << "doc.json: "
                                                       "/components/schemas/A/properties/b/$ref: "
                                                       "\"#/components/schemas/B\" refers to "
                                                       "nothing";
    // The method leads to A, A to B, and B back to A. The place reported is B's reference, the one
    // that closes the circle.
    QTest::newRow("references that define nothing") << document(
        R"([{"name": "m", "params": [{"name": "p", "schema": {"$ref": "#/components/schemas/A"}}]}])",
        R"({"schemas": {"A": {"$ref": "#/components/schemas/B"}, "B": {"$ref": "#/components/schemas/A"}}})")
                                                    << QStringList()
                                                    << "doc.json: /components/schemas/B/$ref: "
                                                       "\"#/components/schemas/A\" is part of a "
                                                       "cycle of references that defines nothing";
    QTest::newRow("reference outside")
        << document(
               R"([{"name": "m", "params": [{"name": "p", "schema": {"$ref": "other.json#/A"}}]}])")
        << QStringList()
        << "doc.json: /methods/0/params/0/schema/$ref: \"other.json#/A\" is outside the document";
    QTest::newRow("duplicate method") << document(
        R"([{"name": "m", "params": []}, {"name": "n", "params": []}, {"name": "m", "params": []}])")
                                      << QStringList()
                                      << "doc.json: /methods/2: the method \"m\" is there already, "
                                         "at /methods/0";
    QTest::newRow("duplicate param") << document(
        R"([{"name": "m", "params": [{"name": "x", "schema": {}}, {"name": "x", "schema": {}}]}])")
                                     << QStringList()
                                     << "doc.json: /methods/0/params/1: the param \"x\" is there "
                                        "already, at /methods/0/params/0";
    QTest::newRow("method without name") << document(R"([{"params": []}])") << QStringList()
                                         << "doc.json: /methods/0: a method has a name";
    QTest::newRow("param structure")
        << document(R"([{"name": "m", "params": [], "paramStructure": "by-magic"}])")
        << QStringList()
        << "doc.json: /methods/0/paramStructure: is \"by-name\", \"by-position\" or \"either\"";
    QTest::newRow("namespace no identifier")
        << document(method) << QStringList { "--namespace", "my-api" }
        << "\"my-api\" cannot be the namespace";
    // Unlike "my-api", this has the shape of an identifier, so a check of its characters alone
    // would let it through.
    QTest::newRow("namespace a keyword")
        << document(method) << QStringList { "--namespace", "class" }
        << "\"class\" cannot be the namespace";
    QTest::newRow("QML URI") << document(method) << QStringList { "--qml-uri", "My Api" }
                             << "\"My Api\" is no QML module URI";
    QTest::newRow("QML module without URI")
        << document(method) << QStringList { "--qml-module" } << "--qml-module needs --qml-uri";
    // S0 to S255 make up the 256 levels allowed, so S256 is the first one refused. The chain runs
    // on to S40000, far past the limit, and must end in this message with status 1, not in a
    // crash.
    QTest::newRow("schemas nested past the limit") << document(
        R"([{"name": "m", "params": [{"name": "p", "schema": {"$ref": "#/components/schemas/S0"}}]}])",
        [] {
            QByteArray schemas;
            for (int i = 0; i < 40000; ++i)
                schemas += "\"S" + QByteArray::number(i)
                    + R"(": {"type": "array", "items": {"$ref": "#/components/schemas/S)"
                    + QByteArray::number(i + 1) + "\"}},";
            // The last schema refers to nothing further. Without it S39999 would dangle, and the
            // document would have a second fault besides its depth.
            return R"({"schemas": {)" + schemas + R"("S40000": {"type": "string"}}})";
        }()) << QStringList()
                                                   << "doc.json: /components/schemas/S256: the "
                                                      "schemas nest deeper than 256 levels";
    QTest::newRow("error code not an integer")
        << document(
               R"([{"name": "m", "params": [], "errors": [{"code": 1.5, "message": "half"}]}])")
        << QStringList()
        << "doc.json: /methods/0/errors/0/code: an error's code is an integer of at most 64 bits";
    // 1e300 is a whole number, so this row tests the range, where the one before tests the
    // fraction.
    QTest::newRow("error code out of range")
        << document(
               R"([{"name": "m", "params": [], "errors": [{"code": 1e300, "message": "huge"}]}])")
        << QStringList()
        << "doc.json: /methods/0/errors/0/code: an error's code is an integer of at most 64 bits";
}

void tst_QtGen::badDocuments()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, options);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QFile file(dir.filePath("doc.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closing flushes the text to disk before the child process opens the file.
    file.close();
    const QString out = dir.filePath("out");
    // Run from the document's folder, so that messages name it as given.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const Run run = generate(options + QStringList { "doc.json" }, out);
    // The current folder belongs to the whole process. It is restored before the checks, because a
    // failing check returns at once and would leave the following rows in a folder that is about
    // to be deleted.
    QDir::setCurrent(previous);
    QCOMPARE(run.status, 1);
    // Only the beginning is compared, since some rows leave the end of the message open.
    QVERIFY2(run.errors.startsWith("jsonrpc-qtgen: " + why), qPrintable(run.errors));
    QVERIFY(run.written.isEmpty());
}

void tst_QtGen::documentOfARunningServer()
{
    QFile shapes(SHAPES_DOCUMENT);
    QVERIFY(shapes.open(QIODevice::ReadOnly));
    const QJsonObject described = QJsonDocument::fromJson(shapes.readAll()).object();
    TestServer server(TestServer::Tcp);
    // Runs while generate() waits in its event loop. The document is captured by reference, which
    // holds because it is declared before the server and so outlives it.
    server.respond = [&](const QByteArray &text) -> QByteArrayList {
        const QJsonObject request = QJsonDocument::fromJson(text).object();
        if (request.value("method") != QJsonValue("rpc.discover"))
            return {};
        // The request's id is handed back, since a JSON-RPC client matches an answer to its call
        // by the id.
        return { TestServer::answer(request.value("id"), "result", described) };
    };
    QVERIFY(server.listen());
    QTemporaryDir dir;
    const Run run = generate({ "--namespace", "Discovered", server.url() }, dir.path());
    QCOMPARE(run.status, 0);
    QCOMPARE(run.errors, QString());
    // With a URL there is no document file to name the output after; the names here are the
    // namespace in lower case.
    QCOMPARE(run.written, (QStringList { "discovered.cpp", "discovered.h" }));
    QFile header(dir.filePath("discovered.h"));
    QVERIFY(header.open(QIODevice::ReadOnly));
    QVERIFY(header.readAll().contains("namespace Discovered {"));

    // A server that is not there.
    const QString url = server.url();
    server.close();
    const Run nobody = generate({ url }, dir.filePath("none"));
    // The generator gives up by itself after 10 s, well inside the 60 s that generate() allows.
    // Status 1 shows that it ended on its own; a killed run would give -1.
    QCOMPARE(nobody.status, 1);
    QVERIFY2(nobody.errors.contains("no connection within 10 s"), qPrintable(nobody.errors));
}

// Large documents take time in proportion to their size (the watchdog of generate() is far
// beyond what they take): 32,000 methods with a struct each. A chain of structs deeper than the
// call stack goes is ordered.
void tst_QtGen::largeDocuments()
{
    QByteArray methods = "[";
    // The 2,000 T schemas are shared out by i % 2000, so each serves 16 methods as a param. The
    // result's object is written out in place, which gives every method a struct of its own.
    for (int i = 0; i < 32000; ++i)
        methods += R"({"name": "method)" + QByteArray::number(i)
            + R"(", "params": [{"name": "p", "schema": {"$ref": "#/components/schemas/T)"
            + QByteArray::number(i % 2000)
            + R"("}}], "result": {"name": "r", "schema": {"type": "object", "properties": )"
            + R"({"value": {"type": "string"}}}}},)";
    // Each struct holds the next; the methods name them from the far end, so that each is
    // built alone.
    for (int i = 4000; i >= 0; --i)
        methods += R"({"name": "chain)" + QByteArray::number(i)
            + R"(", "params": [{"name": "p", "schema": {"$ref": "#/components/schemas/S)"
            + QByteArray::number(i)
            + R"("}}], "result": {"name": "r", "schema": {"type": "string"}}})"
            + (i > 0 ? "," : "]");
    QByteArray schemas = "{";
    for (int i = 0; i < 2000; ++i)
        schemas += "\"T" + QByteArray::number(i)
            + R"(": {"type": "object", "properties": {"a": {"type": "string"}}},)";
    // S0 requires S1, and so on up to S3999, which requires S4000. The entry after the loop ends
    // the chain and closes the object.
    for (int i = 0; i < 4000; ++i)
        schemas += "\"S" + QByteArray::number(i)
            + R"(": {"type": "object", "required": ["next"], "properties": {"next": {"$ref": "#/components/schemas/S)"
            + QByteArray::number(i + 1) + "\"}}},";
    schemas += R"("S4000": {"type": "object", "properties": {"v": {"type": "string"}}}})";
    QTemporaryDir dir;
    QFile file(dir.filePath("large.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(document(methods, R"({"schemas": )" + schemas + "}"));
    file.close();
    const Run run = generate({ file.fileName() }, dir.filePath("out"));
    // Compared before the status, so that a failure shows what the generator said and not just a
    // number.
    QCOMPARE(run.errors, QString());
    QCOMPARE(run.status, 0);
    QCOMPARE(run.written, (QStringList { "large.cpp", "large.h" }));
}

// A document's file name beyond ASCII is made an identifier byte by byte, as CMake makes it.
void tst_QtGen::fileNamesBeyondAscii()
{
    QTemporaryDir dir;
    // The é is two bytes in UTF-8, C3 A9, and each becomes an underscore: caf__. The whole ending
    // .openrpc.json is dropped, not just .json.
    QFile file(dir.filePath(QStringLiteral("caf\u00e9.openrpc.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(document(R"([{"name": "m", "params": []}])"));
    file.close();
    const Run run = generate({ file.fileName() }, dir.filePath("out"));
    QCOMPARE(run.status, 0);
    QCOMPARE(run.written, (QStringList { "caf__.cpp", "caf__.h" }));
}

// A server's rpc.discover that answers with no document says what it answered; one whose
// document names the meta-schema by its URL, as OpenRPC's server libraries serve it, is read.
void tst_QtGen::discoverAnswers()
{
    QJsonValue answer = QStringLiteral("not a document");
    TestServer server(TestServer::Tcp);
    // Holds a reference to answer, so assigning to that variable below changes what the same
    // server says to the next run. It answers any method, without looking at which was called.
    server.respond = [&answer](const QByteArray &text) -> QByteArrayList {
        const QJsonObject request = QJsonDocument::fromJson(text).object();
        return { TestServer::answer(request.value("id"), "result", answer) };
    };
    QVERIFY(server.listen());
    QTemporaryDir dir;
    const Run refused = generate({ server.url() }, dir.filePath("refused"));
    QCOMPARE(refused.status, 1);
    // Compared whole, newline included, so nothing else may appear on standard error.
    QCOMPARE(refused.errors,
        "jsonrpc-qtgen: " + server.url()
            + ": rpc.discover answered with no document, but \"not a document\"\n");

    answer = QJsonDocument::fromJson(
        document(
            R"([{"name": "rpc.discover", "params": [], "result": {"name": "OpenRPC Schema", "schema": {"$ref": "https://raw.githubusercontent.com/open-rpc/meta-schema/master/schema.json"}}}])"))
                 .object();
    const Run read = generate({ "--namespace", "Served", server.url() }, dir.filePath("read"));
    // A param whose reference leaves the document is an error in badDocuments(), but this result
    // of rpc.discover must pass without a word.
    QCOMPARE(read.errors, QString());
    QCOMPARE(read.status, 0);
    QFile header(dir.filePath("read/served.h"));
    QVERIFY(header.open(QIODevice::ReadOnly));
    const QByteArray text = header.readAll();
    // The schema cannot be resolved, so the reply is typed as a plain QVariant. The dot, which no
    // C++ identifier may hold, becomes an underscore.
    QVERIFY(text.contains("JsonRpc::TypedReply<QVariant> *rpc_discover() const;"));
    QVERIFY(text.contains("the OpenRPC document, whose schema https://raw.githubusercontent.com/"
                          "open-rpc/meta-schema/master/schema.json is outside the document"));

    // A name's %NN stays as it is in what is said of it.
    QFile broken(dir.filePath("doc%2F1.json"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("{]");
    broken.close();
    const Run garbled = generate({ broken.fileName() }, dir.filePath("none"));
    QCOMPARE(garbled.status, 1);
    QVERIFY2(
        garbled.errors.startsWith("jsonrpc-qtgen: " + broken.fileName() + ": line 1, column 3"),
        qPrintable(garbled.errors));
}

// Error constants are named from a short form of their message, told apart by their code where
// two meet; an error added elsewhere renames none of the others.
void tst_QtGen::errorConstantNames()
{
    // The first two messages both shorten to PetWasNotFound. The earlier keeps the plain name and
    // the later gets its code appended without the minus sign, PetWasNotFound_32002. An empty
    // message leaves only the code to name it by: Code404.
    const QByteArray errors
        = R"({"code": -32001, "message": "The pet was not found in the store, sorry"},
        {"code": -32002, "message": "The pet was not found"}, {"code": 404, "message": ""},
        {"code": -5, "message": "Out of range"})";
    const QStringList expected { "constexpr int PetWasNotFound = -32001;",
        "constexpr int PetWasNotFound_32002 = -32002;", "constexpr int Code404 = 404;",
        "constexpr int OutOfRange = -5;" };
    // The first round has the four errors alone, the second puts another in front of them. The
    // same four lines are expected both times, so a name that depended on an error's position
    // would fail.
    for (const QByteArray &before :
        { QByteArray(), QByteArray(R"({"code": 7, "message": "Busy"},)") }) {
        QTemporaryDir dir;
        QFile file(dir.filePath("errors.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            document(R"([{"name": "m", "params": [], "errors": [)" + before + errors + "]}]"));
        file.close();
        const Run run = generate({ file.fileName() }, dir.filePath("out"));
        QCOMPARE(run.status, 0);
        QFile header(dir.filePath("out/errors.h"));
        QVERIFY(header.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(header.readAll());
        for (const QString &line : expected)
            QVERIFY2(text.contains(line), qPrintable(line));
    }
}

// Gives the tests a QCoreApplication, whose event loop the child process and the server's sockets
// need, without requiring a display.
QTEST_GUILESS_MAIN(tst_QtGen)
#include "tst_qtgen.moc"
