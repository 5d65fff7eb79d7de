// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcclientplugin.h>

#include <hostcommands/hostcommands.h>
#include <jsonrpcnet/networkpeer.h>
#include <jsonrpcqt/client.h>
#include <jsonrpcqt/remoteobject.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdlib>

// The two ways the benchmarks call a server, each connected before it is measured: an abort,
// not a figure, where it cannot connect within 30 s.

// The plugin bound to a network far side with endpoints e1..eN to one URL; target is the
// middle one.
struct PluginRoute
{
    PluginRoute(const QString &url, int endpoints)
        : peer(&connection)
    {
        plugin.setConnection(&connection);
        for (int i = 1; i <= endpoints; ++i)
            peer.addEndpoint(QStringLiteral("e%1=%2").arg(i).arg(url));
        peer.start();
        QElapsedTimer waited;
        waited.start();
        while (plugin.connectedObjects().size() < endpoints && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        if (plugin.connectedObjects().size() < endpoints)
            std::abort();
        target = QStringLiteral("e%1").arg((endpoints + 1) / 2);
    }

    HostConnection connection;
    NetworkPeer peer;
    JsonRpcClientPlugin plugin;
    QString target;
};

// The typed client with the one endpoint e1.
struct TypedRoute
{
    explicit TypedRoute(const QString &url)
    {
        client.addEndpoint(QStringLiteral("e1=") + url);
        client.start();
        if (!client.waitForConnected(QStringLiteral("e1"), 30000))
            std::abort();
        object = client.remoteObject(QStringLiteral("e1"));
    }

    JsonRpc::Client client;
    JsonRpc::RemoteObject *object = nullptr;
};
