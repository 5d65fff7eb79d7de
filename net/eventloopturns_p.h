// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// The turns of the calling thread's event loop, counted by one connection to its dispatcher
// however many ask, so that something done once a turn costs nothing in the turns it is not done.
namespace EventLoopTurns {
// Changes each time the thread's event loop is about to wait.
quint64 current();
} // namespace EventLoopTurns
