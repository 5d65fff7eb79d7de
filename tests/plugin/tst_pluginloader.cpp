// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "warningguard.h"

#include <hostcommands/hostconnection.h>

#include <QCborMap>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QCborValue>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>
#include <QPointer>
#include <QTest>

// Loads the real module the way a host does; nothing of the plugin is linked in here.
class tst_PluginLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { VERIFY_NO_UNEXPECTED_WARNINGS(); }

    void loaderReadsIdentifierAndClass();
    void loadsByNameThroughTheLibraryPaths();
    void metadataBlobHasExactlyTheStandardBytes();
    void instanceIsTheOnePluginObject();
    void propertiesAreReadOnly();
    // Deletes the object that the tests before it share. Qt Test runs the slots in the order of
    // their declaration, so nothing comes after it.
    void deletedInstanceIsMadeAfresh();

private:
    // Two ways into the same file: the loader goes through Qt's plugin handling, the library
    // resolves the exported functions by name for the tests that call them directly.
    QPluginLoader loader { QStringLiteral(JSONRPCCLIENT_PLUGIN_PATH) };
    QLibrary library { QStringLiteral(JSONRPCCLIENT_PLUGIN_PATH) };
};

// An array and not a pointer, so that sizeof(Iid) - 1 is the length of the text without its
// closing null: 35.
static const char Iid[] = "com.tarvik.host.JsonRpcClientPlugin";

// A failing check here makes Qt Test skip all the test functions, so they can count on both
// handles being loaded.
void tst_PluginLoader::initTestCase()
{
    WarningGuard::install();
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    QVERIFY2(library.load(), qPrintable(library.errorString()));
}

void tst_PluginLoader::loaderReadsIdentifierAndClass()
{
    const QJsonObject meta = loader.metaData();
    QCOMPARE(meta.value(QStringLiteral("IID")).toString(), QString::fromLatin1(Iid));
    QCOMPARE(
        meta.value(QStringLiteral("className")).toString(), QStringLiteral("JsonRpcClientPlugin"));
    QCOMPARE(meta.value(QStringLiteral("debug")).toBool(), false);
    // This key would hold the content of a JSON file named in Q_PLUGIN_METADATA.
    QVERIFY(!meta.contains(QStringLiteral("MetaData")));
}

