// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// A console host: loads the JSON-RPC client plugin the way a host application does, binds it to
// a connection whose far side is simulated in this process, and runs a script against it.

#include "calculator.h"
#include "clock.h"
#include "demohost.h"
#include "simulatedpeer.h"

#include <hostcommands.h>

#include <QCommandLineParser>
#include <QCoreApplication>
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

namespace {
const char PluginIid[] = "com.tarvik.host.JsonRpcClientPlugin";

int fail(const QString &message)
{
    std::fprintf(stderr, "jsonrpc-demo: %s\n", qPrintable(message));
    return 1;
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

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs a script against remote objects through the JSON-RPC client plugin."));
    parser.addHelpOption();
    const QCommandLineOption pluginOption(QStringLiteral("plugin"),
        QStringLiteral("The plugin file to load."), QStringLiteral("path"),
        QStringLiteral(JSONRPC_DEMO_PLUGIN));
    const QCommandLineOption traceOption(QStringLiteral("trace"),
        QStringLiteral("Print every message that crosses the connection."));
    parser.addOption(pluginOption);
    parser.addOption(traceOption);
    parser.addPositionalArgument(QStringLiteral("script"),
        QStringLiteral("The script to run (default: the tour of the library)."));
    parser.process(app);

    const QString scriptPath
        = parser.positionalArguments().value(0, QStringLiteral(JSONRPC_DEMO_SCRIPT));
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

    HostConnection connection;
    SimulatedPeer peer(&connection);
    peer.addObject(new Calculator(1, QStringLiteral("calculator")));
    peer.addObject(new Clock(2, QStringLiteral("clock"), 100));
    if (parser.isSet(traceOption)) {
        peer.trace = [](const QByteArray &line) {
            std::fprintf(stdout, "    %s\n", line.constData());
            std::fflush(stdout);
        };
    }
    QMetaObject::invokeMethod(plugin, "setConnection", Q_ARG(QObject *, &connection));
    peer.start();
    waitForObjects(plugin, 2);

    int exitCode = 0;
    {
        // A QQmlEngine rather than a plain QJSEngine, for its warnings(): an exception thrown
        // by a signal handler reaches the host only there.
        QQmlEngine engine;
        engine.setOutputWarningsToStandardError(false);
        // The host keeps the plugin object: the engine must never collect it.
        QQmlEngine::setObjectOwnership(plugin, QQmlEngine::CppOwnership);
        DemoHost host(&engine, &peer);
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
