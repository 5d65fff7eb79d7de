// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// A console host: loads the JSON-RPC client plugin the way a host application does, binds it to
// a connection, and runs a script against it. The far side is simulated in this process, served
// by the simulation over loopback sockets (--over), or real servers (--remote).

#include "calculator.h"
#include "clock.h"
#include "demohost.h"
#include "simulatedpeer.h"
#include "simulatedserver.h"
#include "wiretrace.h"

#include <hostcommands/hostcommands.h>
#include <jsonrpcnet/networkpeer.h>

#include <QCommandLineParser>
#include <QLoggingCategory>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonObject>
#include <QPluginLoader>
#include <QQmlEngine>
#include <QQmlError>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <utility>

namespace {
const char PluginIid[] = "com.tarvik.host.JsonRpcClientPlugin";

// The installed file beside the program when there is one, else the one in the build tree.
QString defaultPath(const char *installed, const char *built)
{
    const QString beside = QDir(QCoreApplication::applicationDirPath())
                               .absoluteFilePath(QString::fromUtf8(installed));
    return QFileInfo::exists(beside) ? QDir::cleanPath(beside) : QString::fromUtf8(built);
}

int fail(const QString &message, int code = 1)
{
    std::fprintf(stderr, "jsonrpc-demo: %s\n", qPrintable(message));
    return code;
}

// --serve: the simulated objects as servers on loopback for other programs (the monitor, say),
// their NAME=URL on one line, until the program is ended.
int serve(QCoreApplication &app, const QString &transport)
{
    HostConnection unused;
    NetworkPeer peer(&unused);
    SimulatedServer served(
        transport == QLatin1String("tcp") ? SimulatedServer::Tcp : SimulatedServer::WebSocket,
        &peer);
    if (!served.addObject(new Calculator(1, QStringLiteral("calculator")))
        || !served.addObject(new Clock(2, QStringLiteral("clock"), 100)))
        return fail(QStringLiteral("cannot listen on loopback"));
    std::printf("%s\n", qPrintable(served.endpoints().join(QLatin1Char(' '))));
    std::fflush(stdout);
    return app.exec();
}

void printLine(const QByteArray &line)
{
    std::fprintf(stdout, "    %s\n", line.constData());
    std::fflush(stdout);
}

// Runs the event loop until the plugin has named the objects, so the script starts with them.
void waitForObjects(QObject *plugin, int count)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        QStringList names;
        QMetaObject::invokeMethod(plugin, "connectedObjects", Q_RETURN_ARG(QStringList, names));
        if (names.size() >= count)
            loop.quit();
    });
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("jsonrpc-demo"));
    QCoreApplication::setApplicationVersion(
        QStringLiteral(JSONRPC_DEMO_VERSION " (Qt %1)").arg(QString::fromLatin1(qVersion())));
    // The plugin's reasons for failed calls; QT_LOGGING_RULES still decides over this.
    QLoggingCategory::setFilterRules(QStringLiteral("jsonrpc.client.info=true"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs a script against remote objects through the JSON-RPC client plugin."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption pluginOption(QStringLiteral("plugin"),
        QStringLiteral("The plugin file to load."), QStringLiteral("path"),
        defaultPath(JSONRPC_DEMO_INSTALLED_PLUGIN, JSONRPC_DEMO_PLUGIN));
    const QCommandLineOption traceOption(QStringLiteral("trace"),
        QStringLiteral("Print every message that crosses the connection."));
    const QCommandLineOption remoteOption(QStringLiteral("remote"),
        QStringLiteral("A JSON-RPC 2.0 server to use as the remote object NAME, instead of the "
                       "simulated ones (repeatable). URL: tcp://HOST:PORT, unix:PATH (either "
                       "with ?framing=content-length), ws://, wss://, http:// or https://."),
        QStringLiteral("NAME=URL"));
    const QCommandLineOption overOption(QStringLiteral("over"),
        QStringLiteral("Serve the simulated objects over loopback sockets and reach them through "
                       "the network far side."),
        QStringLiteral("tcp|ws"));
    const QCommandLineOption caOption(QStringLiteral("ca"),
        QStringLiteral("PEM certificates to trust for wss:// and https:// besides the system's."),
        QStringLiteral("file"));
    const QCommandLineOption callTimeoutOption(QStringLiteral("call-timeout"),
        QStringLiteral("End a call to a server that has not answered in this time (default: "
                       "%1); negative: never.")
            .arg(JsonRpc::NetworkSettings().callTimeoutMs),
        QStringLiteral("MS"));
    const QCommandLineOption keepAliveOption(QStringLiteral("keep-alive"),
        QStringLiteral("Probe a connection quiet for this long, and drop it when the probe goes "
                       "unanswered (default: %1); negative: never.")
            .arg(JsonRpc::NetworkSettings().keepAliveMs),
        QStringLiteral("MS"));
    parser.addOption(pluginOption);
    parser.addOption(traceOption);
    parser.addOption(callTimeoutOption);
    parser.addOption(keepAliveOption);
    parser.addOption(remoteOption);
    const QCommandLineOption serveOption(QStringLiteral("serve"),
        QStringLiteral("Only serve the simulated objects on loopback, printing their NAME=URL, "
                       "until ended."),
        QStringLiteral("tcp|ws"));
    parser.addOption(overOption);
    parser.addOption(serveOption);
    parser.addOption(caOption);
    parser.addPositionalArgument(QStringLiteral("script"),
        QStringLiteral("The script to run (default: the tour of the library)."));
    parser.process(app);

    const QStringList remotes = parser.values(remoteOption);
    const QString over = parser.value(overOption);
    if (parser.isSet(serveOption)) {
        const QString transport = parser.value(serveOption);
        if (transport != QLatin1String("tcp") && transport != QLatin1String("ws"))
            return fail(QStringLiteral("--serve takes tcp or ws, not %1").arg(transport), 2);
        return serve(app, transport);
    }
    if (!over.isEmpty() && over != QLatin1String("tcp") && over != QLatin1String("ws"))
        return fail(QStringLiteral("--over takes tcp or ws, not %1").arg(over), 2);
    if (!over.isEmpty() && !remotes.isEmpty())
        return fail(QStringLiteral("--over and --remote exclude each other"), 2);
    // The tour steers the simulated objects, which real servers are not.
    if (!remotes.isEmpty() && parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("--remote needs a script to run against the servers, such as %1")
                        .arg(defaultPath(JSONRPC_DEMO_INSTALLED_REMOTE, JSONRPC_DEMO_REMOTE)),
            2);

    JsonRpc::NetworkSettings settings;
    settings.caFile = parser.value(caOption);
    for (const auto &[option, value] : { std::pair { &callTimeoutOption, &settings.callTimeoutMs },
             std::pair { &keepAliveOption, &settings.keepAliveMs } }) {
        if (!parser.isSet(*option))
            continue;
        bool ok = false;
        *value = parser.value(*option).toInt(&ok);
        if (!ok)
            return fail(QStringLiteral("--%1 takes a number of milliseconds, not %2")
                            .arg(option->names().constFirst(), parser.value(*option)),
                2);
    }

    const QString scriptPath = parser.positionalArguments().value(
        0, defaultPath(JSONRPC_DEMO_INSTALLED_SCRIPT, JSONRPC_DEMO_SCRIPT));
    QFile scriptFile(scriptPath);
    if (!scriptFile.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(QStringLiteral("cannot read the script %1: %2")
                        .arg(scriptPath, scriptFile.errorString()));
    const QString script = QString::fromUtf8(scriptFile.readAll());

    // The host's side of loading: the file, its identifier, then the object.
    const QString pluginPath = parser.value(pluginOption);
    if (!QFileInfo(pluginPath).isFile())
        return fail(QStringLiteral("no plugin file at %1").arg(pluginPath));
    QPluginLoader loader(pluginPath);
    const QJsonObject metaData = loader.metaData();
    if (metaData.isEmpty())
        return fail(QStringLiteral("%1 is not a Qt plugin").arg(pluginPath));
    const QString iid = metaData.value(QStringLiteral("IID")).toString();
    if (iid != QLatin1String(PluginIid))
        return fail(QStringLiteral("%1 implements %2, not %3")
                        .arg(pluginPath, iid, QLatin1String(PluginIid)));
    QObject *plugin = loader.instance();
    if (!plugin)
        return fail(QStringLiteral("cannot load %1: %2").arg(pluginPath, loader.errorString()));

    const bool trace = parser.isSet(traceOption);
    HostConnection connection;
    std::unique_ptr<SimulatedPeer> simulated;
    std::unique_ptr<WireTrace> wire; // outlives the far side, which tells it the wire
    std::unique_ptr<NetworkPeer> network;
    std::unique_ptr<SimulatedServer> served;
    FarSideControl *farSide = nullptr;
    int objects = 2;
    if (remotes.isEmpty() && over.isEmpty()) {
        simulated = std::make_unique<SimulatedPeer>(&connection);
        simulated->addObject(new Calculator(1, QStringLiteral("calculator")));
        simulated->addObject(new Clock(2, QStringLiteral("clock"), 100));
        if (trace)
            simulated->trace = printLine;
        farSide = simulated.get();
    } else {
        network = std::make_unique<NetworkPeer>(&connection, settings);
        if (trace) {
            // The connection's messages from the far side's trace, the wire from its traffic,
            // each answer with its time.
            network->trace = [](const QByteArray &line) {
                if (!line.startsWith("   => ") && !line.startsWith("   <= "))
                    printLine(line);
            };
            wire = std::make_unique<WireTrace>(printLine);
            QObject::connect(network.get(), &NetworkPeer::traffic,
                [peer = network.get(), wire = wire.get()](
                    quint32 objectId, bool outgoing, const QByteArray &text) {
                    wire->text(peer->objectName(objectId), outgoing, text);
                });
        }
        QStringList endpoints = remotes;
        if (!over.isEmpty()) {
            served = std::make_unique<SimulatedServer>(
                over == QLatin1String("tcp") ? SimulatedServer::Tcp : SimulatedServer::WebSocket,
                network.get());
            if (!served->addObject(new Calculator(1, QStringLiteral("calculator")))
                || !served->addObject(new Clock(2, QStringLiteral("clock"), 100)))
                return fail(QStringLiteral("cannot listen on loopback"));
            endpoints = served->endpoints();
            farSide = served.get();
        }
        for (const QString &endpoint : qAsConst(endpoints)) {
            QString error;
            if (!network->addEndpoint(endpoint, &error))
                return fail(QStringLiteral("--remote %1: %2")
                                .arg(endpoint.section(QLatin1Char('='), 0, 0), error),
                    2);
        }
        objects = endpoints.size();
    }
    QMetaObject::invokeMethod(plugin, "setConnection", Q_ARG(QObject *, &connection));
    if (simulated)
        simulated->start();
    else
        network->start();
    waitForObjects(plugin, objects);

    int exitCode = 0;
    {
        // A QQmlEngine rather than a plain QJSEngine, for its warnings(): an exception thrown
        // by a signal handler reaches the host only there.
        QQmlEngine engine;
        engine.setOutputWarningsToStandardError(false);
        // One script value held for the engine's life: without any, the engine maps and unmaps
        // a page of its own for every script array or object handed to a QVariant argument,
        // five system calls a call.
        const QJSValue persistent = engine.newObject();
        // The host keeps the plugin object: the engine must never collect it.
        QQmlEngine::setObjectOwnership(plugin, QQmlEngine::CppOwnership);
        DemoHost host(&engine, farSide);
        QQmlEngine::setObjectOwnership(&host, QQmlEngine::CppOwnership);
        // An uncaught exception in a handler ends the program as one in the script does.
        QObject::connect(
            &engine, &QQmlEngine::warnings, &host, [&host](const QList<QQmlError> &errors) {
                for (const QQmlError &error : errors) {
                    std::fprintf(stderr, "%s:%d: %s\n", qPrintable(error.url().fileName()),
                        error.line(), qPrintable(error.description()));
                }
                host.quit(1);
            });
        engine.globalObject().setProperty(QStringLiteral("jsonrpc"), engine.newQObject(plugin));
        engine.globalObject().setProperty(QStringLiteral("host"), engine.newQObject(&host));

        const QJSValue result = engine.evaluate(script, QFileInfo(scriptPath).fileName());
        if (host.hasQuit()) {
            exitCode = host.exitCode();
        } else if (result.isError()) {
            std::fprintf(stderr, "%s:%d: %s\n", qPrintable(QFileInfo(scriptPath).fileName()),
                result.property(QStringLiteral("lineNumber")).toInt(),
                qPrintable(result.toString()));
            exitCode = 1;
        } else {
            // The script left handlers behind; they end the program with host.quit().
            exitCode = app.exec();
        }
    }
    // The host owns the plugin object and destroys it before the connection goes.
    delete plugin;
    return exitCode;
}
