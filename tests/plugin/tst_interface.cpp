// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "warningguard.h"

#include <jsonrpcclientplugin.h>
#include <jsonrpcobject.h>

#include <QMetaMethod>
#include <QMetaProperty>
#include <QTest>

// The declared interfaces, as a host sees them through the meta-objects.
class tst_Interface : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WarningGuard::install(); }
    void cleanup() { VERIFY_NO_UNEXPECTED_WARNINGS(); }

    void members_data();
    void members();
    void pluginProperties();
    void proxyHasNoPropertiesOrEnums();
};

namespace {
// One line per member: kind, access, clone mark, return type, signature, parameter names.
QStringList describe(const QMetaObject &meta)
{
    QStringList lines;
    // Starts behind the members inherited from QObject, which methodCount() includes, and numbers
    // the class's own from 0.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        // What is neither signal nor slot here is a Q_INVOKABLE method.
        const char *kind = method.methodType() == QMetaMethod::Signal ? "signal"
            : method.methodType() == QMetaMethod::Slot                ? "slot"
                                                                      : "method";
        const char *access = method.access() == QMetaMethod::Private ? "private" : "public";
        // moc adds an entry for each trailing default argument that a caller may leave out:
        // sendCommand() of the plugin has two defaults and so takes three lines, 9 in full and 10
        // and 11 as clones.
        const bool clone = method.attributes() & QMetaMethod::Cloned;
        QStringList names;
        // A parameter without a name gives an empty string, so connected(bool) ends in "[]" just
        // like a method without parameters; the signature tells them apart.
        for (const QByteArray &name : method.parameterNames())
            names << QString::fromLatin1(name);
        // The clone mark brings its own space, hence no space between %3 and %4: "10 method public
        // clone QVariant ..." against "9 method public QVariant ...".
        lines << QStringLiteral("%1 %2 %3%4 %5 [%6]")
                     .arg(i - meta.methodOffset())
                     .arg(QLatin1String(kind) + QLatin1Char(' ') + QLatin1String(access))
                     .arg(clone ? "clone " : "")
                     .arg(QString::fromLatin1(method.typeName()))
                     .arg(QString::fromLatin1(method.methodSignature()))
                     .arg(names.join(','));
    }
    return lines;
}
} // namespace

void tst_Interface::members_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QStringList>("expected");
    // The order is part of the expectation: moc lists signals first, then slots, then invokable
    // methods, so moving or inserting a declaration changes the numbers. Names count letter by
    // letter, rpcObjectDisonnected included, because string-based connections and invokeMethod()
    // find members by them. The name allowedCommandsChanged stands here twice, as a signal without
    // arguments and as a private slot taking a QString.
    QTest::newRow("JsonRpcClientPlugin")
        << "JsonRpcClientPlugin"
        << QStringList {
               "0 signal public void rpcObjectConnected(QString) [name]",
               "1 signal public void rpcObjectDisonnected(QString) [name]",
               "2 signal public void rpcObjectEvent(QString,QString,QVariant) "
               "[name,event_name,params]",
               "3 signal public void allowedCommandsChanged() []",
               "4 slot private bool message(Tarvik::Command::Message) []",
               "5 slot private void connectionStateChanged(Tarvik::Connection::State) [state]",
               "6 slot private void allowedCommandsChanged(QString) []",
               "7 slot private void on_rpcObjectDestroyed(QObject*) [obj]",
               "8 method public void setConnection(QObject*) [newconn]",
               "9 method public QVariant sendCommand(QString,QString,QVariant,int) "
               "[rpc_object_name,method_name,params,timeout_ms]",
               "10 method public clone QVariant sendCommand(QString,QString,QVariant) "
               "[rpc_object_name,method_name,params]",
               "11 method public clone QVariant sendCommand(QString,QString) "
               "[rpc_object_name,method_name]",
               "12 method public QObject* postCommand(QString,QString,QVariant) "
               "[rpc_object_name,method_name,params]",
               "13 method public clone QObject* postCommand(QString,QString) "
               "[rpc_object_name,method_name]",
               "14 method public QStringList connectedObjects() []",
               "15 method public QObject* getObject(QString) [name]",
           };
    QTest::newRow("JsonRpcObject")
        << "JsonRpcObject"
        << QStringList {
               "0 signal public void connected(bool) []",
               "1 signal public void notification(QString,QVariant) [event_name,params]",
               "2 signal public void requestQueueEmpty() []",
               "3 method public QVariant sendCommand(QString,QVariant,int) "
               "[method_name,params,timeout_ms]",
               "4 method public clone QVariant sendCommand(QString,QVariant) [method_name,params]",
               "5 method public clone QVariant sendCommand(QString) [method_name]",
               "6 method public QObject* postCommand(QString,QVariant) [method_name,params]",
               "7 method public clone QObject* postCommand(QString) [method_name]",
               "8 method public void subscribe(QStringList) [method_list]",
               "9 method public void unsubscribe(QStringList) [method_list]",
               "10 method public bool isConnected() []",
           };
}

