// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaType>

namespace Tarvik {
namespace Connection {

/// State of the host's command link. LinkLost means every remote object is gone.
enum State : qint32 {
    Unconnected = 0,
    Connecting = 1,
    Connected = 2,
    LinkLost = -100,
};

} // namespace Connection
} // namespace Tarvik

Q_DECLARE_METATYPE(Tarvik::Connection::State)
