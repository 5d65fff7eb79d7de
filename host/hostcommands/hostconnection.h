// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <hostcommands/connectionstate.h>
#include <hostcommands/hostcommands_global.h>
#include <hostcommands/message.h>

#include <QObject>
#include <QString>

class RemotePeer;
class Request;

/// The host's command connection. Clients send with request() and hear from the far side through
/// the three signals; the far side (a RemotePeer) answers with post() or deliver().
class HOSTCOMMANDS_EXPORT HostConnection : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(HostConnection)

public:
    /// A connection without a far side, unconnected.
    explicit HostConnection(QObject *parent = nullptr);
    ~HostConnection() override;

    /// The far side; not owned. Without one every request is refused.
    void setPeer(RemotePeer *peer) { m_peer = peer; }
    /// The far side, or null.
    RemotePeer *peer() const { return m_peer; }

    /// Hands the request to the far side; true when it was accepted. The far side's answer
    /// arrives as a message() after this call has returned.
    Q_INVOKABLE bool request(const Request *request);

    /// Emits message() from the event loop, in the order posted. Safe to call from any thread.
    void post(const Tarvik::Command::Message &message);
    /// Emits message() now.
    void deliver(const Tarvik::Command::Message &message);

    /// The connection's state, as the far side last set it.
    Tarvik::Connection::State state() const { return m_state; }
    /// Emits stateChanged() when the state differs from the current one.
    void setState(Tarvik::Connection::State state);
    /// Sets the state from the event loop, behind the messages already posted.
    void postState(Tarvik::Connection::State state);

    /// Emits allowedCommandsChanged() with the text.
    void setAllowedCommands(const QString &commands);

Q_SIGNALS:
    /// A message from the far side: an answer, a notification, an object up or down.
    void message(const Tarvik::Command::Message &message);
    /// The commands the host allows changed.
    void allowedCommandsChanged(QString commands);
    /// The connection's state changed.
    void stateChanged(Tarvik::Connection::State state);

private:
    RemotePeer *m_peer = nullptr;
    Tarvik::Connection::State m_state = Tarvik::Connection::Unconnected;
};
