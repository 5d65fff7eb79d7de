// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// Imports the installed QML module and makes one of each of its types; exits with 0 when that
// works.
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
    component.setData("import QtQml 2.15\nimport JsonRpc 1.0\n"
                      "QtObject { property var client: JsonRpcClient { }\n"
                      "    property var object: RemoteObject { client: client; name: \"x\" } }\n",
        QUrl());
    const std::unique_ptr<QObject> object(component.create());
    if (!object) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    std::printf("import JsonRpc 1.0 from %s\n", QML_DIR);
    return 0;
}
