// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcnet/callfailure.h>
#include <jsonrpcnet/jsonrpcnet_global.h>

#include <QByteArray>
#include <QObject>
#include <QString>

// Who hears what a transport brings (its endpoint): plain calls, where a signal connection for
// each would cost every one of thousands of idle connections.
class TransportListener
{
public:
    virtual void transportUp() = 0;
    virtual void transportMessage(const QByteArray &text) = 0;
    // The server's answer to one sent text, for transports that pair them (HTTP); failure says
    // why there is none, kind what sort of failure that is, and status the HTTP status, if any.
    virtual void transportAnswered(const QByteArray &request, const QByteArray &answer,
        const QString &failure, CallFailure kind, int status)
        = 0;
    // The connection ended; failure is what the calls it carried end with.
    virtual void transportDown(const QString &reason, CallFailure failure) = 0;
    virtual void transportDrained() = 0;
    // The server forgot the session it had named (HTTP's Mcp-Session-Id); the next requests go
    // without one.
    virtual void transportSessionEnded() = 0;

protected:
    ~TransportListener() = default;
};

// One connection to a server, carrying whole JSON texts. After open() it tells its listener
// up() once the server can be reached, then message() for every text the server sends, and
// down() once when the connection ends or cannot be made; close() ends it without down(), and
// nothing is told after it.
//
// A transport whose reads a slot may wait in (a nested event loop still gets the transport's
// next read) marks each read: isReading() holds while the read hands on what it brought, and
// drained() follows once it has all been handed on, from a place where nothing of the read is
// left to hand on. Receivers may then hold back what they would run code of their own for, and
// run it on drained(), in the same turn of the event loop. Not every socket allows it: inside
// its own signal QLocalSocket reads on without telling, and QWebSocket (on Qt 6) reads nothing
// further, so those transports mark nothing.
class JSONRPCNET_EXPORT Transport : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Transport)

public:
    using QObject::QObject;
    ~Transport() override;

    virtual void open() = 0;
    // Sends a request; only while up.
    virtual void send(const QByteArray &text) = 0;
    // Sends a text the server answers nothing to (a notification, an answer to one of its
    // requests). A transport that holds requests until their answers never lets such a text
    // wait behind them: the server may hold a request until it has one of these.
    virtual void post(const QByteArray &text) { send(text); }
    virtual void close() = 0;
    // Bytes written but not yet taken by the server.
    virtual qint64 backlog() const = 0;
    // Whether the transport holds each sent text until its answer (HTTP); such a transport
    // lets go of one on cancel(), which frees what carried it, and no answered() comes for it.
    // Any other has written the text, and cancel() does nothing.
    virtual bool holdsRequests() const { return false; }
    virtual void cancel(const QByteArray &request) { Q_UNUSED(request) }

    bool isReading() const { return m_reads > 0; }
    // Set once, before open(); it must outlive the transport.
    void setListener(TransportListener *listener) { m_listener = listener; }

protected:
    void up() { m_listener->transportUp(); }
    void message(const QByteArray &text) { m_listener->transportMessage(text); }
    void answered(const QByteArray &request, const QByteArray &answer, const QString &failure,
        CallFailure kind, int status = 0)
    {
        m_listener->transportAnswered(request, answer, failure, kind, status);
    }
    // The calls in flight end with LinkLost, or BadAnswer for a server that speaks otherwise.
    void sessionEnded() { m_listener->transportSessionEnded(); }
    void down(const QString &reason, CallFailure failure = CallFailure::LinkLost)
    {
        m_listener->transportDown(reason, failure);
    }

    // Around what one read hands on; nested reads drain with the outermost.
    void beginRead() { ++m_reads; }
    void endRead()
    {
        if (--m_reads == 0)
            m_listener->transportDrained();
    }

private:
    TransportListener *m_listener = nullptr;
    int m_reads = 0;
};
