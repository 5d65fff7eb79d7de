// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "failurelog.h"

// Writes failures as single lines to one logging category and words some of their reasons. The
// category starts at warning level, so these info lines appear only once info is enabled. call()
// and object() escape each part themselves, so the wording helpers return their text unescaped.
Q_LOGGING_CATEGORY(lcJsonRpcClient, "jsonrpc.client", QtWarningMsg)

namespace {
// Names come from callers and reasons may quote a server, so neither may break the line.
QString printable(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        // A newline, 0x0a, comes out as the four characters \x0a: base 16, zero-padded to two
        // digits.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}
} // namespace

void FailureLog::call(const QString &object, const QString &method, const QString &reason)
{
    // Joined into one string because the stream would put spaces between separate parts.
    qCInfo(lcJsonRpcClient).noquote() << printable(object) + QLatin1Char('.') + printable(method)
            + QStringLiteral(": ") + printable(reason);
}

QString FailureLog::notConnected(const QStringList &connected)
{
    return connected.isEmpty()
        ? QStringLiteral("not connected (no object is)")
        : QStringLiteral("not connected (connected: %1)").arg(connected.join(QStringLiteral(", ")));
}

QString FailureLog::objectName(const QString &name, quint32 objectId)
{
    return name.isEmpty() ? QStringLiteral("object %1").arg(objectId) : name;
}

void FailureLog::object(const QString &object, const QString &reason)
{
    qCInfo(lcJsonRpcClient).noquote()
        << printable(object) + QStringLiteral(": ") + printable(reason);
}
