// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A TCP relay on loopback between the client and a real server, which mangles what the server
// sends on the first connection through it; later connections pass clean, so a client that
// reconnects finds the server as it is.
class FaultRelay : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(FaultRelay)

public:
    enum Fault {
        SingleBytes, // every byte on its own, a turn of the event loop apart
        Coalesced, // everything held back and sent in one piece every 30 ms
        Delayed, // each piece after a random delay of up to 20 ms, in order
        CutMidFrame, // both sides closed after the first 10 bytes of the server's
        Corrupted, // the first byte of the server's replaced
        Endless, // an endless text without an end sent instead of the server's
    };
    Q_ENUM(Fault)

    FaultRelay(Fault fault, quint16 serverPort, QObject *parent = nullptr);
    ~FaultRelay() override;

    bool listen();
    quint16 port() const { return m_server.serverPort(); }

private:
    struct Pair;
    void relay(Pair *pair, const QByteArray &bytes);
    void drain(Pair *pair);
    void close(Pair *pair);

    const Fault m_fault;
    const quint16 m_serverPort;
    QTcpServer m_server;
    int m_connections = 0;
};
