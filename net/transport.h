// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcnet/jsonrpcnet_global.h>

#include <QByteArray>
#include <QObject>
#include <QString>

// One connection to a server, carrying whole JSON texts. After open() it emits up() once the
// server can be reached, then message() for every text the server sends, and down() once when
// the connection ends or cannot be made; close() ends it without down().
class JSONRPCNET_EXPORT Transport : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Transport)

public:
    using QObject::QObject;
    ~Transport() override;

    virtual void open() = 0;
    // Only while up.
    virtual void send(const QByteArray &text) = 0;
    virtual void close() = 0;
    // Bytes written but not yet taken by the server.
    virtual qint64 backlog() const = 0;

signals:
    void up();
    void message(const QByteArray &text);
    // The server's answer to one sent text, for transports that pair them (HTTP); failure says
    // why there is none.
    void answered(const QByteArray &request, const QByteArray &answer, const QString &failure);
    void down(const QString &reason);
};
