// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace JsonRpcText {
// The compact JSON text of a request: byte for byte what QJsonDocument writes for the envelope
// map {"id", "jsonrpc", "method", "params" unless params is null (as Qt 5's QVariant::isNull()
// says)}, reached more cheaply.
QByteArray request(quint32 id, const QString &method, const QVariant &params);
} // namespace JsonRpcText
