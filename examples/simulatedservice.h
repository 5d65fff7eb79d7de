// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <functional>

class SimulatedObject;

// Answers one JSON-RPC 2.0 request text as the object would: "getObjectName", "subscribe" and
// "unsubscribe" of its events, and its own methods. answer gets the whole answer object, perhaps
// later from the event loop, and is never called for a notification.
void serveRequest(SimulatedObject *object, const QByteArray &text,
    const std::function<void(const QJsonObject &answer)> &answer);

// The JSON-RPC 2.0 notification of an event.
QJsonObject eventNotification(const QString &event, const QJsonValue &params);
