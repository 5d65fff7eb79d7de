// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

namespace JsonRpcProtocol {
// Carried by every message the plugin accepts and given to every request it builds.
constexpr qint32 Tag = 0x29111995;
} // namespace JsonRpcProtocol
