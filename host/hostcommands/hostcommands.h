// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

// The host's command library and connection types.
#include <hostcommands/connectionstate.h>
#include <hostcommands/hostconnection.h>
#include <hostcommands/jsonrpcresponse.h>
#include <hostcommands/message.h>
#include <hostcommands/notification.h>
#include <hostcommands/outgoingrequest.h>
#include <hostcommands/remotepeer.h>
#include <hostcommands/request.h>
#include <hostcommands/response.h>
