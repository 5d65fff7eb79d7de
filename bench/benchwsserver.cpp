// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "benchwsserver.h"

#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <pthread.h>

// Runs an event loop on a second thread that accepts TCP connections, upgrades them to WebSockets
// and answers each text under the id found in it. The constructor waits on a semaphore until the
// listener has been set up there, so port() and cpuSeconds() can be used once it returns. The
// destructor ends that loop and waits for the thread.
BenchWebSocketServer::BenchWebSocketServer()
{
    QSemaphore listening;
    auto *server = new QWebSocketServer(QStringLiteral("bench"), QWebSocketServer::NonSecureMode);
    // Its own listener, so that the accepted sockets answer without Nagle's wait, as the other
    // servers of the bench do: with it on, a window's last answers wait for the client's
    // delayed ACK.
    auto *listener = new QTcpServer(server);
    // Takes the listener along as its child; both must be moved before the thread starts, as their
    // slots run there.
    server->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, server, &QObject::deleteLater);
    QObject::connect(&m_thread, &QThread::started, server, [this, server, listener, &listening] {
        pthread_getcpuclockid(pthread_self(), &m_clock);
        listener->listen(QHostAddress::LocalHost);
        m_port = listener->serverPort();
        QObject::connect(listener, &QTcpServer::newConnection, server, [server, listener] {
            while (QTcpSocket *tcp = listener->nextPendingConnection()) {
                tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                server->handleConnection(tcp);
            }
        });
        QObject::connect(server, &QWebSocketServer::newConnection, server, [server] {
            while (QWebSocket *socket = server->nextPendingConnection()) {
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                    [socket](const QString &text) {
                        // For {"id":42,"jsonrpc" the key is at 1, so at is 6, end is 8 and mid()
                        // gives 42. The id has to be followed by a comma.
                        const int at = text.indexOf(QLatin1String("\"id\":")) + 5;
                        const int end = text.indexOf(QLatin1Char(','), at);
                        socket->sendTextMessage(QLatin1String("{\"id\":") + text.mid(at, end - at)
                            + QLatin1String(",\"jsonrpc\":\"2.0\",\"result\":3}"));
                    });
                QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Comes after m_clock and m_port are stored. The semaphore lives in the constructor's
        // frame, so nothing here may touch it later.
        listening.release();
    });
    m_thread.start();
    listening.acquire();
}

BenchWebSocketServer::~BenchWebSocketServer()
{
    m_thread.quit();
    m_thread.wait();
}

double BenchWebSocketServer::cpuSeconds() const
{
    timespec used {};
    clock_gettime(m_clock, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}
