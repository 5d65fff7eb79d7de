// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "proxyregistry.h"
#include "recordregistry.h"

#include <hostcommands/connectionstate.h>
#include <hostcommands/message.h>

#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

class JsonRpcObject;
class JsonRpcResponse;

// The JSON-RPC 2.0 client a host gets from this plugin. The host hands it its command
// connection with setConnection(); the plugin then registers the remote objects announced on it
// and lets callers send commands to them by name, directly or through proxies from getObject().
//
// Everything runs on the thread that owns the plugin. Every signal is emitted synchronously, so
// slots may call back into the plugin from inside any of its handlers.
class JsonRpcClientPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.tarvik.host.JsonRpcClientPlugin")
    Q_DISABLE_COPY(JsonRpcClientPlugin)
    Q_PROPERTY(QObject *connection READ connectionObject)
    Q_PROPERTY(QString moduleVersion READ moduleVersion)

public:
    explicit JsonRpcClientPlugin(QObject *parent = nullptr);
    // Deletes the proxies (each still sends its final "unsubscribe"), then the pending replies.
    // Emits nothing.
    ~JsonRpcClientPlugin() override;

    QObject *connectionObject() const { return connection; }
    QString moduleVersion() const;

signals:
    void rpcObjectConnected(QString name);
    void rpcObjectDisonnected(QString name);
    void rpcObjectEvent(QString name, QString event_name, QVariant params);
    void allowedCommandsChanged();

private slots:
    bool message(const Tarvik::Command::Message &);
    void connectionStateChanged(Tarvik::Connection::State state);
    void allowedCommandsChanged(QString);
    void on_rpcObjectDestroyed(QObject *obj);

public:
    // Binds the host's connection object (not owned); null unbinds.
    Q_INVOKABLE void setConnection(QObject *newconn);
    // Calls a method of the first connected object of that name and waits for its answer for
    // at most timeout_ms (no limit when negative). Returns the answer map, the
    // "RPC object not connected" error object, or an invalid QVariant.
    Q_INVOKABLE QVariant sendCommand(QString rpc_object_name, QString method_name,
        QVariant params = QVariant(), int timeout_ms = 1000);
    // Calls a method without waiting. The reply stays the plugin's; never delete it. It emits
    // finished() once when its answer comes (isFinished()) or when it fails (hasError(): 17
    // access denied, 0 object disconnected), and the plugin releases it after that signal
    // returns. When the link is lost or the plugin is destroyed it is deleted at once, without
    // finished().
    Q_INVOKABLE QObject *postCommand(
        QString rpc_object_name, QString method_name, QVariant params = QVariant());
    // Names of the connected, named remote objects, in ascending id order, each once.
    Q_INVOKABLE QStringList connectedObjects();
    // A new proxy for the remote object of that name, owned by the plugin.
    Q_INVOKABLE QObject *getObject(QString name);

private:
    friend class JsonRpcObject;
    using RecordRef = RecordRegistry::RecordRef;

    JsonRpcResponse *sendRequest(
        RecordRef record, const QString &method_name, const QVariant &params);
    bool isDirectCallAllowed(const QString &object, const QString &method_name);
    void sendSubscribe(JsonRpcObject *proxy, const QStringList &names);
    void sendUnsubscribe(JsonRpcObject *proxy, const QStringList &names);
    // Takes a proxy out of the registry. Its destructor calls this, so the registry learns of
    // its end even when a caller has cut its connections, destroyed() included.
    void forgetProxy(const QObject *obj) { proxies.remove(obj); }

    void handleObjectConnected(quint32 objectId);
    bool handleReply(const Tarvik::Command::Message &msg);
    static void logServerError(
        const QString &object, const JsonRpcResponse *reply, const QByteArray &text);
    void handleNotification(const Tarvik::Command::Message &msg);
    void handleObjectDisconnected(quint32 objectId);
    // Ends a record that has left the registry: fails its pending replies with code 0 and, if it
    // was named, disconnects its proxies and emits rpcObjectDisonnected().
    void endRecord(const RecordRef &record);
    void disconnectProxies(const QString &name);
    // Sets every proxy of the name. A walk that a slot supersedes with a newer walk over the
    // same name stops, so the state the newer one set stands.
    void setProxiesConnected(const QString &name, bool connected);

    QPointer<QObject> connection; // the host's, not owned; guarded against its destruction
    // The replies' parent: it keeps script engines from taking them over, and keeps them out of
    // the plugin's own child list, which the proxies share.
    QObject replyOwner { this };
    QMetaMethod requestMethod; // its request(const Request*), looked up when bound
    RecordRegistry rpcObjects;
    ProxyRegistry proxies;
};
