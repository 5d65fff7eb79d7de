// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class JsonRpcClientPlugin;

// Stands for the remote object of one name, connected or not. It forwards commands to the
// plugin that is its parent, keeps its event subscriptions and sends them again whenever an
// object of its name is named anew, and emits the notifications it subscribed to.
class JsonRpcObject : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(JsonRpcObject)

public:
    JsonRpcObject(QString name, QObject *parent);
    // Sends one final "unsubscribe" for every subscribed event.
    ~JsonRpcObject() override;

signals:
    // Emitted only when the state changes.
    void connected(bool);
    void notification(QString event_name, QVariant params);
    // The remote object has no request pending any more.
    void requestQueueEmpty();

public:
    Q_INVOKABLE QVariant sendCommand(
        QString method_name, QVariant params = QVariant(), int timeout_ms = 1000);
    Q_INVOKABLE QObject *postCommand(QString method_name, QVariant params = QVariant());
    // Adds the names not yet subscribed and sends them in one "subscribe" request.
    Q_INVOKABLE void subscribe(QStringList method_list);
    // Removes the subscribed names and sends them in one "unsubscribe" request.
    Q_INVOKABLE void unsubscribe(QStringList method_list);
    Q_INVOKABLE bool isConnected() const { return connectedFlag; }

private:
    friend class JsonRpcClientPlugin;

    JsonRpcClientPlugin *plugin() const;
    void setConnected(bool connected);

    const QString rpcObjectName;
    bool connectedFlag = false;
    QStringList subscriptions;
};
