// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "contentlengthframer_p.h"
#include "endpointurl_p.h"
#include "jsonstreamsplitter_p.h"
#include <jsonrpcnet/networksettings.h>

#include <QNetworkRequest>
#include <QSslConfiguration>

#include <memory>

// How the texts of a byte stream (tcp://, unix:, process:) are cut apart.
inline std::unique_ptr<Framer> framerFor(
    const EndpointUrl &url, const JsonRpc::NetworkSettings &settings)
{
    if (url.contentLength)
        return std::make_unique<ContentLengthFramer>(settings.maxMessageBytes);
    return std::make_unique<JsonStreamSplitter>(settings.maxMessageBytes);
}

// The system's trust store plus the settings' CA file; verification always on.
inline QSslConfiguration tlsConfiguration(const JsonRpc::NetworkSettings &settings)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!settings.caFile.isEmpty())
        configuration.addCaCertificates(settings.caFile, QSsl::Pem);
    return configuration;
}

// The Authorization header's value: the setting, else Basic from the URL's user info (decoded,
// as RFC 7617 wants the user name and password themselves); empty for none.
inline QByteArray authorization(const EndpointUrl &url, const JsonRpc::NetworkSettings &settings)
{
    if (!settings.authorization.isEmpty())
        return settings.authorization;
    if (url.url.userInfo().isEmpty())
        return {};
    const QByteArray credentials = url.url.userName(QUrl::FullyDecoded).toUtf8() + ':'
        + url.url.password(QUrl::FullyDecoded).toUtf8();
    return "Basic " + credentials.toBase64();
}

// Whether a header of the settings' can be sent as it is: a line break would end it and start
// another.
inline bool isSendable(const QPair<QByteArray, QByteArray> &header)
{
    const auto breaks
        = [](const QByteArray &text) { return text.contains('\r') || text.contains('\n'); };
    return !header.first.isEmpty() && !breaks(header.first) && !breaks(header.second);
}

// A Qt request to the endpoint's URL, without its user info, with the endpoint's credentials
// and headers.
inline QNetworkRequest requestTo(const EndpointUrl &url, const JsonRpc::NetworkSettings &settings)
{
    QNetworkRequest request(url.url.adjusted(QUrl::RemoveUserInfo));
    const QByteArray credentials = authorization(url, settings);
    if (!credentials.isEmpty())
        request.setRawHeader("Authorization", credentials);
    for (const auto &header : settings.headers) {
        if (isSendable(header))
            request.setRawHeader(header.first, header.second);
    }
    return request;
}

// TCP keep-alive from keepAliveMs: probes after that long of quiet, a third of it apart.
struct KeepAliveTimes
{
    int idleSeconds;
    int intervalSeconds;
};
inline KeepAliveTimes keepAliveTimes(int keepAliveMs)
{
    const int idle = qMax(keepAliveMs / 1000, 1);
    return { idle, qMax(idle / 3, 1) };
}

// Why a call ends at its deadline.
inline QString callTimeoutFailure(const JsonRpc::NetworkSettings &settings)
{
    return QStringLiteral("no answer within %1 ms").arg(settings.callTimeoutMs);
}

// Why a connection is dropped whose server takes nothing of what is owed to it.
inline QString backlogFailure(qint64 backlog, const JsonRpc::NetworkSettings &settings)
{
    return QStringLiteral("the server reads nothing: %1 bytes wait to be written, over the limit "
                          "of %2 bytes")
        .arg(backlog)
        .arg(settings.maxMessageBytes);
}
