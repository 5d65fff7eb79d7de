// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class QObject;

// The Qt floor: the fastest an event-loop Qt client can be, written as a good Qt engineer would,
// for each kind of link. Each request is compact JSON from QJsonDocument, sent with one flush();
// each answer is parsed with QJsonDocument where it is read. A sequential call waits in a nested
// QEventLoop with a time-out QTimer; a pipelined window sends the next request as each answer
// comes, flushing once for all that one read brought.
//   tcp and unix: QTcpSocket without Nagle's delays or QLocalSocket, one text a line;
//   ws: QWebSocket, one text a frame;
//   http: QTcpSocket, kept-alive HTTP/1.1 POSTs, one at a time.
class QtFloor
{
public:
    enum Kind { Tcp, Local, WebSocket, Http };

    // address: the port for tcp, ws and http, the socket's path for unix.
    QtFloor(Kind kind, const QString &address);
    ~QtFloor();
    Q_DISABLE_COPY(QtFloor)

    void send(int calls);
    void post(int calls, int window);

    // What each request calls.
    QString method = QStringLiteral("add");
    QJsonArray params { 1, 2 };

    // Each call also holds a QObject from its request to its answer, which then releases it
    // with deleteLater(), as the plugin does with its replies: what that alone costs.
    bool releaseLater = false;

private:
    // One request, left in the socket's buffer until the next flush.
    void write();
    void readStream();
    void readHttp();
    void answered(const QByteArray &text);

    const Kind m_kind;
    std::unique_ptr<QObject> m_link; // the socket
    std::function<void()> m_flush; // its own flush(), which QIODevice lacks
    QByteArray m_buffer;
    std::deque<std::unique_ptr<QObject>> m_held; // the calls' objects, in the order sent
    qsizetype m_scanned = 0; // bytes of m_buffer without a newline
    qint64 m_id = 0;
    qint64 m_answers = 0;
    std::function<void()> m_answered;
};