// As a host finds it installed: "tarvikhost/jsonrpcclient" below one of Qt's plugin folders.
void tst_PluginLoader::loadsByNameThroughTheLibraryPaths()
{
    const QDir folder = QFileInfo(QStringLiteral(JSONRPCCLIENT_PLUGIN_PATH)).dir();
    QDir above = folder;
    QVERIFY(above.cdUp());
    // The path holds for the whole application, so it is taken out again before the result is
    // checked; a failing check would return and leave it in.
    QCoreApplication::addLibraryPath(above.absolutePath());
    // The folder name and the base name without prefix or suffix; QPluginLoader adds what the
    // platform uses.
    QPluginLoader byName(folder.dirName() + QStringLiteral("/jsonrpcclient"));
    const bool loaded = byName.load();
    QCoreApplication::removeLibraryPath(above.absolutePath());
    QVERIFY2(loaded, qPrintable(byName.errorString()));
    // Makes sure that the search found this very module and not one of the same name elsewhere;
    // canonical paths see through symbolic links.
    QCOMPARE(QFileInfo(byName.fileName()).canonicalFilePath(),
        QFileInfo(QStringLiteral(JSONRPCCLIENT_PLUGIN_PATH)).canonicalFilePath());
    QCOMPARE(byName.metaData().value(QStringLiteral("IID")).toString(), QString::fromLatin1(Iid));
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
// Qt 6's own format: a header naming the Qt it was built with, then a CBOR map keyed by
// small integers, which Qt keeps in a private header.
void tst_PluginLoader::metadataBlobHasExactlyTheStandardBytes()
{
    // The position is the key: counting from 0, Iid is 2, ClassName 3, MetaData 4 and IsDebug 6,
    // so leaving out an unused name would shift the ones after it.
    enum class Key { QtVersion, Requirements, Iid, ClassName, MetaData, Uri, IsDebug };
    using Query = QPluginMetaData (*)();
    // The cast checks nothing; the pointer type has to match the function that the module exports.
    const auto query = reinterpret_cast<Query>(library.resolve("qt_plugin_query_metadata_v2"));
    QVERIFY(query);
    const QPluginMetaData meta = query();
    // Must hold before the header is read and its size subtracted below.
    QVERIFY(meta.size > sizeof(QPluginMetaData::Header));
    const auto *header = static_cast<const QPluginMetaData::Header *>(meta.data);
    QCOMPARE(header->version, QPluginMetaData::CurrentMetaDataVersion);
    QCOMPARE(header->qt_major_version, quint8(QT_VERSION_MAJOR));
    QCOMPARE(header->qt_minor_version, quint8(QT_VERSION_MINOR));
    const QByteArray cbor(static_cast<const char *>(meta.data) + sizeof(QPluginMetaData::Header),
        int(meta.size - sizeof(QPluginMetaData::Header)));
    QCborParserError error;
    // Broken CBOR would give an empty map, so the error is checked before the entries are.
    const QCborMap map = QCborValue::fromCbor(cbor, &error).toMap();
    QCOMPARE(error.error, QCborError::NoError);
    QCOMPARE(map.value(int(Key::Iid)).toString(), QString::fromLatin1(Iid));
    QCOMPARE(map.value(int(Key::ClassName)).toString(), QStringLiteral("JsonRpcClientPlugin"));
    QVERIFY(!map.contains(int(Key::MetaData)));
    // A missing key reads as false too, so this passes with the entry absent or false.
    QVERIFY(!map.value(int(Key::IsDebug)).toBool());
}
#else
// Qt 5.15's format, byte for byte.
void tst_PluginLoader::metadataBlobHasExactlyTheStandardBytes()
{
    using Query = const char *(*)();
    const auto query = reinterpret_cast<Query>(library.resolve("qt_plugin_query_metadata"));
    QVERIFY(query);
    const char *blob = query();
    // Both calls give the same address, so the data is not built anew for each.
    QCOMPARE(query(), blob);

    QByteArray expected("QTMETADATA !");
    expected += char(0);
    expected += char(5);
    expected += char(15);
    expected += char(0);
    expected += char(0xbf);
    expected += char(0x02);
    expected += char(0x78);
    // The length leaves out the closing null, and appending Iid below stops at that null, so the
    // two agree.
    expected += char(sizeof(Iid) - 1);
    expected += Iid;
    expected += char(0x03);
    expected += char(0x73);
    expected += "JsonRpcClientPlugin";
    expected += char(0xff);
    // A check of the expectation itself: 12 characters and 4 bytes, then 4 bytes before the Iid, 2
    // after it, 19 letters of class name and 1 last byte make 42; with the 35 of the Iid that is
    // 77.
    QCOMPARE(expected.size(), 40 + 2 + int(sizeof(Iid) - 1));
    // The pointer carries no length, so just as many bytes are read as are expected.
    QCOMPARE(QByteArray(blob, expected.size()), expected);
}
#endif

// Asks the loader and the exported function in turn, twice each, and expects one and the same
// object.
void tst_PluginLoader::instanceIsTheOnePluginObject()
{
    using Instance = QObject *(*)();
    const auto instanceFunction = reinterpret_cast<Instance>(library.resolve("qt_plugin_instance"));
    QVERIFY(instanceFunction);
    QObject *plugin = loader.instance();
    QVERIFY(plugin);
    QCOMPARE(plugin->metaObject()->className(), "JsonRpcClientPlugin");
    QCOMPARE(plugin->metaObject()->superClass(), &QObject::staticMetaObject);
    // Goes by the name in the meta-object, which works without linking the class.
    QVERIFY(plugin->inherits("JsonRpcClientPlugin"));
    QCOMPARE(loader.instance(), plugin);
    QCOMPARE(instanceFunction(), plugin);
    QCOMPARE(instanceFunction(), plugin);
    QCOMPARE(plugin->parent(), nullptr);
}

void tst_PluginLoader::propertiesAreReadOnly()
{
    QObject *plugin = loader.instance();
    QCOMPARE(plugin->property("connection").value<QObject *>(), nullptr);
    QCOMPARE(plugin->property("moduleVersion").toString(), QStringLiteral("2.3.44"));
    QVERIFY(!plugin->setProperty("moduleVersion", QStringLiteral("1.0")));
    QVERIFY(!plugin->setProperty("connection", QVariant::fromValue<QObject *>(this)));
    // Read again after the refused writes, to see that the values have stayed too.
    QCOMPARE(plugin->property("moduleVersion").toString(), QStringLiteral("2.3.44"));
    QCOMPARE(plugin->property("connection").value<QObject *>(), nullptr);
}

void tst_PluginLoader::deletedInstanceIsMadeAfresh()
{
    using Instance = QObject *(*)();
    const auto instanceFunction = reinterpret_cast<Instance>(library.resolve("qt_plugin_instance"));
    // Turns null by itself when the object is deleted, which is checked below.
    QPointer<QObject> first = instanceFunction();
    QVERIFY(first);
    HostConnection connection;
    // Called by name through the meta-object, since the class is not linked in.
    QVERIFY(QMetaObject::invokeMethod(first, "setConnection", Q_ARG(QObject *, &connection)));
    QCOMPARE(first->property("connection").value<QObject *>(), &connection);
    delete first.data();
    QVERIFY(!first);

    // The new object may well lie at the address of the old one, so the test looks for fresh state
    // and does not compare the two pointers.
    QObject *second = instanceFunction();
    QVERIFY(second);
    QCOMPARE(loader.instance(), second);
    QCOMPARE(second->property("connection").value<QObject *>(), nullptr);
    // Filled beforehand so that an empty list proves that the call has delivered its result.
    QStringList names { QStringLiteral("stale") };
    QVERIFY(
        QMetaObject::invokeMethod(second, "connectedObjects", Q_RETURN_ARG(QStringList, names)));
    QVERIFY(names.isEmpty());
    delete second;
}

QTEST_GUILESS_MAIN(tst_PluginLoader)
#include "tst_pluginloader.moc"
