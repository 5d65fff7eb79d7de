// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "qtfloor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <cstdlib>

namespace {
// Drives JSON-RPC calls over one bare Qt connection: TCP, local socket, WebSocket or HTTP. write()
// sends a request, the socket's signal leads to a reader that cuts out whole answers, and
// answered() counts each one and calls m_answered. send() uses that hook to end its wait, and
// post() uses it to send the next request, so the two must not overlap. Failed connections and
// answers without a result abort the process, since no figure could be trusted after them.
void waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    if (!done())
        std::abort();
}
} // namespace

QtFloor::QtFloor(Kind kind, const QString &address)
    : m_kind(kind)
{
    switch (kind) {
    case Tcp:
    case Http: {
        auto *socket = new QTcpSocket;
        m_link.reset(socket);
        socket->connectToHost(QHostAddress::LocalHost, quint16(address.toUInt()));
        if (!socket->waitForConnected(10000))
            std::abort();
        // Turns off Nagle's algorithm, which can hold a small write back until earlier data is
        // acknowledged and would add that wait to the timing.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // QIODevice has no flush(), so the concrete socket's own is captured here for code that
        // only knows m_link.
        m_flush = [socket] { socket->flush(); };
        // The lambda captures this, so the object must stay at one address as long as the socket
        // lives.
        QObject::connect(socket, &QIODevice::readyRead, [this] {
            if (m_kind == Http)
                readHttp();
            else
                readStream();
        });
        break;
    }
    case Local: {
        auto *socket = new QLocalSocket;
        m_link.reset(socket);
        socket->connectToServer(address);
        if (!socket->waitForConnected(10000))
            std::abort();
        m_flush = [socket] { socket->flush(); };
        QObject::connect(socket, &QIODevice::readyRead, [this] { readStream(); });
        break;
    }
    case WebSocket: {
        auto *socket = new QWebSocket;
        m_link.reset(socket);
        m_flush = [socket] { socket->flush(); };
        // One text a signal: what an answer sends goes out with it.
        QObject::connect(socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            answered(text.toUtf8());
            m_flush();
        });
        socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(address)));
        // QWebSocket has no blocking wait for a connection, so events are processed until the
        // handshake is done.
        waitUntil([socket] { return socket->state() == QAbstractSocket::ConnectedState; });
        break;
    }
    }
}

QtFloor::~QtFloor() = default;

void QtFloor::send(int calls)
{
    for (int i = 0; i < calls; ++i) {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Refers to a loop that lives for one pass only; it is replaced in the next pass and
        // cleared after the last.
        m_answered = [&loop] { loop.quit(); };
        const qint64 answersBefore = m_answers;
        write();
        m_flush();
        timeout.start(1000);
        loop.exec();
        // Exactly one answer must have come. This catches both the one-second timeout and a
        // surplus answer.
        if (m_answers != answersBefore + 1)
            std::abort();
    }
    m_answered = nullptr;
}

// Keeps up to window requests in flight. With 5 calls and a window of 2, two go out first, answers
// 1 to 3 each send another, answer 4 sends nothing and answer 5 ends the loop. Both arguments must
// be at least 1, since only an answer moves the loop on.
void QtFloor::post(int calls, int window)
{
    QEventLoop loop;
    qint64 sent = 0;
    const qint64 target = m_answers + calls;
    m_answered = [&] {
        if (sent < calls) {
            write();
            ++sent;
        } else if (m_answers == target) {
            loop.quit();
        }
    };
    for (; sent < qMin(calls, window); ++sent)
        write();
    m_flush();
    loop.exec();
    m_answered = nullptr;
}

void QtFloor::write()
{
    // One object is held per request in flight, and answered() releases the oldest. releaseLater
    // must therefore not change while answers are outstanding.
    if (releaseLater)
        m_held.push_back(std::make_unique<QObject>());
    const QJsonObject request { { QStringLiteral("id"), double(m_id++) },
        { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
        { QStringLiteral("method"), method }, { QStringLiteral("params"), params } };
    const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);
    switch (m_kind) {
    case Tcp:
    case Local: {
        auto *device = static_cast<QIODevice *>(m_link.get());
        // The newline marks the end of a request. Compact JSON has none inside, because line
        // breaks in strings are escaped.
        device->write(body + '\n');
        break;
    }
    case WebSocket:
        static_cast<QWebSocket *>(m_link.get())->sendTextMessage(QString::fromUtf8(body));
        break;
    case Http: {
        auto *socket = static_cast<QTcpSocket *>(m_link.get());
        socket->write("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                      "Content-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        break;
    }
    }
}

void QtFloor::readStream()
{
    auto *device = static_cast<QIODevice *>(m_link.get());
    m_buffer += device->readAll();
    qsizetype start = 0;
    // A large answer comes in many reads; what was searched is not searched again.
    for (qsizetype end; (end = m_buffer.indexOf('\n', qMax(start, m_scanned))) >= 0;
         start = end + 1)
        answered(m_buffer.mid(start, end - start));
    // Cut once after the loop, so the remaining bytes are not moved for each answer.
    m_buffer.remove(0, start);
    // What is left holds no newline. After "abc" this is 3; when "d\ne" follows, the search starts
    // at 3, yields "abcd", and leaves "e" with 1.
    m_scanned = m_buffer.size();
    // Requests written by the answers above go out together in one flush.
    m_flush();
}

void QtFloor::readHttp()
{
    auto *socket = static_cast<QTcpSocket *>(m_link.get());
    m_buffer += socket->readAll();
    for (;;) {
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        // Header names may come in any case; lowering them keeps the offsets.
        const QByteArray head = m_buffer.left(headEnd).toLower();
        const qsizetype field = head.indexOf("content-length:");
        if (!head.startsWith("http/1.1 200") || field < 0)
            std::abort();
        const qsizetype lineEnd = head.indexOf('\r', field);
        // 15 is the length of "content-length:". Without a later line break the field is the last
        // one, and the rest of the head is taken.
        const int length
            = head.mid(field + 15, lineEnd < 0 ? -1 : lineEnd - field - 15).trimmed().toInt();
        // The 4 bytes are the blank line after the head. An incomplete body stays in the buffer
        // until more data arrives.
        if (m_buffer.size() < headEnd + 4 + length)
            return;
        const QByteArray body = m_buffer.mid(headEnd + 4, length);
        m_buffer.remove(0, headEnd + 4 + length);
        answered(body);
        m_flush();
    }
}

// The order matters: the count goes up first because post() compares it in its hook, and the held
// object is released before the hook can write a new request. Text that does not parse gives an
// empty object and aborts too.
void QtFloor::answered(const QByteArray &text)
{
    const QJsonObject answer = QJsonDocument::fromJson(text).object();
    if (!answer.contains(QStringLiteral("result")))
        std::abort();
    ++m_answers;
    if (releaseLater) {
        m_held.front().release()->deleteLater();
        m_held.pop_front();
    }
    if (m_answered)
        m_answered();
}
