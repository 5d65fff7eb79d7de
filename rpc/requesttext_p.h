// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QVariant>

namespace JsonRpcText {
// The compact JSON text of a request: byte for byte what QJsonDocument writes for the envelope
// map {"id", "jsonrpc", "method", "params" unless params is null (as Qt 5's QVariant::isNull()
// says)}, reached more cheaply.
// How integers past 2^53 are written: as QJsonDocument writes them (rounded to doubles, on
// Qt 5), or exactly.
enum class Integers { AsDocument, Exact };
QByteArray request(qint64 id, const QString &method, const QVariant &params,
    Integers integers = Integers::AsDocument);
// The compact JSON text of a notification, {"jsonrpc", "method", "params" as request() leaves
// them out}, with integers exact.
QByteArray notification(const QString &method, const QVariant &params);
// The compact JSON text of an answer to a request of that id: {"id", "jsonrpc", "result"}, or
// {"error", "id", "jsonrpc"} with the error's members, with integers exact.
QByteArray answer(const QJsonValue &id, const QVariant &result);
QByteArray errorAnswer(const QJsonValue &id, const QVariantMap &error);
// Whether request() writes the params at all.
bool carriesParams(const QVariant &params);
// Whether they are what JSON-RPC 2.0 wants params to be: an array or an object.
bool isStructure(const QVariant &params);
} // namespace JsonRpcText
