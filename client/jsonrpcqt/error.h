// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcqt/jsonrpcqt_global.h>

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

namespace JsonRpc {

/// Why a call failed, or NoError. A server's error keeps its JSON-RPC code, message and data;
/// the other reasons are this side's own, with a message that says what happened, and no code.
class JSONRPCQT_EXPORT Error
{
    Q_GADGET
    Q_PROPERTY(Reason reason READ reason)
    Q_PROPERTY(int code READ code)
    Q_PROPERTY(QString message READ message)
    Q_PROPERTY(QVariant data READ data)
    Q_PROPERTY(QString text READ text)
    Q_PROPERTY(int httpStatus READ httpStatus)

public:
    /// What ended a call.
    enum Reason {
        NoError, ///< the call was answered with a result
        ServerError, ///< the server answered with a JSON-RPC error
        Timeout, ///< no answer within the call's time-out
        NotConnected, ///< no connected object of that name
        LinkLost, ///< the object or the link went away during the call
        Refused, ///< refused before it reached the server
        InvalidParams, ///< params that are no array or object
        /// What came back is no JSON-RPC answer: an HTTP error status, a body that is no
        /// answer, one over the size limit.
        BadAnswer,
        Cancelled, ///< given up with Reply::cancel()
        /// The server's result does not have the type the API gives it (TypedReply); the
        /// message names the field.
        BadResult,
    };
    Q_ENUM(Reason)

    /// No error.
    Error() = default;
    /// An error for that reason; the code and the data are a server's.
    Error(Reason reason, const QString &message, int code = 0, const QVariant &data = {});

    /// Why the call failed.
    Reason reason() const { return m_reason; }
    /// Whether there is an error at all.
    bool isError() const { return m_reason != NoError; }
    /// The same as isError().
    explicit operator bool() const { return isError(); }
    /// The server's code for a ServerError, 0 otherwise.
    int code() const { return m_code; }
    /// The server's message for a ServerError, else what happened.
    QString message() const { return m_message; }
    /// The server's data, if it sent any.
    QVariant data() const { return m_data; }
    /// One line for people: the message, and the server's code.
    QString text() const;
    /// The HTTP status of an answer over HTTP that ended the call with BadAnswer (an expired
    /// MCP session is 404); 0 otherwise.
    int httpStatus() const { return m_httpStatus; }

private:
    friend class Reply;

    Reason m_reason = NoError;
    int m_httpStatus = 0;
    int m_code = 0;
    QString m_message;
    QVariant m_data;
};

} // namespace JsonRpc

Q_DECLARE_METATYPE(JsonRpc::Error)
