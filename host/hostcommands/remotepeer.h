// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <hostcommands/hostcommands_global.h>
#include <hostcommands/outgoingrequest.h>

class HostConnection;

/// The far side of a HostConnection: the remote objects and whatever carries traffic to them.
class HOSTCOMMANDS_EXPORT RemotePeer
{
public:
    virtual ~RemotePeer();

    /// Called once for every request the connection is given; false refuses it. Answers must
    /// reach the plugin after the request call has returned, so they go out through
    /// HostConnection::post() or from a later turn of the event loop.
    virtual bool receive(HostConnection *connection, const OutgoingRequest &request) = 0;
};
