// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "streamtransport_p.h"
#include "eventloopturns_p.h"
#include "transportsettings_p.h"

#include <QLocalSocket>
#include <QTcpSocket>
#include <QTimerEvent>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <type_traits>

namespace {
// Three probes unanswered, and the system drops the connection.
void keepAlive(QTcpSocket *socket, KeepAliveTimes times)
{
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int idle = times.idleSeconds;
    const int interval = times.intervalSeconds;
    const int count = 3;
    const int fd = int(socket->socketDescriptor());
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}
} // namespace

StreamTransport::StreamTransport(
    const EndpointUrl &url, const JsonRpc::NetworkSettings &settings, QObject *parent)
    : Transport(parent)
    , m_url(url)
    , m_connectTimeoutMs(settings.connectTimeoutMs)
    , m_keepAliveMs(settings.keepAliveMs)
    , m_framer(framerFor(url, settings))
{
}

StreamTransport::~StreamTransport()
{
    close();
    // Gone inside a device's own signal (a slot reached from drained()): the device still runs
    // code of its own after the slot, so it goes later rather than with its parent.
    for (QIODevice *device : qAsConst(m_signalling)) {
        if (device) {
            device->setParent(nullptr);
            device->deleteLater();
        }
    }
}

void StreamTransport::open()
{
    close();
    m_framer->reset();
    // Started first: a local socket may be connected before connectToServer() returns.
    if (m_connectTimeoutMs >= 0)
        m_connectTimer.start(m_connectTimeoutMs, this);
    if (m_url.kind == EndpointUrl::Local) {
        auto *socket = new QLocalSocket(this);
        watch(socket);
        socket->connectToServer(m_url.localPath);
    } else {
        auto *socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, socket, [socket, quietMs = m_keepAliveMs] {
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            if (quietMs >= 0)
                keepAlive(socket, keepAliveTimes(quietMs));
        });
        watch(socket);
        socket->connectToHost(m_url.url.host(), quint16(m_url.url.port()));
    }
}

template <typename Socket> void StreamTransport::watch(Socket *socket)
{
    m_device = socket;
    // A server's megabytes are read a megabyte a turn of the event loop, not all that has come:
    // reading and framing one stands the loop still for about a millisecond.
    socket->setReadBufferSize(ReadBytesPerTurn);
    m_flush = [socket] { socket->flush(); };
    connect(socket, &Socket::connected, this, [this] {
        m_connectTimer.stop();
        up();
    });
    connect(socket, &Socket::errorOccurred, this, [this, socket] { lose(socket->errorString()); });
    connect(socket, &Socket::disconnected, this,
        [this] { lose(QStringLiteral("closed by the server")); });
    // QAbstractSocket emits readyRead() only outside its own, so a slot waiting inside a read
    // for the next one would never hear of it; channelReadyRead() comes either way, and a TCP
    // socket's reads are marked. QLocalSocket passes on its inner socket's readyRead() alone,
    // so what it reads is handed on from the event loop.
    if constexpr (std::is_same_v<Socket, QTcpSocket>)
        connect(socket, &QIODevice::channelReadyRead, this, [this] { readBytes(true); });
    else
        connect(socket, &QIODevice::readyRead, this, [this] { readBytes(false); });
}

void StreamTransport::send(const QByteArray &text)
{
    if (!m_device)
        return;
    // The first text in a turn of the event loop goes out at once, since a call may be waiting
    // for its answer; the texts that follow it in the same turn are left to Qt, which writes
    // them together.
    m_device->write(m_framer->frame(text));
    const quint64 turn = EventLoopTurns::current();
    if (m_flushedTurn == turn)
        return;
    m_flushedTurn = turn;
    m_flush();
}

qint64 StreamTransport::backlog() const
{
    return m_device ? m_device->bytesToWrite() : 0;
}

void StreamTransport::close()
{
    m_connectTimer.stop();
    if (!m_device)
        return;
    QIODevice *device = m_device;
    m_device = nullptr;
    device->disconnect(this);
    device->close();
    device->deleteLater();
}

void StreamTransport::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_connectTimer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_connectTimer.stop();
    lose(QStringLiteral("no connection within %1 ms").arg(m_connectTimeoutMs));
}

void StreamTransport::readBytes(bool marked)
{
    QByteArrayList messages;
    // Taken in one piece from Qt's own buffer; the framer keeps what is left of a message.
    const bool fine = m_framer->feed(m_device->readAll(), &messages);
    const QPointer<StreamTransport> guard(this);
    m_signalling.append(m_device);
    if (marked)
        beginRead();
    for (const QByteArray &text : qAsConst(messages)) {
        message(text);
        if (!guard)
            return;
        // A receiver may have closed the transport.
        if (!m_device)
            break;
    }
    if (!fine)
        lose(m_framer->error());
    if (marked)
        endRead();
    if (guard)
        m_signalling.removeLast();
}

void StreamTransport::lose(const QString &reason)
{
    if (!m_device)
        return;
    close();
    down(reason);
}