void tst_Interface::members()
{
    QFETCH(QString, className);
    QFETCH(QStringList, expected);
    // Any name but "JsonRpcObject" selects the plugin; the comparison of class names next catches
    // a row with a wrong name.
    const QMetaObject &meta = className == "JsonRpcObject" ? JsonRpcObject::staticMetaObject
                                                           : JsonRpcClientPlugin::staticMetaObject;
    QCOMPARE(QString::fromLatin1(meta.className()), className);
    // A class in between would keep its members out of describe(), which begins at the offset of
    // the class itself.
    QCOMPARE(meta.superClass(), &QObject::staticMetaObject);
    QCOMPARE(describe(meta), expected);
}

void tst_Interface::pluginProperties()
{
    const QMetaObject &meta = JsonRpcClientPlugin::staticMetaObject;
    // The count includes the properties inherited from QObject, such as objectName; the difference
    // is the class's own.
    QCOMPARE(meta.propertyCount() - meta.propertyOffset(), 2);
    // Goes in step with the names below: entry i of both lists describes property i, so the order
    // of declaration is checked as well.
    const QStringList types { "QObject*", "QString" };
    const QStringList names { "connection", "moduleVersion" };
    for (int i = 0; i < 2; ++i) {
        const QMetaProperty property = meta.property(meta.propertyOffset() + i);
        QCOMPARE(QString::fromLatin1(property.name()), names.at(i));
        QCOMPARE(QString::fromLatin1(property.typeName()), types.at(i));
        QVERIFY(property.isReadable());
        // Hosts can read both properties but not set them; the connection goes in through the
        // invokable setConnection().
        QVERIFY(!property.isWritable());
        QVERIFY(property.isDesignable());
        QVERIFY(property.isScriptable());
        QVERIFY(property.isStored());
        // There is neither a change signal nor a promise that the value is constant, so a host has
        // to read it again to notice a change.
        QVERIFY(!property.hasNotifySignal());
        QVERIFY(!property.isConstant());
    }
    JsonRpcClientPlugin plugin;
    // The way back from a plain QObject pointer, which is how a host holds the object it gets from
    // a plugin loader.
    QCOMPARE(qobject_cast<JsonRpcClientPlugin *>(static_cast<QObject *>(&plugin)), &plugin);
    // No Q_CLASSINFO entries of its own.
    QCOMPARE(meta.classInfoCount() - meta.classInfoOffset(), 0);
}

void tst_Interface::proxyHasNoPropertiesOrEnums()
{
    const QMetaObject &meta = JsonRpcObject::staticMetaObject;
    // Count and offset are equal when a class adds nothing to what it inherits; the same holds for
    // the enums and class infos below.
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    QCOMPARE(meta.enumeratorCount(), meta.enumeratorOffset());
    QCOMPARE(meta.classInfoCount(), meta.classInfoOffset());
}

QTEST_GUILESS_MAIN(tst_Interface)
#include "tst_interface.moc"
