// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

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
