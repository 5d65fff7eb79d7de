// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcnet/endpointurl.h>
#include <jsonrpcnet/networksettings.h>

#include <QSslConfiguration>

// The system's trust store plus the settings' CA file; verification always on.
inline QSslConfiguration tlsConfiguration(const NetworkSettings &settings)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!settings.caFile.isEmpty())
        configuration.addCaCertificates(settings.caFile, QSsl::Pem);
    return configuration;
}

// The Authorization header's value: the setting, else Basic from the URL's user info (decoded,
// as RFC 7617 wants the user name and password themselves); empty for none.
inline QByteArray authorization(const EndpointUrl &url, const NetworkSettings &settings)
{
    if (!settings.authorization.isEmpty())
        return settings.authorization;
    if (url.url.userInfo().isEmpty())
        return {};
    const QByteArray credentials = url.url.userName(QUrl::FullyDecoded).toUtf8() + ':'
        + url.url.password(QUrl::FullyDecoded).toUtf8();
    return "Basic " + credentials.toBase64();
}

// Why a connection is dropped whose server takes nothing of what is owed to it.
inline QString backlogFailure(qint64 backlog, const NetworkSettings &settings)
{
    return QStringLiteral("the server reads nothing: %1 bytes wait to be written, over the limit "
                          "of %2 bytes")
        .arg(backlog)
        .arg(settings.maxMessageBytes);
}
