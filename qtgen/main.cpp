// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// jsonrpc-qtgen [--namespace NS] [--qml-uri URI [--qml-module]] -o OUTDIR DOCUMENT|URL: typed Qt
// clients from an OpenRPC document, a file or what a running server's "rpc.discover" answers.

#include "apimodel.h"
#include "codewriter.h"
#include "document.h"
#include "identifiers.h"

#include <jsonrpcqt/client.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>

namespace {
// Runs the command-line generator: it gets an OpenRPC document from a file or a running server,
// and writes a C++ header and source for it. Both inputs end as JSON text, which is parsed, read
// into a model and handed to the writer with the checked options. The writer keeps a reference to
// the model, so the model has to outlive it. Helpers return false with a text in an error string,
// which main() prints. The exit status is 1 for a failure, 2 for wrong usage and 0 for success.
int failWith(const QString &message)
{
    std::fprintf(stderr, "jsonrpc-qtgen: %s\n", qPrintable(message));
    return 1;
}

bool isUrl(const QString &argument)
{
    static const QRegularExpression scheme(
        QStringLiteral("^(tcp|ws|wss|http|https)://|^(unix|process):"));
    // An existing file wins over the scheme, so a file whose name starts with "unix:" is still
    // read as a file.
    return scheme.match(argument).hasMatch() && !QFileInfo::exists(argument);
}

// The document a running server describes itself with.
bool discover(const QString &url, QByteArray *text, QString *error)
{
    JsonRpc::Client client;
    const QString name = QStringLiteral("server");
    // The endpoint is passed as "server=URL"; the same name then selects it in waitForConnected()
    // and callAndWait().
    if (!client.addEndpoint(name + QLatin1Char('=') + url, error))
        return false;
    client.start();
    // Blocks for up to 10000 ms; the call below has a limit of its own, 30000 ms.
    if (!client.waitForConnected(name, 10000)) {
        *error = QStringLiteral("%1: no connection within 10 s").arg(url);
        return false;
    }
    const JsonRpc::Result answer
        = client.callAndWait(name, QStringLiteral("rpc.discover"), QVariantList(), 30000);
    if (answer.isError()) {
        *error = QStringLiteral("%1: rpc.discover: %2").arg(url, answer.error().text());
        return false;
    }
    // A document's root is an object, which arrives as a map. Any other answer is quoted in the
    // message: it is put in an array to be serialised, and the brackets are cut off again, so 42
    // goes through "[42]" back to "42". The quote ends after 200 bytes.
    if (answer.result().userType() != QMetaType::QVariantMap) {
        *error = QStringLiteral("%1: rpc.discover answered with no document, but %2")
                     .arg(url,
                         QString::fromUtf8(
                             QJsonDocument(QJsonArray { QJsonValue::fromVariant(answer.result()) })
                                 .toJson(QJsonDocument::Compact)
                                 .mid(1)
                                 .chopped(1)
                                 .left(200)));
        return false;
    }
    *text = QJsonDocument::fromVariant(answer.result()).toJson();
    return true;
}

bool write(const QString &path, const QString &text, QString *error)
{
    // QSaveFile writes to a temporary file and replaces the target on commit(). If opening or
    // writing fails, commit() is not reached and an existing file keeps its contents.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("jsonrpc-qtgen"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes a typed Qt client, a header and a source, for the API an OpenRPC document "
        "describes. Their names are the document's file name up to its first dot, with what is "
        "no letter or digit as '_' (for a URL, the namespace in lower case)."));
    parser.addHelpOption();
    const QCommandLineOption nameSpace(QStringLiteral("namespace"),
        QStringLiteral("The C++ namespace, and the QML type's name (default: the document's "
                       "title in PascalCase)."),
        QStringLiteral("NS"));
    const QCommandLineOption qmlUri(QStringLiteral("qml-uri"),
        QStringLiteral("Registers a QML type for import URI 1.0 as the program starts."),
        QStringLiteral("URI"));
    const QCommandLineOption qmlModule(QStringLiteral("qml-module"),
        QStringLiteral("With --qml-uri: the QML type is declared to the QML module of the "
                       "target that builds it (qt_add_qml_module), which registers it."));
    const QCommandLineOption output(
        QStringLiteral("o"), QStringLiteral("Where the files go."), QStringLiteral("OUTDIR"));
    const QCommandLineOption outputName(QStringLiteral("output-name"),
        QStringLiteral("The files' name without .h and .cpp, in place of the document's."),
        QStringLiteral("NAME"));
    parser.addOptions({ nameSpace, qmlUri, qmlModule, output, outputName });
    parser.addPositionalArgument(QStringLiteral("DOCUMENT|URL"),
        QStringLiteral("The document's file, or an endpoint's URL (tcp://, ws://, http://, "
                       "unix:, process:) of a server that answers rpc.discover."));
    // Ends the program itself for --help and for unknown options, so what follows sees well-formed
    // options.
    parser.process(app);
    if (parser.positionalArguments().size() != 1 || !parser.isSet(output)) {
        std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
        return 2;
    }
    const QString input = parser.positionalArguments().constFirst();

    QByteArray text;
    QString error;
    // After this branch the origin matters just for names and messages. For a server the text is
    // serialised anew from its answer, so a position in a parse error would refer to that text.
    if (isUrl(input)) {
        if (!discover(input, &text, &error))
            return failWith(error);
    } else {
        QFile file(input);
        if (!file.open(QIODevice::ReadOnly))
            return failWith(QStringLiteral("%1: %2").arg(input, file.errorString()));
        text = file.readAll();
    }
    Document document;
    if (!document.parse(text, input, &error))
        return failWith(error);
    ApiModel model(document);
    if (!model.read(&error))
        return failWith(error);

    CodeWriter::Options options;
    options.source = isUrl(input) ? input : QFileInfo(input).fileName();
    // A title "Pet Store" gives PetStore. The check that follows covers a given name and a derived
    // one alike, and refuses instead of repairing: "my-api" fails because plain() makes it my_api,
    // and "a::b" because it would become a_b.
    options.nameSpace = parser.isSet(nameSpace)
        ? parser.value(nameSpace)
        : Identifiers::pascal(model.title.isEmpty() ? QStringLiteral("Api") : model.title);
    // A namespace may be named as a type in it (Pet::Pet).
    if (Identifiers::plain(options.nameSpace) != options.nameSpace
        || Identifiers::isReserved(options.nameSpace))
        return failWith(
            QStringLiteral("\"%1\" cannot be the namespace: it is no C++ identifier of its own")
                .arg(options.nameSpace));
    options.qmlUri = parser.value(qmlUri);
    static const QRegularExpression uri(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)*$"));
    // Tests isSet() and not the value, so an empty URI given on the command line is refused, while
    // a missing option passes. "Pets.Api" matches; "Pets..Api" does not.
    if (parser.isSet(qmlUri) && !uri.match(options.qmlUri).hasMatch())
        return failWith(QStringLiteral("\"%1\" is no QML module URI").arg(options.qmlUri));
    options.qmlModule = parser.isSet(qmlModule);
    if (options.qmlModule && !parser.isSet(qmlUri))
        return failWith(QStringLiteral("--qml-module needs --qml-uri"));
    // The stem becomes part of a path below the output directory, so neither a '/' nor a dot may
    // be in it.
    static const QRegularExpression stem(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (parser.isSet(outputName)) {
        options.stem = parser.value(outputName);
        if (!stem.match(options.stem).hasMatch())
            return failWith(
                QStringLiteral("\"%1\" cannot name the files: letters, digits and _ only")
                    .arg(options.stem));
    } else if (isUrl(input)) {
        // The namespace has passed the identifier check by now, so its lower-case form can be used
        // as a file name without another check.
        options.stem = options.nameSpace.toLower();
    } else {
        // As CMake's MAKE_C_IDENTIFIER makes it of the name without its extensions: byte by
        // byte of its UTF-8, so "café" is caf__ there too.
        const QString name = QFileInfo(input).fileName();
        // Cuts at the first dot, not the last: "pets.openrpc.json" gives pets.
        const QByteArray bytes
            = name.left(name.indexOf(QLatin1Char('.')) < 0 ? name.size()
                                                           : name.indexOf(QLatin1Char('.')))
                  .toUtf8();
        // Runs of '_' stay, unlike in Identifiers::plain(): "a--b.json" gives a__b. Collapsing
        // them would break the match with the name CMake computes.
        for (const char c : bytes) {
            const bool kept
                = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            options.stem += kept ? QLatin1Char(c) : QLatin1Char('_');
        }
        // "3d.json" becomes _3d, and ".json", which has nothing before its dot, becomes _.
        if (options.stem.isEmpty() || options.stem.at(0).isDigit())
            options.stem.prepend(QLatin1Char('_'));
    }

    CodeWriter writer(model, options);
    // Both texts are complete before the output directory is touched.
    const QString header = writer.header();
    const QString source = writer.source();
    const QDir outDir(parser.value(output));
    // mkpath(".") creates the directory with its missing parents and also succeeds if it exists.
    if (!outDir.mkpath(QStringLiteral(".")))
        return failWith(QStringLiteral("%1: cannot be made").arg(outDir.path()));
    if (!write(outDir.filePath(options.stem + QLatin1String(".h")), header, &error)
        || !write(outDir.filePath(options.stem + QLatin1String(".cpp")), source, &error))
        return failWith(error);
    return 0;
}
