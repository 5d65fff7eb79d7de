// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// A Qt Quick window over import JsonRpc 1.0:
//   jsonrpc-monitor calculator=tcp://127.0.0.1:4000 [--screenshot file.png]
// With --screenshot it waits for an object to connect, calls it with the console's method and
// params, waits for two notifications and the answer, saves the window as a picture and ends.
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("jsonrpc-monitor"));
    // Without a display there is no OpenGL either: Qt Quick's software renderer draws instead.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")
        && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
        QStringLiteral("Save the window as a picture once connected, and end."),
        QStringLiteral("file"));
    const QCommandLineOption imports(QStringLiteral("import"),
        QStringLiteral("A folder to add to the QML import path (where JsonRpc/ is)."),
        QStringLiteral("folder"));
    parser.addOption(screenshot);
    parser.addOption(imports);
    parser.addPositionalArgument(QStringLiteral("NAME=URL"), QStringLiteral("The endpoints."));
    parser.process(app);

    QQmlApplicationEngine engine;
    for (const QString &folder : parser.values(imports))
        engine.addImportPath(folder);
#ifdef JSONRPC_MONITOR_IMPORTS
    engine.addImportPath(QStringLiteral(JSONRPC_MONITOR_IMPORTS));
#endif
    engine.setInitialProperties({ { QStringLiteral("endpoints"), parser.positionalArguments() } });
    engine.load(QUrl(QStringLiteral("qrc:/monitor/main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!parser.isSet(screenshot))
        return app.exec();

    // Once an object is up, answered and heard from, or after ten seconds.
    const QString file = parser.value(screenshot);
    bool called = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (window->property("connectedCount").toInt() == 0)
            return;
        if (!called) {
            called = QMetaObject::invokeMethod(window, "callNow");
            return;
        }
        if (window->property("heard").toInt() < 2
            || window->property("answer").toString().isEmpty())
            return;
        // The offscreen platform of Qt 5.15 grabs through the screen only.
        const QImage image = window->screen()->grabWindow(window->winId()).toImage();
        if (image.isNull() || !image.save(file)) {
            std::fprintf(stderr, "jsonrpc-monitor: cannot save %s\n", qPrintable(file));
            app.exit(1);
            return;
        }
        app.exit(0);
    });
    poll.start(100);
    QTimer::singleShot(10000, &app, [&] {
        std::fprintf(stderr, "jsonrpc-monitor: not connected within 10 s\n");
        app.exit(1);
    });
    return app.exec();
}
