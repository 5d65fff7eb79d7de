// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// Loads the installed plugin, binds a connection whose far side answers in this process, and
// makes one call; exits with 0 when the answer is right.
#include <hostcommands/hostcommands.h>
#include <jsonrpcnet/networkpeer.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPluginLoader>
#include <QTimer>

#include <cstdio>

namespace {
// Every message this program posts carries this tag.
constexpr qint32 Tag = 0x29111995;

// One remote object, "calc", that answers its name and "add".
class Calculator : public RemotePeer
{
public:
    // Runs inside the connection's request(), so the answer is posted rather than delivered: it
    // arrives from the event loop, after the request has returned. Returning true accepts the
    // request.
    bool receive(HostConnection *connection, const OutgoingRequest &request) override
    {
        const QJsonObject call = QJsonDocument::fromJson(request.text).object();
        const QString method = call.value(QStringLiteral("method")).toString();
        // The call's id is echoed so the answer can be matched to its call.
        QJsonObject answer { { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
            { QStringLiteral("id"), call.value(QStringLiteral("id")) } };
        // Any other method gets 5, the sum of the 2 and 3 that main() sends; the parameters are
        // not read.
        if (method == QLatin1String("getObjectName"))
            answer.insert(QStringLiteral("result"), QStringLiteral("calc"));
        else
            answer.insert(QStringLiteral("result"), 5);
        connection->post({ request.uid, request.objectId, 1, Tag,
            QJsonDocument(answer).toJson(QJsonDocument::Compact) });
        return true;
    }
};

int fail(const char *what)
{
    std::fprintf(stderr, "consumer: %s\n", what);
    return 1;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QPluginLoader loader(QStringLiteral(PLUGIN_PATH));
    // metaData() reads the identifier without loading the library, so a missing or wrong file is
    // reported apart from one that fails to load. A missing file has no IID and fails here.
    if (loader.metaData().value(QStringLiteral("IID"))
        != QLatin1String("com.tarvik.host.JsonRpcClientPlugin"))
        return fail("no plugin with the right identifier at the installed path");
    QObject *client = loader.instance();
    if (!client)
        return fail("the plugin does not load");

    // The network far side's headers and library are there too.
    HostConnection unused;
    NetworkPeer network(&unused);
    if (!network.addEndpoint(QStringLiteral("calc=tcp://127.0.0.1:1")))
        return fail("the network far side refuses a good endpoint");

    HostConnection connection;
    Calculator calculator;
    connection.setPeer(&calculator);
    // The plugin is known only as a QObject, so its methods are called by name and the argument
    // types must match their signatures exactly.
    QMetaObject::invokeMethod(client, "setConnection", Q_ARG(QObject *, &connection));
    // The uid is 0 because this message answers no request.
    connection.post({ 0, 1, 3, Tag, QVariant() }); // "calc" is there
    QStringList names;
    // The name becomes known only after getObjectName has gone out and its posted answer has come
    // back, which takes turns of the event loop. The limit of 100 turns keeps a plugin that never
    // learns it from hanging the program.
    for (int turn = 0; turn < 100 && names.isEmpty(); ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QMetaObject::invokeMethod(client, "connectedObjects", Q_RETURN_ARG(QStringList, names));
    }
    // Stays invalid if the call cannot be made; it then converts to 0 and fails the comparison
    // with 5.
    QVariant answer;
    QMetaObject::invokeMethod(client, "sendCommand", Q_RETURN_ARG(QVariant, answer),
        Q_ARG(QString, QStringLiteral("calc")), Q_ARG(QString, QStringLiteral("add")),
        Q_ARG(QVariant, QVariant(QVariantList { 2, 3 })));
    // Deleted while the connection and the calculator it is bound to still exist.
    delete client;
    if (answer.toMap().value(QStringLiteral("result")).toInt() != 5)
        return fail("no answer to the call");
    std::printf("consumer: add(2, 3) -> 5 through %s\n", PLUGIN_PATH);
    return 0;
}
