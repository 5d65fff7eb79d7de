// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "endpointurl.h"
#include "networksettings.h"
#include "transport.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QSet>

class QAbstractSocket;
class QNetworkAccessManager;
class QNetworkReply;

// http:// and https:// endpoints: one POST per request, several in flight over kept-alive
// connections, each answer paired with its request. The server is up once a connection to it
// can be made; a call that cannot reach it takes the transport down.
class JSONRPCNET_EXPORT HttpTransport : public Transport
{
    Q_OBJECT
    Q_DISABLE_COPY(HttpTransport)

public:
    HttpTransport(
        const EndpointUrl &url, const NetworkSettings &settings, QObject *parent = nullptr);
    ~HttpTransport() override;

    void open() override;
    void send(const QByteArray &text) override;
    void close() override;

private:
    void finished(QNetworkReply *reply, const QByteArray &request);
    void lose(const QString &reason);

    const EndpointUrl m_url;
    const NetworkSettings m_settings;
    QNetworkRequest m_request;
    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QAbstractSocket> m_probe;
    QSet<QNetworkReply *> m_replies;
    bool m_up = false;
};
