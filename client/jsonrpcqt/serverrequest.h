// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcqt/jsonrpcqt_global.h>

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class NetworkPeer;
class QJsonObject;
class QObject;

namespace JsonRpc {

/// A request the server sent the client, as a handler set with RemoteObject::setRequestHandler()
/// gets it. Copies share one request, answered once: the first respond() or respondError() is
/// sent, later ones do nothing. One left unanswered when its last copy goes is answered with the
/// error -32603, so that the server is never left waiting. An answer after the connection it came
/// over has gone is dropped, since it would reach another server.
class JSONRPCQT_EXPORT ServerRequest
{
public:
    ServerRequest() = default;

    /// Whether it is a request the server sent, rather than a default-made one.
    bool isValid() const { return d != nullptr; }
    /// The method the server asks for.
    QString method() const;
    /// The request's params, invalid when it has none.
    QVariant params() const;
    /// The server's id for it: a number or a string.
    QVariant id() const;

    /// Answers with the result; a null QVariant is JSON's null.
    void respond(const QVariant &result = {}) const;
    /// Answers with an error of that code and message, and the data if valid.
    void respondError(int code, const QString &message, const QVariant &data = {}) const;
    /// Whether it has been answered.
    bool isAnswered() const;

    /// Whether the server has given it up (LSP's "$/cancelRequest", MCP's
    /// "notifications/cancelled") or its connection has gone, unanswered. It may still be
    /// answered: an answer for a connection that has gone is dropped.
    bool isCancelled() const;
    /// Calls the function once the request is cancelled so, from the event loop and only while
    /// the context object is there; at once, from the event loop, for one cancelled already.
    void onCancelled(const QObject *context, std::function<void()> function) const;

private:
    friend class Client;
    struct Private;

    ServerRequest(NetworkPeer *peer, quint32 objectId, int connection, const QJsonObject &request);
    /// Marks it cancelled, unless it is answered, and tells those who wait for that.
    static void cancel(const std::shared_ptr<Private> &request);
    /// Whether it is there still, and unanswered.
    static bool isPending(const std::weak_ptr<Private> &request);

    std::shared_ptr<Private> d;
};

} // namespace JsonRpc
