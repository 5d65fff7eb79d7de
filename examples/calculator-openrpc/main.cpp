// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// Calls examples/calculator-server.py through the client generated from calculator.openrpc.json:
// from C++, waiting for each answer, and then from QML through the generated QML type.
#include "calculator.h"

#include <jsonrpcqt/client.h>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>

#include <cstdio>
#include <memory>

namespace {
// Binds a JsonRpcClient and a Calculator to the server, makes two calls and prints what they
// end with, and quits.
const char *const qml = R"(
import QtQml 2.15
import JsonRpc 1.0
import Calculator 1.0

QtObject {
    id: root
    property string url
    property JsonRpcClient client: JsonRpcClient { endpoints: ["calculator=" + root.url] }
    property Calculator calculator: Calculator {
        client: root.client
        name: "calculator"
        onConnectedChanged: {
            if (!connected)
                return
            add(4, 5, function (sum, error) {
                print("QML: add(4, 5) -> " + sum)
                echo("from QML", function (echoed, error) {
                    print("QML: echo(\"from QML\") -> " + echoed[0])
                    Qt.quit()
                })
            })
        }
    }
}
)";
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString url
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("tcp://127.0.0.1:4000");

    JsonRpc::Client client;
    if (!client.addEndpoint(QStringLiteral("calculator=") + url)) {
        std::fprintf(stderr, "%s is no endpoint\n", qPrintable(url));
        return 2;
    }
    client.start();
    if (!client.waitForConnected(QStringLiteral("calculator"), 5000)) {
        std::fprintf(stderr, "no calculator at %s\n", qPrintable(url));
        return 1;
    }
    Calculator::Client calculator(client.remoteObject(QStringLiteral("calculator")));
    std::printf("C++: add(2, 3) -> %g\n", calculator.addAndWait(2, 3).value());
    std::printf("C++: echo(\"hello\") -> %s\n",
        qPrintable(calculator.echoAndWait(QStringLiteral("hello")).value().join(QLatin1Char(' '))));
    const JsonRpc::TypedResult<double> quotient = calculator.divideAndWait(1, 2);
    std::printf("C++: divide(1, 2) -> %s%s\n", qPrintable(quotient.error().text()),
        quotient.error().code() == Calculator::Errors::MethodNotFound ? ", as documented" : "");
    std::fflush(stdout);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(JSONRPC_QML_DIR));
    QObject::connect(&engine, &QQmlEngine::quit, &app, &QCoreApplication::quit);
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    // Qt 6.4 does not make a component that is not ready: it crashes.
    const std::unique_ptr<QObject> root(component.isReady()
            ? component.createWithInitialProperties({ { QStringLiteral("url"), url } })
            : nullptr);
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    return app.exec();
}
