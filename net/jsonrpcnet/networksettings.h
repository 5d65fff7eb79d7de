// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace JsonRpc {

/// How a NetworkPeer's endpoints behave; the defaults suit a host talking to ordinary servers.
struct NetworkSettings
{
    /// The largest message accepted from a server. A larger one, or a partial one growing past
    /// it, drops the connection rather than the memory. Texts waiting to be written to a server
    /// that reads nothing are held to the same size.
    qint64 maxMessageBytes = 64 * 1024 * 1024;
    /// Reconnection waits start here and double up to the cap, each shortened by a random part so
    /// that many clients do not come back in step. A connection counts as a failed attempt unless
    /// it stays up for as long as the cap.
    int backoffStartMs = 100;
    /// The longest wait between reconnection attempts; see backoffStartMs.
    int backoffCapMs = 5000;
    /// A connection attempt that takes longer counts as failed.
    int connectTimeoutMs = 10000;
    /// A call the server has not answered in this time ends with an error answer; negative: no
    /// deadline.
    int callTimeoutMs = 300000;
    /// A connection quiet for this long is probed (TCP keep-alive, a WebSocket ping), and dropped
    /// when the probe goes unanswered; negative: no probing.
    int keepAliveMs = 30000;
    /// PEM certificates trusted for TLS besides the system's store.
    QString caFile;
    /// Sent as the Authorization header over HTTP and WebSocket; never printed.
    QByteArray authorization;
    /// Headers of one's own (an API key, say), sent with every HTTP request and WebSocket
    /// handshake; never printed.
    QList<QPair<QByteArray, QByteArray>> headers;
};

} // namespace JsonRpc

/// The name before the settings moved into the namespace; it goes in the next minor version.
using NetworkSettings [[deprecated("use JsonRpc::NetworkSettings")]] = JsonRpc::NetworkSettings;
