// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <hostcommands/response.h>

#include <QString>
#include <QVariant>

/// The reply to one JSON-RPC request.
class HOSTCOMMANDS_EXPORT JsonRpcResponse : public Response
{
    Q_OBJECT
    Q_DISABLE_COPY(JsonRpcResponse)

public:
    /// The reply to the request, which called the method; the request is not owned.
    JsonRpcResponse(Request *request, const QString &method, QObject *parent = nullptr);
    ~JsonRpcResponse() override;

    /// The method the request called.
    Q_INVOKABLE QString method() const { return m_method; }
    /// The answer's "result" member; invalid for an error answer or before finishing.
    Q_INVOKABLE QVariant result() const { return answer().value(QStringLiteral("result")); }

private:
    const QString m_method;
};
