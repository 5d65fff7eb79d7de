// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// A Qt 6 QML module that a generated client's QML type is declared to: the module registers it,
// its enums by name with it. Exits with 0 when its QML file loads and reads them.
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(QML_DIR));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Shapes/Main.qml")));
    const std::unique_ptr<QObject> object(component.create());
    if (!object) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    if (object->property("darkBlue").toInt() != 2) {
        std::fprintf(stderr, "Shapes.Colour.DarkBlue is not 2\n");
        return 1;
    }
    return 0;
}
