// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "testpeer.h"

#include <jsonrpcclientplugin.h>
#include <jsonrpcobject.h>

#include <QCoreApplication>
#include <QPointer>
#include <memory>

// Runs the deletions that deleteLater() scheduled, as a return to the event loop would.
inline void processDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A plugin bound to a scripted far side.
struct PluginFixture
{
    TestPeer peer;
    std::unique_ptr<JsonRpcClientPlugin> plugin = std::make_unique<JsonRpcClientPlugin>();

    PluginFixture() { plugin->setConnection(&peer.connection); }

    JsonRpcObject *proxy(const QString &name)
    {
        return static_cast<JsonRpcObject *>(plugin->getObject(name));
    }
    JsonRpcResponse *post(
        const QString &object, const QString &method, const QVariant &params = QVariant())
    {
        return static_cast<JsonRpcResponse *>(plugin->postCommand(object, method, params));
    }
};
