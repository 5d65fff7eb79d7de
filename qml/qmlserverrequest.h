// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcqt/serverrequest.h>

#include <QJSValue>
#include <QObject>
#include <QVariant>
#include <QtQml/qqml.h>

// A server's request as a script answers it later: the second argument of a request handler
// that takes two. The script engine owns it; one collected unanswered is answered with -32603.
class QmlServerRequest : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_DISABLE_COPY(QmlServerRequest)
    Q_PROPERTY(QString method READ method CONSTANT)
    Q_PROPERTY(bool answered READ isAnswered)

public:
    explicit QmlServerRequest(const JsonRpc::ServerRequest &request)
        : m_request(request)
    {
    }

    QString method() const { return m_request.method(); }
    bool isAnswered() const { return m_request.isAnswered(); }

    Q_INVOKABLE void respond(const QJSValue &result = QJSValue())
    {
        m_request.respond(result.toVariant());
    }
    Q_INVOKABLE void respondError(
        int code, const QString &message, const QJSValue &data = QJSValue())
    {
        m_request.respondError(code, message, data.isUndefined() ? QVariant() : data.toVariant());
    }

private:
    const JsonRpc::ServerRequest m_request;
};
