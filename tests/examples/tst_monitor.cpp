// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "testserver.h"
#include "warningguard.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// The monitor, run as its own program offscreen against a server here, and its picture.
class tst_Monitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WarningGuard::install(); }
    void cleanup() { VERIFY_NO_UNEXPECTED_WARNINGS(); }
    void screenshotShowsObjectsTicksAndAnswer();
};

namespace {
// Pixels near enough to the colour.
int count(const QImage &image, const QColor &colour)
{
    int found = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (qAbs(pixel.red() - colour.red()) + qAbs(pixel.green() - colour.green())
                    + qAbs(pixel.blue() - colour.blue())
                < 24)
                ++found;
        }
    }
    return found;
}
} // namespace

void tst_Monitor::screenshotShowsObjectsTicksAndAnswer()
{
    TestServer server(TestServer::Tcp);
    QVERIFY(server.listen());
    QTemporaryDir dir;
    const QString picture = dir.filePath("monitor.png");
    QProcess monitor;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    monitor.setProcessEnvironment(environment);
    const auto stop = qScopeGuard([&monitor] {
        monitor.kill();
        monitor.waitForFinished();
    });
    // "down" is a port nobody listens on.
    monitor.start(QStringLiteral(JSONRPC_MONITOR),
        { "--subscribe", "tick", "--trace", "--screenshot", picture, "calc=" + server.url(),
            "down=tcp://127.0.0.1:1" });
    QVERIFY(monitor.waitForStarted());
    // Its ticks, once it has subscribed.
    QTRY_VERIFY_WITH_TIMEOUT(server.subscribed.contains("tick"), 10000);
    for (int n = 1; n <= 2; ++n)
        server.push(QByteArray(R"({"jsonrpc":"2.0","method":"tick","params":{"count":)")
            + QByteArray::number(n) + "}}");
    // The server answers meanwhile, so the wait runs the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(monitor.state() == QProcess::NotRunning, 20000);
    QCOMPARE(monitor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(monitor.exitCode(), 0);

    const QImage image(picture);
    QCOMPARE(image.size(), QSize(720, 480));
    // The connected object's green light, the other's red one, the button's blue.
    QVERIFY(count(image, QColor("#2e9d4a")) > 80);
    QVERIFY(count(image, QColor("#c0392b")) > 80);
    QVERIFY(count(image, QColor("#3465a4")) > 1000);
    // The server was called through the console.
    const auto called = std::find_if(server.received.cbegin(), server.received.cend(),
        [](const QByteArray &text) { return text.contains(R"("method":"add","params":[2,3])"); });
    QVERIFY(called != server.received.cend());

    // Nothing from QML, whose deprecated forms warn on Qt 6: only the object that is down.
    for (const QString &line : QString::fromUtf8(monitor.readAllStandardError()).split('\n')) {
        QVERIFY2(line.isEmpty() || line.startsWith("QStandardPaths: ")
                || QRegularExpression(
                    "^jsonrpc-net: down \\(tcp://127.0.0.1:1\\): .+, reconnecting$")
                       .match(line)
                       .hasMatch(),
            qPrintable(line));
    }

    // The log, on the standard output too: each line with its time.
    const QStringList lines = QString::fromUtf8(monitor.readAllStandardOutput()).split('\n');
    const QString time = QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  ");
    for (const QString &expected :
        { QStringLiteral("calc  connected$"), QStringLiteral("calc  tick \\{\"count\":1\\}$"),
            QStringLiteral("calc  tick \\{\"count\":2\\}$"),
            // The wire, with each answer's time since its request.
            QStringLiteral("calc  \\[trace\\] sending request 'add - \\(\\d+\\)': \\{"),
            QStringLiteral("calc  \\[trace\\] received response 'add - \\(\\d+\\)' in \\d+ ms: ") })
        QVERIFY2(!lines.filter(QRegularExpression(time + expected)).isEmpty(),
            qPrintable(lines.join('\n')));
}

QTEST_GUILESS_MAIN(tst_Monitor)
#include "tst_monitor.moc"
