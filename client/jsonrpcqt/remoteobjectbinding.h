// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcqt/jsonrpcqt_global.h>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

namespace JsonRpc {

class Client;
class RemoteObject;

/// A QObject bound to one remote object by a client and a name, as QML's RemoteObject is: the
/// base of the QML types of generated clients. The client is a JsonRpc::Client, or QML's
/// JsonRpcClient, whose own client is taken, and again whenever it makes a new one.
class JSONRPCQT_EXPORT RemoteObjectBinding : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(RemoteObjectBinding)
    Q_PROPERTY(QObject *client READ client WRITE setClient NOTIFY clientChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool connected READ isConnected NOTIFY connectedChanged)

public:
    /// Bound to nothing until it has a client and a name.
    explicit RemoteObjectBinding(QObject *parent = nullptr);
    ~RemoteObjectBinding() override;

    /// The client given, a JsonRpc::Client or QML's JsonRpcClient.
    QObject *client() const { return m_client; }
    /// Binds to the client's object of the name.
    void setClient(QObject *client);
    /// The name of the remote object.
    QString name() const { return m_name; }
    /// Binds to the client's object of that name.
    void setName(const QString &name);
    /// Whether the object of that name is connected now.
    bool isConnected() const { return m_connected; }

    /// The client's remote object of that name; none without a client or a name.
    RemoteObject *remoteObject() const;
    /// The time-out for calls in ms that the client given asks for (QML's JsonRpcClient's
    /// callTimeout); -1 for the client's default.
    int callTimeout() const;

Q_SIGNALS:
    /// client() changed.
    void clientChanged();
    /// name() changed.
    void nameChanged();
    /// isConnected() changed.
    void connectedChanged();

private Q_SLOTS:
    void rebind();

private:
    Client *typedClient() const;
    void update();

    QPointer<QObject> m_client;
    QString m_name;
    bool m_connected = false;
    QMetaObject::Connection m_reset;
    QMetaObject::Connection m_objects;
};

} // namespace JsonRpc
