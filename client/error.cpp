// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include <jsonrpcqt/error.h>

namespace JsonRpc {

// Keeps why a call failed and renders it as one line, adding the code only for a ServerError, as
// in: Not found (code 5).
Error::Error(Reason reason, const QString &message, int code, const QVariant &data)
    : m_reason(reason)
    , m_code(code)
    , m_message(message)
    , m_data(data)
{
}

QString Error::text() const
{
    if (m_reason == ServerError)
        return QStringLiteral("%1 (code %2)").arg(m_message).arg(m_code);
    return m_message;
}

} // namespace JsonRpc
