// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// Imports the installed QML module and makes one of each of its types, and one of a generated
// client's; exits with 0 when that works.
#include "shapes.h"

#include <jsonrpcqt/client.h>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QQmlEngine engine;
    engine.setImportPathList({ QStringLiteral(QML_DIR) });
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\nimport JsonRpc 1.0\nimport Shapes 1.0\n"
                      "QtObject { property var client: JsonRpcClient { }\n"
                      "    property var object: RemoteObject { client: client; name: \"x\" }\n"
                      "    property var shapes: Shapes { client: client; name: \"x\" } }\n",
        QUrl());
    const std::unique_ptr<QObject> object(component.create());
    if (!object) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    std::printf("import JsonRpc 1.0 from %s\n", QML_DIR);
    JsonRpc::Client client;
    const Shapes::Client shapes(client.remoteObject(QStringLiteral("x")));
    if (shapes.addAndWait(1, 2).error().reason() != JsonRpc::Error::NotConnected) {
        std::fprintf(stderr, "a generated client's call to nothing ended otherwise\n");
        return 1;
    }
    return 0;
}
