// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QThread>

#include <ctime>

// The benchmark's WebSocket server: QWebSocketServer on a thread of its own, answering every
// text with the canned answer under its id.
class BenchWebSocketServer
{
public:
    BenchWebSocketServer();
    ~BenchWebSocketServer();
    Q_DISABLE_COPY(BenchWebSocketServer)

    quint16 port() const { return m_port; }
    double cpuSeconds() const;

private:
    QThread m_thread;
    quint16 m_port = 0;
    clockid_t m_clock {};
};
