// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// Why calls fail, for hosts: the interface only says that they did (an invalid answer, a null
// reply). Off unless enabled, as by QT_LOGGING_RULES="jsonrpc.client.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcJsonRpcClient)

namespace FailureLog {
inline bool enabled()
{
    return lcJsonRpcClient().isInfoEnabled();
}
// "OBJECT.METHOD: REASON", the three without control characters.
void call(const QString &object, const QString &method, const QString &reason);
// "OBJECT: REASON", for what belongs to no call.
void object(const QString &object, const QString &reason);
// The reason for a call to an object that is not connected, naming those that are.
QString notConnected(const QStringList &connected);
// An object in the log: its name, or its id before it has one.
QString objectName(const QString &name, quint32 objectId);
} // namespace FailureLog
