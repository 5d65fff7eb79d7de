// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcqt/error.h>

#include <QVariant>

namespace JsonRpc {

/// What a call ended with: the server's result, or an error saying why there is none.
class Result
{
public:
    /// An empty result, without an error.
    Result() = default;
    /// The result, or the error that there is none.
    Result(const QVariant &result, const Error &error)
        : m_result(result)
        , m_error(error)
    {
    }

    /// The server's result.
    QVariant result() const { return m_result; }
    /// Why there is no result, or Error::NoError.
    Error error() const { return m_error; }
    /// Whether the call failed.
    bool isError() const { return m_error.isError(); }

private:
    QVariant m_result;
    Error m_error;
};

} // namespace JsonRpc
