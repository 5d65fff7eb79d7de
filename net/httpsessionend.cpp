// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "httpsessionend_p.h"
#include "transportsettings_p.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

// Starts one DELETE for the session and returns at once; the outcome is dropped and the reply
// deletes itself when finished. An empty id sends nothing.
void endHttpSession(
    const EndpointUrl &url, const JsonRpc::NetworkSettings &settings, const QByteArray &sessionId)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || sessionId.isEmpty())
        return;
    // One manager for the process's few such requests, gone with the application.
    static QPointer<QNetworkAccessManager> manager;
    // Null again once an application has taken the manager with it, so a later application gets
    // its own.
    if (!manager)
        manager = new QNetworkAccessManager(application);
    QNetworkRequest request = requestTo(url, settings);
    request.setRawHeader("Mcp-Session-Id", sessionId);
    if (url.tls)
        request.setSslConfiguration(tlsConfiguration(settings));
    // Zero becomes 1 ms, since Qt takes 0 as no timeout; a negative setting sets none.
    if (settings.connectTimeoutMs >= 0)
        request.setTransferTimeout(qMax(settings.connectTimeoutMs, 1));
    QNetworkReply *reply = manager->deleteResource(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}
