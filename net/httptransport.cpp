// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "httptransport.h"
#include "tlsconfiguration_p.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslSocket>
#include <QTimer>

HttpTransport::HttpTransport(
    const EndpointUrl &url, const NetworkSettings &settings, QObject *parent)
    : Transport(parent)
    , m_url(url)
    , m_settings(settings)
    , m_manager(new QNetworkAccessManager(this))
{
    QUrl target = url.url;
    target.setUserInfo(QString());
    m_request.setUrl(target);
    m_request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    m_request.setRawHeader("Accept", "application/json");
    if (!settings.authorization.isEmpty())
        m_request.setRawHeader("Authorization", settings.authorization);
    else if (!url.url.userInfo().isEmpty())
        m_request.setRawHeader("Authorization", "Basic " + url.url.userInfo().toUtf8().toBase64());
    if (url.tls)
        m_request.setSslConfiguration(tlsConfiguration(settings));
    m_request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_manager->setAutoDeleteReplies(false);
}

HttpTransport::~HttpTransport()
{
    close();
}

void HttpTransport::open()
{
    close();
    // HTTP keeps no connection of its own to watch, so a probe tells whether the server (and its
    // certificate) can be reached before the endpoint counts as up.
    auto *probe = new QSslSocket(this);
    m_probe = probe;
    if (m_url.tls)
        probe->setSslConfiguration(tlsConfiguration(m_settings));
    const auto reached = [this, probe] {
        m_probe = nullptr;
        probe->disconnect(this);
        probe->abort();
        probe->deleteLater();
        m_up = true;
        emit up();
    };
    connect(probe, m_url.tls ? &QSslSocket::encrypted : &QSslSocket::connected, this, reached);
    connect(probe, &QAbstractSocket::errorOccurred, this, [this, probe] {
        m_probe = nullptr;
        const QString reason = probe->errorString();
        probe->disconnect(this);
        probe->deleteLater();
        emit down(reason);
    });
    const quint16 port = quint16(m_url.url.port(m_url.tls ? 443 : 80));
    if (m_url.tls)
        probe->connectToHostEncrypted(m_url.url.host(), port);
    else
        probe->connectToHost(m_url.url.host(), port);
    if (m_settings.connectTimeoutMs >= 0) {
        QTimer::singleShot(m_settings.connectTimeoutMs, probe, [this, probe] {
            if (m_probe != probe)
                return;
            m_probe = nullptr;
            probe->disconnect(this);
            probe->abort();
            probe->deleteLater();
            emit down(
                QStringLiteral("no connection within %1 ms").arg(m_settings.connectTimeoutMs));
        });
    }
}

void HttpTransport::send(const QByteArray &text)
{
    if (!m_up)
        return;
    QNetworkReply *reply = m_manager->post(m_request, text);
    m_replies.insert(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, text] { finished(reply, text); });
    // Stopped as soon as the body outgrows the limit, rather than held in memory whole.
    connect(reply, &QNetworkReply::downloadProgress, this,
        [this, reply, text](qint64 received, qint64 total) {
            if (qMax(received, total) <= m_settings.maxMessageBytes || !m_replies.remove(reply))
                return;
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
            emit answered(text, QByteArray(),
                QStringLiteral("HTTP: body of %1 bytes or more over the limit of %2 bytes")
                    .arg(qMax(received, total))
                    .arg(m_settings.maxMessageBytes));
        });
}

void HttpTransport::close()
{
    m_up = false;
    if (m_probe) {
        QAbstractSocket *probe = m_probe;
        m_probe = nullptr;
        probe->disconnect(this);
        probe->abort();
        probe->deleteLater();
    }
    for (QNetworkReply *reply : std::exchange(m_replies, {})) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void HttpTransport::finished(QNetworkReply *reply, const QByteArray &request)
{
    m_replies.remove(reply);
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // No HTTP answer at all: refused, reset, TLS refused, or timed out.
        lose(reply->errorString());
        return;
    }
    const int code = status.toInt();
    if (code < 200 || code > 299) {
        emit answered(request, QByteArray(),
            QStringLiteral("HTTP %1 %2")
                .arg(code)
                .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
        return;
    }
    const QByteArray body = reply->readAll();
    emit answered(request, body, QString());
}

void HttpTransport::lose(const QString &reason)
{
    if (!m_up)
        return;
    close();
    emit down(reason);
}
