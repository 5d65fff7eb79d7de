// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "endpointurl.h"
#include "networksettings.h"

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

// The Authorization header's value: the setting, else Basic from the URL's user info; empty for
// none.
inline QByteArray authorization(const EndpointUrl &url, const NetworkSettings &settings)
{
    if (!settings.authorization.isEmpty())
        return settings.authorization;
    if (!url.url.userInfo().isEmpty())
        return "Basic " + url.url.userInfo().toUtf8().toBase64();
    return {};
}
