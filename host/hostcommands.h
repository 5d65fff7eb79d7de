// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

// The host's command library and connection types.
#include "connectionstate.h"
#include "hostconnection.h"
#include "jsonrpcresponse.h"
#include "message.h"
#include "notification.h"
#include "outgoingrequest.h"
#include "remotepeer.h"
#include "request.h"
#include "response.h"
