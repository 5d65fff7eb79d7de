// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "endpointurl_p.h"
#include <jsonrpcnet/networksettings.h>

#include <QByteArray>

// Tells an HTTP server that the client is done with the session it named (MCP's DELETE with
// Mcp-Session-Id), with the endpoint's credentials, headers and trust, from the event loop and
// without waiting for the answer: one that keeps no sessions answers 405, which is as good.
// Nothing is sent where no event loop could carry it (no application object).
void endHttpSession(
    const EndpointUrl &url, const JsonRpc::NetworkSettings &settings, const QByteArray &sessionId);
