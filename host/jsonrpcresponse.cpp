// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include <hostcommands/jsonrpcresponse.h>

JsonRpcResponse::JsonRpcResponse(Request *request, const QString &method, QObject *parent)
    : Response(request, parent)
    , m_method(method)
{
}

JsonRpcResponse::~JsonRpcResponse() = default;
