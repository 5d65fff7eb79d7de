// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaType>
#include <QVariant>

/// The host's command library.
namespace Tarvik {
/// The messages of the host's command connection.
namespace Command {

/// One message from the far side of the host connection.
struct Message
{
    quint32 uid = 0; ///< Request::uid() of the request a response (1) or refusal (17) answers
    quint32 objectId = 0; ///< the remote object concerned
    qint32 type = 0; ///< 0 notification, 1 response, 3 connected, 4 disconnected, 17 access denied
    qint32 tag = 0; ///< protocol tag
    QVariant data; ///< payload bytes: the response text or the notification payload
};

} // namespace Command
} // namespace Tarvik

Q_DECLARE_METATYPE(Tarvik::Command::Message)
