// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

/// Why the far side ended a call with an error answer of its own rather than the server's.
enum class CallFailure {
    None, // the answer is the server's
    Timeout, // no answer by the call's deadline
    LinkLost, // the connection carrying the call failed, or the answer was cut off
    BadAnswer, // what came back is no JSON-RPC answer: an HTTP error status, a body that is no
               /// answer, or one over the size limit
    Cancelled, // the caller gave the call up
};
