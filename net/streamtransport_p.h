// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "endpointurl_p.h"
#include <jsonrpcnet/networksettings.h>
#include "transport_p.h"

#include <QBasicTimer>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class Framer;
class QIODevice;

// tcp:// and unix: endpoints: a byte stream (QTcpSocket or QLocalSocket) cut into texts by a
// Framer. TCP connections are kept alive by the system's probes.
class JSONRPCNET_EXPORT StreamTransport : public Transport
{
    Q_OBJECT
    Q_DISABLE_COPY(StreamTransport)

public:
    StreamTransport(const EndpointUrl &url, const JsonRpc::NetworkSettings &settings,
        QObject *parent = nullptr);
    ~StreamTransport() override;

    void open() override;
    void send(const QByteArray &text) override;
    void close() override;
    qint64 backlog() const override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    static constexpr qint64 ReadBytesPerTurn = 1024 * 1024;
    // Takes the socket as the device, and hears what becomes of it.
    template <typename Socket> void watch(Socket *socket);
    // Marked as a read (see Transport) or not.
    void readBytes(bool marked);
    void lose(const QString &reason);

    const EndpointUrl m_url;
    const int m_connectTimeoutMs;
    const int m_keepAliveMs;
    std::unique_ptr<Framer> m_framer;
    QPointer<QIODevice> m_device;
    std::function<void()> m_flush; // the device's own flush(), which QIODevice lacks
    QBasicTimer m_connectTimer; // without an object of its own, thousands being idle
    QList<QPointer<QIODevice>> m_signalling; // the devices whose readyRead runs, innermost last
    quint64 m_flushedTurn = ~quint64(0); // the turn of the event loop a text last went out in
};
