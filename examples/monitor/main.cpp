// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// A Qt Quick window over import JsonRpc 1.0, which watches the servers given:
//   jsonrpc-monitor [--subscribe EVENT]... [--trace] NAME=URL... [--screenshot file.png]
// Every notification, every failed call and every connection and loss is logged with its time,
// in the window and on the standard output. With --screenshot it waits for an object to
// connect, calls it with the console's method and params, waits for two notifications and the
// answer, saves the window as a picture and ends.
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {
class Printer : public QObject
{
    Q_OBJECT

public slots:
    void print(const QString &line)
    {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    }
};
} // namespace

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
    const QCommandLineOption subscribe(QStringLiteral("subscribe"),
        QStringLiteral("An event to subscribe every object to, for servers that want a "
                       "\"subscribe\" request (repeatable); every notification is shown anyway."),
        QStringLiteral("event"));
    const QCommandLineOption trace(QStringLiteral("trace"),
        QStringLiteral("Log every text on the wire, and each answer's time since its request."));
    parser.addOption(screenshot);
    parser.addOption(imports);
    parser.addOption(subscribe);
    parser.addOption(trace);
    parser.addPositionalArgument(QStringLiteral("NAME=URL"), QStringLiteral("The endpoints."));
    parser.process(app);

    QQmlApplicationEngine engine;
    for (const QString &folder : parser.values(imports))
        engine.addImportPath(folder);
    // The module beside an installed monitor, else the build tree's.
    const QString installed
        = QDir(QCoreApplication::applicationDirPath())
              .absoluteFilePath(QStringLiteral(JSONRPC_MONITOR_INSTALLED_IMPORTS));
    engine.addImportPath(QFileInfo::exists(installed + QStringLiteral("/JsonRpc/qmldir"))
            ? QDir::cleanPath(installed)
            : QStringLiteral(JSONRPC_MONITOR_IMPORTS));
    engine.setInitialProperties({ { QStringLiteral("endpoints"), parser.positionalArguments() },
        { QStringLiteral("events"), parser.values(subscribe) },
        { QStringLiteral("trace"), parser.isSet(trace) } });
    engine.load(QUrl(QStringLiteral("qrc:/monitor/main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    // What the window logs goes to the standard output too, a line each.
    Printer printer;
    QObject::connect(window, SIGNAL(logged(QString)), &printer, SLOT(print(QString)));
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

#include "main.moc"
